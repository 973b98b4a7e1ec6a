// A team's book on a PostgreSQL server: the window against the real server that test.sh starts
// (MBV_PG_URL, MBV_PG_FOLDER, PGPASSWORD); each test on a database of its own.
#include "app/ClientTable.h"
#include "app/Keyring.h"
#include "app/ListBox.h"
#include "app/NotesPane.h"
#include "app/SessionLogDialog.h"
#include "app/UserSettings.h"
#include "core/ProgramFiles.h"
#include "core/SessionLog.h"
#include "core/Settings.h"
#include "store/SharedBookAddress.h"
#include "store/SharedBookPage.h"
#include "store/SharedBookServer.h"
#include "support/FormAccess.h"
#include "support/ProgramFolder.h"
#include "support/RecordingSink.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <malloc.h>
#include <set>
#include <thread>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's own count of live bytes (its interface header does not come with GCC).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Names = std::vector<std::string>;

class NoKeyring final : public Keyring {
public:
    void Read(const QString&, Done done) override { done(Answer::Missing, {}); }
    void Write(const QString&, const QString&, Done done) override { done(Answer::Found, {}); }
    void Remove(const QString&, Done done) override { done(Answer::Missing, {}); }
};

QString Status(const TForm1& form) {
    return Find<QLabel>(form, "SharedStatus")->text();
}

bool Shared(const TForm1& form) {
    return WaitFor([&] { return Status(form).startsWith(QStringLiteral("Shared:")); });
}

Names Shown(const TForm1& form) {
    return Find<ListBox>(form, "ListBox1")->Items().Strings();
}

void Add(const TForm1& form, const char* name, const char* id) {
    Find<QLineEdit>(form, "Edit1")->setText(QString::fromUtf8(name));
    Find<QLineEdit>(form, "NumEdit1")->setText(QString::fromUtf8(id));
    Find<QPushButton>(form, "Button1")->click();
}

class TeamBook : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("MBV_PG_URL")) {
            GTEST_SKIP() << "No PostgreSQL server: test.sh starts one";
        }
        server_ = *SharedBookAddress::Parse(qEnvironmentVariable("MBV_PG_URL"));
        SetKeyring(&keyring_);
        UserSettings().remove(SharedBookPage::AddressKey());
        url_ = NewDatabase();
    }

    void TearDown() override {
        SharedBookServer::SetMaxClientsForTesting(0);
        for (const QString& session : sessions_) {
            QSqlDatabase::database(session, false).close();
            QSqlDatabase::removeDatabase(session);
        }
        SetKeyring(nullptr);
        UserSettings().remove(SharedBookPage::AddressKey());
        for (const QString& database : databases_) {
            QSqlDatabase::removeDatabase(database);
            Admin(QStringLiteral("postgres"),
                  QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }

    // A database of the test's own, owned by the book's owner; its address.
    QString NewDatabase() {
        const QString name =
            QStringLiteral("t%1").arg(QRandomGenerator::global()->generate() & 0x7fffffff);
        Admin(QStringLiteral("postgres"),
              QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, server_.user));
        databases_.push_back(name);
        SharedBookAddress address = server_;
        address.database = name;
        return address.Url();
    }
    QString Database() const { return databases_.front(); }

    // A statement as the server's admin, over its local socket.
    QSqlQuery Admin(const QString& database, const QString& statement) {
        {
            QSqlDatabase db =
                QSqlDatabase::contains(QStringLiteral("admin"))
                    ? QSqlDatabase::database(QStringLiteral("admin"), false)
                    : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            if (db.databaseName() != database) {
                db.close();
                db.setHostName(qEnvironmentVariable("MBV_PG_FOLDER"));
                db.setPort(server_.port);
                db.setUserName(QStringLiteral("postgres"));
                db.setDatabaseName(database);
            }
            EXPECT_TRUE(db.isOpen() || db.open()) << db.lastError().text().toStdString();
        }
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("admin"), false));
        EXPECT_TRUE(q.exec(statement))
            << statement.toStdString() << ": " << q.lastError().text().toStdString();
        return q;
    }

    // The book as the server holds it.
    Names OnServer(const QString& database) {
        QSqlQuery q = Admin(database, QStringLiteral("SELECT name FROM mbv_clients "
                                                     "ORDER BY position, row_id"));
        Names names;
        while (q.next()) {
            names.push_back(q.value(0).toString().toStdString());
        }
        return names;
    }

    // A window on the folder with the test's shared book, holding these clients once the
    // server has them; nullptr, the failure said, when it cannot.
    std::unique_ptr<TForm1>
    SharedWindow(const ProgramFolder& folder,
                 std::initializer_list<std::pair<const char*, const char*>> clients) {
        auto form = folder.Start();
        if (!form->ShareBook(url_) || !Shared(*form)) {
            ADD_FAILURE() << "the shared book did not open";
            return nullptr;
        }
        for (const auto& [name, id] : clients) {
            Add(*form, name, id);
        }
        if (!WaitFor([&] { return Shown(*form).size() == clients.size(); })) {
            ADD_FAILURE() << "the clients did not arrive";
            return nullptr;
        }
        return form;
    }

    std::unique_ptr<QProcess> Copy(const ProgramFolder& folder, QStringList steps) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(SCRIPTED_COPY));
        steps.prepend(QStringLiteral("share:") +
                      QString::fromLatin1(QUrl::toPercentEncoding(url_)));
        process->setArguments(QStringList{QString::fromStdString(folder.Path())} + steps);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // A role of the test's own in one of the book's roles, with the rights the admin's script
    // gives that role.
    QString Role(const char* prefix, const char* role, const QString& database) {
        const QString name = QString::fromLatin1(prefix) + database;
        Admin(database,
              QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3")
                  .arg(name, qEnvironmentVariable("PGPASSWORD"), QString::fromLatin1(role)));
        Admin(database, QStringLiteral("GRANT SELECT ON mbv_clients, mbv_schema TO mbv_reader"));
        Admin(database, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON mbv_clients, "
                                       "mbv_schema TO mbv_editor"));
        Admin(database, QStringLiteral("DO $$ BEGIN IF to_regclass('mbv_history') IS NOT NULL "
                                       "THEN GRANT SELECT ON mbv_history TO mbv_editor, "
                                       "mbv_reader; END IF; END $$"));
        Admin(database, QStringLiteral("DO $$ BEGIN IF to_regclass('mbv_bin') IS NOT NULL THEN "
                                       "GRANT SELECT ON mbv_bin, mbv_options TO mbv_editor, "
                                       "mbv_reader; GRANT EXECUTE ON FUNCTION "
                                       "mbv_restore(bigint) TO mbv_editor; END IF; END $$"));
        return name;
    }

    // A session of the role over the network, as another technician's copy has one.
    QSqlQuery Session(const QString& user, const QString& database) {
        const QString name = user + QStringLiteral("-session");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        sessions_.push_back(name);
        db.setHostName(server_.host);
        db.setPort(server_.port);
        db.setUserName(user);
        db.setPassword(qEnvironmentVariable("PGPASSWORD"));
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("sslmode=require"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return QSqlQuery(db);
    }

    // The server's way in from the network closed (or opened again), by a restart; the admin
    // keeps the server's own socket.
    bool Network(bool open) {
        Admin(QStringLiteral("postgres"),
              open ? QStringLiteral("ALTER SYSTEM RESET listen_addresses")
                   : QStringLiteral("ALTER SYSTEM SET listen_addresses = ''"));
        QSqlDatabase::database(QStringLiteral("admin"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        const auto server = [](const char* action) {
            return QProcess::execute(
                QStringLiteral(MBV_SOURCE_DIR "/scripts/shared-book-server.sh"),
                {QString::fromLatin1(action), qEnvironmentVariable("MBV_PG_FOLDER")});
        };
        return server("stop") == 0 && server("restart") == 0;
    }

    // A new database with the tables as the program's first steps, up to this one, made them.
    QString OlderBook(int step) {
        const QString older = NewDatabase();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), databases_.back());
        const SharedBookAddress address = *SharedBookAddress::Parse(older);
        db.setHostName(address.host);
        db.setPort(address.port);
        db.setUserName(address.user);
        db.setDatabaseName(address.database);
        db.setConnectOptions(QStringLiteral("sslmode=require"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QString why;
        EXPECT_TRUE(SharedBookServer::Migrate(databases_.back(), &why, step)) << why.toStdString();
        db.close();
        return older;
    }

    SharedBookAddress server_;
    std::vector<QString> sessions_;
    QString url_;
    std::vector<QString> databases_;
    NoKeyring keyring_;
    RecordingSink sink_;
};

// Four fingerprints of the tables: columns, constraints, index and trigger, and the trigger's
// function, the way the server describes them.
QStringList Schema(QSqlQuery q) {
    QStringList parts;
    for (const char* statement :
         {"SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable || ' ' || "
          "coalesce(column_default, '') || ' ' || is_identity, ', ' ORDER BY ordinal_position) "
          "FROM information_schema.columns WHERE table_name = 'mbv_clients'",
          "SELECT string_agg(pg_get_constraintdef(oid), ', ' ORDER BY conname) FROM pg_constraint "
          "WHERE conrelid = 'mbv_clients'::regclass",
          "SELECT (SELECT string_agg(indexdef, ', ') FROM pg_indexes WHERE tablename = "
          "'mbv_clients') || ' ' || (SELECT string_agg(pg_get_triggerdef(oid), ', ' ORDER BY "
          "tgname) FROM "
          "pg_trigger WHERE tgrelid = 'mbv_clients'::regclass AND NOT tgisinternal)",
          "SELECT prosrc FROM pg_proc WHERE proname = 'mbv_clients_changed'",
          "SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable, ', ' ORDER BY "
          "ordinal_position) FROM information_schema.columns WHERE table_name = 'mbv_history'",
          "SELECT prosrc FROM pg_proc WHERE proname = 'mbv_clients_history'",
          "SELECT string_agg(pg_get_constraintdef(oid), ', ' ORDER BY conname) FROM pg_constraint "
          "WHERE conrelid = 'mbv_history'::regclass",
          "SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable, ', ' ORDER BY "
          "table_name, ordinal_position) FROM information_schema.columns WHERE table_name IN "
          "('mbv_bin', 'mbv_options')",
          "SELECT string_agg(prosrc || ' ' || prosecdef || ' ' || coalesce(array_to_string("
          "proconfig, ','), ''), ' | ' ORDER BY proname) FROM pg_proc WHERE proname IN "
          "('mbv_clients_stamp', 'mbv_clients_binned', 'mbv_restore')",
          "SELECT array_to_string(proacl, ',') FROM pg_proc WHERE proname = 'mbv_restore'",
          "SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable || ' ' || "
          "coalesce(column_default, ''), ', ' ORDER BY ordinal_position) FROM "
          "information_schema.columns WHERE table_name = 'mbv_sessions'",
          "SELECT string_agg(pg_get_constraintdef(oid), ', ' ORDER BY conname) FROM pg_constraint "
          "WHERE conrelid = 'mbv_sessions'::regclass",
          "SELECT prosrc || ' ' || coalesce(array_to_string(proconfig, ','), '') FROM pg_proc "
          "WHERE proname = 'mbv_sessions_stamp'",
          "SELECT string_agg(grantee || ' ' || privilege_type || ' ' || column_name, ', ' ORDER BY "
          "grantee, privilege_type, column_name) FROM information_schema.column_privileges WHERE "
          "table_name = 'mbv_sessions' AND grantee LIKE 'mbv_%'",
          "SELECT string_agg(indexdef, ', ' ORDER BY indexname) FROM pg_indexes WHERE tablename "
          "= 'mbv_sessions'",
          "SELECT max(version) FROM mbv_schema"}) {
        q.exec(QString::fromLatin1(statement));
        parts.append(q.next() ? q.value(0).toString().simplified() : QStringLiteral("(none)"));
    }
    return parts;
}

} // namespace

TEST(SharedBookAddresses, AreReadFromTheCommandLineOnlyWhenEncryptedAndWithoutPassword) {
    struct Row {
        const char* url;
        const char* means; // the address read back, or the start of the reason
    };
    for (const Row& row : {
             Row{"postgresql://anna@db.example:6543/desk?sslmode=verify-full",
                 "postgresql://anna@db.example:6543/desk?sslmode=verify-full"},
             Row{"postgres://anna@db.example/desk", "postgresql://anna@db.example:5432/desk?"
                                                    "sslmode=require"},
             Row{"postgresql://anna@db.example/desk?sslmode=disable", "The shared book is only"},
             Row{"postgresql://anna@db.example/desk?sslmode=prefer", "The shared book is only"},
             Row{"postgresql://anna:secret@db.example/desk", "Leave the password out"},
             Row{"postgresql://db.example/desk", "Fill in the server"},
             Row{"postgresql://anna@db.example/desk?host=/tmp", "The address's \"host\""},
             Row{"mysql://anna@db.example/desk", "A shared book's address reads"},
         }) {
        QString why;
        const auto address = SharedBookAddress::Parse(QString::fromUtf8(row.url), &why);
        EXPECT_TRUE((address ? address->Url() : why).startsWith(QString::fromUtf8(row.means)))
            << row.url << " -> " << (address ? address->Url() : why).toStdString();
    }
}

TEST_F(TeamBook, TablesAreMadeOnAnEmptyBookBroughtUpFromAnOlderOneAndMatchTheAdminsScript) {
    // The program's own, on the empty database.
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    const QStringList made = Schema(Admin(Database(), QStringLiteral("SELECT 1")));
    EXPECT_EQ(made.last(), QStringLiteral("8"));
    ASSERT_TRUE(CloseWindow(*form));

    // An older book, made by the first step alone, with a client in it: brought up to date
    // with its client kept, and live from then on.
    const QString older = OlderBook(1);
    Admin(databases_.back(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, "
                                            "position) VALUES ('Kept from before', '42', 1)"));
    auto again = folder.Start();
    ASSERT_TRUE(again->ShareBook(older));
    ASSERT_TRUE(Shared(*again)) << Status(*again).toStdString();
    EXPECT_EQ(Shown(*again), Names{"Kept from before"});
    EXPECT_EQ(
        Schema(Admin(databases_.back(), QStringLiteral("SELECT 1"))).join(u'\n').toStdString(),
        made.join(u'\n').toStdString());
    Admin(databases_.back(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, "
                                            "position) VALUES ('Added by the admin', '43', 2)"));
    EXPECT_TRUE(WaitFor([&] { return Shown(*again).size() == 2; }));
    ASSERT_TRUE(CloseWindow(*again));

    // The admin's script makes the same tables.
    const QString scripted = NewDatabase();
    QFile script(QStringLiteral(MBV_SOURCE_DIR "/scripts/shared-book.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    Admin(databases_.back(), QStringLiteral("SET ROLE %1").arg(server_.user));
    Admin(databases_.back(), QString::fromUtf8(script.readAll()));
    EXPECT_EQ(
        Schema(Admin(databases_.back(), QStringLiteral("SELECT 1"))).join(u'\n').toStdString(),
        made.join(u'\n').toStdString());
}

// Two program processes editing the one book at the same moment: what both did is kept.
struct Race {
    const char* name;
    Names before;
    // The other copy's steps after the go, and this copy's edit.
    QStringList theirs;
    // done: the file the other copy writes once it has done its steps.
    std::function<void(TForm1&, const QString& done)> mine;
    std::set<std::string> after;
};

class Races : public TeamBook, public ::testing::WithParamInterface<Race> {};

TEST_P(Races, NothingIsLost) {
    const Race& race = GetParam();
    // The other copy's folder first: the last one made is this process's.
    ProgramFolder theirFolder(QStringLiteral("theirs"));
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    for (size_t i = 0; i < race.before.size(); ++i) {
        Add(*form, race.before[i].c_str(), "1");
        ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == i + 1; }));
    }
    const QString ready = QString::fromStdString(folder.File("ready"));
    const QString go = QString::fromStdString(folder.File("go"));
    const QString done = QString::fromStdString(folder.File("done"));
    auto copy = Copy(theirFolder,
                     QStringList{QStringLiteral("tell:") + ready, QStringLiteral("wait:") + go} +
                         race.theirs + QStringList{QStringLiteral("tell:") + done});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(ready); }, 30000));
    QFile(go).open(QIODevice::WriteOnly);
    race.mine(*form, done);
    ASSERT_TRUE(copy->waitForFinished(30000));
    EXPECT_EQ(copy->exitCode(), 0);
    const std::set<std::string> expected = race.after;
    const auto onServer = [&] {
        const Names names = OnServer(Database());
        return std::multiset<std::string>(names.begin(), names.end());
    };
    const std::multiset<std::string> want(expected.begin(), expected.end());
    EXPECT_EQ(onServer(), want) << copy->readAllStandardOutput().toStdString();
    // This window ends with the server's book, and so do its list files.
    EXPECT_TRUE(WaitFor([&] {
        const Names shown = Shown(*form);
        return std::multiset<std::string>(shown.begin(), shown.end()) == want;
    }));
    EXPECT_TRUE(WaitFor([&] {
        std::string names;
        for (const std::string& name : Shown(*form)) {
            names += name + "\r\n";
        }
        return folder.Read("clientlist.txt") == names;
    }));
}

INSTANTIATE_TEST_SUITE_P(
    TwoCopies, Races,
    ::testing::Values(
        Race{"AddAndAdd",
             {},
             {QStringLiteral("add:Beta:2")},
             [](TForm1& form, const QString&) { Add(form, "Alpha", "1"); },
             {"Alpha", "Beta"}},
        Race{"AddAndRemove",
             {"Gamma"},
             {QStringLiteral("remove:Gamma"), QStringLiteral("lacks:Gamma")},
             [](TForm1& form, const QString&) { Add(form, "Delta", "4"); },
             {"Delta"}},
        Race{"MoveAndRemove",
             {"A", "B", "C"},
             {QStringLiteral("remove:B"), QStringLiteral("lacks:B")},
             [](TForm1& form, const QString&) {
                 Find<ListBox>(form, "ListBox1")->SetItemIndex(2);
                 form.Button4Click();
             },
             {"A", "C"}},
        // The other copy adds first; this one adds the same client before it has heard of that.
        Race{"TheSameClientTwice",
             {},
             {QStringLiteral("add:Echo:5"), QStringLiteral("shows:Echo")},
             [](TForm1& form, const QString& done) {
                 while (!QFile::exists(done)) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                 }
                 Add(form, "Echo", "5");
             },
             {"Echo"}}),
    [](const ::testing::TestParamInfo<Race>& info) { return std::string(info.param.name); });

TEST_F(TeamBook, AnAddInAnotherWindowShowsHereKeepingTheSelectionAndTheFilter) {
    // The other copy's folder first: the last one made is this process's.
    ProgramFolder theirFolder(QStringLiteral("theirs"));
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"North Depot", "11"}, {"South Depot", "12"}});
    ASSERT_NE(form, nullptr);
    Find<QLineEdit>(*form, "FilterEdit")->setText(QStringLiteral("depot"));
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);

    auto copy =
        Copy(theirFolder, {QStringLiteral("add:East Depot:13"), QStringLiteral("add:Bakery:14"),
                           QStringLiteral("shows:Bakery")});
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == 4; }));
    ASSERT_TRUE(copy->waitForFinished(30000));
    EXPECT_EQ(Find<QLineEdit>(*form, "FilterEdit")->text(), QStringLiteral("depot"));
    EXPECT_EQ(Find<QLabel>(*form, "FilterCount")->text(), QStringLiteral("3 of 4"));
    const int selected = Find<ListBox>(*form, "ListBox1")->ItemIndex();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(Shown(*form)[static_cast<size_t>(selected)], "South Depot");
}

// Another technician's add, rename, move and remove reach the window as row edits: the list is
// never shown anew, so its place and the selected client stay.
TEST_F(TeamBook, AnotherTechniciansChangesArriveAsRowEditsKeepingTheSelectedClient) {
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Bravo", "2"}, {"Charlie", "3"}});
    ASSERT_NE(form, nullptr);
    auto* names = Find<ListBox>(*form, "ListBox1");
    auto* ids = Find<ListBox>(*form, "ListBox2");
    names->SetItemIndex(2);
    QSignalSpy resets(Find<ClientTable>(*form, "BookTable")->model(),
                      &QAbstractItemModel::modelReset);
    const auto selected = [&] {
        return names->ItemIndex() >= 0
                   ? names->Item(names->ItemIndex()) + "/" + ids->Item(ids->ItemIndex())
                   : std::string();
    };
    struct Step {
        const char* statement;
        Names names;
    };
    for (const Step& step : {
             Step{"INSERT INTO mbv_clients (name, repeater_id, position) VALUES ('Delta', '4', "
                  "(SELECT max(position) + 1 FROM mbv_clients))",
                  {"Alpha", "Bravo", "Charlie", "Delta"}},
             Step{"UPDATE mbv_clients SET name = 'Bravo Two' WHERE name = 'Bravo'",
                  {"Alpha", "Bravo Two", "Charlie", "Delta"}},
             Step{"UPDATE mbv_clients SET position = (SELECT min(position) - 1 FROM mbv_clients) "
                  "WHERE name = 'Delta'",
                  {"Delta", "Alpha", "Bravo Two", "Charlie"}},
             Step{"DELETE FROM mbv_clients WHERE name = 'Alpha'",
                  {"Delta", "Bravo Two", "Charlie"}},
         }) {
        SCOPED_TRACE(step.statement);
        Admin(Database(), QString::fromLatin1(step.statement));
        EXPECT_TRUE(WaitFor([&] { return Shown(*form) == step.names; }))
            << testing::PrintToString(Shown(*form));
        EXPECT_EQ(selected(), "Charlie/3");
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(ids->Items(), (Names{"4", "2", "3"}));
}

// An edit in place is one row update, sent with the version this window saw: another
// technician's change made meanwhile is never overwritten.
TEST_F(TeamBook, AnEditInPlaceReachesTheTeamOnlyOverTheVersionItSaw) {
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Bravo", "2"}});
    ASSERT_NE(form, nullptr);
    BookTableModel& model = Find<ClientTable>(*form, "BookTable")->Model();
    const auto server = [&] {
        QSqlQuery q = Admin(Database(), QStringLiteral("SELECT name || '/' || repeater_id FROM "
                                                       "mbv_clients ORDER BY position"));
        QStringList rows;
        while (q.next()) {
            rows << q.value(0).toString();
        }
        return rows;
    };
    model.setData(model.index(1, 1), QStringLiteral("204518"), Qt::EditRole);
    ASSERT_TRUE(WaitFor([&] { return server().contains(QStringLiteral("Bravo/204518")); }));
    EXPECT_TRUE(WaitFor([&] { return Find<ListBox>(*form, "ListBox2")->Item(1) == "204518"; }));

    // Changed by somebody else a moment before this window heard of it.
    Admin(Database(), QStringLiteral("UPDATE mbv_clients SET name = 'Alpha Two' "
                                     "WHERE name = 'Alpha'"));
    model.setData(model.index(0, 0), QStringLiteral("Alpha Mine"), Qt::EditRole);
    EXPECT_TRUE(
        WaitFor([&] { return StatusLine(*form).startsWith(QStringLiteral("Not changed")); }));
    EXPECT_EQ(StatusLine(*form),
              QStringLiteral("Not changed: another technician changed this client "
                             "to Alpha Two (1) meanwhile"));
    EXPECT_EQ(server(),
              (QStringList{QStringLiteral("Alpha Two/1"), QStringLiteral("Bravo/204518")}));
    EXPECT_TRUE(WaitFor([&] { return Shown(*form) == Names{"Alpha Two", "Bravo"}; }));
}

TEST_F(TeamBook, AReaderSeesTheBookAndCannotChangeIt) {
    ProgramFolder folder;
    {
        auto owner = folder.Start();
        ASSERT_TRUE(owner->ShareBook(url_));
        ASSERT_TRUE(Shared(*owner));
        Add(*owner, "Read Only Ltd", "7");
        ASSERT_TRUE(WaitFor([&] { return Shown(*owner).size() == 1; }));
        Find<QPushButton>(*owner, "SharedConnectButton")->click(); // Disconnect
        ASSERT_TRUE(CloseWindow(*owner));
    }
    const QString reader = QStringLiteral("r") + Database();
    Admin(Database(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE mbv_reader")
                          .arg(reader, qEnvironmentVariable("PGPASSWORD")));
    Admin(Database(), QStringLiteral("GRANT SELECT ON mbv_clients, mbv_schema TO mbv_reader"));
    SharedBookAddress address = *SharedBookAddress::Parse(url_);
    address.user = reader;

    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(address.Url()));
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    EXPECT_TRUE(Status(*form).endsWith(QStringLiteral("read only")));
    EXPECT_EQ(Shown(*form), Names{"Read Only Ltd"});
    for (const char* edit : {"Button1", "Button3", "Button4", "Button5", "ImportButton"}) {
        const auto* button = Find<QPushButton>(*form, edit);
        EXPECT_FALSE(button->isEnabled()) << edit;
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("may only read"))) << edit;
    }
    // A key that adds or removes does nothing either, and says why.
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(0);
    form->Button3Click();
    EXPECT_TRUE(StatusLine(*form).startsWith(QStringLiteral("Not removed")));
    EXPECT_EQ(OnServer(Database()), Names{"Read Only Ltd"});
}

// Without the server, edits are made on this computer's copy and wait, marked, in a file beside
// the lists that outlives a restart; once the server is back they go through once, in order,
// by the two-copies merge's rules: a client added twice stands once, and an edit of a client
// another technician changed meanwhile is reported, theirs kept.
TEST_F(TeamBook, EditsMadeOfflineWaitThroughARestartAndReachTheTeamOnceInOrder) {
    ProgramFolder folder;
    folder.InstallViewer();
    const auto network = [&](bool open) { return Network(open); };
    auto reopened = qScopeGuard([&] { network(true); });
    auto form =
        SharedWindow(folder, {{"Kilo", "7"}, {"Mike", "9"}, {"November", "10"}, {"Oscar", "11"}});
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(network(false));
    ASSERT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline since")); }))
        << Status(*form).toStdString();

    // Four edits on the train.
    EXPECT_TRUE(Find<QPushButton>(*form, "Button1")->isEnabled());
    sink_.answer = true;
    Add(*form, "Lima", "8");
    BookTableModel& model = Find<ClientTable>(*form, "BookTable")->Model();
    model.setData(model.index(1, 0), QStringLiteral("Mike Two"), Qt::EditRole);
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(2);
    form->Button3Click();
    model.setData(model.index(2, 0), QStringLiteral("Oscar Mine"), Qt::EditRole);
    const Names offline{"Kilo", "Mike Two", "Oscar Mine", "Lima"};
    EXPECT_EQ(Shown(*form), offline);
    EXPECT_EQ(ShownCell(*form, 3, BookTableModel::Changed), QStringLiteral("waiting to be sent"));
    EXPECT_EQ(ShownCell(*form, 0, BookTableModel::Changed), QString());
    EXPECT_TRUE(Status(*form).endsWith(QStringLiteral(" \u00B7 4 changes wait to be sent")))
        << Status(*form).toStdString();
    // Connecting to a client needs no server.
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(0);
    form->Button2Click();
    EXPECT_TRUE(WaitFor([&] { return folder.Exists("viewer-args"); }));
    ASSERT_TRUE(CloseWindow(*form));
    form.reset();
    EXPECT_EQ(folder.Read("clientlist.txt"), "Kilo\r\nMike Two\r\nOscar Mine\r\nLima\r\n");
    const std::string queued = folder.Read("sharedqueue.txt");
    EXPECT_EQ(std::count(queued.begin(), queued.end(), '\n'), 4) << queued;

    // Meanwhile, at the office: the same client added, and one of the four changed.
    Admin(Database(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) "
                                     "VALUES ('Lima', '8', 100)"));
    Admin(Database(), QStringLiteral("UPDATE mbv_clients SET name = 'Oscar Theirs' WHERE name = "
                                     "'Oscar'"));

    // Started again on the train: the copy and its waiting edits, and more may be made.
    auto next = folder.Start();
    EXPECT_EQ(Shown(*next), offline);
    ASSERT_TRUE(WaitFor([&] { return Status(*next).startsWith(QStringLiteral("Offline since")); }))
        << Status(*next).toStdString();
    EXPECT_TRUE(Status(*next).endsWith(QStringLiteral(" \u00B7 4 changes wait to be sent")));

    // Back: each goes through once, in order; the one in conflict is said and theirs stands.
    ASSERT_TRUE(network(true));
    reopened.dismiss();
    ASSERT_TRUE(WaitFor([&] { return Status(*next).startsWith(QStringLiteral("Shared:")); }, 30000))
        << Status(*next).toStdString();
    const Names team{"Kilo", "Mike Two", "Oscar Theirs", "Lima"};
    EXPECT_TRUE(WaitFor([&] { return OnServer(Database()) == team; }))
        << testing::PrintToString(OnServer(Database()));
    EXPECT_TRUE(WaitFor([&] { return Shown(*next) == team; }))
        << testing::PrintToString(Shown(*next));
    EXPECT_TRUE(WaitFor([&] {
        return StatusLine(*next) ==
               QStringLiteral("3 waiting changes went through; 1 could not be made");
    })) << StatusLine(*next).toStdString();
    ASSERT_FALSE(sink_.notices.isEmpty());
    EXPECT_TRUE(
        sink_.notices.last().endsWith(QStringLiteral("Not changed: Oscar (11) to Oscar Mine (11)")))
        << sink_.notices.last().toStdString();
    QSqlQuery q =
        Admin(Database(), QStringLiteral("SELECT string_agg(action, ' ' ORDER BY entry_id) "
                                         "FROM mbv_history WHERE changed_by = '%1' AND "
                                         "entry_id > (SELECT max(entry_id) FROM mbv_history "
                                         "WHERE new_name = 'Oscar Theirs')")
                              .arg(server_.user));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("edit remove"));
    EXPECT_TRUE(WaitFor([&] { return folder.Read("sharedqueue.txt").empty(); }));
    EXPECT_TRUE(Status(*next).contains(QStringLiteral("waiting changes went through at")));
    ASSERT_TRUE(CloseWindow(*next));
}

// A session made while the server is away is kept on this computer, marked for the book, and
// reaches the team's log once the server is back: once, with its own times, noted as sent
// late. A log that is not this account's own file sends nothing in its name.
TEST_F(TeamBook, SessionsMadeWhileTheServerIsAwayReachTheTeamsLogOnceWithTheirOwnTimes) {
    ProgramFolder folder;
    folder.InstallViewer();
    auto reopened = qScopeGuard([&] { Network(true); });
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Baker & Sons", "204518"}});
    ASSERT_NE(form, nullptr);
    const auto sessionWhileAway = [&](int row) {
        EXPECT_TRUE(Network(false));
        EXPECT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline")); }));
        folder.Write("viewer-hold", "");
        Find<ListBox>(*form, "ListBox1")->SetItemIndex(row);
        form->Button2Click();
        QTest::qWait(1500);
        std::remove(folder.File("viewer-hold").c_str());
        return WaitFor([&] {
            const std::vector<core::Session> sessions =
                core::ReadSessions(folder.Read(core::SessionsFile));
            return !sessions.empty() && sessions.back().how == core::Session::Ended::Ok;
        });
    };
    const auto sent = [&] {
        QSqlQuery q = Admin(Database(), QStringLiteral("SELECT count(*) FROM mbv_sessions"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    ASSERT_TRUE(sessionWhileAway(1));
    const core::Session local = core::ReadSessions(folder.Read(core::SessionsFile)).back();
    EXPECT_EQ(local.book,
              server_.Url()
                  .replace(QStringLiteral("/book?"), QStringLiteral("/%1?").arg(Database()))
                  .toStdString());
    EXPECT_TRUE(local.waits);
    ASSERT_TRUE(Network(true));
    reopened.dismiss();
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    ASSERT_TRUE(WaitFor([&] { return sent() == 1; }, 20000)) << sent();
    QSqlQuery q = Admin(
        Database(),
        QStringLiteral("SELECT name, repeater_id, technician, ended, sent_from, "
                       "to_char(started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), "
                       "to_char(ended_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), "
                       "logged_at >= ended_at FROM mbv_sessions"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Baker & Sons"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("204518"));
    EXPECT_EQ(q.value(2).toString(), server_.user);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("ok"));
    EXPECT_EQ(q.value(4).toString().toStdString(), local.id);
    EXPECT_EQ(q.value(5).toString().toStdString(), local.start);
    EXPECT_EQ(q.value(6).toString().toStdString(), local.end);
    EXPECT_TRUE(q.value(7).toBool());
    // Marked sent, with the server's number; sent again (another copy of the folder), it is
    // still the one row, and its end stays the first.
    ASSERT_TRUE(
        WaitFor([&] { return !core::ReadSessions(folder.Read(core::SessionsFile)).back().waits; }));
    EXPECT_FALSE(core::ReadSessions(folder.Read(core::SessionsFile)).back().sent.empty());
    QSqlQuery again = Session(server_.user, Database());
    EXPECT_TRUE(again.exec(
        QStringLiteral("INSERT INTO mbv_sessions (name, repeater_id, started_at, ended_at, ended, "
                       "note, sent_from) VALUES ('Baker & Sons', '204518', now(), now(), 'error', "
                       "'billed', '%1') ON CONFLICT (technician, sent_from) DO UPDATE SET ended = "
                       "EXCLUDED.ended, note = EXCLUDED.note")
            .arg(QString::fromStdString(local.id))))
        << again.lastError().text().toStdString();
    QSqlQuery once = Admin(Database(), QStringLiteral("SELECT count(*), min(ended), min(note) "
                                                      "FROM mbv_sessions"));
    ASSERT_TRUE(once.next());
    EXPECT_EQ(once.value(0).toInt(), 1);
    EXPECT_EQ(once.value(1).toString(), QStringLiteral("ok"));
    EXPECT_EQ(once.value(2).toString(), QStringLiteral("billed"));
    // A start sent from the future is the server's now; a live one still cannot choose its own.
    ASSERT_TRUE(again.exec(QStringLiteral(
        "INSERT INTO mbv_sessions (name, repeater_id, started_at, sent_from) VALUES ('Alpha', "
        "'1', now() + interval '1 day', '00000000000000aa') RETURNING started_at <= now()")));
    ASSERT_TRUE(again.next());
    EXPECT_TRUE(again.value(0).toBool());
    ASSERT_TRUE(again.exec(QStringLiteral(
        "INSERT INTO mbv_sessions (name, repeater_id, started_at) VALUES ('Alpha', '1', "
        "now() - interval '1 day') RETURNING started_at = now(), logged_at IS NULL")));
    ASSERT_TRUE(again.next());
    EXPECT_TRUE(again.value(0).toBool());
    EXPECT_TRUE(again.value(1).toBool());
    const int before = sent();

    // The log with a second name, as if planted by another account: nothing of it is sent.
    auto reopenedAgain = qScopeGuard([&] { Network(true); });
    ASSERT_TRUE(sessionWhileAway(0));
    ASSERT_EQ(::link(folder.File(core::SessionsFile).c_str(), folder.File("planted").c_str()), 0);
    ASSERT_TRUE(Network(true));
    reopenedAgain.dismiss();
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    QTest::qWait(2000);
    EXPECT_EQ(sent(), before);
    ASSERT_TRUE(CloseWindow(*form));
}

// Two copies of the program on one folder, both without the server: the file of waiting edits
// holds both copies' edits, and each copy sends only its own, once.
TEST_F(TeamBook, TwoCopiesOnOneFolderSendEachWaitingEditOnce) {
    ProgramFolder folder;
    auto reopened = qScopeGuard([&] { Network(true); });
    auto first = SharedWindow(folder, {{"Xray", "24"}, {"Yankee", "25"}});
    ASSERT_NE(first, nullptr);
    auto second = folder.Start();
    ASSERT_TRUE(Shared(*second)) << Status(*second).toStdString();
    ASSERT_TRUE(Network(false));
    for (const TForm1* form : {first.get(), second.get()}) {
        ASSERT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline")); }));
    }
    const auto rename = [](TForm1& form, int row, const char* name) {
        BookTableModel& model = Find<ClientTable>(form, "BookTable")->Model();
        model.setData(model.index(row, 0), QString::fromUtf8(name), Qt::EditRole);
    };
    rename(*first, 0, "Xray One");
    ASSERT_TRUE(WaitFor(
        [&] { return folder.Read("sharedqueue.txt").find("Xray One") != std::string::npos; }));
    rename(*second, 1, "Yankee Two");
    ASSERT_TRUE(WaitFor([&] {
        const std::string queue = folder.Read("sharedqueue.txt");
        return queue.find("Xray One") != std::string::npos &&
               queue.find("Yankee Two") != std::string::npos;
    })) << folder.Read("sharedqueue.txt");

    ASSERT_TRUE(Network(true));
    reopened.dismiss();
    EXPECT_TRUE(WaitFor(
        [&] {
            return OnServer(Database()) == Names{"Xray One", "Yankee Two"};
        },
        30000))
        << testing::PrintToString(OnServer(Database()));
    EXPECT_TRUE(WaitFor([&] { return folder.Read("sharedqueue.txt").empty(); }, 20000))
        << folder.Read("sharedqueue.txt");
    QSqlQuery q =
        Admin(Database(), QStringLiteral("SELECT count(*) FROM mbv_history WHERE action = 'edit'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    for (const QString& notice : sink_.notices) {
        EXPECT_FALSE(notice.contains(QStringLiteral("could not be made"))) << notice.toStdString();
    }
    ASSERT_TRUE(CloseWindow(*second));
    ASSERT_TRUE(CloseWindow(*first));
}

// While the book is shared, its files on this computer are the server's book: what another
// copy of the program commits to them meanwhile is not merged into that copy.
TEST_F(TeamBook, TheLocalCopyMirrorsTheServerWhateverAnotherCopyCommits) {
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    Add(*form, "Lima", "8");
    ASSERT_TRUE(WaitFor([&] { return folder.Read("clientlist.txt") == "Lima\r\n"; }));

    // Another copy, not sharing, commits a client of its own to the same files.
    const core::ProgramFiles files(folder.Path());
    core::BookOnDisk base = files.LoadBook();
    files.SaveBook(base, {"Lima", "Stray"}, {"8", "99"}, core::SettingsValues(base.settings));
    ASSERT_EQ(folder.Read("clientlist.txt"), "Lima\r\nStray\r\n");

    // The server's next change writes the copy: the server's book, and only that.
    Add(*form, "Mike", "9");
    EXPECT_TRUE(WaitFor([&] { return Shown(*form) == Names{"Lima", "Mike"}; }));
    EXPECT_TRUE(WaitFor([&] {
        return folder.Read("clientlist.txt") == "Lima\r\nMike\r\n" &&
               folder.Read("clientIDlist.txt") == "8\r\n9\r\n";
    })) << folder.Read("clientlist.txt")
        << StatusLine(*form).toStdString();

    // So does the close's commit.
    base = files.LoadBook();
    files.SaveBook(base, {"Lima", "Mike", "Stray"}, {"8", "9", "99"},
                   core::SettingsValues(base.settings));
    ASSERT_TRUE(CloseWindow(*form));
    EXPECT_EQ(folder.Read("clientlist.txt"), "Lima\r\nMike\r\n");
}

TEST_F(TeamBook, MovingInOffersTheClientsThisComputerHas) {
    {
        ProgramFolder folder;
        folder.Write("clientlist.txt", "Alpha\r\nBravo\r\nCharlie\r\n");
        folder.Write("clientIDlist.txt", "1\r\n2\r\n3\r\n");
        sink_.answer = true;
        auto form = folder.Start();
        ASSERT_TRUE(form->ShareBook(url_));
        ASSERT_TRUE(Shared(*form));
        ASSERT_TRUE(WaitFor([&] { return OnServer(Database()).size() == 3; }));
        EXPECT_EQ(sink_.questions.value(0),
                  QStringLiteral("Upload your 3 clients to the shared book?"));
        EXPECT_EQ(OnServer(Database()), (Names{"Alpha", "Bravo", "Charlie"}));
        Find<QPushButton>(*form, "SharedConnectButton")->click();
        ASSERT_TRUE(CloseWindow(*form));
    }
    ProgramFolder another(QStringLiteral("another"));
    another.Write("clientlist.txt", "Alpha\r\nZulu\r\n");
    another.Write("clientIDlist.txt", "1\r\n26\r\n");
    auto form = another.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(WaitFor([&] { return OnServer(Database()).size() == 4; }));
    EXPECT_EQ(sink_.questions.value(1),
              QStringLiteral("Keep your 1 client that the shared book does not have by adding "
                             "them to it?"));
    EXPECT_TRUE(WaitFor([&] {
        return Shown(*form) == Names{"Alpha", "Bravo", "Charlie", "Zulu"};
    }));
}

TEST_F(TeamBook, AServerThatWillNotEncryptIsNeverUsed) {
    // A server that declines TLS, as PostgreSQL does with "N": nothing more may reach it.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = plain.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            received += socket->readAll();
            if (received.size() == 8) {
                socket->write("N");
            }
        });
    });
    SharedBookAddress address = *SharedBookAddress::Parse(url_);
    address.port = plain.serverPort();
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(address.Url()));
    ASSERT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Not connected")); }))
        << Status(*form).toStdString();
    EXPECT_TRUE(Status(*form).contains(QStringLiteral("SSL"))) << Status(*form).toStdString();
    // Only the request to encrypt (length 8, code 80877103).
    EXPECT_EQ(received.toHex(), QByteArray("0000000804d2162f"));
}

// Rows an editor or an older program wrote, read by the window: an ID that is no ID is never
// shown or launched, a name never reorders what stands beside it, and what the server keeps is
// the server's own word on who changed a row, its number, its version and its place.
TEST_F(TeamBook, SpoofedIdsAndNamesAndForgedColumnsDoNotReachTheWindow) {
    const QString older = OlderBook(2);
    const QString book = databases_.back();
    Admin(book, QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) VALUES "
                               "('Baker & Sons', '204518', 1), ('Spoofer', U&'\\202E815402', 2), "
                               "(U&'Baker & Sons\\202E815402', '999', 3), ('Letters', '12a', 4), "
                               "('Too long', '1234567', 5), ('Lost place', '55', 'NaN')"));
    ProgramFolder folder;
    folder.InstallViewer();
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(older));
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    // The third step ran: the lost place is numbered again, after the others.
    EXPECT_EQ(Shown(*form), (Names{"Baker & Sons", "Baker & Sons815402", "Lost place"}));
    EXPECT_EQ(Find<ListBox>(*form, "ListBox2")->Items(), (Names{"204518", "999", "55"}));
    EXPECT_TRUE(WaitFor([&] {
        return StatusLine(*form) ==
               QStringLiteral("3 clients of the shared book are not shown: their IDs are not 1 "
                              "to 6 digits");
    })) << StatusLine(*form).toStdString();
    EXPECT_TRUE(
        WaitFor([&] { return folder.Read("clientIDlist.txt") == "204518\r\n999\r\n55\r\n"; }));

    // An editor's forgeries: the server sets what they tried to set.
    const QString editor = Role("e", "mbv_editor", book);
    QSqlQuery q = Session(editor, book);
    EXPECT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO mbv_clients (row_id, name, repeater_id, position, version, changed_by, "
        "changed_at) OVERRIDING SYSTEM VALUE VALUES (9000000000000, 'Forged', '77', 10, "
        "2147483647, 'mallory', '2000-01-01') RETURNING row_id, version, changed_by, "
        "changed_at > now() - interval '1 hour'")))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_LT(q.value(0).toLongLong(), 1000);
    EXPECT_EQ(q.value(1).toLongLong(), 1);
    EXPECT_EQ(q.value(2).toString(), editor);
    EXPECT_TRUE(q.value(3).toBool());
    EXPECT_TRUE(q.exec(QStringLiteral("UPDATE mbv_clients SET version = 9223372036854775807, "
                                      "changed_by = 'mallory' WHERE name = 'Forged' "
                                      "RETURNING version, changed_by")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 2);
    EXPECT_EQ(q.value(1).toString(), editor);
    for (const char* refused :
         {"INSERT INTO mbv_clients (name, repeater_id, position) VALUES ('X', U&'\\202E1', 11)",
          "INSERT INTO mbv_clients (name, repeater_id, position) VALUES ('X', '1', 'NaN')",
          "INSERT INTO mbv_clients (name, repeater_id, position) VALUES ('X', '1', 'Infinity')",
          "INSERT INTO mbv_clients (name, repeater_id, position) VALUES (repeat('x', 4097), '1', "
          "12)"}) {
        EXPECT_FALSE(q.exec(QString::fromLatin1(refused))) << refused;
    }
    // A live change lands where the server puts it.
    EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) "
                                      "VALUES ('Between', '8', 1.5)")));
    EXPECT_TRUE(WaitFor([&] { return Shown(*form).size() == 5; }));
    EXPECT_EQ(Shown(*form),
              (Names{"Baker & Sons", "Between", "Baker & Sons815402", "Lost place", "Forged"}));

    // Connect takes the digits it shows.
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(2);
    form->Button2Click();
    EXPECT_TRUE(WaitFor([&] { return folder.Exists("viewer-args"); }));
    EXPECT_NE(folder.Read("viewer-args").find(std::string("ID:999") + '\0'), std::string::npos);
}

// Ctrl+Z on a shared book takes back this technician's own last add, removal, move or edit as a
// new change on the server, and Ctrl+Shift+Z does it again; where another technician (another
// process) has changed the client since, the window says so and the server keeps their change.
// Another technician's edits are never undone from here.
TEST_F(TeamBook, UndoTakesBackOnlyOwnChangesAndOnlyWhereNobodyChangedThemSince) {
    ProgramFolder theirFolder(QStringLiteral("theirs"));
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Bravo", "2"}, {"Charlie", "3"}});
    ASSERT_NE(form, nullptr);
    auto* names = Find<ListBox>(*form, "ListBox1");
    const auto select = [&](const char* name) {
        const auto& items = names->Items();
        names->SetItemIndex(
            static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin()));
    };
    const auto rename = [&](const char* from, const char* to) {
        BookTableModel& model = Find<ClientTable>(*form, "BookTable")->Model();
        const auto& items = names->Items();
        const auto row =
            static_cast<int>(std::find(items.begin(), items.end(), from) - items.begin());
        model.setData(model.index(model.PlaceOf(row), 0), QString::fromUtf8(to), Qt::EditRole);
    };
    const auto key = [&](bool redo) {
        QTest::keyClick(form.get(), Qt::Key_Z,
                        redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    };
    // The server's book and this window's both come to this, and the status line says it.
    const auto reaches = [&](const Names& book, const QString& said) {
        EXPECT_TRUE(WaitFor([&] { return OnServer(Database()) == book; }))
            << testing::PrintToString(OnServer(Database()));
        EXPECT_TRUE(WaitFor([&] { return Shown(*form) == book; }))
            << testing::PrintToString(Shown(*form));
        EXPECT_TRUE(WaitFor([&] { return StatusLine(*form) == said; }))
            << StatusLine(*form).toStdString();
    };
    const Names start{"Alpha", "Bravo", "Charlie"};
    sink_.answer = true;
    struct Own {
        const char* what;
        std::function<void()> edit;
        Names after;
        QString text;
    };
    for (const Own& own : {
             Own{"add",
                 [&] { Add(*form, "Delta", "4"); },
                 {"Alpha", "Bravo", "Charlie", "Delta"},
                 QStringLiteral("Added Delta (4)")},
             Own{"remove",
                 [&] {
                     select("Bravo");
                     form->Button3Click();
                 },
                 {"Alpha", "Charlie"},
                 QStringLiteral("Removed Bravo (2)")},
             Own{"move",
                 [&] {
                     select("Charlie");
                     form->Button4Click();
                 },
                 {"Alpha", "Charlie", "Bravo"},
                 QStringLiteral("Moved Charlie (3) up")},
             Own{"edit",
                 [&] { rename("Alpha", "Alpha Two"); },
                 {"Alpha Two", "Bravo", "Charlie"},
                 QStringLiteral("Changed Alpha (1) to Alpha Two (1)")},
         }) {
        SCOPED_TRACE(own.what);
        own.edit();
        ASSERT_TRUE(WaitFor([&] { return OnServer(Database()) == own.after; }));
        key(false);
        reaches(start, QStringLiteral("Undone: ") + own.text);
        key(true);
        reaches(own.after, QStringLiteral("Done again: ") + own.text);
        key(false);
        reaches(start, QStringLiteral("Undone: ") + own.text);
    }
    // A removal asks first, for the whole team, and says how long the bin keeps the client.
    EXPECT_TRUE(sink_.questions.contains(QStringLiteral(
        "Remove Bravo (2) for the whole team? It stays in the recycle bin for 30 days.")));

    // The same four, each followed by another technician's change of that client.
    const auto theirs = [&](QStringList steps) {
        auto copy = Copy(theirFolder, steps);
        ASSERT_TRUE(copy->waitForFinished(30000));
        EXPECT_EQ(copy->exitCode(), 0) << copy->readAllStandardOutput().toStdString();
    };
    struct Crossed {
        const char* what;
        std::function<void()> mine;
        Names mineDone;
        std::function<void()> theirs;
        Names after;
        QString said;
    };
    for (const Crossed& crossed : {
             Crossed{"add",
                     [&] { Add(*form, "Delta", "4"); },
                     {"Alpha", "Bravo", "Charlie", "Delta"},
                     [&] {
                         theirs({QStringLiteral("edit:Delta:Delta Two"),
                                 QStringLiteral("shows:Delta Two")});
                     },
                     {"Alpha", "Bravo", "Charlie", "Delta Two"},
                     QStringLiteral("Not undone: Delta (4) was changed since by ") + server_.user},
             Crossed{"remove",
                     [&] {
                         select("Delta Two");
                         form->Button3Click();
                     },
                     {"Alpha", "Bravo", "Charlie"},
                     [&] {
                         Admin(Database(), QStringLiteral("SELECT mbv_restore(max(entry_id)) FROM "
                                                          "mbv_bin"));
                     },
                     {"Alpha", "Bravo", "Charlie", "Delta Two"},
                     QStringLiteral("Not undone: Delta Two (4) is no longer in the recycle bin")},
             Crossed{
                 "move",
                 [&] {
                     select("Charlie");
                     form->Button4Click();
                 },
                 {"Alpha", "Charlie", "Bravo", "Delta Two"},
                 [&] {
                     theirs({QStringLiteral("remove:Charlie"), QStringLiteral("lacks:Charlie")});
                 },
                 {"Alpha", "Bravo", "Delta Two"},
                 QStringLiteral("Not undone: Charlie (3) was removed since by ") + server_.user},
             Crossed{"edit",
                     [&] { rename("Bravo", "Bravo Two"); },
                     {"Alpha", "Bravo Two", "Delta Two"},
                     [&] {
                         theirs({QStringLiteral("move:Bravo Two:-1"),
                                 QStringLiteral("tell:") +
                                     QString::fromStdString(theirFolder.File("moved"))});
                     },
                     {"Bravo Two", "Alpha", "Delta Two"},
                     QStringLiteral("Not undone: Bravo Two (2) was changed since by ") +
                         server_.user},
         }) {
        SCOPED_TRACE(crossed.what);
        crossed.mine();
        ASSERT_TRUE(WaitFor([&] { return Shown(*form) == crossed.mineDone; }))
            << testing::PrintToString(Shown(*form));
        crossed.theirs();
        ASSERT_TRUE(WaitFor([&] { return OnServer(Database()) == crossed.after; }))
            << testing::PrintToString(OnServer(Database()));
        ASSERT_TRUE(WaitFor([&] { return Shown(*form) == crossed.after; }));
        key(false);
        EXPECT_TRUE(WaitFor([&] { return StatusLine(*form) == crossed.said; }))
            << StatusLine(*form).toStdString();
        EXPECT_EQ(OnServer(Database()), crossed.after);
    }
    // Further back are this window's first adds: each is taken back where nobody has changed
    // the client since (Alpha, back where this window's own undos left it). Their add is
    // theirs: it is never undone from here.
    theirs({QStringLiteral("add:Echo:5"), QStringLiteral("shows:Echo")});
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == 4; }));
    for (const QString& said : {
             QStringLiteral("Not undone: Charlie (3) was removed since by ") + server_.user,
             QStringLiteral("Not undone: Bravo (2) was changed since by ") + server_.user,
             QStringLiteral("Undone: Added Alpha (1)"),
             QStringLiteral("Nothing to undo: only your own changes are undone"),
         }) {
        key(false);
        EXPECT_TRUE(WaitFor([&] { return StatusLine(*form) == said; }))
            << StatusLine(*form).toStdString();
    }
    EXPECT_EQ(OnServer(Database()), (Names{"Bravo Two", "Delta Two", "Echo"}));
    ASSERT_TRUE(CloseWindow(*form));
}

// The shared book's recycle bin is the team's: a client one technician removed is listed for
// another with who removed it, and an editor puts it back where it stood (the history says who
// restored it); a reader sees the bin and cannot restore.
TEST_F(TeamBook, AColleagueRestoresFromTheBinAndAReaderOnlySeesIt) {
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Baker & Sons", "204518"}, {"Carol", "3"}});
    ASSERT_NE(form, nullptr);
    // The Delete key asks once, for the whole team.
    sink_.answer = true;
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);
    QTest::keyClick(Find<ClientTable>(*form, "BookTable"), Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return OnServer(Database()) == Names{"Alpha", "Carol"}; }));
    ASSERT_TRUE(WaitFor([&] { return Shown(*form) == Names{"Alpha", "Carol"}; }));
    EXPECT_EQ(sink_.questions,
              QStringList{QStringLiteral("Remove Baker & Sons (204518) for the whole team? It "
                                         "stays in the recycle bin for 30 days.")});
    // Connecting again as another user offers nothing of this computer's copy to the book.
    sink_.answer = false;
    const QString editor = Role("e", "mbv_editor", Database());
    const QString reader = Role("r", "mbv_reader", Database());
    const auto as = [&](const QString& user) {
        Find<QPushButton>(*form, "SharedConnectButton")->click(); // Disconnect
        SharedBookAddress address = *SharedBookAddress::Parse(url_);
        address.user = user;
        EXPECT_TRUE(form->ShareBook(address.Url()));
        EXPECT_TRUE(Shared(*form)) << Status(*form).toStdString();
        form->ShowRecentlyRemoved();
        auto* dialog = form->findChild<QDialog*>(QStringLiteral("RecentlyRemoved"));
        auto* list = dialog->findChild<QTableWidget*>(QStringLiteral("RecycleBinTable"));
        EXPECT_TRUE(WaitFor([&] { return list->rowCount() == 1; }));
        return dialog;
    };

    QDialog* dialog = as(editor);
    // This computer's copy is the shared book: connecting as another user offers nothing.
    EXPECT_EQ(sink_.questions.size(), 1);
    auto* list = dialog->findChild<QTableWidget*>(QStringLiteral("RecycleBinTable"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("Baker & Sons"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("204518"));
    EXPECT_EQ(list->item(0, 2)->text(), server_.user);
    auto* restore = dialog->findChild<QPushButton*>(QStringLiteral("RestoreButton"));
    ASSERT_TRUE(restore->isEnabled());
    restore->click();
    EXPECT_TRUE(WaitFor([&] {
        return OnServer(Database()) == Names{"Alpha", "Baker & Sons", "Carol"};
    })) << testing::PrintToString(OnServer(Database()));
    EXPECT_TRUE(WaitFor([&] {
        return StatusLine(*form) == QStringLiteral("Restored Baker & Sons (204518)");
    })) << StatusLine(*form).toStdString();
    QSqlQuery q = Admin(Database(), QStringLiteral("SELECT action, changed_by FROM mbv_history "
                                                   "ORDER BY entry_id DESC LIMIT 1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString() + u' ' + q.value(1).toString(),
              QStringLiteral("restore ") + editor);
    // The restorer's Ctrl+Z takes it out again, into the bin.
    dialog->close();
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return OnServer(Database()) == Names{"Alpha", "Carol"}; }));

    dialog = as(reader);
    restore = dialog->findChild<QPushButton*>(QStringLiteral("RestoreButton"));
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_TRUE(restore->toolTip().contains(QStringLiteral("may only read")));
    // Nor can the reader's own session put it back behind the window's back.
    QSqlQuery session = Session(reader, Database());
    EXPECT_FALSE(session.exec(QStringLiteral("SELECT mbv_restore(max(entry_id)) FROM mbv_bin")));
    EXPECT_EQ(OnServer(Database()), (Names{"Alpha", "Carol"}));
    dialog->close();
    ASSERT_TRUE(CloseWindow(*form));
}

// The window shows the server's record: a column of who changed each client last and when, a
// client's history, and every change of the book as CSV (cells a spreadsheet would run as a
// formula are defused).
TEST_F(TeamBook, TheWindowShowsWhoChangedWhatAndExportsTheWholeHistory) {
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"=HYPERLINK(\"x\")", "2"}});
    ASSERT_NE(form, nullptr);
    const QString editor = Role("e", "mbv_editor", Database());
    QSqlQuery e = Session(editor, Database());
    ASSERT_TRUE(e.exec(QStringLiteral("UPDATE mbv_clients SET name = 'Alpha Two', changed_by = "
                                      "'mallory' WHERE name = 'Alpha'")));
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).front() == "Alpha Two"; }));
    EXPECT_TRUE(ShownCell(*form, 0, BookTableModel::Changed)
                    .startsWith(editor + QStringLiteral(" \u00B7 ")))
        << ShownCell(*form, 0, BookTableModel::Changed).toStdString();
    EXPECT_TRUE(ShownCell(*form, 1, BookTableModel::Changed)
                    .startsWith(server_.user + QStringLiteral(" \u00B7 ")));
    // A usual name and this computer's date and time fit the column whole.
    const auto* book = Find<ClientTable>(*form, "BookTable");
    EXPECT_LE(book->fontMetrics().horizontalAdvance(ShownCell(*form, 1, BookTableModel::Changed)),
              book->ColumnWidth(BookTableModel::Changed) - 4);

    Find<ListBox>(*form, "ListBox1")->SetItemIndex(0);
    form->ShowHistory();
    auto* dialog = form->findChild<QDialog*>(QStringLiteral("ClientHistory"));
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("HistoryTable"));
    ASSERT_TRUE(WaitFor([&] { return table->rowCount() == 2; }));
    const auto row = [&](int r) {
        return table->item(r, 1)->text() + u'|' + table->item(r, 2)->text();
    };
    EXPECT_EQ(row(0), editor + QStringLiteral("|Changed from Alpha (1) to Alpha Two (1)"));
    EXPECT_EQ(row(1), server_.user + QStringLiteral("|Added as Alpha (1)"));
    dialog->close();

    const QString path = QString::fromStdString(folder.File("history.csv"));
    form->ExportHistory(path);
    ASSERT_TRUE(WaitFor([&] { return StatusLine(*form).startsWith(QStringLiteral("Exported")); }))
        << StatusLine(*form).toStdString();
    EXPECT_EQ(StatusLine(*form),
              QStringLiteral("Exported 3 changes to ") + QDir::toNativeSeparators(path));
    const std::string csv = folder.Read("history.csv");
    EXPECT_TRUE(csv.starts_with("when,who,action,client,old name,old id,new name,new id\r\n"));
    EXPECT_NE(csv.find("," + editor.toStdString() + ",edit,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",Alpha,1,Alpha Two,1\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"'=HYPERLINK(\"\"x\"\")\",2\r\n"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    ASSERT_TRUE(CloseWindow(*form));
}

// Who changed what, and when, is the server's own record, written from the session's user: a
// name a copy claims has no effect on it, editors and readers read it, and nobody but the book's
// owner may change it.
TEST_F(TeamBook, TheHistoryIsWrittenByTheServerAndOnlyTheOwnerMayChangeIt) {
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    const QString book = Database();
    const QString editor = Role("e", "mbv_editor", book);
    const QString reader = Role("r", "mbv_reader", book);
    QSqlQuery e = Session(editor, book);
    for (const char* change :
         {"INSERT INTO mbv_clients (name, repeater_id, position) VALUES ('Baker', '204518', 1)",
          "UPDATE mbv_clients SET name = 'Baker & Sons', changed_by = 'mallory' WHERE repeater_id "
          "= '204518'",
          "UPDATE mbv_clients SET position = 2 WHERE repeater_id = '204518'",
          "UPDATE mbv_clients SET position = 2 WHERE repeater_id = '204518'",
          "DELETE FROM mbv_clients WHERE repeater_id = '204518'"}) {
        EXPECT_TRUE(e.exec(QString::fromLatin1(change))) << e.lastError().text().toStdString();
    }
    QSqlQuery r = Session(reader, book);
    ASSERT_TRUE(r.exec(
        QStringLiteral("SELECT string_agg(concat_ws(' ', action, old_name, old_position, new_name, "
                       "new_position, changed_at > now() - interval '1 hour'), "
                       "' | ' ORDER BY entry_id) FROM mbv_history")))
        << r.lastError().text().toStdString();
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(),
              QStringLiteral("add Baker 1 t | edit Baker 1 Baker & Sons 1 t | move Baker & Sons 1 "
                             "Baker & Sons 2 t | remove Baker & Sons 2 t"));
    ASSERT_TRUE(r.exec(QStringLiteral("SELECT DISTINCT changed_by FROM mbv_history")));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toString(), editor);
    EXPECT_FALSE(r.next());
    for (QSqlQuery* session : {&e, &r}) {
        for (const char* refused :
             {"INSERT INTO mbv_history (row_id, action, changed_by, changed_at) VALUES (1, 'add', "
              "'mallory', now())",
              "UPDATE mbv_history SET changed_by = 'mallory'", "DELETE FROM mbv_history",
              "TRUNCATE mbv_history"}) {
            EXPECT_FALSE(session->exec(QString::fromLatin1(refused))) << refused;
        }
    }
    ASSERT_TRUE(CloseWindow(*form));
}

// A reader holds every lock its rights allow, and an admin holds the table: editors are never
// held longer than the lock time-out, and an edit that timed out is said and not applied.
TEST_F(TeamBook, NoRoleCanFreezeTheTeamAndNobodyWaitsForever) {
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    QSqlQuery reader = Session(Role("r", "mbv_reader", Database()), Database());
    EXPECT_TRUE(reader.exec(QStringLiteral("BEGIN")));
    EXPECT_TRUE(reader.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(0x6d62765f706c6163)));
    EXPECT_TRUE(reader.exec(QStringLiteral("LOCK TABLE mbv_clients IN ACCESS SHARE MODE")));
    EXPECT_FALSE(reader.exec(QStringLiteral("SELECT one FROM mbv_place FOR UPDATE")));
    Add(*form, "Team Ltd", "5");
    EXPECT_TRUE(WaitFor([&] { return Shown(*form) == Names{"Team Ltd"}; }));
    reader.exec(QStringLiteral("ROLLBACK"));

    Admin(Database(), QStringLiteral("BEGIN"));
    Admin(Database(), QStringLiteral("LOCK TABLE mbv_clients IN ACCESS EXCLUSIVE MODE"));
    Add(*form, "Held Ltd", "6");
    EXPECT_TRUE(WaitFor(
        [&] {
            const QString said = StatusLine(*form);
            return said.startsWith(QStringLiteral("Not saved: the server refused")) &&
                   said.contains(QStringLiteral("canceling statement due to lock timeout"));
        },
        15000))
        << StatusLine(*form).toStdString();
    Admin(Database(), QStringLiteral("ROLLBACK"));
    EXPECT_EQ(OnServer(Database()), Names{"Team Ltd"});
    EXPECT_TRUE(Status(*form).startsWith(QStringLiteral("Shared:")));
}

namespace {

// The bytes the process's live allocations hold: what the window keeps, without the
// allocator's own reserve (under AddressSanitizer, its quarantine of freed blocks).
long HeldKilobytes() {
#ifdef __SANITIZE_ADDRESS__
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

} // namespace

// Anybody may notify the book's channel. A flood of 100,000 notes, most of them large, costs the
// window one read of the book and no lasting memory, and it goes on following the book.
TEST_F(TeamBook, ANotificationFloodCostsOneReadAndTheWindowKeepsFollowing) {
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    Add(*form, "Before", "1");
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == 1; }));
    WaitFor([] { return false; }, 500);
    const long before = HeldKilobytes();

    QSqlQuery reader = Session(Role("r", "mbv_reader", Database()), Database());
    ASSERT_TRUE(reader.exec(QStringLiteral(
        "SELECT count(pg_notify('mbv_book', CASE WHEN g % 2 = 0 THEN 'U ' || g ELSE 'U ' || g || "
        "repeat('9', 7000) END)) FROM generate_series(1, 100000) g")))
        << reader.lastError().text().toStdString();
    long peak = before;
    // The flood arrives while the window reads and draws; then a real change still shows.
    Admin(Database(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) "
                                     "VALUES ('After', '2', 2)"));
    EXPECT_TRUE(WaitFor(
        [&] {
            peak = std::max(peak, HeldKilobytes());
            return Shown(*form) == Names{"Before", "After"};
        },
        60000));
    EXPECT_LT(peak, 2 * before) << "before " << before << " kB, peak " << peak << " kB";
    EXPECT_TRUE(Status(*form).startsWith(QStringLiteral("Shared:")));
}

// Past the most clients the program reads, the window shows what it can, says so, follows the
// rest of the book's changes, and an add never takes the book past that size.
TEST_F(TeamBook, ABookPastTheLimitIsShownAsFarAsItGoesAndGrowsNoFurther) {
    SharedBookServer::SetMaxClientsForTesting(5);
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    Admin(Database(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) "
                                     "SELECT 'C' || g, g::text, g FROM generate_series(1, 7) g"));
    EXPECT_TRUE(WaitFor([&] { return Shown(*form).size() == 5; }));
    EXPECT_TRUE(WaitFor([&] {
        return StatusLine(*form) ==
               QStringLiteral("The shared book holds more than 5 clients: the first 5 are shown");
    })) << StatusLine(*form).toStdString();
    Add(*form, "One more", "8");
    EXPECT_TRUE(WaitFor([&] {
        return StatusLine(*form) ==
               QStringLiteral("Not added: the shared book would hold more than 5 clients");
    })) << StatusLine(*form).toStdString();
    Admin(Database(), QStringLiteral("DELETE FROM mbv_clients WHERE name = 'C2'"));
    EXPECT_TRUE(WaitFor([&] { return Shown(*form) == Names{"C1", "C3", "C4", "C5", "C6"}; }));
}

// A server that stops answering without closing anything (a frozen machine, a cable pulled):
// the window says offline within seconds, and its close does not wait for it.
TEST_F(TeamBook, AFrozenServerIsFoundOfflineAndDoesNotHoldTheClose) {
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    QFile pidFile(qEnvironmentVariable("MBV_PG_FOLDER") + QStringLiteral("/data/postmaster.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QByteArray postmaster = pidFile.readLine().trimmed();
    const auto signalServer = [&](const char* signal) {
        QProcess::execute(
            QStringLiteral("pkill"),
            {QString::fromLatin1(signal), QStringLiteral("-P"), QString::fromLatin1(postmaster)});
        QProcess::execute(QStringLiteral("kill"),
                          {QString::fromLatin1(signal), QString::fromLatin1(postmaster)});
    };
    auto thawed = qScopeGuard([&] { signalServer("-CONT"); });
    signalServer("-STOP");
    EXPECT_TRUE(
        WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline since")); }, 20000))
        << Status(*form).toStdString();
    QElapsedTimer closing;
    closing.start();
    ASSERT_TRUE(CloseWindow(*form));
    form.reset();
    EXPECT_LT(closing.elapsed(), 5000);
}

// An address edited by hand in the user's settings follows the command line's rules.
TEST_F(TeamBook, AnUnencryptedAddressInTheSettingsIsRefusedAndSaid) {
    SharedBookAddress address = *SharedBookAddress::Parse(url_);
    UserSettings().setValue(SharedBookPage::AddressKey(),
                            address.Url().replace(QStringLiteral("sslmode=require"),
                                                  QStringLiteral("sslmode=disable")));
    ProgramFolder folder;
    auto form = folder.Start();
    const QString refused = QStringLiteral("The shared book is only reached encrypted: "
                                           "sslmode=require or sslmode=verify-full");
    EXPECT_EQ(Find<QLabel>(*form, "SharedStatus")->text(), refused);
    EXPECT_EQ(StatusLine(*form), refused);
    EXPECT_TRUE(Status(*form).startsWith(QStringLiteral("The shared book is only")));
}

// The connection that hears changes runs no statement; when the server ends it, the window
// notices at its next look and takes it up again: changes never stop arriving without a word.
TEST_F(TeamBook, AListeningConnectionTheServerEndsIsTakenUpAgain) {
    ProgramFolder folder;
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    QSqlQuery ended =
        Admin(Database(), QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM "
                                         "pg_stat_activity WHERE datname = current_database() "
                                         "AND query LIKE 'LISTEN%'"));
    ASSERT_TRUE(ended.next());
    EXPECT_EQ(ended.value(0).toInt(), 1);
    Admin(Database(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) "
                                     "VALUES ('Later', '9', 1)"));
    EXPECT_TRUE(WaitFor([&] { return Shown(*form) == Names{"Later"}; }, 20000))
        << Status(*form).toStdString();
}

// The server's first rows are on screen before the rest is read; they are no book of their
// own: a server lost before the rest came leaves the copy on this computer shown and written.
TEST_F(TeamBook, TheServersFirstRowsShowBeforeTheRestAndAreNoBookOfTheirOwn) {
    ProgramFolder folder;
    {
        auto form = folder.Start();
        ASSERT_TRUE(form->ShareBook(url_));
        ASSERT_TRUE(Shared(*form));
        ASSERT_TRUE(CloseWindow(*form));
    }
    Admin(Database(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, position) "
                                     "SELECT 'Server ' || i, i::text, i FROM "
                                     "generate_series(0, 599) i"));
    const std::string copy = "Copy 0\r\nCopy 1\r\nCopy 2\r\n";
    struct Seen {
        std::string first;
        int count;
        QString status;
    };
    const auto start = [&](std::vector<Seen>& seen) {
        folder.Write("clientlist.txt", copy);
        folder.Write("clientIDlist.txt", "1\r\n2\r\n3\r\n");
        auto form = folder.Start();
        auto* names = Find<ListBox>(*form, "ListBox1");
        QObject::connect(Find<ClientTable>(*form, "BookTable")->model(),
                         &QAbstractItemModel::modelReset, names, [&, names] {
                             seen.push_back({names->Count() ? names->Item(0) : "", names->Count(),
                                             Status(*form)});
                         });
        return form;
    };
    const auto previewed = [](const std::vector<Seen>& seen) {
        return std::any_of(seen.begin(), seen.end(), [](const Seen& s) {
            return s.first == "Server 0" && s.count == 500 &&
                   s.status.startsWith(QStringLiteral("Connecting"));
        });
    };

    std::vector<Seen> seen;
    auto form = start(seen);
    ASSERT_TRUE(Shared(*form));
    EXPECT_TRUE(previewed(seen));
    EXPECT_EQ(Shown(*form).size(), 600u);
    ASSERT_TRUE(CloseWindow(*form));
    form.reset();

    // The listening connection refused after the first rows came: the copy comes back.
    Admin(QStringLiteral("postgres"),
          QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT 1").arg(server_.user));
    auto unlimited = qScopeGuard([&] {
        Admin(QStringLiteral("postgres"),
              QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT -1").arg(server_.user));
    });
    // The closed window's sessions end on the server a moment after it let go of them.
    ASSERT_TRUE(WaitFor([&] {
        QSqlQuery q = Admin(QStringLiteral("postgres"),
                            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                           "usename = '%1'")
                                .arg(server_.user));
        return q.next() && q.value(0).toInt() == 0;
    }));
    std::vector<Seen> cut;
    auto next = start(cut);
    ASSERT_TRUE(WaitFor([&] { return Status(*next).startsWith(QStringLiteral("Not connected")); }))
        << Status(*next).toStdString();
    EXPECT_TRUE(previewed(cut));
    EXPECT_EQ(Shown(*next), (Names{"Copy 0", "Copy 1", "Copy 2"}));
    ASSERT_TRUE(CloseWindow(*next));
    EXPECT_EQ(folder.Read("clientlist.txt"), copy);
}

// Tags and notes on a shared book: typed in one program, they show live in another; the history
// says who changed a note; Ctrl+Z takes this window's own change back; the bin keeps a removed
// client's note; a reader's pane takes no typing and the reader's own session cannot write one.
TEST_F(TeamBook, ANoteTypedInOneWindowShowsInAnotherAndAReaderCannotChangeIt) {
    ProgramFolder folder;
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Baker & Sons", "204518"}});
    ASSERT_NE(form, nullptr);
    auto& book = Find<ClientTable>(*form, "BookTable")->Model();
    const auto tagsShown = [&](int place) {
        return book.index(place, BookTableModel::Tags).data().toString();
    };
    // Another program process types a note; this window shows it, and its filter finds it.
    ProgramFolder theirFolder(QStringLiteral("theirs"));
    const QString done = QString::fromStdString(theirFolder.File("done"));
    auto copy = Copy(theirFolder, {QStringLiteral("note:Baker & Sons:Gate code 4711"),
                                   QStringLiteral("tell:") + done});
    ASSERT_TRUE(copy->waitForFinished(30000));
    EXPECT_EQ(copy->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] {
        return book.index(1, BookTableModel::Names)
            .data(Qt::ToolTipRole)
            .toString()
            .endsWith(QStringLiteral("Gate code 4711"));
    }));
    Find<QLineEdit>(*form, "FilterEdit")->setText(QStringLiteral("4711"));
    EXPECT_EQ(book.rowCount(), 1);
    EXPECT_EQ(ShownCell(*form, 0, 0), QStringLiteral("Baker & Sons"));
    Find<QLineEdit>(*form, "FilterEdit")->clear();

    // This window tags it; the server has the tags, the history says who; Ctrl+Z takes them
    // back.
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);
    auto* tags = Find<QLineEdit>(*form, "TagsEdit");
    tags->setFocus();
    QTest::keyClicks(tags, QStringLiteral("vip"));
    form->Notes().Flush();
    ASSERT_TRUE(WaitFor([&] { return tagsShown(1) == QStringLiteral("vip"); }));
    QSqlQuery q = Admin(Database(), QStringLiteral("SELECT tags, note FROM mbv_clients WHERE "
                                                   "repeater_id = '204518'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString() + u'|' + q.value(1).toString(),
              QStringLiteral("vip|Gate code 4711"));
    q = Admin(Database(), QStringLiteral("SELECT string_agg(action || ' ' || changed_by, ', ' "
                                         "ORDER BY entry_id) FROM mbv_history WHERE action = "
                                         "'note'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("note %1, note %1").arg(server_.user));
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return tagsShown(1).isEmpty(); }));
    EXPECT_EQ(StatusLine(*form),
              QStringLiteral("Undone: Changed the tags of Baker & Sons (204518)"));

    // Removed, the client's note waits in the bin, and comes back with it.
    sink_.answer = true;
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);
    form->Button3Click();
    ASSERT_TRUE(WaitFor([&] { return Shown(*form) == Names{"Alpha"}; }));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == 2; }));
    EXPECT_TRUE(WaitFor([&] {
        return book.index(1, BookTableModel::Names)
            .data(Qt::ToolTipRole)
            .toString()
            .endsWith(QStringLiteral("Gate code 4711"));
    }));

    // A reader sees the note and cannot change it.
    const QString reader = Role("r", "mbv_reader", Database());
    Find<QPushButton>(*form, "SharedConnectButton")->click(); // Disconnect
    SharedBookAddress address = *SharedBookAddress::Parse(url_);
    address.user = reader;
    ASSERT_TRUE(form->ShareBook(address.Url()));
    ASSERT_TRUE(Shared(*form));
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);
    auto* note = Find<QPlainTextEdit>(*form, "NoteEdit");
    EXPECT_EQ(note->toPlainText(), QStringLiteral("Gate code 4711"));
    EXPECT_TRUE(note->isReadOnly());
    EXPECT_TRUE(note->toolTip().contains(QStringLiteral("may only read")))
        << note->toolTip().toStdString();
    QSqlQuery session = Session(reader, Database());
    EXPECT_FALSE(session.exec(QStringLiteral("UPDATE mbv_clients SET note = 'forged'")));
    ASSERT_TRUE(CloseWindow(*form));
}

// Without the server, tags and notes are typed as ever: shown at once, kept through a restart
// in the file of waiting edits, and sent once it is back, where nobody changed them meanwhile.
// A colleague's note written in between stands, and the notice names the client.
TEST_F(TeamBook, NotesTypedWhileTheServerIsAwayWaitAndNeverOverwriteAColleagues) {
    ProgramFolder folder;
    auto reopened = qScopeGuard([&] { Network(true); });
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Baker & Sons", "204518"}});
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Network(false));
    ASSERT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline")); }));
    auto* tags = Find<QLineEdit>(*form, "TagsEdit");
    auto* note = Find<QPlainTextEdit>(*form, "NoteEdit");
    for (const int row : {0, 1}) {
        Find<ListBox>(*form, "ListBox1")->SetItemIndex(row);
        EXPECT_FALSE(note->isReadOnly()) << note->toolTip().toStdString();
        note->setFocus();
        QTest::keyClicks(note, QStringLiteral("Typed offline %1").arg(row));
        form->Notes().Flush();
    }
    tags->setFocus();
    QTest::keyClicks(tags, QStringLiteral("vip"));
    form->Notes().Flush();
    auto& book = Find<ClientTable>(*form, "BookTable")->Model();
    EXPECT_EQ(book.index(1, BookTableModel::Tags).data().toString(), QStringLiteral("vip"));
    ASSERT_TRUE(WaitFor([&] {
        const std::string queue = folder.Read("sharedqueue.txt");
        return std::count(queue.begin(), queue.end(), '\n') == 3;
    })) << folder.Read("sharedqueue.txt");
    // A restart without the server keeps them waiting, and shown.
    ASSERT_TRUE(CloseWindow(*form));
    form.reset();
    form = folder.Start();
    ASSERT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline")); }));
    EXPECT_TRUE(Find<ClientTable>(*form, "BookTable")
                    ->Model()
                    .index(0, BookTableModel::Names)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("Typed offline 0")));
    // Meanwhile a colleague writes Baker & Sons' note on the server.
    Admin(Database(), QStringLiteral("UPDATE mbv_clients SET note = 'Theirs' WHERE repeater_id = "
                                     "'204518'"));
    ASSERT_TRUE(Network(true));
    reopened.dismiss();
    ASSERT_TRUE(Shared(*form)) << Status(*form).toStdString();
    const auto onServer = [&] {
        QSqlQuery q = Admin(Database(), QStringLiteral("SELECT string_agg(name || ':' || tags || "
                                                       "':' || note, '|' ORDER BY position) FROM "
                                                       "mbv_clients"));
        return q.next() ? q.value(0).toString() : QString();
    };
    EXPECT_TRUE(WaitFor([&] { return folder.Read("sharedqueue.txt").empty(); }, 20000))
        << folder.Read("sharedqueue.txt");
    // The tags go through beside the colleague's note: each part stands where nobody changed
    // it.
    EXPECT_EQ(onServer(), QStringLiteral("Alpha::Typed offline 0|Baker & Sons:vip:Theirs"));
    ASSERT_FALSE(sink_.notices.isEmpty());
    EXPECT_TRUE(sink_.notices.last().contains(
        QStringLiteral("Tags and note not changed: Baker & Sons (204518)")))
        << sink_.notices.last().toStdString();
    EXPECT_EQ(StatusLine(*form),
              QStringLiteral("2 waiting changes went through; 1 could not be made"));
    QSqlQuery q = Admin(Database(), QStringLiteral("SELECT count(*) FROM mbv_history WHERE "
                                                   "action = 'note' AND changed_by = '%1'")
                                        .arg(server_.user));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);
    ASSERT_TRUE(CloseWindow(*form));
}

// A shared book's connections go to the team's session log on the server: who and when as the
// server knows them, the end once the viewer ends, a note afterwards by the technician who
// connected; nobody else ends, notes or removes a session, and a forged technician is not taken.
TEST_F(TeamBook, SessionsGoToTheTeamsLogWhichOnlyGrows) {
    ProgramFolder folder;
    folder.InstallViewer();
    folder.Write("viewer-hold", "");
    auto form = SharedWindow(folder, {{"Alpha", "1"}, {"Baker & Sons", "204518"}});
    ASSERT_NE(form, nullptr);
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);
    form->Button2Click();
    const auto row = [&] {
        QSqlQuery q = Admin(
            Database(),
            QStringLiteral(
                "SELECT name, repeater_id, technician, coalesce(ended, "
                "'-'), coalesce((ended_at >= started_at)::text, ''), note FROM mbv_sessions"));
        return q.next() ? QStringList{q.value(0).toString(), q.value(1).toString(),
                                      q.value(2).toString(), q.value(3).toString(),
                                      q.value(4).toString(), q.value(5).toString()}
                              .join(u'|')
                        : QString();
    };
    ASSERT_TRUE(WaitFor([&] { return !row().isEmpty(); })) << row().toStdString();
    EXPECT_EQ(row(), QStringLiteral("Baker & Sons|204518|%1|-||").arg(server_.user));
    std::remove(folder.File("viewer-hold").c_str());
    ASSERT_TRUE(WaitFor([&] { return row().contains(u"|ok|"); })) << row().toStdString();
    EXPECT_EQ(row(), QStringLiteral("Baker & Sons|204518|%1|ok|true|").arg(server_.user));
    // Nothing of it went to this computer's file.
    EXPECT_FALSE(folder.Exists(core::SessionsFile));

    // The dialog reads it from the server; a note typed there goes to the server.
    QTimer::singleShot(0, [&] {
        auto* dialog = form->findChild<SessionLogDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitFor([&] { return dialog->Shown().size() == 1; }));
        EXPECT_EQ(dialog->Shown()[0].how, core::Session::Ended::Ok);
        auto* view = dialog->findChild<QTableView*>(QStringLiteral("SessionTable"));
        view->model()->setData(view->model()->index(0, 7), QStringLiteral("Billed: 15 min"));
        // The export is the server's every row of the days shown, written as it is read.
        EXPECT_TRUE(dialog->ExportTo(QString::fromStdString(folder.File("team.csv"))));
        EXPECT_TRUE(WaitFor([&] { return folder.Exists("team.csv"); }));
        dialog->reject();
    });
    form->ShowSessionLog();
    const std::string csv = folder.Read("team.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "start,end,client,id,technician,duration_seconds,ended,note");
    EXPECT_NE(csv.find(",Baker & Sons,204518," + server_.user.toStdString() + ","),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",ok,Billed: 15 min\r\n"), std::string::npos) << csv;
    // Many more, all started at the same moment: every one of them is exported, once.
    Admin(Database(), QStringLiteral("INSERT INTO mbv_sessions (name, repeater_id) SELECT 'Bulk', "
                                     "'7' FROM generate_series(1, 2500)"));
    QTimer::singleShot(0, [&] {
        auto* dialog = form->findChild<SessionLogDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>(QStringLiteral("SessionClient"))->setCurrentIndex(1);
        EXPECT_TRUE(dialog->ExportTo(QString::fromStdString(folder.File("all.csv"))));
        EXPECT_TRUE(WaitFor([&] { return folder.Exists("all.csv"); }));
        dialog->reject();
    });
    form->ShowSessionLog();
    const std::string all = folder.Read("all.csv");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1 + 1 + 2500);
    EXPECT_TRUE(WaitFor([&] { return row().endsWith(u"|Billed: 15 min"); })) << row().toStdString();
    // So does the command line, without a window, for the book shared at the last start; with
    // the server out of reach it fails and writes nothing, never this computer's empty log.
    const auto exported = [&](const QString& url) {
        QProcess program;
        QStringList arguments{
            QStringLiteral("--book-folder"), QString::fromStdString(folder.Path()),
            QStringLiteral("--export-sessions"), QString::fromStdString(folder.File("cli.csv"))};
        if (!url.isEmpty()) {
            arguments << QStringLiteral("--shared-book") << url;
        }
        program.start(QStringLiteral(PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(30000));
        return std::pair(program.exitCode(), program.readAllStandardError().toStdString());
    };
    const auto [code, error] = exported({});
    EXPECT_EQ(code, 0) << error;
    EXPECT_EQ(folder.Read("cli.csv").size(), all.size());
    std::remove(folder.File("cli.csv").c_str());
    SharedBookAddress away = server_;
    away.port = 1; // nothing listens there
    const auto [awayCode, awayError] = exported(away.Url());
    EXPECT_EQ(awayCode, 1);
    EXPECT_NE(awayError.find("The shared book's session log could not be exported: "),
              std::string::npos)
        << awayError;
    EXPECT_FALSE(folder.Exists("cli.csv"));

    // Another technician may not end, note or remove it; a forged technician is not taken.
    const QString editor = Role("e", "mbv_editor", Database());
    QSqlQuery other = Session(editor, Database());
    EXPECT_FALSE(other.exec(QStringLiteral("UPDATE mbv_sessions SET note = 'mine'")));
    EXPECT_FALSE(other.exec(QStringLiteral("DELETE FROM mbv_sessions")));
    ASSERT_TRUE(other.exec(QStringLiteral("INSERT INTO mbv_sessions (name, repeater_id) VALUES "
                                          "('Carol', '3') RETURNING technician, ended")));
    ASSERT_TRUE(other.next());
    EXPECT_EQ(other.value(0).toString(), editor);
    EXPECT_TRUE(other.value(1).isNull());
    EXPECT_FALSE(other.exec(QStringLiteral("INSERT INTO mbv_sessions (name, repeater_id, "
                                           "technician) VALUES ('Carol', '3', 'mallory')")));
    // A reader connects too, and logs it.
    const QString reader = Role("r", "mbv_reader", Database());
    QSqlQuery readerSession = Session(reader, Database());
    EXPECT_TRUE(readerSession.exec(
        QStringLiteral("INSERT INTO mbv_sessions (name, repeater_id) VALUES ('Carol', '3')")))
        << readerSession.lastError().text().toStdString();
    ASSERT_TRUE(CloseWindow(*form));
}
