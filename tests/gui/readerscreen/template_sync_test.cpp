/*
 * Tests the sync of the user's own templates to another device: decoding a sync offer from a
 * code's text, the HTTP POST built from an offer, and the push status each reply maps to. It also
 * covers the unreachable cases and the checks that keep pushes to the offer's device and the local
 * network. A local TestHttpServer stands in for the receiving device; each test queues the replies
 * it needs and inspects the recorded requests.
 */
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/preferences.h"
#include "reader_test_support.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/template_sync_service.h"
#include "support/scoped_override.h"
#include "support/test_http_server.h"
#include "support/wait_for_task.h"

namespace lumora_test_gui_readerscreen_template_sync_test {

namespace {

class TemplateSyncTest : public ReaderTest {
protected:
    // Builds an offer aimed at the test server on the loopback address, with a fixed key and an
    // optional device code; an empty code means the offer names no device.
    SyncOffer offerFor(const QString& device = QString()) const
    {
        return SyncOffer{QStringLiteral("127.0.0.1"), int(server.port()), QStringLiteral("K3yK3yK3yK3yK3yK3yK3yK3y"),
                         device};
    }

    TestHttpServer server;
};

// decode trims whitespace around the text and inside the host and device fields, and cuts a
// fractional port (8080.9 gives 8080); a missing device field gives an empty code.
TEST_F(TemplateSyncTest, OfferIsDecodedFromItsCodeText)
{
    const auto offer = SyncOffer::decode(QStringLiteral(
        "  \n{\"t\":\"lumora_sync\",\"v\":1,\"h\":\" 192.168.1.7 \",\"p\":47821,\"k\":\"abc\",\"d\":\" dev-9 \"}\n"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(*offer, (SyncOffer{"192.168.1.7", 47821, "abc", "dev-9"}));
    const auto noDevice =
        SyncOffer::decode(QStringLiteral("{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":8080.9,\"k\":\"k\"}"));
    ASSERT_TRUE(noDevice);
    EXPECT_EQ(noDevice->port, 8080);
    EXPECT_EQ(noDevice->deviceCode, QString());

    // Each rejected text breaks one rule: not JSON, a wrong type tag, port 0 or 0.5, a port above
    // 65535, a port given as a string, a blank host, an empty key, a non-string device, or an
    // array instead of an object.
    const char* rejected[] = {
        "https://example.com",
        "{\"t\":\"other\",\"h\":\"10.0.0.2\",\"p\":1,\"k\":\"k\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":0,\"k\":\"k\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":0.5,\"k\":\"k\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":70000,\"k\":\"k\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":\"80\",\"k\":\"k\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"  \",\"p\":80,\"k\":\"k\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":80,\"k\":\"\"}",
        "{\"t\":\"lumora_sync\",\"h\":\"10.0.0.2\",\"p\":80,\"k\":\"k\",\"d\":5}",
        "[\"lumora_sync\"]",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(SyncOffer::decode(QString::fromUtf8(text))) << text;
}

// Only custom templates are pushed, each as base64 of its exported file bytes, under the keys k, d
// and items.
TEST_F(TemplateSyncTest, PushSendsTheCustomTemplatesAndMapsEveryAnswer)
{
    // Two of the user's templates and one ready-made one in the store.
    QRStyleOptions style;
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate("First", "", style, true, 0.5, 0.5, 0.25)));
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate("Second", "", style, true, 0.5, 0.5, 0.25)));
    QRTemplate ready;
    ready.id = QStringLiteral("ready-1");
    ready.name = QStringLiteral("Ready");
    ready.type = QRTemplateType::premium;
    ready.createdAt = QDateTime::currentDateTime();
    // Appending a premium template to the stored JSON list checks that the type filter below
    // leaves it out.
    QStringList stored = Preferences::instance().getStringList(QRTemplateService::listKey()).value();
    stored.append(QString::fromUtf8(json::dump(ready.toJson())));
    ASSERT_TRUE(Preferences::instance().setStringList(QRTemplateService::listKey(), stored));

    const QList<QRTemplate> templates = waitForTask(QRTemplateService::getTemplatesByType(QRTemplateType::custom));
    ASSERT_EQ(templates.size(), 2) << "ready-made templates are not the user's own";

    // The reply's n becomes the pushed count in the result.
    server.enqueue(QStringLiteral("/sync"), TestHttpServer::Reply::json(ordered_json{{"ok", true}, {"n", 2}}));
    const SyncPushResult ok = waitForTask(TemplateSyncService::push(QStringLiteral("dev-1"), offerFor(), templates));
    EXPECT_EQ(ok, (SyncPushResult{SyncPushStatus::ok, 2}));
    ASSERT_EQ(server.requestCount(), 1);
    const TestHttpServer::Request request = server.lastRequest();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/sync"));
    EXPECT_TRUE(request.header("Content-Type").startsWith("application/json"));
    const ordered_json body = request.json();
    // The exact byte comparison fixes the key order (k, then d, then items) and keeps the items in
    // the order getTemplatesByType returned them.
    EXPECT_EQ(json::dump(body),
              QByteArray("{\"k\":\"K3yK3yK3yK3yK3yK3yK3yK3y\",\"d\":\"dev-1\",\"items\":[\"")
                  + waitForTask(QRTemplateService::exportTemplateBytes(templates[0])).toBase64() + "\",\""
                  + waitForTask(QRTemplateService::exportTemplateBytes(templates[1])).toBase64() + "\"]}");
    // Each item is a template file the other side can read back.
    ASSERT_EQ(body["items"].size(), 2u);
    const std::optional<ordered_json> file =
        json::parse(QByteArray::fromBase64(QByteArray::fromStdString(body["items"][1].get<std::string>())));
    ASSERT_TRUE(file);
    EXPECT_EQ(json::toQString((*file)["template"]["name"].get<std::string>()), QStringLiteral("First"))
        << "newest first";

    struct Case {
        TestHttpServer::Reply reply;
        SyncPushResult expected;
    };
    // An ok reply without n counts 0. A 403 gives wrongDevice only with e set to device. Any other
    // failure status, or a body that is not JSON, is refused.
    const Case cases[] = {
        {TestHttpServer::Reply::json(ordered_json{{"ok", true}}), {SyncPushStatus::ok, 0}},
        {TestHttpServer::Reply::json(ordered_json{{"ok", false}, {"e", "device"}}, 403),
         {SyncPushStatus::wrongDevice, 0}},
        {TestHttpServer::Reply::json(ordered_json{{"ok", false}, {"e", "key"}}, 403), {SyncPushStatus::refused, 0}},
        {TestHttpServer::Reply::json(ordered_json{{"ok", false}}, 400), {SyncPushStatus::refused, 0}},
        {TestHttpServer::Reply::json(ordered_json{{"ok", false}}, 500), {SyncPushStatus::refused, 0}},
        {TestHttpServer::Reply::text("not json"), {SyncPushStatus::refused, 0}},
    };
    for (const Case& c : cases) {
        server.enqueue(QStringLiteral("/sync"), c.reply);
        const SyncPushResult got = waitForTask(TemplateSyncService::push(QStringLiteral("dev-1"), offerFor(), {}));
        EXPECT_EQ(got, c.expected) << c.reply.status << " " << c.reply.body.toStdString();
    }
}

// A closed port and a reply that never comes both map to unreachable.
TEST_F(TemplateSyncTest, NoConnectionOrNoAnswerIsUnreachable)
{
    // Nothing listens on a port that was just given back.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();
    SyncOffer closed = offerFor();
    closed.port = closedPort;
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("d"), closed, {})).status,
              SyncPushStatus::unreachable);

    // replyTimeout is cut to 200 ms so the never-answered request gives up quickly; the override
    // ends with the scope.
    const ScopedOverride giveUpSoon(TemplateSyncService::replyTimeout, std::chrono::milliseconds(200));
    server.enqueue(QStringLiteral("/sync"), TestHttpServer::Reply::never());
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("d"), offerFor(), {})).status,
              SyncPushStatus::unreachable);
}

// These checks act before any request: the offer's device code must match the pushing device, and
// the host must be a local network address.
TEST_F(TemplateSyncTest, NothingIsSentToAnotherDeviceOrOutsideTheLocalNetwork)
{
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("dev-1"), offerFor(QStringLiteral("dev-2")), {})),
              (SyncPushResult{SyncPushStatus::wrongDevice, 0}));
    // The offer's own device code is accepted.
    EXPECT_EQ(
        waitForTask(TemplateSyncService::push(QStringLiteral("dev-2"), offerFor(QStringLiteral("dev-2")), {})).status,
        SyncPushStatus::ok);
    // Only the push with the matching device reached the server.
    EXPECT_EQ(server.requestCount(), 1);

    for (const char* host : {"8.8.8.8", "example.com", "100.64.0.1", "0.0.0.0", "2001:db8::1"}) {
        SyncOffer far = offerFor();
        far.host = QString::fromLatin1(host);
        EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("d"), far, {})).status,
                  SyncPushStatus::unreachable)
            << host;
    }
    EXPECT_EQ(server.requestCount(), 1);

    struct Case {
        const char* address;
        bool local;
    };
    // The cases mark the edges: 172.16 to 172.31 is private but 172.32 is not, and 192.168 is
    // private but 192.169 is not. Loopback, link-local 169.254 and fe80::, and unique local
    // fc00::/7 count as local. IPv4-mapped IPv6 addresses are judged by their IPv4 part.
    const Case cases[] = {
        {"127.0.0.1", true},
        {"10.1.2.3", true},
        {"172.16.0.5", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.7", true},
        {"192.169.0.1", false},
        {"169.254.3.4", true},
        {"11.0.0.1", false},
        {"::1", true},
        {"fe80::1", true},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"2a00:1450::1", false},
        {"::ffff:192.168.0.9", true},
        {"::ffff:8.8.8.8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateSyncService::isLocalNetworkAddress(QHostAddress(QString::fromLatin1(c.address))), c.local)
            << c.address;
}

} // namespace

} // namespace lumora_test_gui_readerscreen_template_sync_test
