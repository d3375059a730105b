// The real executable: start-up line, free port, serving, logs without secrets.
#include "backend_harness.h"

#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

class Program : public BackendTest { };

// Random hex suffixes make the key and password strings that cannot turn up in the log by chance.
// The test then starts the real binary, reads its port from the start line, makes one REST call
// and one function call, and searches the whole stderr log for every secret.
TEST_P(Program, ServesOnAFreePortAndKeepsSecretsOutOfItsLog)
{
    const QByteArray key = "exe-key-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray password = "hunter2-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // One server per SQLite file: the in-process one makes way.
    m_server.reset();
    QProcess process;
    QByteArray log;
    process.setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key"),
                          QString::fromLatin1(key), QStringLiteral("--db"), m_db->url(), QStringLiteral("--media"),
                          mediaDir()});
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] { log += process.readAllStandardError(); });
    process.start();
    // Waits for the start line, or for the process to exit so a failed start is reported at once.
    ASSERT_TRUE(waitUntil([&] { return log.contains("event=start") || process.state() == QProcess::NotRunning; }));
    // Port 0 on the command line lets the process choose; the real port is only known from the
    // `listen=` field of its start line.
    const auto match =
        QRegularExpression(QStringLiteral("listen=127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(log));
    ASSERT_TRUE(match.hasMatch()) << log.constData();
    const int port = match.captured(1).toInt();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(log.contains(GetParam() == DbKind::Sqlite ? "driver=sqlite" : "driver=postgresql"));

    // Sends the anonymous key both as `apikey` and as a bearer token, and returns the body
    // whatever the status.
    const auto request = [&](const QByteArray& verb, const QString& path, const QByteArray& body) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        r.setRawHeader("Content-Type", "application/json");
        r.setRawHeader("apikey", key);
        r.setRawHeader("Authorization", "Bearer " + key);
        QNetworkReply* reply = m_nam.sendCustomRequest(r, verb, body);
        waitUntil([&] { return reply->isFinished(); });
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    };
    EXPECT_EQ(request("GET", QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value"), {}),
              R"([{"value":"{\"enabled\":true}"}])");
    // An unknown organisation code still puts a password and a device code in the request, so the
    // log check below covers both.
    EXPECT_EQ(request("POST", QStringLiteral("/functions/v1/account_auth"),
                      R"({"identifier":"KX7PQ2MZ","device_code":"3f2a9c1e-aaaa-bbbb","password":")" + password
                          + R"(","admin_only":true})"),
              R"({"step":"error","message":"account_not_found"})");

    process.terminate();
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    // Output written just before exit may not have reached the signal handler, so the rest is read
    // here.
    log += process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    EXPECT_TRUE(log.contains("route=rest table=app_settings status=200")) << log.constData();
    EXPECT_TRUE(log.contains("route=function")) << log.constData();
    // Only a prefix of the device code is searched for, so even a partial device code in the log
    // counts. An empty database password is skipped, since every log contains the empty string.
    const QList<QByteArray> secrets{key, password, "3f2a9c1e-aaaa", m_db->password().toUtf8()};
    for (const QByteArray& secret : secrets) {
        if (!secret.isEmpty()) {
            EXPECT_FALSE(log.contains(secret)) << "the log holds " << secret.constData() << ":\n" << log.constData();
        }
    }
    // Nor did the in-process servers of this test program log the key or the password.
    EXPECT_FALSE(capturedLog().contains(QString::fromLatin1(kAnonKey)));
    if (!m_db->password().isEmpty()) {
        EXPECT_FALSE(capturedLog().contains(m_db->password()));
    }
}

// Both TEST_P cases in this file run under SQLite and under PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, Program, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

// Makes a one-day self-signed certificate with openssl, skipping the test when openssl is missing
// or fails, then starts an in-process server with TLS and reads one setting over HTTPS.
TEST_P(Program, ServesHttpsWithTheGivenCertificate)
{
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl cannot make a test certificate";

    // One server per SQLite file: the plain one makes way for the TLS one.
    m_server.reset();
    BackendServer tls;
    ServerOptions o = options();
    o.port = 0;
    // The public URL is cleared for the TLS server.
    o.publicUrl.clear();
    o.tlsCert = cert;
    o.tlsKey = key;
    QString error;
    ASSERT_TRUE(tls.start(o, &error)) << error.toStdString();

    QNetworkRequest request(QUrl(
        QStringLiteral("https://127.0.0.1:%1/rest/v1/app_settings?key=eq.pro_section&select=value").arg(tls.port())));
    request.setRawHeader("apikey", kAnonKey);
    QNetworkReply* reply = m_nam.get(request);
    // The self-signed certificate cannot pass verification, so its SSL errors are ignored for this
    // reply only.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), R"([{"value":"{\"enabled\":true}"}])");
    reply->deleteLater();
}
