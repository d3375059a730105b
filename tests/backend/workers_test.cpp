// Serving processes: one server per SQLite file, a time limit on every
// database statement, and on PostgreSQL a group of worker processes (and
// serving threads) on one port that share the load and outlive a killed
// worker.
#include "code_fixture.h"
#include "raw_client.h"
#include "realtime_channel.h"
#include "store.h"

#include <QNetworkReply>
#include <QProcess>
#include <csignal>
#include <map>
#include <set>

namespace lumora_test_backend_workers_test {

namespace {

// Parameterized fixture, run once for each DbKind by the instantiation at the end. It starts the
// real server executable as a separate process group, fires function calls at it, reads from the
// group's stderr log which worker or thread served each call, and checks the database books
// afterwards.
class Serving : public CodeTest {
protected:
    // The real executable started with "--workers N --threads T" on this
    // test's database.
    struct Group {
        // Owns the child process. Its stderr is appended to `log` by the connection that
        // startGroup makes.
        QProcess process;
        // All stderr of every worker and thread, appended only as the event loop delivers it. The
        // helpers below parse it line by line, so a check may need to wait until the lines it
        // counts have arrived.
        QByteArray log;
        // Stays 0 until startGroup reads it back from the first "listen=" line of the log.
        quint16 port = 0;
    };

    // `viaProxy`: 127.0.0.1 is a trusted proxy (its connections carry many
    // clients, so the kernel spreads them rather than keep each client
    // address on one socket).
    void startGroup(Group& group, int workers, bool rateLimits = false, int threads = 1, bool viaProxy = false)
    {
        // "--port 0" lets the system pick a free port, which is why the chosen port must be read
        // back from the log.
        group.process.setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
        group.process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key"),
                                    QString::fromLatin1(kAnonKey), QStringLiteral("--db"), m_db->url(),
                                    QStringLiteral("--media"), mediaDir(), QStringLiteral("--rate-limits"),
                                    rateLimits ? QStringLiteral("on") : QStringLiteral("off"),
                                    QStringLiteral("--workers"), QString::number(workers), QStringLiteral("--threads"),
                                    QString::number(threads)});
        // The proxy flag is appended after the base arguments, so the rest of the command line is
        // the same in both cases.
        if (viaProxy)
            group.process.setArguments(group.process.arguments()
                                       << QStringLiteral("--trusted-proxy") << QStringLiteral("127.0.0.1"));
        // The lambda holds a reference to `group`, so collection works only while the Group lives.
        // The process is a member of that same Group, so the two go away together.
        QObject::connect(&group.process, &QProcess::readyReadStandardError,
                         [&group] { group.log += group.process.readAllStandardError(); });
        group.process.start();
        // One start line per serving thread of every process.
        const int servers = workers * threads;
        // Waits up to 60 s for one start line per serving thread, or stops early once the process
        // has exited so a failed start does not use up the whole timeout. For example, 2 workers ×
        // 1 thread need 2 lines, and 1 worker × 3 threads need 3.
        ASSERT_TRUE(waitUntil(
            [&] { return group.log.count("event=start") >= servers || group.process.state() == QProcess::NotRunning; },
            60000));
        // Exact equality then tells a complete start apart from an early exit, and prints the
        // whole log when they differ.
        ASSERT_EQ(group.log.count("event=start"), servers) << group.log.constData();
        // Only the first match is used: every serving thread listens on the one shared port, so
        // any listen line gives it.
        const auto match =
            QRegularExpression(QStringLiteral("listen=127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(group.log));
        ASSERT_TRUE(match.hasMatch()) << group.log.constData();
        group.port = quint16(match.captured(1).toInt());
    }

    void stopGroup(Group& group)
    {
        // Asks the group to stop. It must then exit within 60 s with code 0, so a crash or hang on
        // shutdown fails the test here.
        group.process.terminate();
        EXPECT_TRUE(waitUntil([&] { return group.process.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(group.process.exitCode(), 0) << group.log.constData();
    }

    // Request lines of the group's log served by one worker.
    static int servedBy(const QByteArray& log, int worker, const QByteArray& route = "route=function")
    {
        // Counts lines holding both " worker=N " and the route marker. The spaces on both sides
        // keep worker=1 from also matching worker=10. The default "route=function" counts only
        // function calls, not start or lifecycle lines.
        int lines = 0;
        for (const QByteArray& line : log.split('\n')) {
            if (line.contains(" worker=" + QByteArray::number(worker) + ' ') && line.contains(route))
                ++lines;
        }
        return lines;
    }

    // Request lines of the group's log served by one thread of any process.
    static int servedByThread(const QByteArray& log, int thread)
    {
        int lines = 0;
        // Same counting as servedBy, keyed on " thread=N " and always limited to function calls.
        for (const QByteArray& line : log.split('\n')) {
            if (line.contains(" thread=" + QByteArray::number(thread) + ' ') && line.contains("route=function"))
                ++lines;
        }
        return lines;
    }

    // A function call (`forwardedFor`: the client behind the trusted proxy).
    static QNetworkReply* fire(QNetworkAccessManager& nam, quint16 port, const QString& function, const Json& body,
                               const QByteArray& forwardedFor = {})
    {
        // POST to /functions/v1/<function> on localhost; the anon key goes both in the apikey
        // header and as a bearer token.
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/%2").arg(port).arg(function)));
        if (!forwardedFor.isEmpty())
            request.setRawHeader("X-Forwarded-For", forwardedFor);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("apikey", kAnonKey);
        request.setRawHeader("Authorization", QByteArray("Bearer ") + kAnonKey);
        // The caller receives the QNetworkReply and must delete it; the tests call deleteLater
        // after reading each reply.
        return nam.post(request, dumpJson(body));
    }

    // A scan_code body in which only the code and the device vary; method, fingerprint, platform
    // and source stay fixed.
    static Json scanBody(const OrgSession& org, const QString& code, const QString& device)
    {
        return Json{{"full_code", utf8(code)}, {"device_code", utf8(device)}, {"org_code", utf8(org.code)},
                    {"method", "camera"},      {"fingerprint", "hwfp_x"},     {"platform", "windows"},
                    {"source", "lumora"}};
    }

    // Body of an image_codes action carrying the org session's credentials. Every key of `extra`
    // is copied in and overwrites a base key of the same name.
    static Json codesBody(const OrgSession& org, const char* action, Json extra)
    {
        Json body{{"action", action},
                  {"org_code", utf8(org.code)},
                  {"device_code", utf8(org.device)},
                  {"session_token", utf8(org.token)}};
        for (auto& [key, value] : extra.items())
            body[key] = value;
        return body;
    }

    // Reduces a reply to one word: its "result" string when the reply is an object holding one,
    // otherwise the fixture's verdict of the reply.
    static std::string word(const Json& reply)
    {
        if (reply.is_object() && reply.contains("result"))
            return reply["result"].get<std::string>();
        return verdict(reply);
    }

    // Scans of limited, per-device-limited, unlimited and vanishing codes,
    // saves, expiries and deletes, all at once over the server's processes
    // and threads: every answer, count, log row and transaction adds up.
    void crowdOfMixedRequests(int workers, int threads)
    {
        setGift(1000, 5000);
        const OrgSession org = createOrg(QStringLiteral("Crowd Org"), QStringLiteral("crowd-owner"));
        // 60 distinct devices scan a code capped at 40 total scans, so 40 must succeed and 20 must
        // get limit_reached.
        const QString limited = makeCode(org, Json{{"max_total_scans", 40}});
        // 30 scans spread over 5 devices (dev-0 to dev-4, via i % 5) at 2 per device give 10
        // successes and 20 device_limit_reached; the total cap of 100 is never reached.
        const QString perDevice = makeCode(org, Json{{"max_total_scans", 100}, {"max_scans_per_device", 2}});
        // Only this code asks for notices, so its 60 successes must produce exactly the 60
        // "qr_scanned" changes counted at the end.
        const QString unlimited = makeCode(org, Json{{"notify_on_scan", true}});
        // No scans are sent to this already-expired code; it only receives 3 concurrent
        // expire_code calls, and each one must answer success.
        const QString due = makeCode(org, Json{{"max_total_scans", 8}, {"expires_at", "2020-01-01T00:00:00Z"}});
        // Each of the 4 doomed codes gets 6 scans (24 calls, spread by i % 4) racing its own
        // delete. A scan may land before or after the delete, so only the sum of success and
        // not_found is checked.
        std::vector<QString> doomed;
        for (int i = 0; i < 4; ++i)
            doomed.push_back(makeCode(org, Json{{"max_total_scans", 20}}));
        // The 12 issued codes are each saved once with a cap of 10. The expected 4 + 12
        // image_codes rows are limited, perDevice, unlimited and due plus these 12 saved codes,
        // with the four doomed codes deleted.
        std::vector<QString> issued;
        for (int i = 0; i < 12; ++i)
            issued.push_back(issue(org));

        Group group;
        // Started behind the trusted proxy so that the connections are spread over every worker
        // and thread, as the startGroup comment describes.
        ASSERT_NO_FATAL_FAILURE(startGroup(group, workers, false, threads, true));
        // The notification channel is joined before any request is sent, so every qr_scanned
        // insert is written after the subscription exists.
        Channel channel(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                            .arg(group.port)
                            .arg(QString::fromLatin1(kAnonKey)));
        ASSERT_TRUE(channel.waitOpen());
        ASSERT_EQ(channel.join(QStringLiteral("org_notifications_") + org.id, "notifications", "INSERT",
                               QStringLiteral("account_id=eq.") + org.id,
                               joinCredential(org.code, org.device, org.token))["payload"]["status"],
                  "ok");

        // Several clients behind the proxy, several connections each: the
        // kernel spreads them over every listening socket.
        std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
        for (int i = 0; i < 4; ++i)
            clients.push_back(std::make_unique<QNetworkAccessManager>());
        std::vector<QNetworkReply*> replies;
        std::vector<std::string> kinds;
        const auto send = [&](const char* kind, const QString& function, const Json& body) {
            // Requests rotate over the four clients by index, and client k reports the address
            // 198.51.100.(k+1), giving four distinct addresses behind the proxy.
            const size_t client = replies.size() % clients.size();
            replies.push_back(fire(*clients[client], group.port, function, body,
                                   "198.51.100." + QByteArray::number(qulonglong(client + 1))));
            kinds.push_back(kind);
        };
        // 60 limited + 60 unlimited + 30 per device + 24 doomed + 12 saves + 4 deletes + 3 expires
        // = 193 requests, all sent before any is waited for.
        for (int i = 0; i < 60; ++i) {
            send("limited", QStringLiteral("scan_code"), scanBody(org, limited, QStringLiteral("dev-%1").arg(i)));
            send("unlimited", QStringLiteral("scan_code"), scanBody(org, unlimited, QStringLiteral("dev-%1").arg(i)));
            if (i < 30)
                send("per device", QStringLiteral("scan_code"),
                     scanBody(org, perDevice, QStringLiteral("dev-%1").arg(i % 5)));
            if (i < 24)
                send("doomed scan", QStringLiteral("scan_code"),
                     scanBody(org, doomed[size_t(i % 4)], QStringLiteral("dev-%1").arg(i)));
            if (i < 12)
                send("save", QStringLiteral("image_codes"),
                     codesBody(org, "save", saveBody(issued[size_t(i)], Json{{"max_total_scans", 10}})));
            if (i < 4)
                send("delete", QStringLiteral("image_codes"),
                     codesBody(org, "delete_code", Json{{"full_code", utf8(doomed[size_t(i)])}}));
            if (i < 3)
                send("expire", QStringLiteral("image_codes"),
                     codesBody(org, "expire_code", Json{{"full_code", utf8(due)}}));
        }
        // Waits up to 120 s until every reply has finished, whatever it answered.
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
            },
            120000));
        // Tallies answers by kind and then by word; `kinds` runs parallel to `replies` by index.
        std::map<std::string, std::map<std::string, int>> answers;
        for (size_t i = 0; i < replies.size(); ++i) {
            ++answers[kinds[i]][word(parseJson(replies[i]->readAll()))];
            replies[i]->deleteLater();
        }
        using Count = std::map<std::string, int>;
        EXPECT_EQ(answers["limited"], (Count{{"success", 40}, {"limit_reached", 20}}));
        EXPECT_EQ(answers["unlimited"], (Count{{"success", 60}}));
        EXPECT_EQ(answers["per device"], (Count{{"success", 10}, {"device_limit_reached", 20}}));
        EXPECT_EQ(answers["save"], (Count{{"success", 12}}));
        EXPECT_EQ(answers["delete"], (Count{{"success", 4}}));
        EXPECT_EQ(answers["expire"], (Count{{"success", 3}}));
        EXPECT_EQ(answers["doomed scan"]["success"] + answers["doomed scan"]["not_found"], 24);

        // The stored counts must equal the successes that were answered: no success may be lost or
        // counted twice under concurrency.
        EXPECT_EQ(codeValue(limited, QStringLiteral("scan_count")).toInt(), 40);
        EXPECT_EQ(codeValue(unlimited, QStringLiteral("scan_count")).toInt(), 60);
        EXPECT_EQ(codeValue(perDevice, QStringLiteral("scan_count")).toInt(), 10);
        EXPECT_EQ(
            countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE account_id = ?"), {org.id.toLongLong()}),
            4 + 12);
        // Each unlimited success must leave exactly one consume transaction with scan_delta -1.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE full_code = ? AND "
                                           "type = 'consume' AND scan_delta = -1"),
                            {unlimited}),
                  60);
        expectBooksBalanced(org);

        // Every process and every thread served, and every "qr_scanned" notice
        // reached the one socket, whichever of them wrote it.
        for (int worker = 0; worker < workers; ++worker)
            EXPECT_GT(servedBy(group.log, worker), 0) << "worker " << worker << group.log.constData();
        // Threads are checked from 1 upward, so with a single thread this loop checks nothing.
        for (int thread = 1; thread < threads; ++thread)
            EXPECT_GT(servedByThread(group.log, thread), 0) << "thread " << thread << group.log.constData();
        // Uses waitUntil's default timeout. It waits for exactly 60 qr_scanned changes, so a
        // surplus of notices never satisfies it and fails as well.
        EXPECT_TRUE(waitUntil([&] {
            int scanned = 0;
            for (const Json& change : channel.changes())
                scanned += change["payload"]["data"]["record"].value("type", "") == "qr_scanned" ? 1 : 0;
            return scanned == 60;
        }));
        stopGroup(group);
    }

    // The wallet equals the sum of its transactions, and each code's count
    // equals its successful scans in the log.
    void expectBooksBalanced(const OrgSession& org)
    {
        // Compares the wallet's figures with the ledger, and each code's count with its scan log.
        const WalletFigures now = wallet(org);
        // COALESCE turns an empty ledger into 0, so an account without transactions must show a qr
        // figure of 0.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COALESCE(SUM(qr_delta), 0) FROM wallet_transactions "
                                           "WHERE account_id = ?"),
                            {org.id.toLongLong()}),
                  now.qr);
        EXPECT_EQ(countRows(QStringLiteral("SELECT COALESCE(SUM(scan_delta), 0) FROM wallet_transactions "
                                           "WHERE account_id = ?"),
                            {org.id.toLongLong()}),
                  now.scans);
        // Counts the codes whose scan_count differs from their successful log rows; there must be
        // none.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes c WHERE c.account_id = ? AND "
                                           "c.scan_count <> (SELECT COUNT(*) FROM scan_logs l WHERE "
                                           "l.image_code_id = c.id AND l.result = 'success')"),
                            {org.id.toLongLong()}),
                  0);
        // No code may exceed its cap. Codes with a NULL max_total_scans are excluded because they
        // have no cap.
        EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE account_id = ? AND "
                                           "max_total_scans IS NOT NULL AND scan_count > max_total_scans"),
                            {org.id.toLongLong()}),
                  0);
    }
};

TEST_P(Serving, OneServerPerSqliteFileAndWorkersOnlyOnPostgres)
{
    // A second in-process server on the fixture's database, next to the running m_server; port 0
    // lets it pick its own free port.
    BackendServer second;
    ServerOptions o = options();
    o.port = 0;
    o.publicUrl.clear();
    QString error;
    // Only parses option lists, with no server started, so the workers and threads checks hold on
    // both drivers without starting processes.
    const OptionsParse workers =
        parseServerOptions({QStringLiteral("--workers"), QStringLiteral("2"), QStringLiteral("--db"), m_db->url()}, {});
    const OptionsParse threads =
        parseServerOptions({QStringLiteral("--threads"), QStringLiteral("3"), QStringLiteral("--db"), m_db->url()}, {});
    // On SQLite the running fixture server holds the file, so the second start must fail with its
    // port left at 0.
    if (GetParam() == DbKind::Sqlite) {
        EXPECT_FALSE(second.start(o, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("another server already serves"))) << error.toStdString();
        EXPECT_EQ(second.port(), 0);
        // The first one serves on, and once it stops the file is free again.
        EXPECT_EQ(get(QStringLiteral("/rest/v1/app_settings?key=eq.pro_section&select=value")).status, 200);
        // Resetting m_server stops the first server; a third server with the same options must
        // then start on the freed file.
        m_server.reset();
        BackendServer third;
        EXPECT_TRUE(third.start(o, &error)) << error.toStdString();

        // A workers or threads setting above 1 must be refused on SQLite with an error that names
        // PostgreSQL.
        EXPECT_FALSE(workers.options);
        EXPECT_TRUE(workers.error.contains(QStringLiteral("needs PostgreSQL"))) << workers.error.toStdString();
        EXPECT_FALSE(threads.options);
        EXPECT_TRUE(threads.error.contains(QStringLiteral("--threads above 1 needs PostgreSQL")))
            << threads.error.toStdString();
    } else {
        // On PostgreSQL the second server starts beside the first, and both options parse to their
        // given values.
        EXPECT_TRUE(second.start(o, &error)) << error.toStdString();
        ASSERT_TRUE(workers.options) << workers.error.toStdString();
        EXPECT_EQ(workers.options->workers, 2);
        ASSERT_TRUE(threads.options) << threads.error.toStdString();
        EXPECT_EQ(threads.options->threads, 3);
    }
}

TEST_P(Serving, AStatementWaitingTooLongAnswersServerError)
{
    ServerOptions o = options();
    o.port = 0;
    o.publicUrl.clear();
    // The fixture's server is replaced by one that allows each statement 300 ms.
    o.statementTimeoutMs = 300;
    m_server.reset();
    m_server = std::make_unique<BackendServer>();
    QString error;
    ASSERT_TRUE(m_server->start(o, &error)) << error.toStdString();
    setGift(10, 100);
    const OrgSession org = createOrg(QStringLiteral("Waiting Org"), QStringLiteral("waiting-owner"));
    const QString code = makeCode(org);

    // Another connection holds the rows a scan needs (SQLite: the write lock).
    Store holder(*DbTarget::parse(m_db->url(), nullptr));
    ASSERT_TRUE(holder.open(&error)) << error.toStdString();
    holder.begin();
    if (GetParam() == DbKind::Postgres)
        holder.execDirect(QStringLiteral("LOCK TABLE image_codes IN ACCESS EXCLUSIVE MODE"));
    // The scan waits past the 300 ms limit, answers server_error, and the server logs the
    // rollback.
    const Json blocked = scan(code, QStringLiteral("waiting-device"));
    EXPECT_EQ(blocked.value("message", ""), "server_error") << blocked.dump();
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("request failed and was rolled back")));
    // Releases the lock before the checks, so the next scan is not blocked.
    holder.rollback();

    // Nothing of the refused scan stays, and the connection serves on.
    EXPECT_EQ(codeValue(code, QStringLiteral("scan_count")).toInt(), 0);
    // The same device then scans with success, showing the server's connection still works after
    // the timed-out statement.
    EXPECT_EQ(word(scan(code, QStringLiteral("waiting-device"))), "success");
    EXPECT_EQ(codeValue(code, QStringLiteral("scan_count")).toInt(), 1);
}

TEST_P(Serving, TwoWorkersShareOneDatabaseAndTheBooksAddUp)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "one server process per SQLite file";
    crowdOfMixedRequests(2, 1);
}

TEST_P(Serving, OneProcessServesOnSeveralThreadsAndTheBooksAddUp)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "one serving thread per SQLite file";
    crowdOfMixedRequests(1, 3);
}

TEST_P(Serving, AScanThatLosesItsRaceLeavesNothingOfItsSuccess)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "a SQLite server runs one request at a time";
    setGift(10, 100);
    const OrgSession org = createOrg(QStringLiteral("Racing Org"), QStringLiteral("racing-owner"));
    const QString code = makeCode(org);
    const WalletFigures before = wallet(org);
    Group group;
    // A single worker process, so exactly one server connection races the holder.
    ASSERT_NO_FATAL_FAILURE(startGroup(group, 1));

    // Another connection pauses the code and holds its row: the scan reads
    // the code still active, counts the device's success and then waits for
    // the code's row, which it finds paused once the pause commits.
    QString error;
    // `holder` takes the code's row; `watcher` is a third connection used only to poll
    // pg_stat_activity.
    Store holder(*DbTarget::parse(m_db->url(), nullptr));
    ASSERT_TRUE(holder.open(&error)) << error.toStdString();
    Store watcher(*DbTarget::parse(m_db->url(), nullptr));
    ASSERT_TRUE(watcher.open(&error)) << error.toStdString();
    holder.begin();
    // The uncommitted update locks the code's row while other sessions still read it as active.
    holder.exec(QStringLiteral("UPDATE image_codes SET status = 'paused' WHERE full_code = ?"), {code});
    QNetworkAccessManager nam;
    QNetworkReply* reply =
        fire(nam, group.port, QStringLiteral("scan_code"), scanBody(org, code, QStringLiteral("racing-device")));
    // Polls until some session in this database is waiting on a lock, meaning the scan is blocked
    // on the row. Committing any earlier could let the scan simply read the code as paused and
    // never take the racing path.
    ASSERT_TRUE(waitUntil([&] {
        QSqlQuery& q = watcher.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                   "current_database() AND wait_event_type = 'Lock'"));
        const bool waiting = q.next() && q.value(0).toInt() > 0;
        q.finish();
        return waiting;
    }));
    // The commit releases the row; the scan then finds the code paused and must undo the success
    // it had counted.
    holder.commit();
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(word(parseJson(reply->readAll())), "paused");
    reply->deleteLater();

    // Only the refusal stays: the device's row without a success, one
    // "paused" log row that calls the device new, no count, no charge.
    EXPECT_EQ(codeValue(code, QStringLiteral("scan_count")).toInt(), 0);
    // The device row stays, but with 0 successes.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM code_device_scans d JOIN image_codes c ON "
                                       "c.id = d.image_code_id WHERE c.full_code = ? AND d.successes = 0"),
                        {code}),
              1);
    // Together with the next check: the code has exactly one log row, and it is the paused one
    // that marks the device as new.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM scan_logs l JOIN image_codes c ON c.id = l.image_code_id "
                                       "WHERE c.full_code = ? AND l.result = 'paused' AND l.is_new_device = 1"),
                        {code}),
              1);
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM scan_logs l JOIN image_codes c ON c.id = l.image_code_id "
                                       "WHERE c.full_code = ?"),
                        {code}),
              1);
    // Neither the wallet's scan figure nor the ledger may show a charge for this scan.
    EXPECT_EQ(wallet(org).scans, before.scans);
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE full_code = ? AND "
                                       "type = 'consume' AND scan_delta = -1"),
                        {code}),
              0);
    expectBooksBalanced(org);
    stopGroup(group);
}

TEST_P(Serving, AKilledWorkerIsRestartedAndNothingAcknowledgedIsLost)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "one server process per SQLite file";
    setGift(10, 5000);
    const OrgSession org = createOrg(QStringLiteral("Storm Org"), QStringLiteral("storm-owner"));
    const QString code = makeCode(org);
    Group group;
    // Two workers behind the trusted proxy, so the storms' connections reach both.
    ASSERT_NO_FATAL_FAILURE(startGroup(group, 2, false, 1, true));
    // The pid of worker 1 is taken from its worker_started line; only that worker is killed.
    const auto pidMatch = QRegularExpression(QStringLiteral("event=worker_started worker=1 pid=(\\d+)"))
                              .match(QString::fromUtf8(group.log));
    ASSERT_TRUE(pidMatch.hasMatch()) << group.log.constData();
    const qint64 worker = pidMatch.captured(1).toLongLong();

    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::vector<QNetworkReply*> replies;
    // Each storm adds four fresh clients and rotates its requests over just those last four.
    // Devices are named prefix + index, so every scan comes from a new device.
    const auto storm = [&](int requests, const QString& prefix) {
        for (int i = 0; i < 4; ++i)
            clients.push_back(std::make_unique<QNetworkAccessManager>());
        for (int i = 0; i < requests; ++i)
            replies.push_back(fire(*clients[clients.size() - 4 + size_t(i % 4)], group.port,
                                   QStringLiteral("scan_code"), scanBody(org, code, prefix + QString::number(i))));
    };
    const auto finished = [&] {
        return int(std::count_if(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }));
    };
    // 160 scans are sent, and the kill happens once at least 30 have finished, so it falls while
    // many are still in flight.
    storm(160, QStringLiteral("before-"));
    ASSERT_TRUE(waitUntil([&] { return finished() >= 30; }));
    // SIGKILL gives the worker no chance to finish its requests; ::kill returns 0 when the signal
    // was sent.
    ASSERT_EQ(::kill(pid_t(worker), SIGKILL), 0);
    // 80 more scans arrive while worker 1 is down or restarting.
    storm(80, QStringLiteral("during-"));
    // Every reply must finish within 120 s, whether with an answer or a network error.
    ASSERT_TRUE(waitUntil([&] { return finished() == int(replies.size()); }, 120000));
    // The restart shows as a second worker_started line for worker 1, an ended line reporting a
    // signal, and a third start line in total (2 initial + 1 restarted).
    ASSERT_TRUE(waitUntil([&] { return group.log.count("event=worker_started worker=1") >= 2; }));
    EXPECT_TRUE(group.log.contains("event=worker_ended worker=1 status=signal")) << group.log.constData();
    ASSERT_TRUE(waitUntil([&] { return group.log.count("event=start") >= 3; }));

    // After the restart both serve again.
    const size_t before = replies.size();
    const int firstServed = servedBy(group.log, 0);
    // Lines appended after this snapshot are the new ones, so `mid` of its size isolates them.
    const QByteArray logBefore = group.log;
    storm(40, QStringLiteral("after-"));
    ASSERT_TRUE(waitUntil([&] { return finished() == int(replies.size()); }, 120000));
    // The log can trail the replies, so this waits until the two workers have logged at least 40
    // more function lines than in the snapshot.
    ASSERT_TRUE(waitUntil([&] {
        return servedBy(group.log, 0) + servedBy(group.log, 1) >= servedBy(logBefore, 0) + servedBy(logBefore, 1) + 40;
    }));
    // The restarted worker 1 must have served some of the new calls.
    EXPECT_GT(servedBy(group.log.mid(logBefore.size()), 1), 0) << group.log.constData();
    EXPECT_GE(servedBy(group.log, 0), firstServed);

    int acknowledged = 0;
    int acknowledgedAfter = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        // Earlier scans may fail when their worker dies, but all 40 calls of the last storm must
        // answer success.
        const bool success = word(parseJson(replies[i]->readAll())) == "success";
        acknowledged += success ? 1 : 0;
        acknowledgedAfter += success && i >= before ? 1 : 0;
        replies[i]->deleteLater();
    }
    EXPECT_EQ(acknowledgedAfter, 40);
    // A scan the killed worker committed but could not answer counts too:
    // every acknowledged one is in, and the books agree with themselves.
    const qint64 counted = codeValue(code, QStringLiteral("scan_count")).toLongLong();
    // At least, not equal: a scan the killed worker committed before it could answer is counted in
    // the database but not in the replies.
    EXPECT_GE(counted, acknowledged);
    // One consume transaction for each counted scan, answered or not.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM wallet_transactions WHERE full_code = ? AND "
                                       "type = 'consume' AND scan_delta = -1"),
                        {code}),
              counted);
    expectBooksBalanced(org);
    stopGroup(group);
}

TEST_P(Serving, PerAddressLimitsHoldAcrossWorkers)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "one server process per SQLite file";
    setGift(1, 10);
    Group group;
    // Behind a trusted proxy, the connections of one client are spread over
    // both workers.
    ASSERT_NO_FATAL_FAILURE(startGroup(group, 2, true, 1, true));
    // Sign-ups from one address, spread over both workers: 10 an hour, all
    // processes together.
    constexpr int kSignUps = 24;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());
    std::vector<QNetworkReply*> replies;
    // All 24 sign-ups report the same forwarded address, spread over four clients.
    for (int i = 0; i < kSignUps; ++i)
        replies.push_back(fire(*clients[size_t(i % 4)], group.port, QStringLiteral("account_auth"),
                               Json{{"action", "create_org"},
                                    {"identifier", "Crowd Sign-up " + std::to_string(i)},
                                    {"device_code", "crowd-signup-" + std::to_string(i)},
                                    {"device_name", "Crowd"},
                                    {"password", "pass1234"}},
                               "203.0.113.7"));
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); },
        120000));
    int created = 0;
    int refused = 0;
    for (QNetworkReply* reply : replies) {
        const std::string answer = verdict(parseJson(reply->readAll()));
        // Any answer other than rate_limited counts as a creation.
        created += answer == "rate_limited" ? 0 : 1;
        refused += answer == "rate_limited" ? 1 : 0;
        reply->deleteLater();
    }
    EXPECT_GT(servedBy(group.log, 0), 0) << group.log.constData();
    EXPECT_GT(servedBy(group.log, 1), 0) << group.log.constData();
    // Normally one window; should the hour turn meanwhile, each window allows 10.
    qint64 allowed = 0;
    // Reads the address's counter rows through the fixture's in-process server, which uses the
    // same database.
    QSqlQuery& q = m_server->store().exec(QStringLiteral("SELECT hits FROM rate_counters WHERE bucket = ?"),
                                          {QStringLiteral("addr:create_org:203.0.113.7")});
    // Each row's hits are capped at 10 and summed. One window with 24 hits gives 10; windows with
    // 15 and 9 hits give 10 + 9 = 19.
    while (q.next())
        allowed += std::min(q.value(0).toLongLong(), qint64(10));
    q.finish();
    // 24 hits split over one or two windows put at least 12 in one of them, so the sum is at least
    // 10 when the counters recorded every call.
    ASSERT_GE(allowed, 10);
    // Creations must match exactly what the shared counters allow, so no process let an extra
    // sign-up through.
    EXPECT_EQ(created, allowed);
    EXPECT_EQ(created + refused, kSignUps);
    // The accounts table must agree with the number of answered creations.
    EXPECT_EQ(countRows(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE name LIKE 'Crowd Sign-up %'")), created);
    stopGroup(group);
}

TEST_P(Serving, EveryConnectionOfOneClientAddressIsServedByOneSocket)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "one server process per SQLite file";
    const OrgSession org = createOrg(QStringLiteral("Affine Org"), QStringLiteral("affine-owner"));
    Group group;
    // Two workers with two threads each, not behind a proxy, so affinity by client address
    // applies.
    ASSERT_NO_FATAL_FAILURE(startGroup(group, 2, false, 2));
    // Twelve client addresses, four connections each: every call of one
    // address names it in its device code, which the request log shows.
    constexpr int kAddresses = 12;
    constexpr int kCalls = 4;
    for (int a = 0; a < kAddresses; ++a) {
        for (int k = 0; k < kCalls; ++k) {
            // A fresh connection for every call, made with the address 127.0.9.(a+1), so each
            // address opens four separate connections.
            RawClient client(group.port, QStringLiteral("127.0.9.%1").arg(a + 1));
            ASSERT_TRUE(client.waitConnected());
            const QByteArray body = dumpJson(
                scanBody(org, QStringLiteral("NOPE-0000"), QStringLiteral("a%1-%2").arg(a, 2, 10, QLatin1Char('0')).arg(k)));
            const QByteArray answer = client.ask(postHeader("/functions/v1/scan_code", body.size(), kAnonKey) + body);
            ASSERT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
        }
    }
    // Captures worker, thread and the two-digit address index from each request line.
    const QRegularExpression line(QStringLiteral(" worker=(\\d+) thread=(\\d+) .* device=a(\\d\\d)-"));
    std::map<int, std::set<QString>> socketsOf;
    std::set<QString> sockets;
    // Clears and rebuilds the tallies from the whole log on every call, because waitUntil calls it
    // repeatedly until all 48 lines have arrived.
    const auto tally = [&] {
        socketsOf.clear();
        sockets.clear();
        int calls = 0;
        for (const QByteArray& text : group.log.split('\n')) {
            const auto match = line.match(QString::fromUtf8(text));
            if (!match.hasMatch())
                continue;
            // A socket is keyed as "worker/thread", for example "1/0".
            const QString socket = match.captured(1) + QLatin1Char('/') + match.captured(2);
            socketsOf[match.captured(3).toInt()].insert(socket);
            sockets.insert(socket);
            ++calls;
        }
        return calls;
    };
    ASSERT_TRUE(waitUntil([&] { return tally() == kAddresses * kCalls; })) << group.log.constData();
    // Each address was served by one thread of one process, and the
    // addresses together by more than one.
    ASSERT_EQ(int(socketsOf.size()), kAddresses);
    for (const auto& [address, served] : socketsOf)
        EXPECT_EQ(served.size(), 1u) << "127.0.9." << address + 1 << group.log.constData();
    // Taken together, the addresses must have used more than one socket.
    EXPECT_GT(sockets.size(), 1u) << group.log.constData();
    stopGroup(group);
}

TEST_P(Serving, ALostDatabaseConnectionIsOpenedAgain)
{
    if (GetParam() == DbKind::Sqlite)
        GTEST_SKIP() << "a SQLite file has no connection to lose";
    setGift(10, 100);
    const OrgSession org = createOrg(QStringLiteral("Dropped Org"), QStringLiteral("dropped-owner"));
    const QString code = makeCode(org);
    // The first scan shows the in-process server's connection works before it is cut.
    ASSERT_EQ(word(scan(code, QStringLiteral("dropped-device"))), "success");

    // The database server ends the server's connection (as a restart would).
    QSqlQuery& pidQuery = m_server->store().exec(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(pidQuery.next());
    const qlonglong pid = pidQuery.value(0).toLongLong();
    pidQuery.finish();
    QString error;
    Store admin(*DbTarget::parse(m_db->url(), nullptr));
    ASSERT_TRUE(admin.open(&error)) << error.toStdString();
    // pg_terminate_backend returns true when the backend was signalled.
    QSqlQuery& terminate = admin.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    ASSERT_TRUE(terminate.next());
    ASSERT_TRUE(terminate.value(0).toBool());
    terminate.finish();
    // Waits until that backend has left pg_stat_activity, so the next request is sure to meet a
    // dead connection.
    ASSERT_TRUE(waitUntil([&] {
        QSqlQuery& alive = admin.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {pid});
        const bool gone = alive.next() && alive.value(0).toInt() == 0;
        alive.finish();
        return gone;
    }));

    // The request that meets the broken connection fails; the next runs on a new one.
    EXPECT_EQ(scan(code, QStringLiteral("dropped-device")).value("message", ""), "server_error");
    EXPECT_EQ(word(scan(code, QStringLiteral("dropped-device"))), "success");
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("opened again"))) << capturedLog().toStdString();
    EXPECT_EQ(codeValue(code, QStringLiteral("scan_count")).toInt(), 2);
    // A further scan shows the reopened connection keeps serving.
    EXPECT_EQ(word(scan(code, QStringLiteral("dropped-device"))), "success");
}

// Runs every test once with SQLite and once with PostgreSQL, named by dbKindName; most SQLite runs
// skip themselves.
INSTANTIATE_TEST_SUITE_P(Drivers, Serving, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_backend_workers_test
