#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/json.h"
#include "core/preferences.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/sync_http.h"
#include "services/templates/template_sync_service.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_sync_sync_host_test {

namespace {

// Status stays 0 and body stays null when the reply has no complete head; a body that is not JSON
// also leaves it null.
struct Reply {
    int status = 0;
    ordered_json body;
};

// Sends raw request bytes to the host on loopback and collects the reply
// while the event loop runs (the host lives on the same thread).
Reply exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    // The request is written only once the connection is up, so nothing is queued before connect.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    // The reply is complete once its declared body has arrived.
    const auto complete = [&] {
        // Without the blank line that ends the head, the reply cannot be judged complete yet.
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray headers = received.left(end).toLower();
        const qsizetype at = headers.indexOf("content-length:");
        // A reply without Content-Length is never judged complete here; the wait then ends only on
        // disconnect or error.
        if (at < 0)
            return false;
        // 15 is the length of "content-length:", so the value starts right after the colon; it
        // runs to the next CR and is trimmed.
        const qint64 length = headers.mid(at + 15).split('\r').value(0).trimmed().toLongLong();
        // The body starts 4 bytes after the head's end. For example, a head ending at 30 with
        // Content-Length 17 needs at least 51 bytes received.
        return received.size() - end - 4 >= length;
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        received += socket.readAll();
        if (complete())
            closed = true;
    });
    // A close or a socket error also ends the wait, so refusals that hang up early still return
    // whatever arrived.
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError) { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Spins the event loop until a full reply, a close or an error; the host answers only while
    // the loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, kEventWaitMs)) << "no reply";
    // Picks up any bytes that arrived after the last readyRead.
    received += socket.readAll();
    Reply reply;
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return reply;
    // The status is the second space-separated field of the status line, e.g. 403 from "HTTP/1.1
    // 403 Forbidden".
    reply.status = received.left(headerEnd).split(' ').value(1).toInt();
    // Every reply, refusals included, is expected to carry this exact JSON content type.
    EXPECT_TRUE(received.left(headerEnd).contains("Content-Type: application/json; charset=utf-8"));
    // json::parse yields an empty optional on bad JSON, and the body then falls back to null.
    reply.body = json::parse(received.mid(headerEnd + 4)).value_or(ordered_json());
    return reply;
}

// The key the head of a request names when its body names none (the host
// checks the head's key before it reads the body, then the body's).
QString g_headKey;

// A request as the push client writes it: the body's key also in the head.
QByteArray post(const QByteArray& body, const QByteArray& path = "/sync")
{
    // Defaults to the key of the running host, so malformed bodies still pass the head check. For
    // example, "{oops" gets 400 from parsing rather than 403 for a missing key.
    QString key = g_headKey;
    if (const std::optional<ordered_json> parsed = json::parse(body);
        parsed && parsed->is_object() && parsed->contains("k") && (*parsed)["k"].is_string())
        key = json::toQString((*parsed)["k"].get<std::string>());
    // The key always travels in the X-Lumora-Sync-Key header; Content-Length is the body's exact
    // byte count.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Lumora-Sync-Key: "
        + key.toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A request as the plain wire format has it: the key in the body only.
QByteArray bodyOnlyPost(const QByteArray& body)
{
    // Sends no Host and no key header, so the host must take the key from the body.
    return "POST /sync HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// Builds the push body with its fields in the order k, d, items; items defaults to an empty array.
QByteArray pushBody(const QString& key, const QString& device, const ordered_json& items = ordered_json::array())
{
    ordered_json body = ordered_json::object();
    body["k"] = json::toStd(key);
    body["d"] = json::toStd(device);
    body["items"] = items;
    return json::dump(body);
}

// The success reply the host is expected to send, with n counting the templates it accepted.
ordered_json okWith(int n)
{
    return ordered_json::parse(QStringLiteral("{\"ok\":true,\"n\":%1}").arg(n).toStdString());
}

// A refusal; "e" names what was refused ("key" or "device") and is left out otherwise.
ordered_json refused(const char* error = nullptr)
{
    ordered_json body = {{"ok", false}};
    if (error)
        body["e"] = error;
    return body;
}

// Each test gets a fresh data folder and an empty received list; TearDown stops any host still
// running and clears the list again.
class SyncHostTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        TemplateSyncService::received().setValue({});
    }
    void TearDown() override
    {
        TemplateSyncService::stopHost();
        TemplateSyncService::received().setValue({});
        // Lets pending events from the stopped host run before the data folder is torn down.
        QCoreApplication::processEvents();
        DataFolderTest::TearDown();
    }

    // Starts a host for the given device code, with callbacks that record each successful push as
    // (count, device) and each rotated offer. If the start fails, the expectation fails and a
    // default offer comes back.
    SyncOffer start(const QString& device = QStringLiteral("desk-1"))
    {
        const std::optional<SyncOffer> offer = TemplateSyncService::startHost(
            device, [this](int n, QString d) { calls.append(qMakePair(n, d)); },
            [this](SyncOffer o) { rotations.append(o); });
        EXPECT_TRUE(offer);
        g_headKey = offer ? offer->key : QString();
        return offer.value_or(SyncOffer{});
    }

    // Blocks on the store's asynchronous read and returns what is saved on disk.
    static QList<QRTemplate> storedTemplates() { return waitForTask(QRTemplateService::getTemplates()); }

    // Fake clock time in ms, returned through `clock`; tests add to it to cross the key grace
    // period.
    qint64 now = 1000000;
    QList<QPair<int, QString>> calls;
    QList<SyncOffer> rotations;
    ScopedOverride<std::function<std::optional<QString>()>> address{
        TemplateSyncService::localAddressProvider, [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); }};
    ScopedOverride<std::function<qint64()>> clock{TemplateSyncService::clock, [this] { return now; }};
    // Each test may change these; the defaults come back after it.
    ScopedOverride<std::chrono::milliseconds> lifetime{TemplateSyncService::hostLifetime};
    ScopedOverride<std::chrono::milliseconds> rotation{TemplateSyncService::keyRotationInterval};
};

// Checks the offer fields, the encode/decode round trip and the exact encoded JSON with its field
// order. Then it checks that start fails when no address is found or when the address is public.
TEST_F(SyncHostTest, OfferNamesTheLocalAddressPortKeyAndDevice)
{
    const SyncOffer offer = start(QStringLiteral("desk-1"));
    EXPECT_EQ(offer.host, QStringLiteral("127.0.0.1"));
    EXPECT_GT(offer.port, 0);
    EXPECT_EQ(offer.deviceCode, QStringLiteral("desk-1"));
    EXPECT_EQ(offer.key.size(), 24);
    EXPECT_TRUE(TemplateSyncService::isHostRunning());
    EXPECT_EQ(SyncOffer::decode(offer.encode()), offer);
    EXPECT_EQ((SyncOffer{QStringLiteral("10.0.0.2"), 5000, QStringLiteral("abc"), QString()}.encode()),
              QStringLiteral("{\"t\":\"lumora_sync\",\"v\":1,\"h\":\"10.0.0.2\",\"p\":5000,\"k\":\"abc\",\"d\":\"\"}"));

    TemplateSyncService::localAddressProvider = [] { return std::optional<QString>(); };
    EXPECT_FALSE(TemplateSyncService::startHost(QString()));
    // A host from the earlier start() is running here, so this checks that a failed start takes it
    // down too.
    EXPECT_FALSE(TemplateSyncService::isHostRunning()) << "a failed start still stops the old host";
    // An address outside the local network is never listened on.
    TemplateSyncService::localAddressProvider = [] { return std::optional<QString>(QStringLiteral("8.8.8.8")); };
    EXPECT_FALSE(TemplateSyncService::startHost(QString()));
}

// The alphabet leaves out I, O, l, 0 and 1. Fifty draws must all be 24 characters from it and all
// differ.
TEST_F(SyncHostTest, KeysUseTheUnambiguousAlphabet)
{
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QSet<QString> keys;
    for (int i = 0; i < 50; ++i) {
        const QString key = TemplateSyncService::makeKey();
        ASSERT_EQ(key.size(), 24);
        for (QChar c : key)
            EXPECT_TRUE(alphabet.contains(c)) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 50);
}

TEST_F(SyncHostTest, LocalAddressPrefersHomeAndOfficeNetworks)
{
    const auto ip = [](const char* text) { return QHostAddress(QString::fromLatin1(text)); };
    EXPECT_EQ(TemplateSyncService::localIpFrom({{ip("172.16.0.5")}, {ip("192.168.1.7")}}),
              QStringLiteral("192.168.1.7"));
    EXPECT_EQ(TemplateSyncService::localIpFrom({{ip("10.0.0.2")}, {ip("192.168.1.7")}}), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(TemplateSyncService::localIpFrom({{}, {ip("172.20.1.1"), ip("100.64.0.1")}}),
              QStringLiteral("172.20.1.1"));
    EXPECT_EQ(TemplateSyncService::localIpFrom({{}, {}}), std::nullopt);
}

// One template carries a 7-byte background image, which must come through as a session file.
// Templates received from the peer get fresh ids and are kept in memory only, never in the store.
TEST_F(SyncHostTest, PushFromTheSenderArrivesAsSessionTemplates)
{
    QRStyleOptions style;
    style.colors.dark = 0xFF335577;
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Shop"), QString(), style, false, 0.5, 0.5,
                                                            0.4, QByteArray("\x89PNG-bg", 7))));
    ASSERT_TRUE(
        waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Cafe"), QString(), style, false, 0.5, 0.5, 0.4)));
    const QList<QRTemplate> mine = storedTemplates();
    ASSERT_EQ(mine.size(), 2);
    // Clears the session-file list so the later non-empty check can only come from the received
    // background.
    Preferences::instance().remove(QRTemplateService::sessionBlobsKey());

    const SyncOffer offer = start(QStringLiteral("phone-7"));
    const SyncPushResult result = waitForTask(TemplateSyncService::push(QStringLiteral("phone-7"), offer, mine));
    EXPECT_EQ(result, (SyncPushResult{SyncPushStatus::ok, 2}));
    // Lets pending events run before the recorded callbacks are checked.
    QCoreApplication::processEvents();

    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], qMakePair(2, QStringLiteral("phone-7")));
    EXPECT_FALSE(TemplateSyncService::isHostRunning()) << "the host stops after a successful push";
    const QList<QRTemplate> got = TemplateSyncService::received().value();
    ASSERT_EQ(got.size(), 2);
    QStringList names;
    for (const QRTemplate& t : got) {
        names << t.name;
        for (const QRTemplate& m : mine)
            EXPECT_NE(t.id, m.id);
    }
    EXPECT_EQ(names, (QStringList{mine[0].name, mine[1].name}));
    EXPECT_EQ(storedTemplates().size(), 2) << "received templates are never stored";
    EXPECT_FALSE(
        Preferences::instance().getStringList(QRTemplateService::sessionBlobsKey()).value_or(QStringList()).isEmpty())
        << "the received background is a session file";

    // A second push to a new host puts its templates before the earlier ones.
    const SyncOffer again = start(QStringLiteral("phone-7"));
    // The host stopped after the first push, so a new one is started. Its single template must
    // come first among the three now held.
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("phone-7"), again, {mine[1]})),
              (SyncPushResult{SyncPushStatus::ok, 1}));
    ASSERT_EQ(TemplateSyncService::received().value().size(), 3);
    EXPECT_EQ(TemplateSyncService::received().value()[0].name, mine[1].name);
}

// The grace period is measured on the fake clock from the moment of rotation. 7999 ms still passes
// and 8000 ms does not, so the bound is exclusive. An accepted push stops the host, which the next
// iteration's start() replaces.
TEST_F(SyncHostTest, PreviousKeyIsAcceptedForEightSecondsAfterARotation)
{
    struct Case {
        qint64 afterMs;
        bool accepted;
    };
    for (const Case c : {Case{5000, true}, Case{7999, true}, Case{8000, false}, Case{9000, false}}) {
        rotations.clear();
        const SyncOffer offer = start();
        TemplateSyncService::rotateKey();
        ASSERT_EQ(rotations.size(), 1);
        EXPECT_NE(rotations[0].key, offer.key);
        EXPECT_EQ(rotations[0].port, offer.port);
        // `now` keeps growing across iterations; only the time since this iteration's rotation
        // matters.
        now += c.afterMs;
        const Reply reply = exchange(quint16(offer.port), post(pushBody(offer.key, QStringLiteral("desk-1"))));
        EXPECT_EQ(reply.status, c.accepted ? 200 : 403) << c.afterMs;
        EXPECT_EQ(reply.body, c.accepted ? okWith(0) : refused("key")) << c.afterMs;
        EXPECT_EQ(TemplateSyncService::isHostRunning(), !c.accepted);
        // A refused old key leaves the host running, so the new key can still be tried on the same
        // port.
        if (!c.accepted) {
            // The current key still works.
            EXPECT_EQ(exchange(quint16(offer.port), post(pushBody(rotations[0].key, QStringLiteral("desk-1")))).status,
                      200);
        }
    }
    // A key two rotations old is refused even within the grace period.
    const SyncOffer offer = start();
    TemplateSyncService::rotateKey();
    TemplateSyncService::rotateKey();
    // Two rotations with no time passing still refuse the oldest key: only the key just before the
    // current one is kept.
    EXPECT_EQ(exchange(quint16(offer.port), post(pushBody(offer.key, QStringLiteral("desk-1")))).body, refused("key"));
}

// Every request in the table is refused, and none may stop the host or report a push. Bodies with
// no key get the current key in the head from `post`, so they reach the body checks. The
// three-byte-plus and chunked rows show how framing errors map to 400 and a missing key to 403.
TEST_F(SyncHostTest, RequestsAreAnsweredByTheTable)
{
    const SyncOffer offer = start(QStringLiteral("desk-1"));
    const quint16 port = quint16(offer.port);
    const QString key = offer.key;
    const QByteArray notATemplate = QByteArray("hello").toBase64();
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        ordered_json body;
    };
    // "bad base64" pairs a valid item with an invalid one: a single undecodable item refuses the
    // whole request.
    const Case cases[] = {
        {"GET", "GET /sync HTTP/1.1\r\nHost: x\r\n\r\n", 404, refused()},
        {"other path", post(pushBody(key, "desk-1"), "/other"), 404, refused()},
        {"not JSON", post("{oops"), 400, refused()},
        {"not an object", post("[1,2]"), 400, refused()},
        {"bad UTF-8", post("{\"k\":\"\xff\xfe\"}"), 400, refused()},
        {"key of wrong type", post("{\"k\":5,\"d\":\"desk-1\"}"), 400, refused()},
        {"no key", post("{\"d\":\"desk-1\",\"items\":[]}"), 403, refused("key")},
        {"wrong key", post(pushBody(QStringLiteral("x").repeated(24), "desk-1")), 403, refused("key")},
        {"other device", post(pushBody(key, "desk-2")), 403, refused("device")},
        {"device of wrong type", post(QStringLiteral("{\"k\":\"%1\",\"d\":3}").arg(key).toUtf8()), 400, refused()},
        {"items not an array", post(QStringLiteral("{\"k\":\"%1\",\"d\":\"desk-1\",\"items\":{}}").arg(key).toUtf8()),
         400, refused()},
        {"item not a string", post(pushBody(key, "desk-1", ordered_json::array({1}))), 400, refused()},
        {"bad base64", post(pushBody(key, "desk-1", ordered_json::array({notATemplate.toStdString(), "@@@"}))), 400,
         refused()},
        {"no length", "POST /sync HTTP/1.1\r\nHost: x\r\n\r\n{}", 400, refused()},
        {"chunked without a key", "POST /sync HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 403,
         refused("key")},
        {"chunked and a length",
         "POST /sync HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 7\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400,
         refused()},
        {"other coding", "POST /sync HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400,
         refused()},
        {"broken chunks", "POST /sync HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", 400,
         refused()},
    };
    for (const Case& c : cases) {
        const Reply reply = exchange(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        EXPECT_TRUE(TemplateSyncService::isHostRunning()) << c.name;
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(TemplateSyncService::received().value().isEmpty());

    // Items that are no template file are left out of the count.
    const Reply skipped =
        exchange(port, post(pushBody(key, "desk-1", ordered_json::array({notATemplate.toStdString()}))));
    // A request whose items all decode but hold no template still counts as success with n = 0,
    // calls back once and stops the host.
    EXPECT_EQ(skipped.status, 200);
    EXPECT_EQ(skipped.body, okWith(0));
    EXPECT_EQ(calls, (QList<QPair<int, QString>>{{0, QStringLiteral("desk-1")}}));
    EXPECT_FALSE(TemplateSyncService::isHostRunning());
}

// A phone that streams its upload sends the body in chunks, without a length.
TEST_F(SyncHostTest, AChunkedPushIsReadWithinTheBodyCap)
{
    // Builds the items from real exported template files, so both must be accepted.
    QRStyleOptions style;
    style.colors.dark = 0xFF335577;
    for (const QString& name : {QStringLiteral("Shop"), QStringLiteral("Cafe")})
        ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(name, QString(), style, false, 0.5, 0.5, 0.4)));
    ordered_json items = ordered_json::array();
    for (const QRTemplate& tpl : storedTemplates())
        items.push_back(waitForTask(QRTemplateService::exportTemplateBytes(tpl)).toBase64().toStdString());
    ASSERT_EQ(items.size(), 2u);

    const SyncOffer offer = start(QStringLiteral("phone-7"));
    const QByteArray body = pushBody(offer.key, QStringLiteral("phone-7"), items);
    QByteArray request = "POST /sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n";
    // Chunks of uneven sizes, one with an extension, as a streaming client cuts them.
    qsizetype at = 0;
    for (int i = 0; at < body.size(); ++i) {
        // Sizes run 7, 138, 269, ... (7 + 131·i mod 900), capped by what is left of the body. 138
        // goes out as "8a", since sizes are written in hex.
        const qsizetype size = std::min<qsizetype>(body.size() - at, 7 + (i * 131) % 900);
        // The second chunk gets a ";piece=2" extension, which the host must skip.
        request += QByteArray::number(size, 16) + (i == 1 ? ";piece=2" : "") + "\r\n" + body.mid(at, size) + "\r\n";
        at += size;
    }
    request += "0\r\n\r\n";
    const Reply reply = exchange(quint16(offer.port), request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, okWith(2));
    EXPECT_EQ(calls, (QList<QPair<int, QString>>{{2, QStringLiteral("phone-7")}}));
    ASSERT_EQ(TemplateSyncService::received().value().size(), 2);

    // A chunk that would take the body past the cap is refused at its size line,
    // before any of its data is taken; so is an endless size line.
    const SyncOffer next = start(QStringLiteral("phone-7"));
    const QByteArray head =
        "POST /sync HTTP/1.1\r\nX-Lumora-Sync-Key: " + next.key.toUtf8() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The hex size of one byte past the cap; after the first 16-byte chunk ("10" in hex), this
    // chunk alone already exceeds the cap.
    const QByteArray overCap = QByteArray::number(TemplateSyncService::maxRequestBodyBytes() + 1, 16);
    const Reply refusedCap =
        exchange(quint16(next.port), head + "10\r\n" + QByteArray(16, 'a') + "\r\n" + overCap + "\r\n");
    EXPECT_EQ(refusedCap.status, 400);
    EXPECT_EQ(refusedCap.body, refused());
    // A size line longer than the chunk-line limit, with no line end, must be refused as well.
    const Reply refusedLine = exchange(quint16(next.port), head + QByteArray(SyncHttp::kMaxChunkLineBytes + 8, '1'));
    EXPECT_EQ(refusedLine.status, 400);
    EXPECT_TRUE(TemplateSyncService::isHostRunning());
    // Only the first, chunked push reached the callback.
    EXPECT_EQ(calls.size(), 1);
}

// With no device code, any sender name is taken after trimming: " phone-3 " is reported as
// "phone-3", while whitespace alone is refused as "device".
TEST_F(SyncHostTest, HostWithoutDeviceCodeAcceptsAnySenderButNotAnEmptyOne)
{
    const SyncOffer offer = start(QString());
    EXPECT_EQ(exchange(quint16(offer.port), post(pushBody(offer.key, QStringLiteral("  ")))).body, refused("device"));
    const Reply ok = exchange(quint16(offer.port), post(pushBody(offer.key, QStringLiteral(" phone-3 "))));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(calls, (QList<QPair<int, QString>>{{0, QStringLiteral("phone-3")}}));
}

TEST_F(SyncHostTest, OversizedRequestsAreRefusedFromTheirHeaders)
{
    const SyncOffer offer = start();
    // The body is announced but never sent: the answer comes from the headers alone.
    const QByteArray huge = "POST /sync HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(TemplateSyncService::maxRequestBodyBytes() + 1) + "\r\n\r\n{";
    const Reply reply = exchange(quint16(offer.port), huge);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, refused());
    // Endless headers are cut off too.
    const Reply headers = exchange(quint16(offer.port), "POST /sync HTTP/1.1\r\nX: " + QByteArray(64 * 1024, 'a'));
    EXPECT_EQ(headers.status, 400);
    EXPECT_TRUE(TemplateSyncService::isHostRunning());
}

TEST_F(SyncHostTest, KeyIsCheckedFromTheHeadBeforeAnyBodyIsRead)
{
    const SyncOffer offer = start();
    const quint16 port = quint16(offer.port);
    // A large body is announced and never sent: the answer comes from the head.
    const auto head = [](const QByteArray& keyLine) {
        return "POST /sync HTTP/1.1\r\nContent-Type: application/json\r\n" + keyLine
            + "Content-Length: 1000000\r\n\r\n{";
    };
    EXPECT_EQ(exchange(port, head("X-Lumora-Sync-Key: " + QByteArray(24, 'x') + "\r\n")).body, refused("key"));
    // Without a key in the head (a peer speaking the plain wire format) the
    // body is read and its key decides.
    const QByteArray wrong = pushBody(QString(24, QLatin1Char('x')), QStringLiteral("desk-1"));
    // Here the full body is sent with no key header, so the refusal comes from the key in the
    // body.
    EXPECT_EQ(exchange(port, bodyOnlyPost(wrong)).body, refused("key"));
    // The previous key still opens the head within its grace period.
    TemplateSyncService::rotateKey();
    // One second after rotation is well inside the grace period; this push is accepted and stops
    // the host.
    now += 1000;
    const Reply previous = exchange(port, post(pushBody(offer.key, QStringLiteral("desk-1"))));
    EXPECT_EQ(previous.status, 200);
    // The body's key is still checked after the head's.
    const SyncOffer second = start();
    QByteArray mismatched = post(pushBody(QStringLiteral("y").repeated(24), QStringLiteral("desk-1")));
    // Only the header line has the run of y's followed by CRLF; in the body they are followed by a
    // quote. So this swaps in the right key in the head only, leaving a wrong key in the body.
    mismatched.replace(QByteArray(24, 'y') + "\r\n", second.key.toUtf8() + "\r\n");
    EXPECT_EQ(exchange(quint16(second.port), mismatched).body, refused("key"));
    // Only the grace-period push above succeeded.
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(SyncHostTest, PeerSendingTheKeyOnlyInTheBodyIsServed)
{
    // With no key header, the correct key in the body is enough for the push to be served.
    const SyncOffer offer = start();
    const Reply reply = exchange(quint16(offer.port), bodyOnlyPost(pushBody(offer.key, QStringLiteral("desk-1"))));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(calls.size(), 1);
}

// Stalled peers that never finish a head must not push the number of open connections past
// kMaxConnections. The host has to drop stalled ones so that a real push still gets through.
TEST_F(SyncHostTest, FloodOfSlowConnectionsStaysBoundedAndAGoodPeerIsServed)
{
    QRStyleOptions style;
    ASSERT_TRUE(
        waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Cafe"), QString(), style, false, 0.5, 0.5, 0.4)));
    const QList<QRTemplate> mine = storedTemplates();
    const SyncOffer offer = start(QStringLiteral("phone-7"));

    // Peers that connect, send part of a head and then nothing more.
    constexpr int kFlood = 40;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int connected = 0;
    int cut = 0;
    int largest = 0;
    // Ten of the forty (every i divisible by 4) send 12 KiB of an unfinished header line; the rest
    // send a short, unfinished head.
    for (int i = 0; i < kFlood; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, [raw, &connected, i] {
            ++connected;
            // Every fourth one sends a long run of header bytes without ever ending the head.
            raw->write(i % 4 == 0 ? "POST /sync HTTP/1.1\r\nX: " + QByteArray(12 * 1024, 'a')
                                  : QByteArray("POST /sync HTTP/1.1\r\nHost: x\r\n"));
        });
        QObject::connect(raw, &QTcpSocket::disconnected, [&cut] { ++cut; });
        raw->connectToHost(QHostAddress::LocalHost, quint16(offer.port));
        flood.push_back(std::move(socket));
    }
    // Records the highest open-connection count seen while waiting until all forty have connected
    // and at least forty minus kMaxConnections have been dropped.
    const auto track = [&] {
        largest = std::max(largest, TemplateSyncService::openConnectionCount());
        return connected == kFlood && cut >= kFlood - TemplateSyncService::kMaxConnections;
    };
    EXPECT_TRUE(QTest::qWaitFor(track, kEventWaitMs)) << connected << " connected, " << cut << " cut";
    EXPECT_LE(largest, TemplateSyncService::kMaxConnections);
    // Once the flood settles, the host still holds exactly its maximum of stalled peers.
    EXPECT_EQ(TemplateSyncService::openConnectionCount(), TemplateSyncService::kMaxConnections);

    // The good peer takes the place of a stalled one and is served.
    const SyncPushResult result = waitForTask(TemplateSyncService::push(QStringLiteral("phone-7"), offer, mine));
    EXPECT_EQ(result, (SyncPushResult{SyncPushStatus::ok, 1}));
    EXPECT_EQ(calls, (QList<QPair<int, QString>>{{1, QStringLiteral("phone-7")}}));
    EXPECT_LE(TemplateSyncService::openConnectionCount(), TemplateSyncService::kMaxConnections);
}

// With a 30 ms interval, two rotations must fire on their own, each giving a new key. The last one
// reported must be the current offer.
TEST_F(SyncHostTest, RotationTimerChangesTheKeyWhileTheHostRuns)
{
    TemplateSyncService::keyRotationInterval = std::chrono::milliseconds(30);
    const SyncOffer offer = start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rotations.size() >= 2; }, kEventWaitMs));
    ASSERT_GE(rotations.size(), 2);
    EXPECT_NE(rotations[0].key, offer.key);
    EXPECT_NE(rotations[1].key, rotations[0].key);
    EXPECT_EQ(rotations.last(), TemplateSyncService::currentOffer());
    TemplateSyncService::stopHost();
    const qsizetype seen = rotations.size();
    // 100 ms is more than three intervals, so a timer left running would have added a rotation.
    QTest::qWait(100);
    EXPECT_EQ(rotations.size(), seen) << "no rotation after the host stopped";
}

TEST_F(SyncHostTest, HostStopsAfterItsLifetimeAndOnRequest)
{
    // After 150 ms the host stops by itself, and a push to its offer finds nothing listening.
    TemplateSyncService::hostLifetime = std::chrono::milliseconds(150);
    const SyncOffer offer = start();
    EXPECT_TRUE(QTest::qWaitFor([] { return !TemplateSyncService::isHostRunning(); }, kEventWaitMs));
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("desk-1"), offer, {})).status,
              SyncPushStatus::unreachable);

    TemplateSyncService::hostLifetime = std::chrono::milliseconds(180000);
    const SyncOffer second = start();
    // A second stopHost with no host running is expected to do nothing and fail no check.
    TemplateSyncService::stopHost();
    TemplateSyncService::stopHost();
    EXPECT_FALSE(TemplateSyncService::currentOffer());
    TemplateSyncService::rotateKey(); // no host: nothing happens
    EXPECT_TRUE(rotations.isEmpty());
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("desk-1"), second, {})).status,
              SyncPushStatus::unreachable);
}

} // namespace

} // namespace lumora_test_unit_sync_sync_host_test
