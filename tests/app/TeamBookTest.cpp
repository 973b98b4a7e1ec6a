// A team's book on a PostgreSQL server: the window against the real server that test.sh starts
// (MBV_PG_URL, MBV_PG_FOLDER, PGPASSWORD); each test on a database of its own.
#include "app/Keyring.h"
#include "app/ListBox.h"
#include "app/SharedBookAddress.h"
#include "app/SharedBookPage.h"
#include "app/SharedBookServer.h"
#include "app/UserSettings.h"
#include "support/FormAccess.h"
#include "support/ProgramFolder.h"
#include "support/RecordingSink.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <set>
#include <thread>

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
    return Find<ListBox>(form, "ListBox1")->Items();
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

    SharedBookAddress server_;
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
          "'mbv_clients') || ' ' || (SELECT string_agg(pg_get_triggerdef(oid), ', ') FROM "
          "pg_trigger WHERE tgrelid = 'mbv_clients'::regclass AND NOT tgisinternal)",
          "SELECT prosrc FROM pg_proc WHERE proname = 'mbv_clients_changed'",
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
    EXPECT_EQ(made.last(), QStringLiteral("3"));
    ASSERT_TRUE(CloseWindow(*form));

    // An older book, made by the first step alone, with a client in it: brought up to date
    // with its client kept, and live from then on.
    const QString older = NewDatabase();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), databases_.back());
        const SharedBookAddress address = *SharedBookAddress::Parse(older);
        db.setHostName(address.host);
        db.setPort(address.port);
        db.setUserName(address.user);
        db.setDatabaseName(address.database);
        db.setConnectOptions(QStringLiteral("sslmode=require"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QString why;
        ASSERT_TRUE(SharedBookServer::Migrate(databases_.back(), &why, 1)) << why.toStdString();
        db.close();
    }
    Admin(databases_.back(), QStringLiteral("INSERT INTO mbv_clients (name, repeater_id, "
                                            "position) VALUES ('Kept from before', '42', 1)"));
    auto again = folder.Start();
    ASSERT_TRUE(again->ShareBook(older));
    ASSERT_TRUE(Shared(*again)) << Status(*again).toStdString();
    EXPECT_EQ(Shown(*again), Names{"Kept from before"});
    EXPECT_EQ(Schema(Admin(databases_.back(), QStringLiteral("SELECT 1"))), made);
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
    EXPECT_EQ(Schema(Admin(databases_.back(), QStringLiteral("SELECT 1"))), made);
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
                 form.ListBox1Click();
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
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    Add(*form, "North Depot", "11");
    Add(*form, "South Depot", "12");
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == 2; }));
    Find<QLineEdit>(*form, "FilterEdit")->setText(QStringLiteral("depot"));
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(1);
    form->ListBox1Click();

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
    EXPECT_TRUE(
        Find<QLabel>(*form, "ListStatus")->text().startsWith(QStringLiteral("Not removed")));
    EXPECT_EQ(OnServer(Database()), Names{"Read Only Ltd"});
}

TEST_F(TeamBook, WithoutTheServerTheLocalCopyIsShownAndEditingWaitsUntilItIsBack) {
    ProgramFolder folder;
    folder.InstallViewer();
    const auto server = [](const char* action) {
        return QProcess::execute(
            QStringLiteral(MBV_SOURCE_DIR "/scripts/shared-book-server.sh"),
            {QString::fromLatin1(action), qEnvironmentVariable("MBV_PG_FOLDER")});
    };
    auto stopped = qScopeGuard([&] { server("restart"); });
    auto form = folder.Start();
    ASSERT_TRUE(form->ShareBook(url_));
    ASSERT_TRUE(Shared(*form));
    Add(*form, "Kilo", "7");
    ASSERT_TRUE(WaitFor([&] { return Shown(*form).size() == 1; }));

    ASSERT_EQ(server("stop"), 0);
    ASSERT_TRUE(WaitFor([&] { return Status(*form).startsWith(QStringLiteral("Offline since")); }))
        << Status(*form).toStdString();
    EXPECT_EQ(Shown(*form), Names{"Kilo"});
    EXPECT_FALSE(Find<QPushButton>(*form, "Button1")->isEnabled());
    EXPECT_EQ(folder.Read("clientlist.txt"), "Kilo\r\n");
    // Connecting to a client needs no server.
    Find<ListBox>(*form, "ListBox1")->SetItemIndex(0);
    form->ListBox1Click();
    form->Button2Click();
    EXPECT_TRUE(WaitFor([&] { return folder.Exists("viewer-args"); }));
    ASSERT_TRUE(CloseWindow(*form));

    // The next start, the server still away: the copy on this computer, and the same state.
    auto next = folder.Start();
    EXPECT_EQ(Shown(*next), Names{"Kilo"});
    ASSERT_TRUE(WaitFor([&] { return Status(*next).startsWith(QStringLiteral("Offline since")); }))
        << Status(*next).toStdString();
    Add(*next, "Lima", "8");
    EXPECT_EQ(Shown(*next), Names{"Kilo"});

    // Back by itself once the server is.
    ASSERT_EQ(server("restart"), 0);
    stopped.dismiss();
    ASSERT_TRUE(WaitFor([&] { return Status(*next).startsWith(QStringLiteral("Shared:")); }, 20000))
        << Status(*next).toStdString();
    EXPECT_TRUE(Find<QPushButton>(*next, "Button1")->isEnabled());
    Add(*next, "Lima", "8");
    EXPECT_TRUE(WaitFor([&] { return Shown(*next) == Names{"Kilo", "Lima"}; }));
    EXPECT_EQ(OnServer(Database()), (Names{"Kilo", "Lima"}));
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
