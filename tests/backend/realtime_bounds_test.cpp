// What one client may cost the realtime hub, tried as a stranger with only
// the public key would: heartbeat floods into sockets that never read, sockets
// of one address across the serving threads of a process, channels per
// address, one delivery per socket however many of its channels match, and
// the process's budget of waiting frames, spent on the largest backlog first.
#include "front/client_ledger.h"
#include "front/realtime_hub.h"
#include "realtime_fixture.h"
#include "serving_threads.h"

#include <QTcpSocket>
#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/scoped_override.h"

namespace {

using Resource = ClientLedger::Resource;

const QString kLoopback = QStringLiteral("127.0.0.1");

// A realtime client over a plain TCP socket with a 4 KiB receive buffer that
// reads nothing after the handshake (until `waitClosed` reads on), sending
// frames as fast as the kernel takes them.
class Unread {
public:
    // `forwardedFor`: the client address a trusted proxy would name.
    Unread(quint16 port, const QByteArray& key, const QByteArray& forwardedFor = {})
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The listener's backlog completes a loopback connection at once.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || !m_socket.setSocketDescriptor(fd)) {
            ::close(fd);
            return;
        }
        QObject::connect(&m_socket, &QAbstractSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, [this] { m_closed = true; });
        m_socket.write("GET /realtime/v1/websocket?apikey=" + key
                       + "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       + (forwardedFor.isEmpty() ? QByteArray() : "X-Forwarded-For: " + forwardedFor + "\r\n")
                       + 
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    }
    // Reads the handshake's answer, then nothing more.
    bool waitOpen()
    {
        QByteArray head;
        const bool answered = waitUntil([&] {
            head += m_socket.readAll();
            return head.contains("\r\n\r\n") || m_closed;
        });
        m_received = head.size() - head.indexOf("\r\n\r\n") - 4;
        m_socket.setReadBufferSize(4096);
        return answered && head.startsWith("HTTP/1.1 101");
    }
    // A masked text frame (the mask of zeros leaves the text as it is), or
    // another kind (0x89: a ping).
    void send(const QByteArray& text, char kind = char(0x81))
    {
        QByteArray frame;
        frame.append(kind);
        if (text.size() < 126) {
            frame.append(char(0x80 | text.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char(text.size() >> 8));
            frame.append(char(text.size() & 0xff));
        }
        frame.append(4, '\0');
        frame.append(text);
        m_socket.write(frame);
    }
    // Reads on until the server has ended the connection, or has sent
    // `bytes` (then false: it is still open).
    bool waitClosed(qint64 bytes = std::numeric_limits<qint64>::max())
    {
        m_socket.setReadBufferSize(0);
        waitUntil([&] {
            m_received += m_socket.readAll().size();
            return m_closed || m_received >= bytes;
        });
        return m_closed;
    }
    qint64 received() const { return m_received; }

private:
    QTcpSocket m_socket;
    bool m_closed = false;
    qint64 m_received = 0;
};

QByteArray heartbeat(const std::string& ref)
{
    return dumpJson(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", ref}});
}

class RealtimeBounds : public RealtimeOrgTest {
protected:
    static qint64 held(Resource resource) { return ClientLedger::process().held(kLoopback, resource); }

    // The server again on the same database behind a trusted proxy (this
    // host), so that each socket names its client address.
    void behindProxy()
    {
        restart([](ServerOptions& o) { o.trustedProxies = {kLoopback}; });
    }
    // A socket from the client address `address`, open.
    std::unique_ptr<Channel> open(const char* address)
    {
        auto channel = std::make_unique<Channel>(socketUrl(), QByteArray(address));
        EXPECT_TRUE(channel->waitOpen()) << address;
        return channel;
    }
    // Joins a channel of the organisation; the reply's status, or its reason.
    static std::string joined(Channel& channel, const QString& name, const OrgSession& org, const Json& credential)
    {
        const Json payload = channel.join(name, "members", "*", filterOf(org), credential)["payload"];
        return payload["status"] == "ok" ? std::string("ok") : payload["response"].value("reason", "");
    }
};

// The process's cap of realtime sockets, filled by two addresses (one far
// above its even share): a new address's socket is served, the newest socket
// of the address furthest above its even share is closed "server_busy", and a
// further socket of an address at its even share is refused "server_busy"
// (the server's state, not the client's excess).
TEST_P(RealtimeBounds, AFullSocketCapServesANewAddressAndTheFurthestAboveGivesWay)
{
    behindProxy();
    const ScopedOverride cap(ClientLedger::limit(Resource::RealtimeSockets).process,
                             ClientLedger::process().total(Resource::RealtimeSockets) + 6);
    std::vector<std::unique_ptr<Channel>> far;
    std::vector<std::unique_ptr<Channel>> near;
    for (int i = 0; i < 4; ++i)
        far.push_back(open("203.0.113.21"));
    for (int i = 0; i < 2; ++i)
        near.push_back(open("203.0.113.22"));
    ASSERT_TRUE(waitUntil([&] { return m_server->realtime().socketCount() == 6; }));

    const std::unique_ptr<Channel> newcomer = open("203.0.113.23");
    ASSERT_TRUE(newcomer->settle()) << "a new address within its even share is served";
    ASSERT_TRUE(far.back()->waitClosed());
    EXPECT_EQ(far.back()->closeReason, QStringLiteral("server_busy"));
    for (size_t i = 0; i + 1 < far.size(); ++i)
        EXPECT_TRUE(far[i]->settle()) << "only the newest socket gives way " << i;
    Channel over(socketUrl(), "203.0.113.22");
    ASSERT_TRUE(over.waitClosed());
    EXPECT_EQ(over.closeReason, QStringLiteral("server_busy"));
    for (const auto& socket : near)
        EXPECT_TRUE(socket->settle());
    EXPECT_FALSE(newcomer->closed);
}

// The process's cap of channels, filled by two addresses: a new address's
// join is granted, the newest channel of the address furthest above its even
// share ends "server_busy", and a further join of an address at its even
// share is refused "server_busy".
TEST_P(RealtimeBounds, AFullChannelCapServesANewAddressAndTheFurthestAboveGivesWay)
{
    behindProxy();
    const OrgSession org = createOrg(QStringLiteral("Fair Channels"), QStringLiteral("fair-channels-owner"));
    const ScopedOverride cap(ClientLedger::limit(Resource::Channels).process,
                             ClientLedger::process().total(Resource::Channels) + 6);
    const std::unique_ptr<Channel> far = open("203.0.113.31");
    const std::unique_ptr<Channel> near = open("203.0.113.32");
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(joined(*far, QStringLiteral("far_%1").arg(i), org, ownerOf(org)), "ok") << i;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(joined(*near, QStringLiteral("near_%1").arg(i), org, ownerOf(org)), "ok") << i;

    const std::unique_ptr<Channel> newcomer = open("203.0.113.33");
    EXPECT_EQ(joined(*newcomer, QStringLiteral("newcomer"), org, ownerOf(org)), "ok");
    ASSERT_TRUE(far->waitEnded(1));
    EXPECT_EQ(far->ended(), std::vector<std::string>{"realtime:far_3"});
    EXPECT_EQ(joined(*near, QStringLiteral("near_2"), org, ownerOf(org)), "server_busy");
    addMember(org, QStringLiteral("fair-channel-member"), QStringLiteral("read"));
    EXPECT_TRUE(newcomer->waitChange("fair-channel-member"));
}

// The process's credential checks a second, spent by two addresses joining
// with a wrong credential: a new address's join is checked and granted, and
// the address furthest above its even share is refused "server_busy".
TEST_P(RealtimeBounds, AFullCheckCapServesANewAddressAndTheFurthestAboveGivesWay)
{
    behindProxy();
    const OrgSession org = createOrg(QStringLiteral("Fair Checks"), QStringLiteral("fair-checks-owner"));
    const ScopedOverride second(ClientLedger::frozenSecond, ClientLedger::currentSecond() + 2000000 + 1000 * int(GetParam()));
    const ScopedOverride cap(ClientLedger::limit(Resource::CredentialChecks).process, 6);
    const std::unique_ptr<Channel> far = open("203.0.113.41");
    const std::unique_ptr<Channel> near = open("203.0.113.42");
    const Json wrong = joinCredential(org.code, QStringLiteral("not-a-member"));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(joined(*far, QStringLiteral("far_%1").arg(i), org, wrong), "unauthorized") << i;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(joined(*near, QStringLiteral("near_%1").arg(i), org, wrong), "unauthorized") << i;

    const std::unique_ptr<Channel> newcomer = open("203.0.113.43");
    EXPECT_EQ(joined(*newcomer, QStringLiteral("newcomer"), org, ownerOf(org)), "ok");
    EXPECT_EQ(joined(*far, QStringLiteral("far_again"), org, wrong), "server_busy");
    EXPECT_EQ(joined(*newcomer, QStringLiteral("newcomer_2"), org, ownerOf(org)), "ok")
        << "still within its even share";
}

// The process's frames a second, spent by two addresses' heartbeats: a new
// address's heartbeat is answered, and the address furthest above its even
// share is closed "server_busy" at its next frame.
TEST_P(RealtimeBounds, AFullFrameCapServesANewAddressAndTheFurthestAboveGivesWay)
{
    behindProxy();
    const ScopedOverride second(ClientLedger::frozenSecond, ClientLedger::currentSecond() + 3000000 + 1000 * int(GetParam()));
    const ScopedOverride cap(ClientLedger::limit(Resource::InboundFrames).process, 6);
    const std::unique_ptr<Channel> far = open("203.0.113.51");
    const std::unique_ptr<Channel> near = open("203.0.113.52");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(far->settle()) << i;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(near->settle()) << i;

    const std::unique_ptr<Channel> newcomer = open("203.0.113.53");
    EXPECT_TRUE(newcomer->settle()) << "a new address within its even share is served";
    far->send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "over"}});
    ASSERT_TRUE(far->waitClosed());
    EXPECT_EQ(far->closeReason, QStringLiteral("server_busy"));
    EXPECT_TRUE(newcomer->settle());
    EXPECT_FALSE(near->closed);
}

// Sockets that send heartbeats, or pings, without pause and never read are
// dropped once they pass the frames a socket or an address may send a second,
// before their backlog of answers grows; their frames beyond are not read. Another
// client's calls are answered meanwhile, and a quiet socket of the same
// address keeps its channel and its changes.
TEST_P(RealtimeBounds, HeartbeatFloodsIntoUnreadSocketsAreDropped)
{
    const OrgSession org = createOrg(QStringLiteral("Flooded"), QStringLiteral("flooded-owner"));
    Channel quiet(socketUrl());
    ASSERT_TRUE(quiet.waitOpen());
    ASSERT_EQ(quiet.join(QStringLiteral("org_members_") + org.id, "members", "*", filterOf(org),
                         ownerOf(org))["payload"]["status"],
              "ok");

    // Each flood is far below the 4 MiB backlog that would drop a socket
    // that does not read: only the frame rates end it.
    constexpr int kSockets = 8;
    constexpr int kBeats = 4000;
    std::vector<std::unique_ptr<Unread>> floods;
    for (int i = 0; i < kSockets; ++i) {
        floods.push_back(std::make_unique<Unread>(m_server->port(), kAnonKey));
        ASSERT_TRUE(floods.back()->waitOpen()) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return m_server->realtime().socketCount() == kSockets + 1; }));
    const QByteArray pingPayload(125, 'p');
    for (int s = 0; s < kSockets; ++s) {
        for (int i = 0; i < kBeats; ++i) {
            if (s % 2)
                floods[size_t(s)]->send(pingPayload, char(0x89));
            else
                floods[size_t(s)]->send(heartbeat("b" + std::to_string(i)));
        }
    }

    EXPECT_EQ(verdict(verify(org.code, org.token)), "valid") << "during the flood";
    for (auto& flood : floods)
        EXPECT_TRUE(flood->waitClosed());
    ASSERT_TRUE(waitUntil([&] { return m_server->realtime().socketCount() == 1; }));
    EXPECT_FALSE(quiet.closed);
    addMember(org, QStringLiteral("after-flood"), QStringLiteral("read"));
    EXPECT_TRUE(quiet.waitChange("after-flood"));
    EXPECT_TRUE(capturedLog().contains(QStringLiteral("outcome=too_many_frames")));
    EXPECT_TRUE(waitUntil([&] { return held(Resource::QueuedBytes) == 0; })) << "nothing waits for the dropped sockets";
    // The address's frames of this second spent, the next test starts in a
    // second of its own.
    ASSERT_TRUE(waitUntil([&] { return held(Resource::InboundFrames) == 0; }));
}

// The sockets of one address are counted for the whole process, however the
// kernel spreads them over its serving threads (PostgreSQL serves on several).
TEST_P(RealtimeBounds, SocketsPerAddressHoldAcrossTheServingThreadsOfAProcess)
{
    if (GetParam() != DbKind::Postgres)
        GTEST_SKIP() << "several serving threads need PostgreSQL";
    // This test's server and a second serving thread on its port.
    ServerOptions shared = options();
    shared.port = 0;
    shared.reusePort = true;
    shared.threads = 2;
    m_server.reset();
    m_server = std::make_unique<BackendServer>();
    QString error;
    ASSERT_TRUE(m_server->start(shared, &error)) << error.toStdString();
    ServingThreads threads(shared, m_server->port(), 2);
    ASSERT_TRUE(threads.start(&error)) << error.toStdString();

    constexpr int kShare = 3;
    constexpr int kTried = 8;
    const ScopedOverride share(ClientLedger::limit(Resource::RealtimeSockets).perAddress,
                               held(Resource::RealtimeSockets) + kShare);
    std::vector<std::unique_ptr<Channel>> sockets;
    for (int i = 0; i < kTried; ++i)
        sockets.push_back(std::make_unique<Channel>(socketUrl()));
    const auto closedCount = [&] {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& s) { return s->closed; });
    };
    ASSERT_TRUE(waitUntil([&] { return closedCount() == kTried - kShare; }))
        << closedCount() << " of " << kTried << " closed";
    for (auto& socket : sockets) {
        if (!socket->closed) {
            EXPECT_TRUE(socket->settle()) << "a socket within the share is served";
        }
    }
    EXPECT_EQ(closedCount(), kTried - kShare);
    sockets.clear();
    ASSERT_TRUE(waitUntil([&] { return held(Resource::RealtimeSockets) == 0; }));
    threads.stop();
}

// Channels are bounded per socket and per address: a second socket of the
// address gets what the first left of the address's share; a channel left is
// room again.
TEST_P(RealtimeBounds, ChannelsPerAddressAreBounded)
{
    const OrgSession org = createOrg(QStringLiteral("Channels"), QStringLiteral("channels-owner"));
    constexpr int kShare = RealtimeHub::kMaxTopics + 4;
    const ScopedOverride share(ClientLedger::limit(Resource::Channels).perAddress, kShare);
    Channel first(socketUrl());
    Channel second(socketUrl());
    ASSERT_TRUE(first.waitOpen() && second.waitOpen());
    const auto join = [&](Channel& channel, int i) {
        const Json reply = channel.join(QStringLiteral("channel_%1").arg(i), "members", "*", filterOf(org), ownerOf(org));
        const Json& payload = reply["payload"];
        return payload["status"] == "ok" ? std::string("ok") : payload["response"].value("reason", "");
    };
    for (int i = 0; i < RealtimeHub::kMaxTopics; ++i)
        ASSERT_EQ(join(first, i), "ok") << i;
    EXPECT_EQ(join(first, 100), "too many channels") << "the socket's bound";
    for (int i = 0; i < kShare - RealtimeHub::kMaxTopics; ++i)
        ASSERT_EQ(join(second, 200 + i), "ok") << i;
    EXPECT_EQ(join(second, 300), "too many channels") << "the address's share";
    EXPECT_EQ(held(Resource::Channels), kShare);

    first.send(Json{{"topic", "realtime:channel_0"}, {"event", "phx_leave"}, {"payload", Json::object()}, {"ref", "l"}});
    ASSERT_EQ(first.waitReply("l")["payload"]["status"], "ok");
    EXPECT_EQ(join(second, 301), "ok") << "a channel left is room again";
}

// A change reaches a socket once however many of its channels ask for it, in
// the first of them; the channel of the other table still gets its own rows.
TEST_P(RealtimeBounds, OneDeliveryPerSocketHoweverManyChannelsMatch)
{
    const OrgSession org = createOrg(QStringLiteral("Once"), QStringLiteral("once-owner"));
    Channel channel(socketUrl());
    Channel single(socketUrl());
    ASSERT_TRUE(channel.waitOpen() && single.waitOpen());
    for (const char* name : {"a_members", "b_members", "c_members"})
        ASSERT_EQ(channel.join(QString::fromLatin1(name), "members", "*", filterOf(org), ownerOf(org))["payload"]["status"],
                  "ok");
    ASSERT_EQ(channel.join(QStringLiteral("d_notices"), "notifications", "INSERT", filterOf(org),
                           ownerOf(org))["payload"]["status"],
              "ok");
    ASSERT_EQ(single.join(QStringLiteral("only_members"), "members", "*", filterOf(org), ownerOf(org))["payload"]["status"],
              "ok");

    addMember(org, QStringLiteral("once-member"), QStringLiteral("read"));
    signIn(org.code, QStringLiteral("once-marker"), QStringLiteral("pass1234")); // an "admin_login" notification
    ASSERT_TRUE(single.waitChange("once-member"));
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Json> changes = channel.changes();
        return std::any_of(changes.begin(), changes.end(),
                           [](const Json& f) { return f["payload"]["data"]["table"] == "notifications"; });
    }));
    ASSERT_TRUE(channel.settle());
    std::vector<std::string> memberTopics;
    // Every notification row once (on PostgreSQL the creator's own, made
    // before the join, may arrive too).
    std::map<std::string, int> notices; // by the row's id
    for (const Json& f : channel.changes()) {
        const Json& data = f["payload"]["data"];
        if (data["table"] == "notifications") {
            ++notices[data["record"].value("id", Json()).dump()];
            EXPECT_EQ(f["topic"], "realtime:d_notices");
        } else if (data.value("record", Json::object()).value("device_code", "") == maskedDevice("once-member")) {
            memberTopics.push_back(f["topic"]);
        }
    }
    EXPECT_EQ(memberTopics, std::vector<std::string>{"realtime:a_members"});
    for (const auto& [id, copies] : notices)
        EXPECT_EQ(copies, 1) << "notification " << id;
}

// When the frames waiting in the process pass its budget, the socket with
// the largest backlog goes first: a smaller backlog and a reading client stay.
TEST_P(RealtimeBounds, TheLargestBacklogGoesFirstWhenTheBudgetIsSpent)
{
    // Heartbeats with long refs, answered with the ref, build backlogs fast.
    const ScopedOverride perSocket(RealtimeHub::inboundBytesPerSocket, 64LL * 1024 * 1024);
    const ScopedOverride perAddress(ClientLedger::limit(Resource::InboundBytes).perAddress, 64LL * 1024 * 1024);
    const std::string longRef(60000, 'r');
    Channel reading(socketUrl());
    ASSERT_TRUE(reading.waitOpen());
    Unread smaller(m_server->port(), kAnonKey);
    Unread larger(m_server->port(), kAnonKey);
    ASSERT_TRUE(smaller.waitOpen() && larger.waitOpen());
    const qint64 base = held(Resource::QueuedBytes);
    const RealtimeHub& hub = m_server->realtime();
    const qint64 handled = hub.framesHandled();

    constexpr int kSmaller = 10;
    constexpr int kLarger = 40;
    for (int i = 0; i < kSmaller; ++i)
        smaller.send(heartbeat(longRef + std::to_string(i)));
    ASSERT_TRUE(waitUntil([&] { return hub.framesHandled() == handled + kSmaller; }));
    for (int i = 0; i < kLarger; ++i)
        larger.send(heartbeat(longRef + std::to_string(i)));
    // Every answer is queued before the budget is pinned to what they hold.
    ASSERT_TRUE(waitUntil([&] { return hub.framesHandled() == handled + kSmaller + kLarger; }));
    ASSERT_GE(held(Resource::QueuedBytes), base + 300000 + 1500000);

    // The budget is spent: the next frame to any socket makes room.
    const ScopedOverride budget(ClientLedger::limit(Resource::QueuedBytes).process,
                                ClientLedger::process().total(Resource::QueuedBytes));
    ASSERT_TRUE(reading.settle()) << "the reading client gets its answer";
    ASSERT_TRUE(waitUntil([&] { return m_server->realtime().socketCount() == 2; }));
    EXPECT_TRUE(larger.waitClosed());
    EXPECT_FALSE(smaller.waitClosed(qint64(kSmaller) * qint64(longRef.size()))) << "the smaller backlog stays";
    EXPECT_FALSE(reading.closed);
    // The address's bytes of this second spent, the next test starts in a
    // second of its own.
    ASSERT_TRUE(waitUntil([&] { return held(Resource::InboundBytes) == 0; }));
}

// The process's budget of waiting frames, filled by two addresses that do not
// read: a new address is answered, and the address furthest above its even
// share gives way with its largest backlog, though another address holds a
// larger single backlog (largest first alone would drop that one).
TEST_P(RealtimeBounds, AFullBacklogBudgetServesANewAddressAndTheFurthestAboveGivesWay)
{
    behindProxy();
    // Heartbeats with long refs, answered with the ref, build backlogs fast.
    const ScopedOverride perSocket(RealtimeHub::inboundBytesPerSocket, 64LL * 1024 * 1024);
    const ScopedOverride perAddress(ClientLedger::limit(Resource::InboundBytes).perAddress, 64LL * 1024 * 1024);
    const std::string longRef(60000, 'r');
    ClientLedger& ledger = ClientLedger::process();
    const QString farKey = QStringLiteral("203.0.113.61");
    const QString nearKey = QStringLiteral("203.0.113.62");
    std::vector<std::unique_ptr<Unread>> far;
    for (int i = 0; i < 3; ++i) {
        far.push_back(std::make_unique<Unread>(m_server->port(), kAnonKey, farKey.toUtf8()));
        ASSERT_TRUE(far.back()->waitOpen());
    }
    Unread near(m_server->port(), kAnonKey, nearKey.toUtf8());
    ASSERT_TRUE(near.waitOpen());
    // Each far socket holds about 0.6 MB, the near one about 1.2 MB: every
    // answer is queued before the budget is pinned to what they hold.
    const RealtimeHub& hub = m_server->realtime();
    const qint64 handled = hub.framesHandled();
    for (int i = 0; i < 20; ++i) {
        near.send(heartbeat(longRef + std::to_string(i)));
        if (i < 10) {
            for (auto& socket : far)
                socket->send(heartbeat(longRef + std::to_string(i)));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return hub.framesHandled() == handled + 20 + 3 * 10; }));
    ASSERT_GE(ledger.held(farKey, Resource::QueuedBytes), 1200000);
    ASSERT_GE(ledger.held(nearKey, Resource::QueuedBytes), 900000);

    const ScopedOverride budget(ClientLedger::limit(Resource::QueuedBytes).process,
                                ledger.total(Resource::QueuedBytes));
    const std::unique_ptr<Channel> newcomer = open("203.0.113.63");
    ASSERT_TRUE(newcomer->settle()) << "a new address within its even share is answered";
    ASSERT_TRUE(waitUntil([&] { return m_server->realtime().socketCount() == 4; }));
    EXPECT_FALSE(near.waitClosed(20 * qint64(longRef.size()))) << "the larger single backlog stays";
    int stillOpen = 0;
    for (auto& socket : far)
        stillOpen += !socket->waitClosed(10 * qint64(longRef.size()));
    EXPECT_EQ(stillOpen, 2) << "one socket of the address furthest above gave way";
    // The addresses' bytes of this second spent, the next test starts in a
    // second of its own.
    ASSERT_TRUE(waitUntil([&] { return ledger.held(farKey, Resource::InboundBytes) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Drivers, RealtimeBounds, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
