// The organisation session and its realtime client when the server goes away
// and comes back: the SQLite server stopped and started again on its port,
// and on PostgreSQL a group of two worker processes one of which is killed
// while it holds the session's socket. The channels are joined again with
// no user action, the session reads what it missed, and a notification made
// afterwards reaches it; a session signed out does not reconnect, and one the
// server ended (its password changed elsewhere) is not joined again but ends
// with its reason. Also the reconnect waits themselves.
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "e2e/program_backend_test.h"
#include "platform/realtime_client.h"
#include "providers/smart_account_provider.h"
#include "services/backend/smart_account_service.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgsession_session_reconnect_e2e_test {

namespace {

using namespace std::chrono_literals;
using S = SmartAccountService;
const QString kOwnerDevice = QStringLiteral("dev-owner-back-0100");
const QString kMemberDevice = QStringLiteral("dev-member-back-0200");
const QString kOtherDevice = QStringLiteral("dev-other-back-0300");
const QString kPassword = QStringLiteral("pass-1234");

// The waits, in the order the attempts draw them, stay within their bounds
// and grow to the last one.
TEST(RealtimeReconnectWaits, GrowFromTheFirstToTheLastWithJitter)
{
    struct Case {
        int attempt;
        double jitter;
        qint64 ms;
    };
    const Case cases[] = {
        {0, 0.0, 500}, {0, 1.0, 1000}, {1, 1.0, 2000}, {2, 0.5, 3000}, {4, 1.0, 16000},
        {5, 1.0, 30000}, {5, 0.0, 15000}, {40, 1.0, 30000}, {40, 7.0, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(WebSocketRealtimeClient::reconnectWait(c.attempt, c.jitter).count(), c.ms);
    }
    ScopedOverride first(WebSocketRealtimeClient::reconnectFirstWait, 10ms);
    ScopedOverride last(WebSocketRealtimeClient::reconnectMaxWait, 40ms);
    EXPECT_EQ(WebSocketRealtimeClient::reconnectWait(0, 1.0).count(), 10);
    EXPECT_EQ(WebSocketRealtimeClient::reconnectWait(9, 1.0).count(), 40) << "the knob bounds it";
}

class SessionReconnectE2E : public ProgramBackendTest {
protected:
    // The session's realtime client, a web-socket one on the settings' server.
    RealtimeClient* makeClient(QObject* parent)
    {
        const BackendConfig& config = BackendConfig::current();
        client = new WebSocketRealtimeClient(config.baseUrl, config.anonKey, parent);
        return client;
    }

    // An organisation with this installation's device as a "read" member.
    void createOrgWithMember()
    {
        const AuthResult created = waitForTask(S::createOrg(kOwnerDevice, QStringLiteral("Back Again"),
                                                            QStringLiteral("Back Again"), kPassword));
        ASSERT_EQ(created.step, QStringLiteral("created"));
        org = created.orgCode.value_or(QString());
        orgId = created.orgId.value_or(QString());
        ownerToken = created.sessionToken;
        ASSERT_TRUE(waitForTask(S::addMember(kOwnerDevice, QStringLiteral("Desk"), org, QStringLiteral("read"),
                                             ownerToken, kMemberDevice))
                        .success);
    }

    void signInAsMember(SmartAccountProvider& session)
    {
        session.useDeviceCode(kMemberDevice);
        session.loginWithChosenAccount(ordered_json{{"code", json::toStd(org)},
                                                    {"name", "Back Again"},
                                                    {"role", "read"},
                                                    {"org_id", json::toStd(orgId)}});
        ASSERT_EQ(session.step(), AccountAuthStep::loggedIn);
    }

    static bool joined(const SmartAccountProvider& session)
    {
        for (RealtimeChannel* channel : {session.membersChannel(), session.notificationsChannel()})
            if (!channel || channel->status() != RealtimeStatus::subscribed)
                return false;
        return true;
    }

    // Another device's owner sign-in, which notifies every device of the organisation.
    void notifyEveryDevice()
    {
        ASSERT_EQ(waitForTask(S::auth(kOtherDevice, QStringLiteral("Other"), org, kPassword)).step,
                  QStringLiteral("admin_login"));
    }

    // The session hears a new notification with no action of its own.
    static void expectTheBellRings(SmartAccountProvider& session, const std::function<void()>& insert)
    {
        QSignalSpy rang(&session, &SmartAccountProvider::notificationArrived);
        insert();
        ASSERT_TRUE(rang.size() > 0 || rang.wait(kEventWaitMs));
        EXPECT_EQ(rang.at(0).at(0).toString(), QStringLiteral("admin_login"));
    }

    // Short reconnect waits; the reply limit stays as it is.
    ScopedOverride<std::chrono::milliseconds> first{WebSocketRealtimeClient::reconnectFirstWait, 20ms};
    ScopedOverride<std::chrono::milliseconds> last{WebSocketRealtimeClient::reconnectMaxWait, 200ms};
    WebSocketRealtimeClient* client = nullptr;
    ScopedOverride<std::function<RealtimeClient*(QObject*)>> factory{
        SmartAccountProvider::realtimeFactory, [this](QObject* parent) { return makeClient(parent); }};
    QString org;
    QString orgId;
    std::optional<QString> ownerToken;
};

// The server stopped and started again on its port (on either database):
// the channels come back, the session reads its unread count and status
// again, and a notification made afterwards reaches it. Signed out, it stays
// away, whether the sign-out comes while the socket is open or while a
// reconnect waits.
TEST_P(SessionReconnectE2E, AServerRestartedOnItsPortIsJoinedAgainAndASignedOutSessionStaysAway)
{
    ASSERT_NO_FATAL_FAILURE(createOrgWithMember());
    SmartAccountProvider session;
    ASSERT_NO_FATAL_FAILURE(signInAsMember(session));
    ASSERT_TRUE(client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined(session); }, kEventWaitMs));

    const ServerOptions same = options();
    const auto restart = [&] {
        m_server = std::make_unique<BackendServer>();
        QString error;
        ASSERT_TRUE(m_server->start(same, &error)) << error.toStdString();
        ASSERT_EQ(m_server->port(), same.port);
    };
    QSignalSpy closed(client, &WebSocketRealtimeClient::socketClosed);
    QSignalSpy caughtUp(&session, &SmartAccountProvider::unreadCountRead);
    m_server.reset();
    ASSERT_TRUE(closed.size() > 0 || closed.wait(kEventWaitMs));
    EXPECT_EQ(session.membersChannel()->status(), RealtimeStatus::closed);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_TRUE(caughtUp.size() > 0 || caughtUp.wait(kEventWaitMs));
    EXPECT_TRUE(joined(session));
    EXPECT_GE(caughtUp.at(0).at(0).toLongLong(), 1) << "the sign-up gift's notice is unread";
    ASSERT_NO_FATAL_FAILURE(expectTheBellRings(session, [&] { notifyEveryDevice(); }));

    // Signed out while a reconnect waits: it is called off.
    QSignalSpy scheduled(client, &WebSocketRealtimeClient::reconnectScheduled);
    m_server.reset();
    ASSERT_TRUE(scheduled.size() > 0 || scheduled.wait(kEventWaitMs));
    session.logout();
    EXPECT_FALSE(client->reconnectPending());
    EXPECT_TRUE(client->channels().isEmpty());
    ASSERT_NO_FATAL_FAILURE(restart());
    QSignalSpy opened(client, &WebSocketRealtimeClient::socketOpened);

    // Signed in again, then out with the socket open: the socket closes and
    // nothing reopens it.
    ASSERT_NO_FATAL_FAILURE(signInAsMember(session));
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined(session); }, kEventWaitMs));
    ASSERT_EQ(opened.size(), 1);
    scheduled.clear();
    closed.clear();
    session.logout();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->reconnectPending());

    // Another installation's session hears the next notification over its
    // own socket; by then this one has still opened nothing.
    SmartAccountProvider other;
    ASSERT_NO_FATAL_FAILURE(signInAsMember(other));
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined(other); }, kEventWaitMs));
    ASSERT_NO_FATAL_FAILURE(expectTheBellRings(other, [&] { notifyEveryDevice(); }));
    EXPECT_TRUE(scheduled.isEmpty());
    EXPECT_EQ(opened.size(), 1);
}

// An owner session whose password was changed on another device: the server
// ends its channels, which are not joined again, and the session ends at once
// with the reason, which the screens show.
TEST_P(SessionReconnectE2E, AnOwnerSessionEndedElsewhereIsNotRejoinedAndSaysWhy)
{
    SmartAccountProvider session;
    session.useDeviceCode(kOwnerDevice);
    waitForTask(session.createOrg(QStringLiteral("Moved On"), kPassword));
    ASSERT_EQ(session.step(), AccountAuthStep::loggedIn);
    ASSERT_TRUE(session.isOwnerSession());
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined(session); }, kEventWaitMs));
    const QString code = session.orgCode().value_or(QString());
    std::optional<QString> reason;
    session.onSessionInvalidated = [&] { reason = session.endReason(); };
    QSignalSpy scheduled(client, &WebSocketRealtimeClient::reconnectScheduled);

    const AuthResult elsewhere = waitForTask(S::auth(kOtherDevice, QStringLiteral("Other"), code, kPassword));
    ASSERT_EQ(elsewhere.step, QStringLiteral("admin_login"));
    EXPECT_FALSE(waitForTask(S::changePassword(kPassword, kOtherDevice, QStringLiteral("pass-5678"), code,
                                               elsewhere.sessionToken))
                     .has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason.has_value(); }, kEventWaitMs));
    EXPECT_EQ(*reason, QStringLiteral("password_changed"));
    EXPECT_STREQ(SmartAccountProvider::endNoticeKey(*reason), "sessionEndedPasswordChanged");
    EXPECT_EQ(session.step(), AccountAuthStep::idle);
    EXPECT_TRUE(client->channels().isEmpty());
    EXPECT_FALSE(client->reconnectPending());
    EXPECT_TRUE(scheduled.isEmpty());
}

// PostgreSQL, two worker processes: the one holding the session's socket is
// killed; the session joins the other (or the restarted one) again and hears
// the next notification.
TEST_P(SessionReconnectE2E, AKilledWorkersSessionJoinsAgainAndHearsTheNextNotification)
{
    if (GetParam() != DbKind::Postgres)
        GTEST_SKIP() << "one server process per SQLite file";
    ASSERT_NO_FATAL_FAILURE(createOrgWithMember());
    QProcess group;
    QByteArray log;
    group.setProgram(QStringLiteral(LUMORA_BACKEND_BINARY));
    group.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--anon-key"),
                        QString::fromLatin1(kAnonKey), QStringLiteral("--db"), m_db->url(), QStringLiteral("--media"),
                        mediaDir(), QStringLiteral("--rate-limits"), QStringLiteral("off"), QStringLiteral("--workers"),
                        QStringLiteral("2")});
    QObject::connect(&group, &QProcess::readyReadStandardError, [&] { log += group.readAllStandardError(); });
    group.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.count("event=start") >= 2 || group.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(log.count("event=start"), 2) << log.constData();
    const auto port = QRegularExpression(QStringLiteral("listen=127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(log));
    const auto pid =
        QRegularExpression(QStringLiteral("event=worker_started worker=1 pid=(\\d+)")).match(QString::fromUtf8(log));
    ASSERT_TRUE(port.hasMatch() && pid.hasMatch()) << log.constData();
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:") + port.captured(1);
    BackendConfig::setCurrent(config);

    // The kernel spreads new sockets over both workers: sign in until the
    // session's socket is worker 1's.
    SmartAccountProvider session;
    const QRegularExpression connected(QStringLiteral(" worker=(\\d) route=realtime status=101 outcome=connected"));
    bool onWorkerOne = false;
    for (int i = 0; i < 24 && !onWorkerOne; ++i) {
        if (session.step() == AccountAuthStep::loggedIn)
            session.logout();
        const qsizetype before = log.size();
        ASSERT_NO_FATAL_FAILURE(signInAsMember(session));
        ASSERT_TRUE(QTest::qWaitFor([&] { return joined(session); }, kEventWaitMs));
        const QRegularExpressionMatch m = connected.match(QString::fromUtf8(log.mid(before)));
        ASSERT_TRUE(m.hasMatch()) << log.mid(before).constData();
        onWorkerOne = m.captured(1) == QLatin1String("1");
    }
    ASSERT_TRUE(onWorkerOne) << "every socket went to worker 0";

    QSignalSpy closed(client, &WebSocketRealtimeClient::socketClosed);
    QSignalSpy caughtUp(&session, &SmartAccountProvider::unreadCountRead);
    ASSERT_EQ(::kill(pid_t(pid.captured(1).toLongLong()), SIGKILL), 0);
    ASSERT_TRUE(closed.size() > 0 || closed.wait(kEventWaitMs));
    ASSERT_TRUE(caughtUp.size() > 0 || caughtUp.wait(kEventWaitMs));
    EXPECT_TRUE(joined(session));
    ASSERT_NO_FATAL_FAILURE(expectTheBellRings(session, [&] { notifyEveryDevice(); }));

    session.logout();
    group.terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return group.state() == QProcess::NotRunning; }, 60000));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SessionReconnectE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres),
                         dbKindName);

} // namespace

} // namespace lumora_test_e2e_orgsession_session_reconnect_e2e_test
