// Migrations: empty to latest, reruns, failures, newer databases and
// concurrent starts.
#include "backend_harness.h"
#include "migrations.h"
#include "store.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <set>

// Parameterised over the database kind; the helpers open a second `Store` on the test database so
// that tests can inspect the schema and rows beside the running server.
class Migrations : public BackendTest {
protected:
    // The store is returned even when `open` fails: the EXPECT records the failure and the test
    // goes on, so later checks report what is missing.
    std::unique_ptr<Store> openStore(const QString& url)
    {
        auto store = std::make_unique<Store>(*DbTarget::parse(url, nullptr));
        EXPECT_TRUE(store->open(nullptr));
        return store;
    }
    // Gives -1 when the query yields no row. A table that does not exist makes `exec` throw
    // `DbError`, which the failed-migration test relies on. `finish()` ends the active result
    // before the next statement runs on the same store.
    qlonglong count(Store& store, const QString& table)
    {
        QSqlQuery& q = store.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        const qlonglong n = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    }
    // The version lives in the single row with id 1; -1 means that row is absent.
    int version(Store& store)
    {
        QSqlQuery& q = store.exec(QStringLiteral("SELECT version FROM schema_version WHERE id = 1"));
        const int v = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return v;
    }
};

// The harness server has already migrated the empty database at start-up. A count of 0 or more
// proves a table exists. The seeded rows (5 settings, 1 contact row) must not double when
// `migrate` runs again.
TEST_P(Migrations, EmptyDatabaseReachesTheLatestAndARerunChangesNothing)
{
    const int latest = builtinMigrations().last().number;
    ASSERT_GE(latest, 1);
    EXPECT_EQ(m_server->schemaVersion(), latest);
    auto store = openStore(m_db->url());
    EXPECT_EQ(version(*store), latest);
    for (const char* table : {"accounts",
                              "members",
                              "owner_sessions",
                              "account_slots",
                              "kicked_slots",
                              "wallets",
                              "wallet_transactions",
                              "issued_codes",
                              "image_codes",
                              "code_device_scans",
                              "scan_logs",
                              "notifications",
                              "purchase_requests",
                              "qr_requests",
                              "otp_codes",
                              "rate_counters",
                              "bans",
                              "login_failures",
                              "contact_settings",
                              "app_settings",
                              "admin_ads",
                              "ready_templates",
                              "media",
                              "mail_outbox",
                              "realtime_changes"})
        EXPECT_GE(count(*store, QString::fromLatin1(table)), 0) << table;
    EXPECT_EQ(count(*store, QStringLiteral("app_settings")), 5);
    EXPECT_EQ(count(*store, QStringLiteral("contact_settings")), 1);

    // A second run over a database already at the latest version must succeed and report that same
    // version.
    const MigrationResult again = migrate(*store);
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.version, latest);
    EXPECT_EQ(count(*store, QStringLiteral("app_settings")), 5);
    EXPECT_EQ(count(*store, QStringLiteral("contact_settings")), 1);
}

// The appended migration creates a table and inserts a settings row, then fails on its third
// statement. Afterwards the version, the absent `probe_table` and the unchanged count of 5 show
// that none of its statements stayed.
TEST_P(Migrations, AFailedMigrationLeavesThePreviousSchema)
{
    const int latest = builtinMigrations().last().number;
    QList<Migration> list = builtinMigrations();
    list.append({latest + 1, QStringLiteral("broken.sql"),
                 QStringLiteral(
                     "CREATE TABLE probe_table (x INTEGER);\nINSERT INTO app_settings (key, value, updated_at) VALUES "
                     "('probe', 'x', 'now');\nINSERT INTO no_such_table VALUES (1);\n")});
    auto store = openStore(m_db->url());
    const MigrationResult result = migrate(*store, list);
    EXPECT_FALSE(result.ok);
    // The error must name the file of the migration that failed.
    EXPECT_TRUE(result.error.contains(QStringLiteral("broken.sql"))) << result.error.toStdString();
    EXPECT_EQ(version(*store), latest);
    EXPECT_THROW(count(*store, QStringLiteral("probe_table")), DbError);
    EXPECT_EQ(count(*store, QStringLiteral("app_settings")), 5);
}

TEST_P(Migrations, ADatabaseNewerThanTheProgramStopsTheStart)
{
    const int latest = builtinMigrations().last().number;
    auto store = openStore(m_db->url());
    // The stored version is raised one past the newest migration this build knows.
    store->exec(QStringLiteral("UPDATE schema_version SET version = ? WHERE id = 1"), {latest + 1});
    BackendServer second;
    ServerOptions o = options();
    // Port 0 asks for a free port, so a clash with the running server cannot be the cause of the
    // failure.
    o.port = 0;
    QString error;
    EXPECT_FALSE(second.start(o, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer"))) << error.toStdString();
    // A port still at 0 shows that the refused start never began listening.
    EXPECT_EQ(second.port(), 0);
    QString err;
    // The admin tool refuses the same database with exit code 1 and the same "newer" wording on
    // stderr.
    EXPECT_EQ(admin({QStringLiteral("--set-setting"), QStringLiteral("x"), QStringLiteral("y")}, nullptr, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("newer")));
}

// Two real server processes start at once on one fresh PostgreSQL database. Both must reach the
// latest schema, and the seed counts afterwards show the seed rows were written once, not twice.
TEST_P(Migrations, TwoProcessesStartingTogetherMigrateOnce)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "one server process per SQLite file";
    TestDatabase fresh(DbKind::Postgres, m_dir.path());
    ASSERT_TRUE(fresh.available());
    QProcess a;
    QProcess b;
    QByteArray logA;
    QByteArray logB;
    for (QProcess* p : {&a, &b}) {
        p->setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
        p->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), fresh.url(),
                         QStringLiteral("--media"), mediaDir()});
        QObject::connect(p, &QProcess::readyReadStandardError,
                         [p, &a, &logA, &logB] { (p == &a ? logA : logB) += p->readAllStandardError(); });
    }
    a.start();
    b.start();
    // A process that has exited also ends the wait, so a crash cannot stall the test for the full
    // 60000 ms; the schema checks then fail instead.
    EXPECT_TRUE(waitUntil(
        [&] {
            return (logA.contains("event=start") || a.state() == QProcess::NotRunning)
                && (logB.contains("event=start") || b.state() == QProcess::NotRunning);
        },
        60000));
    const int latest = builtinMigrations().last().number;
    EXPECT_TRUE(logA.contains("schema=" + QByteArray::number(latest))) << logA.constData();
    EXPECT_TRUE(logB.contains("schema=" + QByteArray::number(latest))) << logB.constData();
    // Both servers are stopped and awaited before the database is reopened for the final checks.
    for (QProcess* p : {&a, &b}) {
        p->terminate();
        p->waitForFinished(30000);
    }
    auto store = openStore(fresh.url());
    EXPECT_EQ(version(*store), latest);
    EXPECT_EQ(count(*store, QStringLiteral("app_settings")), 5);
    EXPECT_EQ(count(*store, QStringLiteral("contact_settings")), 1);
}

// Builds a database at version 1 with three scan logs written in the order 30, 20, 10; rows 20 and
// 10 share a timestamp. It then migrates to the latest version and checks that the `seq` column
// orders the old rows by time and puts later inserts after them.
TEST_P(Migrations, ScanLogsOfAnOlderDatabaseGetAnInsertionOrder)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("older")));
    TestDatabase older(GetParam(), m_dir.filePath(QStringLiteral("older")));
    ASSERT_TRUE(older.available());
    auto store = openStore(older.url());
    QList<Migration> first = builtinMigrations();
    // Keeps only migrations numbered 1 or lower, so the database starts at version 1.
    first.erase(std::remove_if(first.begin(), first.end(), [](const Migration& m) { return m.number > 1; }),
                first.end());
    const MigrationResult initial = migrate(*store, first);
    ASSERT_TRUE(initial.ok) << initial.error.toStdString();
    ASSERT_EQ(initial.version, 1);

    store->exec(QStringLiteral("INSERT INTO accounts (id, code, name, name_key, org_key, created_at) "
                               "VALUES (1, 'OLDORG01', 'Old', 'old', 'k', '2024-01-01T00:00:00.000Z')"));
    store->exec(QStringLiteral("INSERT INTO image_codes (id, account_id, full_code, org_code, seq_number, data_type, "
                               "visibility, created_at) VALUES (1, 1, 'OLDORG01-00001', 'OLDORG01', 1, 'url', "
                               "'public_tracked', '2024-01-01T00:00:00.000Z')"));
    // Inserts one scan log for image code 1 of account 1, with a given id and time.
    const auto logScan = [&](qlonglong id, const QString& at) {
        store->exec(QStringLiteral("INSERT INTO scan_logs (id, image_code_id, account_id, device_code, method, "
                                   "result, scanned_at) VALUES (?, 1, 1, 'phone', 'camera', 'success', ?)"),
                    {id, at});
    };
    // Rows are inserted newest first, so neither id order nor insertion order matches the expected
    // time order.
    logScan(30, QStringLiteral("2024-01-02T00:00:00.000Z"));
    logScan(20, QStringLiteral("2024-01-01T00:00:00.000Z"));
    logScan(10, QStringLiteral("2024-01-01T00:00:00.000Z"));

    const MigrationResult result = migrate(*store);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.version, builtinMigrations().last().number);

    // A row written after the migration follows every older one, whatever
    // its time says.
    logScan(40, QStringLiteral("2023-12-31T00:00:00.000Z"));
    std::vector<qlonglong> ids;
    // Every row must have a non-null `seq`, including those that existed before the migration.
    QSqlQuery& q = store->exec(QStringLiteral("SELECT id, seq FROM scan_logs ORDER BY seq"));
    while (q.next()) {
        EXPECT_FALSE(q.value(1).isNull()) << q.value(0).toLongLong();
        ids.push_back(q.value(0).toLongLong());
    }
    q.finish();
    // Exactly the three old rows and the new one must come back.
    ASSERT_EQ(ids.size(), 4u);
    // The two rows of one millisecond first (their old order was arbitrary),
    // then the later one, then the new one.
    EXPECT_EQ((std::set<qlonglong>{ids[0], ids[1]}), (std::set<qlonglong>{10, 20}));
    EXPECT_EQ(ids[2], 30);
    EXPECT_EQ(ids[3], 40);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Migrations, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
