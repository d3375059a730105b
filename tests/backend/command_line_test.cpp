// Options, environment and the admin commands, in-process and through the
// real executable.
#include "backend_harness.h"
#include "store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Checks how the server's options are read, how the executable uses its data folder, and how the
// admin commands behave, both in-process and by running the real binary. parseServerOptions is fed
// argument lists and a made-up environment: arguments override environment variables, the
// environment overrides built-in defaults, and bad input comes back as an empty options value with
// error text. The CommandLine fixture runs for SQLite and for Postgres. Its tests drive admin()
// in-process or start LUMORA_BACKEND_BINARY, then read the outcome back through the REST reads or
// straight from the store.
TEST(ServerOptionsTest, OptionsWinOverEnvironmentAndBadArgumentsAreRefused)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("LUMORA_PORT"), QStringLiteral("7001"));
    env.insert(QStringLiteral("LUMORA_DB"), QStringLiteral("/tmp/from-env.sqlite"));
    env.insert(QStringLiteral("LUMORA_ANON_KEY"), QStringLiteral("env-key"));

    OptionsParse p = parseServerOptions({}, env);
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->port, 7001);
    EXPECT_EQ(p.options->db, QStringLiteral("/tmp/from-env.sqlite"));
    EXPECT_EQ(p.options->anonKey, QStringLiteral("env-key"));
    EXPECT_EQ(p.options->effectiveMediaDir(), QStringLiteral("/tmp/media"));
    EXPECT_EQ(p.options->effectivePublicUrl(7001), QStringLiteral("http://127.0.0.1:7001"));

    // Both forms are accepted, "--name value" and "--name=value". Port 0 is allowed, and the
    // public URL loses its trailing slash.
    p = parseServerOptions({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key=cli-key"),
                            QStringLiteral("--public-url"), QStringLiteral("https://api.example/")},
                           env);
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->port, 0);
    EXPECT_EQ(p.options->anonKey, QStringLiteral("cli-key"));
    EXPECT_EQ(p.options->effectivePublicUrl(0), QStringLiteral("https://api.example"));
    EXPECT_EQ(p.options->command, ServerOptions::Command::Serve);

    // The statement timeout is given in seconds and stored in milliseconds, so 2 becomes 2000.
    // Three workers pass here only because --db names a Postgres URL; the SQLite case is refused
    // further down.
    p = parseServerOptions({QStringLiteral("--statement-timeout"), QStringLiteral("2"), QStringLiteral("--workers=3"),
                            QStringLiteral("--db"), QStringLiteral("postgresql://u:p@db.example/lumora")},
                           env);
    ASSERT_TRUE(p.options) << p.error.toStdString();
    EXPECT_EQ(p.options->statementTimeoutMs, 2000);
    EXPECT_EQ(p.options->workers, 3);

    // An empty environment shows the built-in defaults, including a database file named relative
    // to the working folder.
    p = parseServerOptions({}, QProcessEnvironment());
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->statementTimeoutMs, 10000);
    EXPECT_EQ(p.options->workers, 1);
    EXPECT_EQ(p.options->port, ServerOptions::defaultPort());
    EXPECT_EQ(p.options->anonKey, ServerOptions::defaultAnonKey());
    EXPECT_EQ(p.options->db, QStringLiteral("lumora-backend.sqlite"));

    // The data folder is the default home of the database and the media; a named database wins.
    QProcessEnvironment withData;
    withData.insert(QStringLiteral("LUMORA_BACKEND_DATA"), QStringLiteral("/srv/lumora-data"));
    p = parseServerOptions({}, withData);
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->dataDir, QStringLiteral("/srv/lumora-data"));
    EXPECT_EQ(p.options->db, QStringLiteral("/srv/lumora-data/lumora-backend.sqlite"));
    EXPECT_EQ(p.options->effectiveMediaDir(), QStringLiteral("/srv/lumora-data/media"));
    withData.insert(QStringLiteral("LUMORA_DB"), QStringLiteral("/tmp/named.sqlite"));
    // A database named in the environment beats the data folder, and --db beats both.
    EXPECT_EQ(parseServerOptions({}, withData).options->db, QStringLiteral("/tmp/named.sqlite"));
    EXPECT_EQ(parseServerOptions({QStringLiteral("--db"), QStringLiteral("/tmp/cli.sqlite")}, withData).options->db,
              QStringLiteral("/tmp/cli.sqlite"));

    // Once a command is seen, the arguments after it are kept word for word as its arguments, even
    // ones that look like options.
    p = parseServerOptions({QStringLiteral("--set-setting"), QStringLiteral("k"), QStringLiteral("--not-an-option")},
                           env);
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->command, ServerOptions::Command::SetSetting);
    EXPECT_EQ(p.options->commandArgs, (QStringList{QStringLiteral("k"), QStringLiteral("--not-an-option")}));

    // Each entry is one way to fail. It could be an unknown option, a stray word, a value that is
    // missing or not a number, a port above 65535, a command with too few arguments or given
    // twice, a certificate with no other TLS option, an empty key, or a zero timeout or worker
    // count.
    const QList<QStringList> refused{
        {QStringLiteral("--frobnicate")},
        {QStringLiteral("serve")},
        {QStringLiteral("--port")},
        {QStringLiteral("--port"), QStringLiteral("http")},
        {QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("--listen"), QStringLiteral("not-an-address")},
        {QStringLiteral("--set-setting"), QStringLiteral("only_key")},
        {QStringLiteral("--add-ad")},
        {QStringLiteral("--make-developer"), QStringLiteral("A"), QStringLiteral("--make-developer"),
         QStringLiteral("B")},
        {QStringLiteral("--tls-cert"), QStringLiteral("c.pem")},
        {QStringLiteral("--anon-key"), QString()},
        {QStringLiteral("--statement-timeout"), QStringLiteral("0")},
        {QStringLiteral("--workers"), QStringLiteral("0")},
        // The environment's database is a SQLite file: one process only.
        {QStringLiteral("--workers"), QStringLiteral("2")},
    };
    // A refusal must both leave options empty and give error text; the arguments are printed so a
    // failing entry can be found.
    for (const QStringList& args : refused) {
        const OptionsParse r = parseServerOptions(args, env);
        EXPECT_FALSE(r.options) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.error.isEmpty()) << args.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(parseServerOptions({QStringLiteral("--help")}, env).help);
}

// The executable itself keeps its database in the data folder the environment names,
// never in the working folder, and says so in its help.
TEST(ServerOptionsTest, TheExecutableKeepsItsDataInTheNamedDataFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("backend-data"));
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    QProcess process;
    process.setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
    process.setWorkingDirectory(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables are removed so the data folder alone decides where the database and media
    // go.
    env.remove(QStringLiteral("LUMORA_DB"));
    env.remove(QStringLiteral("LUMORA_MEDIA_DIR"));
    env.insert(QStringLiteral("LUMORA_BACKEND_DATA"), data);
    process.setProcessEnvironment(env);
    process.setArguments({QStringLiteral("--print-outbox")});
    process.start();
    // The 60-second wait covers starting the binary and creating a new database.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/lumora-backend.sqlite")));
    EXPECT_TRUE(QDir(work).isEmpty()) << "nothing lands in the working folder";

    // The same QProcess is reused; only the arguments change for the second run.
    process.setArguments({QStringLiteral("--help")});
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_TRUE(process.readAllStandardOutput().contains("LUMORA_BACKEND_DATA"));
}

// Takes its database kind from the test parameter, so each test here runs once per driver listed
// at the instantiation at the end of the file.
class CommandLine : public BackendTest { };

TEST_P(CommandLine, SetSettingChecksKeysAndJsonValues)
{
    struct Case {
        QString key;
        QString value;
        int status;
        QString error;
    };
    // A key is refused if it has uppercase letters, a dash or 65 characters; an empty value is
    // refused too. web_ads must hold valid JSON, while free_text here stores plain text.
    const QList<Case> cases{
        {QStringLiteral("pro_section"), QStringLiteral(R"({"enabled":false})"), 0, {}},
        {QStringLiteral("welcome_gift"), QStringLiteral(R"({"qr":3,"scans":30})"), 0, {}},
        {QStringLiteral("lumorapro_resolver_url"), QStringLiteral("https://r.example/q/"), 0, {}},
        {QStringLiteral("free_text"), QStringLiteral("not json at all"), 0, {}},
        {QStringLiteral("web_ads"), QStringLiteral("{broken"), 1, QStringLiteral("error: invalid_value")},
        {QStringLiteral("web_site"), QStringLiteral(""), 1, QStringLiteral("error: invalid_value")},
        {QStringLiteral("Pro_Section"), QStringLiteral("{}"), 1, QStringLiteral("error: invalid_key")},
        {QStringLiteral("a-b"), QStringLiteral("x"), 1, QStringLiteral("error: invalid_key")},
        {QString(65, QLatin1Char('k')), QStringLiteral("x"), 1, QStringLiteral("error: invalid_key")},
    };
    for (const Case& c : cases) {
        QString out;
        QString err;
        // admin returns the exit status and fills the given out and err strings; the key is
        // printed so a failing case can be found.
        EXPECT_EQ(admin({QStringLiteral("--set-setting"), c.key, c.value}, &out, &err), c.status)
            << c.key.toStdString();
        EXPECT_EQ(err, c.error) << c.key.toStdString();
        // The setting is read back through the public REST read to see what the command stored.
        const Json rows = get(QStringLiteral("/rest/v1/app_settings?key=eq.%1&select=value").arg(c.key)).json();
        if (c.status == 0) {
            EXPECT_EQ(out, c.key);
            // On success the command prints the key, and the value is stored as the text given, as
            // a JSON string, not parsed.
            EXPECT_EQ(rows.dump(), Json::array({{{"value", utf8(c.value)}}}).dump()) << c.key.toStdString();
        } else if (rows.is_array() && !rows.empty()) {
            EXPECT_NE(rows[0]["value"], utf8(c.value)) << c.key.toStdString();
        }
    }
    // An operator reopens the section the same way.
    ASSERT_EQ(
        admin({QStringLiteral("--set-setting"), QStringLiteral("pro_section"), QStringLiteral(R"({"enabled":true})")}),
        0);
    EXPECT_EQ(get(QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value")).json().dump(),
              R"([{"value":"{\"enabled\":true}"}])");
}

TEST_P(CommandLine, MakeDeveloperMarksAnExistingOrganisation)
{
    QString err;
    // An unknown code fails with exit status 1 and a one-line error.
    EXPECT_EQ(admin({QStringLiteral("--make-developer"), QStringLiteral("NOPE1234")}, nullptr, &err), 1);
    EXPECT_EQ(err, QStringLiteral("error: account_not_found"));

    // The account is inserted straight through a Store opened on the test database, with no API
    // call.
    Store store(*DbTarget::parse(m_db->url(), nullptr));
    ASSERT_TRUE(store.open(nullptr));
    store.exec(QStringLiteral(
                   "INSERT INTO accounts (id, code, name, name_key, org_key, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
               {qlonglong(Store::newId()), QStringLiteral("KX7PQ2MZ"), QStringLiteral("Acme"), QStringLiteral("acme"),
                QStringLiteral("k"), isoNow()});
    QString out;
    // The code is looked up with the spaces trimmed and the case ignored, and the stored uppercase
    // code is printed back.
    EXPECT_EQ(admin({QStringLiteral("--make-developer"), QStringLiteral(" kx7pq2mz ")}, &out, &err), 0)
        << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("KX7PQ2MZ"));
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT is_developer FROM accounts WHERE code = ?"), {QStringLiteral("KX7PQ2MZ")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    // finish() frees the query before the store goes out of scope.
    q.finish();
}

TEST_P(CommandLine, TheExecutableReportsThroughItsExitStatus)
{
    // Every run gets --db and --media pointing at this test's database and media folder. A crash
    // returns -1, so it cannot be mistaken for any exit code.
    const auto run = [&](const QStringList& args, QByteArray* errText = nullptr, QByteArray* outText = nullptr) {
        QProcess process;
        process.setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
        process.setArguments(QStringList{QStringLiteral("--db"), m_db->url(), QStringLiteral("--media"), mediaDir()}
                             + args);
        process.start();
        EXPECT_TRUE(process.waitForFinished(60000));
        if (errText)
            *errText = process.readAllStandardError();
        if (outText)
            *outText = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QByteArray err;
    QByteArray out;
    // A usage error exits with 2 and prints the unknown option and the usage text; errors from a
    // command exit with 1.
    EXPECT_EQ(run({QStringLiteral("--bogus")}, &err), 2);
    EXPECT_TRUE(err.contains("unknown option: --bogus"));
    EXPECT_TRUE(err.contains("Usage: lumora-backend"));
    EXPECT_EQ(run({QStringLiteral("--set-setting"), QStringLiteral("BAD KEY"), QStringLiteral("x")}, &err), 1);
    EXPECT_EQ(err, "error: invalid_key\n");
    EXPECT_EQ(run({QStringLiteral("--add-ad"), m_dir.filePath(QStringLiteral("missing.json"))}, &err), 1);
    // A missing ad file gives exactly one line of error text.
    EXPECT_EQ(err.count('\n'), 1);
    EXPECT_EQ(run({QStringLiteral("--add-ad"),
                   writeFile(QStringLiteral("ad.json"), R"({"content":{},"sort_order":4,"active":true})")},
                  &err, &out),
              0)
        << err.constData();
    const Json rows = get(QStringLiteral("/rest/v1/admin_ads?select=id,sort_order")).json();
    ASSERT_EQ(rows.size(), 1u);
    // On success --add-ad prints the id of the new ad on its own line, and this matches the only
    // row the public read returns.
    EXPECT_EQ(rows[0]["id"].get<std::string>() + "\n", out.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Drivers, CommandLine, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
