// Writes the seed corpora of the fuzz targets into <folder>/<target>/, each
// seed made by our own encoders: fuzz_seeds tests/fuzz/corpus

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>

#include "core/json.h"
#include "fuzz_support.h"
#include "models/admin_ad.h"
#include "models/qr_template.h"
#include "models/sync_offer.h"
#include "platform/launch_request.h"
#include "qr/payload/contact_payload.h"
#include "qr/payload/event_payload.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/wifi_payload.h"
#include "services/stores/qr_template_file.h"

// The server's JSON type, for the request bodies.
#include "json_out.h"

namespace {

QString g_root;

// Seeds are named by their content, so writing them again changes nothing.
void seed(const char* target, const QByteArray& bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QString::fromLatin1(target);
    QDir().mkpath(dir);
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
    QFile file(dir + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray imageBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

QImage smallPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(1, 1, w / 2, h / 2, Qt::black);
    painter.fillRect(w / 2, h / 2, w / 3, h / 3, QColor(20, 90, 200, 128));
    return image;
}

QRTemplate sampleTemplate(int variant)
{
    QRTemplate tpl;
    tpl.id = QStringLiteral("1700000000%1").arg(variant);
    tpl.name = variant ? QStringLiteral("Café ✓") : QStringLiteral("Plain");
    tpl.description = QStringLiteral("seed");
    tpl.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + variant, Qt::UTC);
    tpl.isFavorite = variant % 2;
    tpl.isMerged = variant == 2;
    tpl.qrX = 0.25 * variant;
    tpl.qrY = 0.5;
    tpl.qrScale = 0.75;
    if (variant == 1)
        tpl.backgroundImagePath = QStringLiteral("/tmp/bg.png");
    return tpl;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    fuzzApplication();
    g_root = QString::fromLocal8Bit(argv[1]);

    // Scanned texts of every kind the parser tells apart.
    ContactFields contact{QStringLiteral("Ada Lovelace"), QStringLiteral("+44 20 7946 0000"),
                          QStringLiteral("ada@example.org"), QStringLiteral("Engines; Ltd"), QStringLiteral("Analyst"),
                          QStringLiteral("https://example.org"), QStringLiteral("12 Road, London"),
                          QStringLiteral("Line one\nline two")};
    EventFields event{QStringLiteral("Meeting, room 2"), QStringLiteral("Notes"), QStringLiteral("Hall"),
                      QDate(2026, 3, 1), QTime(9, 30), QDate(2026, 3, 1), QTime(11, 0)};
    const QStringList texts = {
        QStringLiteral("https://example.org/path?q=1#top"),
        QStringLiteral("HTTPS://EXAMPLE.ORG"),
        WifiPayload::build({QStringLiteral("WPA"), QStringLiteral("Home;Net"), QStringLiteral("p:a\\ss"), true}),
        ContactPayload::formattedData(contact),
        EventPayload::build(event),
        MailtoPayload::build(QStringLiteral("a@b.org"), QStringLiteral("Hi there"), QStringLiteral("Body & more")),
        SmsPayload::build(QStringLiteral("+15551234"), QStringLiteral("hello")),
        QStringLiteral("smsto:+15551234:hello"),
        TelPayload::uri(QStringLiteral("+1 555 1234")),
        GeoPayload::build(QStringLiteral("40.712800"), QStringLiteral("-74.006000"), QStringLiteral("New York")),
        QStringLiteral("MATMSG:TO:a@b.org;SUB:Hi;BODY:Text;;"),
        QStringLiteral("https://wa.me/15551234?text=hi"),
        QStringLiteral("bitcoin:1BoatSLRHtKNngkdXEeobR76b53LETtpyT?amount=0.1"),
        QStringLiteral("Just some text أهلا"),
        SyncOffer{QStringLiteral("192.168.1.20"), 47821, QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ"), QString()}.encode(),
    };
    for (const QString& text : texts)
        seed("fuzz_content_parser", text.toUtf8());

    // Template objects and files.
    for (int variant = 0; variant < 3; ++variant) {
        const QRTemplate tpl = sampleTemplate(variant);
        seed("fuzz_template_json", json::dump(tpl.toJson()));
        QRTemplateFile::Content content{tpl, std::nullopt, std::nullopt, std::nullopt};
        if (variant == 1)
            content.background = imageBytes(smallPicture(8, 8), "png");
        if (variant == 2)
            content.centerIcon = imageBytes(smallPicture(4, 4), "png");
        seed("fuzz_template_file", QRTemplateFile::encode(content));
    }

    // A file whose design names its sender's picture paths (this writer leaves
    // them out; a file from elsewhere may not), the background's without a picture.
    {
        ordered_json file =
            json::parse(QRTemplateFile::encode({sampleTemplate(0), std::nullopt, std::nullopt, std::nullopt}))
                .value_or(ordered_json());
        file["template"]["backgroundImagePath"] = "square";
        seed("fuzz_template_file", json::dump(file));
    }

    // Messages of later starts: the call of each command line, without the length in front.
    for (const char* line : {"", "--reader", "--gallery --quick", "--camera", "--shortcut-settings", "--screen-scan",
                             "--dev-entry", "lumora://reset/123456"}) {
        QStringList arguments{QStringLiteral("lumora")};
        arguments += QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
        const LaunchCall call = LaunchArgumentParser::parse(arguments).request.call();
        seed("fuzz_launch_message", LaunchMessage::encode(call).mid(LaunchMessage::kHeaderBytes));
    }

    // Sync offers.
    seed("fuzz_sync_offer",
         SyncOffer{QStringLiteral("192.168.1.20"), 47821, QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ"), QString()}
             .encode()
             .toUtf8());
    seed("fuzz_sync_offer", SyncOffer{QStringLiteral("10.0.0.7"), 5000, QStringLiteral("k2k2k2"), QStringLiteral("desk-1")}
                                .encode()
                                .toUtf8());

    // Sync requests: a push with one template file, and refused heads.
    {
        ordered_json body = ordered_json::object();
        body["k"] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
        body["d"] = "desk-1";
        body["items"] = ordered_json::array(
            {QRTemplateFile::encode({sampleTemplate(0), std::nullopt, std::nullopt, std::nullopt})
                 .toBase64()
                 .toStdString()});
        const QByteArray bytes = json::dump(body);
        seed("fuzz_sync_request", "POST /sync HTTP/1.1\r\nHost: 192.168.1.20:47821\r\nContent-Type: application/json; "
                                  "charset=utf-8\r\nX-Lumora-Sync-Key: ABCDEFGHJKLMNPQRSTUVWXYZ\r\nContent-Length: "
                + QByteArray::number(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
        seed("fuzz_sync_request", "GET /other?x=1 HTTP/1.1\r\nHost: x\r\n\r\n");
        seed("fuzz_sync_request", "POST /sync HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    }

    // Sync replies.
    seed("fuzz_sync_reply", QByteArray(1, char(7)) + "HTTP/1.1 200 OK\r\nContent-Type: application/json; "
                                                     "charset=utf-8\r\nContent-Length: 18\r\n\r\n{\"ok\":true,\"n\":2}");
    seed("fuzz_sync_reply", QByteArray(1, char(1)) + "HTTP/1.1 403 Forbidden\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                     "9\r\n{\"ok\":fal\r\nF\r\nse,\"e\":\"device\"}\r\n0\r\n\r\n");
    seed("fuzz_sync_reply", QByteArray(1, char(40)) + "HTTP/1.0 200 OK\r\n\r\n{\"ok\":true}");

    // Backend replies.
    seed("fuzz_call_reply", "{\"result\":\"success\",\"data_type\":\"url\",\"data\":{\"url\":\"https://example.org\"},"
                            "\"label\":\"Menu\",\"scan_count\":3,\"visibility\":\"public\",\"message\":null}");
    seed("fuzz_call_reply", "{\"result\":\"limit_reached\",\"scan_count\":3.0}");
    seed("fuzz_call_reply", "[1,2]");
    {
        AdminAd ad;
        ad.id = QStringLiteral("ad-1");
        ad.sortOrder = 2;
        ad.active = true;
        ad.content = {{QStringLiteral("ar"), {QStringLiteral("https://e.org/i.png"), QStringLiteral("نص"), {}}},
                      {QStringLiteral("en"), {{}, QStringLiteral("Text"), QStringLiteral("https://e.org")}}};
        ordered_json rows = ordered_json::array({ad.toJson()});
        seed("fuzz_house_ads", json::dump(rows));
        seed("fuzz_house_ads", "[{\"id\":7,\"sort_order\":1.9,\"active\":1,\"content\":{\"fr\":{\"text\":null}}}]");
    }

    // Request heads as the program's network stack and WebSocket write them,
    // and the refused forms the front tells apart.
    {
        const QByteArray call = "POST /functions/v1/image_codes HTTP/1.1\r\nHost: 127.0.0.1:54321\r\n"
                                "Content-Type: application/json\r\napikey: lumora-local-anon-key\r\n"
                                "Authorization: Bearer lumora-local-anon-key\r\nContent-Length: 72\r\n"
                                "Connection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\n"
                                "User-Agent: Mozilla/5.0\r\n\r\n";
        seed("fuzz_http_head", call);
        seed("fuzz_http_head", "GET /rest/v1/app_settings?key=eq.pro_section&select=value HTTP/1.1\r\nHost: x\r\n"
                               "apikey: k\r\nAuthorization: Bearer k\r\n\r\n");
        seed("fuzz_http_head", "GET /realtime/v1/websocket?apikey=lumora-local-anon-key&vsn=1.0.0 HTTP/1.1\r\n"
                               "Host: 127.0.0.1:54321\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        seed("fuzz_http_head", "POST /functions/v1/admin_ads HTTP/1.1\nContent-Length: 6291456\nExpect: 100-continue\n\n");
        seed("fuzz_http_head", "POST /f HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n"
                               "Transfer-Encoding: chunked\r\n\n\r\n");
    }

    // Request bodies as the program writes them: a code request, a house ad,
    // a template, and a body of escapes and numbers. The first four bytes of
    // a seed pick the limits (an even first byte: the server's own).
    {
        const QByteArray own("\0\0\0\0", 4);
        const QByteArray small("\x01\x11\x0d\x05", 4);
        const auto body = [&](const QByteArray& text) {
            seed("fuzz_request_body", own + text);
            seed("fuzz_request_body", small + text);
        };
        Json code{{"action", "save"}, {"org_code", "ABCD12"},         {"device_code", "desk-1"},
                  {"code", "ABCD12-00001"}, {"data_type", "url"},     {"data", {{"url", "https://example.org/"}}},
                  {"label", nullptr},       {"visibility", "public_tracked"}, {"notify_on_scan", false},
                  {"scan_limit", 1000}};
        body(dumpJson(code));
        AdminAd ad;
        ad.id = QStringLiteral("ad-1");
        ad.sortOrder = -3;
        ad.active = true;
        ad.content = {{QStringLiteral("ar"), {QStringLiteral("https://e.org/i.png"), QStringLiteral("نص"), {}}}};
        Json ads{{"action", "create"}, {"org_code", "OPS"}, {"device_code", "op-1"}};
        ads["ad"] = ad.toJson();
        body(dumpJson(ads));
        Json tpl{{"action", "create"}, {"template", sampleTemplate(1).toJson()}};
        body(dumpJson(tpl));
        body(R"({"name":"caf\u00e9 \ud83d\ude00 \"q\" \\","n":[1,-2.5e3,0.125,12345678901234567890],"x":[[[{}]]]})");
    }

    // Realtime frames as the program writes them: a heartbeat, joins with a
    // member's and an owner session's credential, a leave, and refused forms.
    {
        const auto join = [](const char* table, const char* event, const char* filter, const Json& credential) {
            Json payload{{"config",
                          {{"broadcast", {{"self", false}, {"ack", false}}},
                           {"presence", {{"key", ""}}},
                           {"postgres_changes",
                            Json::array({Json{
                                {"event", event}, {"schema", "public"}, {"table", table}, {"filter", filter}}})}}},
                         {"access_token", "lumora-local-anon-key"}};
            for (const auto& [key, value] : credential.items())
                payload[key] = value;
            return Json{{"topic", "realtime:org-members-ABCD12"},
                        {"event", "phx_join"},
                        {"ref", "1"},
                        {"join_ref", "1"},
                        {"payload", payload}};
        };
        seed("fuzz_channel_frame",
             dumpJson(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "7"}}));
        seed("fuzz_channel_frame",
             dumpJson(join("members", "*", "account_id=eq.1700000000123",
                           Json{{"org_code", "ABCD12"}, {"device_code", "desk-1"}})));
        seed("fuzz_channel_frame", dumpJson(join("notifications", "INSERT", "account_id=eq.0042",
                                                 Json{{"org_code", "ABCD12"}, {"device_code", "desk-1"},
                                                      {"session_token", "tok"}})));
        seed("fuzz_channel_frame", dumpJson(join("members", "DELETE", "account_id=eq.99999999999999999999", {})));
        seed("fuzz_channel_frame",
             dumpJson(Json{{"topic", "realtime:x"}, {"event", "phx_leave"}, {"ref", 3}, {"join_ref", nullptr}}));
        seed("fuzz_channel_frame", R"({"topic":7,"event":"heartbeat"})");
    }

    // Pictures in the formats the reader takes.
    const QImage picture = smallPicture(16, 12);
    for (const char* format : {"png", "jpg", "bmp", "gif", "ppm"}) {
        const QByteArray bytes = imageBytes(picture, format);
        if (!bytes.isEmpty())
            seed("fuzz_image_intake", bytes);
    }
    return 0;
}
