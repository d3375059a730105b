/*
 * Tests QRScanService against the local test HTTP server from BackendClientTest. Covered are how
 * scanned text is classified, how tracked-link tokens and organisation payloads are decoded, how
 * resolve turns a value plus optional device and organisation into a QRResolvedResult, and how
 * image bytes and paths are scanned. In these tests, the scan function is called only when a
 * non-empty organisation code is given and the value is a full code, a bare short id or a tracked
 * link whose token decodes. Every other case is answered locally, which the tests check by
 * counting requests. Each fixture test starts and ends with an empty LocalQRService store.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/preferences.h"
#include "qr_test_images.h"
#include "services/scan/qr_scan_service.h"
#include "services/stores/local_qr_service.h"
#include "support/backend_client_test.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_reader_scan_service_test {

namespace {

using Reply = TestHttpServer::Reply;

// Every backend call in these tests goes to this path. Replies are queued for it, and its requests
// are counted and inspected.
const QString kScanPath = QStringLiteral("/functions/v1/scan_code");

QString base64Url(const QByteArray& bytes)
{
    // Tracked links carry their token in the URL-safe alphabet without '=' padding, so tokens are
    // built the same way here.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class ScanServiceTest : public BackendClientTest {
protected:
    void SetUp() override
    {
        // The store is a singleton, so it is emptied before each test to keep codes added by one
        // test out of the next.
        LocalQRService::instance().resetForTesting();
        // A stored fingerprint: the scan call does not depend on a display.
        Preferences::instance().setString("smart_qr_device_fingerprint_v3", "hwfp_test");
    }
    void TearDown() override { LocalQRService::instance().resetForTesting(); }

    static QRResolvedResult resolve(const QString& value, std::optional<QString> device = std::nullopt,
                                    std::optional<QString> org = std::nullopt)
    {
        // Runs the asynchronous resolve to its result; device and organisation default to absent.
        return waitForTask(QRScanService::resolve(value, std::move(device), std::move(org)));
    }

    ordered_json lastScanBody() const
    {
        const QList<TestHttpServer::Request> requests = server.requestsTo(kScanPath);
        // Returns the body most recently sent to the scan path, or a null JSON when nothing was
        // sent.
        return requests.isEmpty() ? ordered_json() : requests.last().json();
    }
};

} // namespace

TEST(ScanServiceTypes, TheFirstPatternThatMatchesDecides)
{
    const struct {
        const char* text;
        QRCodeType type;
    } cases[] = {
        {"plain words", QRCodeType::publicDirect},
        {"https://go.example/q?t=AbCd_-12", QRCodeType::publicTracked},
        {"https://go.example/q?x=1&t=AbCd1234", QRCodeType::publicTracked},
        // Seven characters are too short for a token.
        {"https://go.example/q?t=AbCd123", QRCodeType::publicDirect},
        // A tracked link that shows the full code in another parameter: tracked is tested first.
        {"https://go.example/q?c=ZXCV4567-00042&t=AbCd1234", QRCodeType::publicTracked},
        {"ZXCV4567-00042", QRCodeType::smartPrivate},
        {"see ZXCV4567-00042 here", QRCodeType::smartPrivate},
        {"zxcv4567-00042", QRCodeType::publicDirect},
        {"ZXCV4567-000421", QRCodeType::publicDirect},
        {"QR-Wxyz2345", QRCodeType::localPrivate},
        {"my code: QR-Wxyz2345.", QRCodeType::localPrivate},
        {"QR-Wxyz23456", QRCodeType::publicDirect},
        // A bare short id of a private organisation code: 4 or 5 digits, nothing else.
        {"1234", QRCodeType::smartPrivate},
        {"12345", QRCodeType::smartPrivate},
        {"00042", QRCodeType::smartPrivate},
        {"123456", QRCodeType::publicDirect},
        {"123", QRCodeType::publicDirect},
        {" 1234", QRCodeType::publicDirect},
        {"1234\n", QRCodeType::publicDirect},
        {"00042\n", QRCodeType::publicDirect},
    };
    // The rows show the patterns: a tracked token needs at least eight characters after t=. A full
    // code is eight capitals or digits, a dash and exactly five digits, and may sit inside other
    // text. A local id is QR- followed by eight characters. A short id must be the whole text as
    // four or five digits, so a leading space or a trailing newline breaks it.
    for (const auto& c : cases)
        EXPECT_EQ(QRScanService::detectType(QString::fromUtf8(c.text)), c.type) << c.text;
}

TEST(ScanServiceTokens, OnlyAFullCodeInStrictUtf8IsAccepted)
{
    // A token is accepted only when it decodes to UTF-8 containing a dash; unpadded input is
    // accepted.
    EXPECT_EQ(QRScanService::decodeToken(base64Url("ZXCV4567-00042")), QStringLiteral("ZXCV4567-00042"));
    // Lengths that need one and two "=" of padding.
    EXPECT_EQ(QRScanService::decodeToken(base64Url("AB-12")), QStringLiteral("AB-12"));
    // AB-12 is 5 bytes, 40 bits, 7 characters, one '=' short of 8. AB-1 is 4 bytes, 6 characters,
    // two short.
    EXPECT_EQ(QRScanService::decodeToken(base64Url("AB-1")), QStringLiteral("AB-1"));
    EXPECT_EQ(QRScanService::decodeToken(base64Url("ZXCV456700042")), std::nullopt); // no "-"
    EXPECT_EQ(QRScanService::decodeToken(base64Url("\xFF\xFE-\x80")), std::nullopt); // not UTF-8
    // A token in the standard alphabet with explicit padding is refused.
    EXPECT_EQ(QRScanService::decodeToken(QStringLiteral("AB+/CD==")), std::nullopt); // not base64url
    EXPECT_EQ(QRScanService::decodeToken(QString()), std::nullopt);
}

TEST(ScanServiceContent, PayloadTextOfAnOrganisationCode)
{
    const struct {
        const char* data;
        const char* text;
    } cases[] = {
        {R"({"text":"t","url":"https://a.example"})", "https://a.example"},
        {R"({"url":null,"phone":"+4930123"})", "tel:+4930123"},
        {R"({"email":"a@b.example"})", "mailto:a@b.example"},
        {R"({"email":"a@b.example","subject":"Hi there"})", "mailto:a@b.example?subject=Hi%20there"},
        {R"({"email":"a@b.example","subject":"Q&A + more"})", "mailto:a@b.example?subject=Q%26A%20%2B%20more"},
        {R"({"ssid":"Home","security":"WPA;H:true"})", "WIFI:S:Home;T:WPA;P:;;"},
        {R"({"sms":"+331"})", "sms:+331"},
        {R"({"lat":41.5,"lng":-2})", "geo:41.5,-2"},
        {R"({"lat":"41.5","text":"only one coordinate"})", "only one coordinate"},
        {R"({"ssid":"Home"})", "WIFI:S:Home;T:WPA;P:;;"},
        {R"({"ssid":"Home","security":"WEP","password":"pw"})", "WIFI:S:Home;T:WEP;P:pw;;"},
        {R"({"ssid":"A;B","password":"p:w"})", R"(WIFI:S:A\;B;T:WPA;P:p\:w;;)"},
        {R"({"text":"hello"})", "hello"},
        {R"({"n":3,"label":"first text","other":"second"})", "first text"},
        {R"({"n":3})", ""},
        {R"({})", ""},
    };
    // As these rows show, url wins over text, and a null url is skipped in favour of phone, given
    // as tel:. email becomes mailto: with a percent-encoded subject, and sms becomes sms:. A lat
    // without lng falls back to text. For WIFI, security defaults to WPA, only the part before ';'
    // is kept, and ';' and ':' in values are escaped with a backslash. With no known field, the
    // first string field in document order is used, otherwise empty text.
    for (const auto& c : cases)
        EXPECT_EQ(QRScanService::extractText(ordered_json::parse(c.data)), QString::fromUtf8(c.text)) << c.data;
}

TEST_F(ScanServiceTest, PlainTextAndOrganisationCodesWithoutAnOrganisation)
{
    const QRResolvedResult plain = resolve(QStringLiteral("https://example.org/page"));
    EXPECT_EQ(plain.type, QRCodeType::publicDirect);
    EXPECT_EQ(plain.code, QStringLiteral("https://example.org/page"));
    EXPECT_EQ(plain.errorKey, std::nullopt);
    ASSERT_TRUE(plain.result);
    EXPECT_EQ(plain.result->type, QRResultType::url);

    // The reader shows an organisation code as text and never asks the backend.
    const QRResolvedResult smart = resolve(QStringLiteral("ZXCV4567-00042"), QStringLiteral("win_X"));
    // Without an organisation a full code is plain text: typed publicDirect, shown raw, and no
    // request reaches the server.
    EXPECT_EQ(smart.type, QRCodeType::publicDirect);
    ASSERT_TRUE(smart.result);
    EXPECT_EQ(smart.result->type, QRResultType::text);
    EXPECT_EQ(smart.result->raw, QStringLiteral("ZXCV4567-00042"));
    // An empty organisation string counts as no organisation.
    EXPECT_EQ(resolve(QStringLiteral("1234"), std::nullopt, QString()).type, QRCodeType::publicDirect);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ScanServiceTest, ABareShortIdIsSentAsTheOrganisationsFullCode)
{
    const struct {
        const char* text;
        bool asked; // sent to the backend as "<org code>-<digits>"
    } cases[] = {{"1234", true}, {"00042", true}, {"123456", false}, {"00042\n", false}};
    for (const auto& c : cases) {
        // Requests are cleared per row, so the count below covers this row alone.
        server.clearRequests();
        const QString text = QString::fromUtf8(c.text);
        server.enqueue(kScanPath, Reply::json({{"result", "success"}, {"data", {{"text", "hello"}}}}));
        // With organisation ZXCV4567, the digits are prefixed with it and a dash to form the full
        // code that is sent.
        const QRResolvedResult inOrg = resolve(text, QStringLiteral("dev-7"), QStringLiteral("ZXCV4567"));
        // Only four or five digits with nothing around them are sent; six digits and a trailing
        // newline stay plain text.
        EXPECT_EQ(server.requestsTo(kScanPath).size(), c.asked ? 1 : 0) << c.text;
        if (c.asked) {
            EXPECT_EQ(inOrg.type, QRCodeType::smartPrivate) << c.text;
            EXPECT_EQ(inOrg.code, QStringLiteral("ZXCV4567-") + text) << c.text;
            EXPECT_EQ(lastScanBody().value("full_code", ""), "ZXCV4567-" + std::string(c.text)) << c.text;
        } else {
            EXPECT_EQ(inOrg.type, QRCodeType::publicDirect) << c.text;
            server.clearRequests();
        }
        // Without an organisation the digits are plain text and nothing is sent.
        server.clearRequests();
        const QRResolvedResult alone = resolve(text, QStringLiteral("dev-7"));
        EXPECT_EQ(alone.type, QRCodeType::publicDirect) << c.text;
        ASSERT_TRUE(alone.result) << c.text;
        // Both sides are trimmed, so the newline row compares by its digits.
        EXPECT_EQ(alone.result->raw.trimmed(), text.trimmed()) << c.text;
        EXPECT_EQ(server.requestsTo(kScanPath).size(), 0) << c.text;
    }
}

TEST_F(ScanServiceTest, TrackedLinksBecomeResolverLinksForTheReader)
{
    const QString token = QStringLiteral("AbCd_-1234");
    const QString value = QStringLiteral("https://web.example/q?t=") + token;
    // The expected link is the server base URL, the resolver path, and the token exactly as it
    // appears in the scanned link.
    const QString resolver = server.baseUrl() + QStringLiteral("/functions/v1/r/") + token;

    const QRResolvedResult withDevice = resolve(value, QStringLiteral("win_X"));
    EXPECT_EQ(withDevice.type, QRCodeType::publicTracked);
    EXPECT_EQ(withDevice.code, value);
    ASSERT_TRUE(withDevice.result);
    EXPECT_EQ(withDevice.result->type, QRResultType::url);
    // s=lumora is always present, and d carries the device code when one is given.
    EXPECT_EQ(withDevice.result->raw, resolver + QStringLiteral("?s=lumora&d=win_X"));

    // Both an absent and an empty device code leave out the d parameter.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const QRResolvedResult anonymous = resolve(value, none);
        ASSERT_TRUE(anonymous.result);
        EXPECT_EQ(anonymous.result->raw, resolver + QStringLiteral("?s=lumora"));
    }
    // Resolver links are built locally, without any request.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ScanServiceTest, StatusWordsOfTheBackendBecomeErrorKeys)
{
    const struct {
        const char* status;
        const char* key;
    } cases[] = {
        {"expired", "qrExpired"},   {"limit_reached", "qrLimitReached"},       {"disabled", "qrDisabled"},
        {"paused", "qrScanPaused"}, {"device_limit_reached", "qrDeviceLimit"},
    };
    for (const auto& c : cases) {
        // One reply is queued per row and consumed by the resolve below.
        server.enqueue(kScanPath, Reply::json({{"result", c.status}, {"message", "backend text"}}));
        // A sequence number becomes the organisation's full code.
        const QRResolvedResult r = resolve(QStringLiteral("1234"), QStringLiteral("dev-7"), QStringLiteral("ZXCV4567"));
        EXPECT_EQ(r.errorKey, QString::fromLatin1(c.key)) << c.status;
        // A refusal carries no result and no scan count, but keeps the type and the full code.
        EXPECT_EQ(r.result, std::nullopt) << c.status;
        EXPECT_EQ(r.type, QRCodeType::smartPrivate) << c.status;
        EXPECT_EQ(r.code, QStringLiteral("ZXCV4567-1234")) << c.status;
        EXPECT_EQ(r.scanCount, std::nullopt) << c.status;
    }
    // The last row's body shows the three fields sent: full code, organisation and device.
    const ordered_json body = lastScanBody();
    EXPECT_EQ(body.value("full_code", ""), "ZXCV4567-1234");
    EXPECT_EQ(body.value("org_code", ""), "ZXCV4567");
    EXPECT_EQ(body.value("device_code", ""), "dev-7");
}

// With an organisation code a call that brought no answer is an error, never a
// successful scan of plain text.
TEST_F(ScanServiceTest, FailedCallsForAnOrganisationAreErrors)
{
    // A JSON error word, an HTTP 502 with an HTML body, and a body with no result field all fail
    // the same way.
    const std::pair<const char*, Reply> replies[] = {
        {"client error word", Reply::json({{"result", "error"}, {"message", "boom"}})},
        {"server failure", Reply::text("<html>down</html>", "text/html", 502)},
        {"no result", Reply::json({{"scan_count", 2}})},
    };
    for (const auto& [label, reply] : replies) {
        server.enqueue(kScanPath, reply);
        const QRResolvedResult r = resolve(QStringLiteral("ZXCV4567-00042"), std::nullopt, QStringLiteral("ZXCV4567"));
        EXPECT_EQ(r.errorKey, QStringLiteral("networkError")) << label;
        EXPECT_EQ(r.result, std::nullopt) << label;
        EXPECT_EQ(r.type, QRCodeType::smartPrivate) << label;
        EXPECT_EQ(r.code, QStringLiteral("ZXCV4567-00042")) << label;
    }
    // No device code: the scan is sent for "app_scan"; a full code is sent as it is.
    EXPECT_EQ(lastScanBody().value("device_code", ""), "app_scan");
    // A value that is already a full code is sent unchanged, not prefixed again with the
    // organisation.
    EXPECT_EQ(lastScanBody().value("full_code", ""), "ZXCV4567-00042");
}

// With an organisation code every answer but a success is a failure with its
// own key: a code the backend has not got, one of an account this device is
// not a member of (the scan's word, or a request turned away before the scan
// ran), too many scans at once, and a word this client does not know.
TEST_F(ScanServiceTest, RefusalsForAnOrganisationAreFailures)
{
    // Each row pairs a backend reply with the error key it must yield. A 403 with a JSON body maps
    // to qrNotMember like the not_member word, and an unknown word falls back to networkError.
    const struct {
        Reply reply;
        const char* key;
    } cases[] = {
        {Reply::json({{"result", "not_found"}}), "smartInviteNotFound"},
        {Reply::json({{"result", "not_member"}}), "qrNotMember"},
        {Reply::json({{"success", false}, {"message", "forbidden"}}, 403), "qrNotMember"},
        {Reply::json({{"result", "rate_limited"}, {"message", "rate_limited"}}), "tooManyAttempts"},
        {Reply::json({{"result", "archived"}}), "networkError"},
    };
    for (const auto& c : cases) {
        server.enqueue(kScanPath, c.reply);
        const QRResolvedResult r = resolve(QStringLiteral("1234"), QStringLiteral("d"), QStringLiteral("ZXCV4567"));
        EXPECT_EQ(r.errorKey, QString::fromLatin1(c.key)) << c.key;
        EXPECT_EQ(r.result, std::nullopt) << c.key;
        EXPECT_EQ(r.type, QRCodeType::smartPrivate) << c.key;
        EXPECT_EQ(r.code, QStringLiteral("ZXCV4567-1234")) << c.key;
    }
    // A tracked link of the organisation answered "not_found" says so too.
    server.enqueue(kScanPath, Reply::json({{"result", "not_found"}}));
    // When an organisation is set, a tracked link whose token decodes to a full code is also sent
    // to the backend, and its not_found maps the same way.
    const QRResolvedResult tracked = resolve(QStringLiteral("https://web.example/q?t=") + base64Url("KX7PQ2MZ-00042"),
                                             QStringLiteral("d"), QStringLiteral("ZXCV4567"));
    EXPECT_EQ(tracked.errorKey, QStringLiteral("smartInviteNotFound"));
    EXPECT_EQ(tracked.result, std::nullopt);
}

TEST_F(ScanServiceTest, OrganisationCodesResolvedByTheBackend)
{
    server.enqueue(kScanPath,
                   Reply::json(ordered_json::parse(R"({"result":"success","data":{"ssid":"Home"},"scan_count":12})")));
    // The data holds only ssid, so the result is a WIFI string with the default WPA security and
    // an empty password. scan_count is passed through.
    const QRResolvedResult wifi =
        resolve(QStringLiteral("ZXCV4567-00042"), QStringLiteral("d"), QStringLiteral("ZXCV4567"));
    EXPECT_EQ(wifi.errorKey, std::nullopt);
    EXPECT_EQ(wifi.type, QRCodeType::smartPrivate);
    EXPECT_EQ(wifi.code, QStringLiteral("ZXCV4567-00042"));
    EXPECT_EQ(wifi.scanCount, 12);
    ASSERT_TRUE(wifi.result);
    EXPECT_EQ(wifi.result->type, QRResultType::wifi);
    EXPECT_EQ(wifi.result->raw, QStringLiteral("WIFI:S:Home;T:WPA;P:;;"));

    // Success without content shows the full code itself.
    server.enqueue(kScanPath, Reply::json({{"result", "success"}}));
    // A four-digit short id forms ZXCV4567-0042. Success without data shows that full code and no
    // scan count.
    const QRResolvedResult bare = resolve(QStringLiteral("0042"), QStringLiteral("d"), QStringLiteral("ZXCV4567"));
    EXPECT_EQ(bare.errorKey, std::nullopt);
    EXPECT_EQ(bare.code, QStringLiteral("ZXCV4567-0042"));
    ASSERT_TRUE(bare.result);
    EXPECT_EQ(bare.result->raw, QStringLiteral("ZXCV4567-0042"));
    EXPECT_EQ(bare.scanCount, std::nullopt);
}

TEST_F(ScanServiceTest, TrackedLinksForAnOrganisation)
{
    const QString value = QStringLiteral("https://web.example/q?t=") + base64Url("KX7PQ2MZ-00042");

    // The organisation of the call comes from the token, not from the session.
    server.enqueue(kScanPath,
                   Reply::json(ordered_json::parse(
                       R"({"result":"success","data":{"url":"https://shop.example/a"},"scan_count":3})")));
    // The session organisation ZXCV4567 differs from the token's KX7PQ2MZ. The body must name the
    // token's organisation, which is the part of the decoded code before the dash.
    const QRResolvedResult ok = resolve(value, QStringLiteral("dev"), QStringLiteral("ZXCV4567"));
    EXPECT_EQ(ok.errorKey, std::nullopt);
    EXPECT_EQ(ok.type, QRCodeType::publicTracked);
    // For a tracked link the reported code is the decoded full code, not the link.
    EXPECT_EQ(ok.code, QStringLiteral("KX7PQ2MZ-00042"));
    EXPECT_EQ(ok.scanCount, 3);
    ASSERT_TRUE(ok.result);
    EXPECT_EQ(ok.result->raw, QStringLiteral("https://shop.example/a"));
    EXPECT_EQ(lastScanBody().value("full_code", ""), "KX7PQ2MZ-00042");
    EXPECT_EQ(lastScanBody().value("org_code", ""), "KX7PQ2MZ");

    server.enqueue(kScanPath, Reply::json({{"result", "paused"}}));
    const QRResolvedResult paused = resolve(value, QStringLiteral("dev"), QStringLiteral("ZXCV4567"));
    EXPECT_EQ(paused.errorKey, QStringLiteral("qrScanPaused"));
    EXPECT_EQ(paused.code, QStringLiteral("KX7PQ2MZ-00042"));
    EXPECT_EQ(paused.result, std::nullopt);

    // Success without content, or an unknown word: the scanned link is reported.
    for (const Reply& reply : {Reply::json({{"result", "success"}}), Reply::json({{"result", "gone"}})}) {
        // Unlike a full code, a tracked link answered with success but no data is an error, and
        // the scanned link is reported as its code.
        server.enqueue(kScanPath, reply);
        const QRResolvedResult r = resolve(value, QStringLiteral("dev"), QStringLiteral("ZXCV4567"));
        EXPECT_EQ(r.errorKey, QStringLiteral("networkError"));
        EXPECT_EQ(r.code, value);
        EXPECT_EQ(r.type, QRCodeType::publicTracked);
        EXPECT_EQ(r.result, std::nullopt);
    }

    // A token that holds no full code is refused without a call.
    const int calls = int(server.requestsTo(kScanPath).size());
    const QString noDash = QStringLiteral("https://web.example/q?t=") + base64Url("ABCDEFGHIJ");
    const QString notUtf8 = QStringLiteral("https://web.example/q?t=") + base64Url("\xFF\xFE\xFD-\x80\x81");
    for (const QString& link : {noDash, notUtf8}) {
        // Both links still classify as tracked, because classification does not decode the token.
        ASSERT_EQ(QRScanService::detectType(link), QRCodeType::publicTracked) << link.toStdString();
        const QRResolvedResult r = resolve(link, QStringLiteral("dev"), QStringLiteral("ZXCV4567"));
        EXPECT_EQ(r.errorKey, QStringLiteral("networkError")) << link.toStdString();
        EXPECT_EQ(r.code, link);
        EXPECT_EQ(r.result, std::nullopt);
    }
    EXPECT_EQ(int(server.requestsTo(kScanPath).size()), calls);
}

TEST_F(ScanServiceTest, PrivateCodesOfThisDevice)
{
    LocalQRService& store = LocalQRService::instance();
    // Adds a private code with the given content; the remaining arguments are the same for every
    // code.
    const auto addPrivate = [&](ordered_json content) {
        const StoreResult<LocalQRCode> added =
            waitForTask(store.add(std::move(content), QStringLiteral("website"), QStringLiteral("shown"), std::nullopt,
                                  QRVisibility::private_));
        return added.value.id;
    };
    const QString urlId = addPrivate({{"text", "second"}, {"url", "https://mine.example/x"}});
    const QString textId = addPrivate({{"text", "just words"}});
    const QString phoneId = addPrivate({{"phone", "+4930123"}, {"name", "Ann"}});
    const QString emptyId = addPrivate(ordered_json::object());
    ASSERT_TRUE(urlId.startsWith(QStringLiteral("QR-")));

    // The store is read from its file, as after a restart.
    store.resetForTesting();

    // In the stored content, a url wins over text.
    const QRResolvedResult url = resolve(urlId);
    EXPECT_EQ(url.type, QRCodeType::localPrivate);
    EXPECT_EQ(url.code, urlId);
    EXPECT_EQ(url.errorKey, std::nullopt);
    ASSERT_TRUE(url.result);
    EXPECT_EQ(url.result->raw, QStringLiteral("https://mine.example/x"));
    EXPECT_EQ(resolve(textId).result->raw, QStringLiteral("just words"));
    // A stored phone number is shown as it is, without the tel: prefix that extractText adds to
    // backend payloads.
    EXPECT_EQ(resolve(phoneId).result->raw, QStringLiteral("+4930123"));
    // A code without content shows its own id.
    EXPECT_EQ(resolve(emptyId).result->raw, emptyId);

    // An id of the local form that the store does not hold is an error, still typed localPrivate.
    const QRResolvedResult unknown = resolve(QStringLiteral("QR-Wxyz2345"));
    EXPECT_EQ(unknown.type, QRCodeType::localPrivate);
    EXPECT_EQ(unknown.errorKey, QStringLiteral("qrReaderNoQRFound"));
    EXPECT_EQ(unknown.result, std::nullopt);
    EXPECT_EQ(unknown.code, QStringLiteral("QR-Wxyz2345"));
    // The whole text is the id: the pattern inside a longer text finds no code.
    EXPECT_EQ(resolve(QStringLiteral("id ") + urlId).errorKey, QStringLiteral("qrReaderNoQRFound"));
}

namespace {

// Every file below `root`, as paths relative to it.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    // Hidden files are included and subfolders are walked, so any file a scan leaves under root is
    // caught.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    return out;
}

} // namespace

TEST_F(ScanServiceTest, ImageBytesAreScannedFromAPrivateTemporaryFile)
{
    const QString payload = QStringLiteral("scanned from bytes");
    const QByteArray png = pngBytes(drawQr(payload));
    // The data folder sits in its own temporary folder: "../" names would land there or above.
    // Other programs write there too, so only the names this test uses are looked for.
    const QDir outside(QDir(data.root()).absoluteFilePath(QStringLiteral("..")));
    // Snapshot of the data folder, compared again after all the scans.
    const QStringList before = filesBelow(data.root());

    // The names climb out with ../ and ..\, give an absolute path, nest folders, or are empty.
    // Each scan must still succeed and leave nothing where the name points.
    const QStringList names = {
        QStringLiteral("../../escaped.png"), QStringLiteral("../escaped.png"),
        QStringLiteral("sub/dir/x.png"),     QStringLiteral("/etc/lumora-absolute.png"),
        QStringLiteral("..\\windows.png"),   QStringLiteral(""),
        QStringLiteral("code.png"),
    };
    for (const QString& name : names) {
        const QRScanResult r = waitForTask(QRScanService::scanFromBytes(png, name));
        EXPECT_TRUE(r.success()) << name.toStdString();
        EXPECT_EQ(r.text, payload) << name.toStdString();
        // A picture holding a QR code is answered by the QR reader, shown by source qr.
        EXPECT_EQ(r.source, QStringLiteral("qr"));
    }
    // Nothing was left behind, inside the temporary folder or anywhere else.
    EXPECT_TRUE(QDir(AppPaths::tempDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(filesBelow(data.root()), before);
    // Checked one level above the data folder, where a ../ name would land.
    for (const QString& escaped : {QStringLiteral("escaped.png"), QStringLiteral("../escaped.png"),
                                   QStringLiteral("..\\windows.png"), QStringLiteral("windows.png")})
        EXPECT_FALSE(QFile::exists(outside.absoluteFilePath(escaped))) << escaped.toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/lumora-absolute.png")));

    // Not an image: nothing read, and the answer comes from the (absent) text recognition.
    const QRScanResult none = waitForTask(QRScanService::scanFromBytes(QByteArray("no picture"), "x.png"));
    EXPECT_FALSE(none.success());
    EXPECT_EQ(none.text, std::nullopt);
    EXPECT_EQ(none.source, QStringLiteral("ocr"));
}

TEST_F(ScanServiceTest, AFileThatCannotBeWrittenIsAnError)
{
    // A plain file where the temporary folder should be.
    QDir(AppPaths::tempDir()).removeRecursively();
    QFile blocker(AppPaths::tempDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure surfaces as a ScanFileError thrown through waitForTask, not as an empty result.
    EXPECT_THROW(waitForTask(QRScanService::scanFromBytes(pngBytes(drawQr(QStringLiteral("x"))), "x.png")), ScanFileError);
}

TEST_F(ScanServiceTest, ScanningAPath)
{
    const QString path = data.writeDocument(QStringLiteral("code.png"), pngBytes(drawQr(QStringLiteral("on disk"))));
    const QRScanResult r = waitForTask(QRScanService::scanFromPath(path));
    EXPECT_EQ(r.text, QStringLiteral("on disk"));
    EXPECT_EQ(r.source, QStringLiteral("qr"));

    // A missing path is not an error: it falls through to text recognition and yields no text.
    const QRScanResult missing = waitForTask(QRScanService::scanFromPath(data.root() + QStringLiteral("/none.png")));
    EXPECT_EQ(missing.text, std::nullopt);
    EXPECT_EQ(missing.source, QStringLiteral("ocr"));
}

} // namespace lumora_test_unit_reader_scan_service_test
