// Organisation batches against a scripted server: the request bodies in key
// order, one request at a time with the pause between two codes, a page that
// closes mid-batch, and the failures a real server does not produce on demand.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimeZone>

#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "services/create/org_batch_creation.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/test_http_server.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgbatch_org_batch_scripted_test {

namespace {

const QString kOrg = QStringLiteral("ZXCV4567");
const QString kFunction = QStringLiteral("/functions/v1/image_codes");

// A clock that only moves when the batch pauses.
struct TestClock {
    // Moved only by wait, so the request stamps taken from it differ by exactly the pauses the
    // batch asked for.
    qint64 nowMs = 0;
    QList<qint64> pauses;
    // Records each requested pause and advances nowMs by it without sleeping, so the coroutine
    // finishes at once and tests see the pause lengths without spending real time.
    QCoro::Task<void> wait(std::chrono::milliseconds duration)
    {
        pauses.append(duration.count());
        nowMs += duration.count();
        co_return;
    }
};

// Iterates in the ordered_json's insertion order, so the list shows the order in which the batch
// wrote the body's keys; an empty object gives an empty list.
std::vector<std::string> keysOf(const ordered_json& body)
{
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Gives an empty string when the body is not an object, has no "action", or its action is not a
// string, so the handler can compare actions without further checks.
std::string actionOf(const TestHttpServer::Request& request)
{
    const ordered_json body = request.json();
    return body.is_object() && body.contains("action") && body["action"].is_string() ? body["action"].get<std::string>()
                                                                                     : std::string();
}

class OrgBatchScripted : public ::testing::Test {
protected:
    // Points the current backend config at this fixture's local server before any batch runs;
    // TearDown resets it so later tests do not keep this URL.
    void SetUp() override
    {
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QStringLiteral("test-anon-key");
        BackendConfig::setCurrent(config);
        // A working backend: numbered codes, stored images, saves accepted;
        // each request stamped with the test clock.
        server.setHandler([this](const TestHttpServer::Request& r) -> std::optional<TestHttpServer::Reply> {
            // Stamped before any scripted reply, so stamps stay one-to-one with server.requests(),
            // refused requests included.
            stamps.append(clock.nowMs);
            const std::string action = actionOf(r);
            // A scripted handler answers first; when it returns nullopt the working replies below
            // apply.
            if (onRequest)
                if (std::optional<TestHttpServer::Reply> scripted = onRequest(action))
                    return scripted;
            if (action == "next_code") {
                // A scripted next_code refusal returns before this line and uses no number, so in
                // the refusal test the third next_code still gets 00002; the count is not reset
                // between batches in one test.
                ++issued;
                return TestHttpServer::Reply::json(
                    {{"success", true},
                     {"code", json::toStd(kOrg + QStringLiteral("-%1").arg(issued, 5, 10, QLatin1Char('0')))},
                     {"upload_token", "upload-token-" + std::to_string(issued)}});
            }
            if (action == "upload_image")
                return TestHttpServer::Reply::json({{"success", true}, {"url", "https://media.test/code.png"}});
            // Any other action, save included, succeeds with no further fields.
            return TestHttpServer::Reply::json({{"success", true}});
        });
    }
    void TearDown() override { BackendConfig::reset(); }

    // A plain private_org text batch with no session token, label or limits; each test changes
    // fields on the returned copy.
    OrgBatchRequest request(int count) const
    {
        OrgBatchRequest r;
        r.orgCode = kOrg;
        r.deviceCode = QStringLiteral("dev-batch-1");
        r.dataType = QStringLiteral("text");
        r.dataMap = ordered_json{{"text", "hello"}};
        r.visibility = QStringLiteral("private_org");
        r.count = count;
        r.resolverUrl = QStringLiteral("https://r.test/q/");
        return r;
    }

    OrgBatchHooks hooks()
    {
        OrgBatchHooks h;
        // The batch's pauses go through the test clock instead of real time.
        h.wait = [this](std::chrono::milliseconds d) { return clock.wait(d); };
        // Tests close the page by clearing pageOpen, from a scripted handler or from a wait hook.
        h.keepGoing = [this] { return pageOpen; };
        return h;
    }

    std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const TestHttpServer::Request& r : server.requests())
            out.push_back(actionOf(r));
        return out;
    }

    TempDataFolder data;
    TestHttpServer server;
    TestClock clock;
    QList<qint64> stamps;
    int issued = 0;
    bool pageOpen = true;
    // Empty by default, leaving the handler a working backend; a test sets it to script refusals
    // or side effects, and sets it back to nullptr when it switches scenario.
    std::function<std::optional<TestHttpServer::Reply>(const std::string&)> onRequest;
};

// A one-code batch carrying a session token, label, limits and expiry, to check every optional key
// and where it sits in each body.
TEST_F(OrgBatchScripted, SendsItsBodiesInKeyOrderWithTheTrackedLinkAndItsImage)
{
    OrgBatchRequest r = request(1);
    r.visibility = QStringLiteral("public_tracked");
    r.sessionToken = QStringLiteral("owner-token");
    r.labelText = QStringLiteral(" Door ");
    r.maxTotalScans = 100;
    r.maxScansPerDevice = 3;
    r.expiresAt = QDateTime(QDate(2030, 3, 9), QTime(18, 0), QTimeZone(3 * 3600));
    r.notifyOnScan = true;
    // One code takes exactly three requests: next_code, upload_image and save.
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks()));
    ASSERT_EQ(result.created(), 1);
    ASSERT_EQ(server.requestCount(), 3);

    const ordered_json next = server.requests()[0].json();
    // With a session token the next_code body gains session_token as its fourth key.
    EXPECT_EQ(keysOf(next), (std::vector<std::string>{"action", "org_code", "device_code", "session_token"}));
    EXPECT_EQ(next["session_token"], "owner-token");

    const ordered_json upload = server.requests()[1].json();
    // The credential keys first, the token issued with the number among
    // them, and the image last.
    EXPECT_EQ(keysOf(upload),
              (std::vector<std::string>{"action", "org_code", "device_code", "code", "upload_token", "filename",
                                        "image_base64"}));
    EXPECT_EQ(upload["device_code"], "upload");
    EXPECT_EQ(upload["code"], "ZXCV4567-00001");
    EXPECT_EQ(upload["upload_token"], "upload-token-1");
    // The file name is the five-digit part of the code followed by "_smart.png".
    EXPECT_EQ(upload["filename"], "00001_smart.png");
    // The image sent is the PNG of the tracked link: the resolver link, "?t="
    // and the full code in base64url without "=".
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(upload["image_base64"].get<std::string>()));
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    // The uploaded bytes equal those the result returns for the first code.
    EXPECT_EQ(png, result.images[0]);
    const QString link = QStringLiteral("https://r.test/q/?t=") + QStringLiteral("WlhDVjQ1NjctMDAwMDE");
    EXPECT_EQ(OrgBatchCreation::trackedLink(*r.resolverUrl, QStringLiteral("ZXCV4567-00001")), link);
    // The self-scan check must accept the uploaded image against the tracked link, not against the
    // bare code.
    EXPECT_TRUE(waitForTask(QRGeneratorService::selfScanCheck(png, link)));

    const ordered_json save = server.requests()[2].json();
    EXPECT_EQ(keysOf(save),
              (std::vector<std::string>{"action", "org_code", "device_code", "code", "data_type", "data", "image_url",
                                        "label", "visibility", "session_token", "max_total_scans",
                                        "max_scans_per_device", "expires_at", "notify_on_scan"}));
    EXPECT_EQ(save["code"], "ZXCV4567-00001");
    EXPECT_EQ(save["data"], (ordered_json{{"text", "hello"}}));
    EXPECT_EQ(save["image_url"], "https://media.test/code.png");
    // The label is trimmed: " Door " is saved as "Door".
    EXPECT_EQ(save["label"], "Door");
    EXPECT_EQ(save["visibility"], "public_tracked");
    // The expiry was set at a +3 hour offset, so it is saved in UTC three hours earlier, with
    // milliseconds and a Z suffix.
    EXPECT_EQ(save["expires_at"], "2030-03-09T15:00:00.000Z");
    EXPECT_EQ(save["notify_on_scan"], true);

    // A member's private code: no token, no label, no limits.
    server.clearRequests();
    const OrgBatchResult member = waitForTask(OrgBatchCreation::run(request(1), hooks()));
    ASSERT_EQ(member.created(), 1);
    EXPECT_EQ(member.shortIds, QStringList{QStringLiteral("00002")});
    EXPECT_EQ(keysOf(server.requests()[0].json()), (std::vector<std::string>{"action", "org_code", "device_code"}));
    const ordered_json plain = server.requests()[2].json();
    EXPECT_EQ(keysOf(plain),
              (std::vector<std::string>{"action", "org_code", "device_code", "code", "data_type", "data", "image_url",
                                        "label", "visibility", "notify_on_scan"}));
    EXPECT_TRUE(plain["label"].is_null());
    // A private code's image carries just its short id, not a link.
    EXPECT_TRUE(waitForTask(QRGeneratorService::selfScanCheck(member.images[0], QStringLiteral("00002"))));
}

TEST_F(OrgBatchScripted, OneRequestAtATimeWithThePauseBeforeEveryCodeButTheFirst)
{
    QList<int> progress;
    OrgBatchHooks h = hooks();
    h.progress = [&progress](int done) { progress.append(done); };
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(request(3), h));
    ASSERT_EQ(result.created(), 3);
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"next_code", "upload_image", "save", "next_code", "upload_image", "save",
                                        "next_code", "upload_image", "save"}));
    // Three codes give two 300 ms pauses, with none before the first code.
    EXPECT_EQ(clock.pauses, (QList<qint64>{300, 300}));
    // On the test clock each code's requests come 300 ms after the previous code's.
    ASSERT_EQ(stamps.size(), 9);
    // Code n's requests sit at indices 3n to 3n+2, so stamps[3n] is its next_code and stamps[3n-1]
    // the previous code's save; e.g. code 1 compares stamps[3] with stamps[2].
    for (int code = 1; code < 3; ++code)
        EXPECT_GE(stamps[code * 3] - stamps[code * 3 - 1], 300) << code;
    // The progress hook gets the number of codes done after each code.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
    // Each picture goes with the token of its own number.
    for (int code = 0; code < 3; ++code) {
        // Each code's upload is the middle one of its three requests.
        const ordered_json upload = server.requests()[code * 3 + 1].json();
        EXPECT_EQ(upload["code"], json::toStd(kOrg + QStringLiteral("-%1").arg(code + 1, 5, 10, QLatin1Char('0'))));
        EXPECT_EQ(upload["upload_token"], "upload-token-" + std::to_string(code + 1));
    }
}

TEST_F(OrgBatchScripted, TheProgramsOwnPauseIsAtLeast300Milliseconds)
{
    // Wall-clock time, since this test keeps the batch's own pause.
    QElapsedTimer elapsed;
    elapsed.start();
    QList<qint64> nextAt;
    onRequest = [&](const std::string& action) -> std::optional<TestHttpServer::Reply> {
        if (action == "next_code")
            nextAt.append(elapsed.elapsed());
        return std::nullopt;
    };
    // No hooks are set, so the gap measured is the pause the batch takes on its own, not one from
    // the test clock.
    OrgBatchHooks h;
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(request(2), h));
    ASSERT_EQ(result.created(), 2);
    ASSERT_EQ(nextAt.size(), 2);
    EXPECT_GE(nextAt[1] - nextAt[0], 300);
}

TEST_F(OrgBatchScripted, AClosedPageFinishesTheCodeInProgressAndSendsNothingMore)
{
    // Closed while the second code's number is on its way.
    int nextCodes = 0;
    onRequest = [&](const std::string& action) -> std::optional<TestHttpServer::Reply> {
        // The page closes while the second next_code is being answered; the batch still uploads
        // and saves that code, then asks for no third.
        if (action == "next_code" && ++nextCodes == 2)
            pageOpen = false;
        return std::nullopt;
    };
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(request(5), hooks()));
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"next_code", "upload_image", "save", "next_code", "upload_image", "save"}));
    EXPECT_EQ(result.created(), 2);
    EXPECT_EQ(result.end, OrgBatchEnd::closed);
    // A close is not an error, so the result carries no message.
    EXPECT_EQ(result.message(), std::nullopt);

    // Closed during the pause: the next code is never asked for.
    server.clearRequests();
    // Resets the script and reopens the page for the second case; issued keeps counting from the
    // first.
    onRequest = nullptr;
    pageOpen = true;
    OrgBatchHooks h = hooks();
    // Closing inside the pause means keepGoing is false once the pause ends, so no second
    // next_code is sent.
    h.wait = [this](std::chrono::milliseconds d) {
        pageOpen = false;
        return clock.wait(d);
    };
    const OrgBatchResult paused = waitForTask(OrgBatchCreation::run(request(5), h));
    EXPECT_EQ(actions(), (std::vector<std::string>{"next_code", "upload_image", "save"}));
    EXPECT_EQ(paused.created(), 1);
    EXPECT_EQ(paused.end, OrgBatchEnd::closed);
}

TEST_F(OrgBatchScripted, ARefusedNextCodeIsSkippedAndARefusedSaveEndsTheBatchWithWhatWasMade)
{
    int nextCodes = 0;
    int saves = 0;
    onRequest = [&](const std::string& action) -> std::optional<TestHttpServer::Reply> {
        // The second next_code is refused with a message; that code counts as failed and the batch
        // goes on.
        if (action == "next_code" && ++nextCodes == 2)
            return TestHttpServer::Reply::json({{"success", false}, {"message", "next_code_failed"}});
        // The third save is refused with no message. Trace: next_code 1 gives 00001, 2 is refused,
        // 3 gives 00002, 4 gives 00003 whose save fails, so two codes are made and nextCodes ends
        // at 4.
        if (action == "save" && ++saves == 3)
            return TestHttpServer::Reply::json({{"success", false}});
        return std::nullopt;
    };
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(request(6), hooks()));
    EXPECT_EQ(result.shortIds, (QStringList{QStringLiteral("00001"), QStringLiteral("00002")}));
    // Only the refused next_code counts as a failed code, not the refused save.
    EXPECT_EQ(result.failedCodes, 1);
    EXPECT_EQ(result.end, OrgBatchEnd::failed);
    // The message is the count made, the localized phrase, an em dash and the reason,
    // "save_failed" when the server gives none.
    EXPECT_EQ(result.message(), QStringLiteral("2 ") + loc("smartCodeCreatedCount") + QStringLiteral(" — save_failed"));
    // Nothing was asked for after the refused save.
    EXPECT_EQ(actionOf(server.lastRequest()), "save");
    EXPECT_EQ(nextCodes, 4);
}

// A refusal that every next request would meet ends the batch at its first answer, with
// its reason after the codes already made.
TEST_F(OrgBatchScripted, ALastingRefusalEndsTheBatchWithItsReason)
{
    // Each server message paired with the localization key its reason is shown with.
    const std::pair<const char*, const char*> refusals[] = {{"too_many_pending", "tooManyPendingCodes"},
                                                            {"pro_closed", "proSectionClosed"},
                                                            {"forbidden", "noPermission"},
                                                            {"code_space_exhausted", "codeSpaceExhausted"}};
    for (const auto& [message, key] : refusals) {
        SCOPED_TRACE(message);
        server.clearRequests();
        int nextCodes = 0;
        // Copied into a std::string captured by value so each script keeps its own refusal text.
        const std::string refusal = message;
        onRequest = [&nextCodes, refusal](const std::string& action) -> std::optional<TestHttpServer::Reply> {
            // The third next_code is refused, after two codes are made.
            if (action == "next_code" && ++nextCodes == 3)
                return TestHttpServer::Reply::json({{"success", false}, {"message", refusal}});
            return std::nullopt;
        };
        // The count of 500 is far above what is reached; the refusal, not the count, ends the
        // batch.
        const OrgBatchResult result = waitForTask(OrgBatchCreation::run(request(500), hooks()));
        EXPECT_EQ(result.created(), 2);
        EXPECT_EQ(result.end, OrgBatchEnd::refused);
        // Unlike a one-off refusal, a lasting refusal is not counted as a failed code.
        EXPECT_EQ(result.failedCodes, 0);
        EXPECT_EQ(nextCodes, 3) << "no request after the refusal";
        EXPECT_EQ(result.message(),
                  QStringLiteral("2 ") + loc("smartCodeCreatedCount") + QStringLiteral(" — ")
                      + loc(QString::fromLatin1(key)));
    }
}

// The picture uploaded for a code is drawn as a code created on this device
// is: a design without a picture to place the code on (a template saved in the
// no-background mode brings a clear placeholder, merged) stores the code
// itself, never a small code in the middle of a blank square.
TEST_F(OrgBatchScripted, TheStoredPictureOfADesignWithoutABackgroundIsTheCodeItself)
{
    // A fully transparent square standing for the placeholder a no-background template brings.
    QImage clear(400, 400, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const QByteArray placeholder = ImageCodec::encodePng(std::move(clear));
    // An opaque, wider-than-tall picture for a code to be placed on.
    QImage scene(900, 600, QImage::Format_RGB32);
    scene.fill(QColor(0x81, 0xC7, 0x84));
    const QByteArray picture = ImageCodec::encodePng(std::move(scene));

    const struct {
        const char* name;
        bool merged;
        bool transparent;
        std::optional<QByteArray> background;
        double least; // the code's share of the picture's width at least
        double most;
    } designs[] = {
        {"plain", false, false, std::nullopt, 0.6, 1.0},
        {"no-background template", true, false, placeholder, 0.6, 1.0},
        {"no-background mode", true, true, placeholder, 0.6, 1.0},
        // A code placed on a picture is stored on its picture, the code a part of it.
        {"placed on a picture", false, false, picture, 0.1, 0.4},
    };
    for (const auto& d : designs) {
        SCOPED_TRACE(d.name);
        OrgBatchRequest r = request(1);
        r.isMerged = d.merged;
        r.isTransparent = d.transparent;
        r.bgBytes = d.background;
        // Both background fields get the same bytes in each case.
        r.positionBgBytes = d.background;
        const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks()));
        ASSERT_EQ(result.created(), 1);
        // Requests are not cleared between designs, so this run's upload is second to last, just
        // before its save.
        const ordered_json upload = server.requests()[server.requestCount() - 2].json();
        ASSERT_EQ(upload["action"], "upload_image");
        const QByteArray png =
            QByteArray::fromBase64(QByteArray::fromStdString(upload["image_base64"].get<std::string>()));
        EXPECT_TRUE(waitForTask(QRGeneratorService::selfScanCheck(png, result.shortIds[0])));
        const QImage stored = ImageCodec::decode(png);
        const std::optional<QRectF> code = QRDecoderCore::locateSync(stored);
        ASSERT_TRUE(code);
        // E.g. a 300 px code in a 400 px image gives 0.75, inside 0.6 to 1.0; on the 900 px
        // picture the code must be 90 to 360 px wide.
        const double share = code->width() / stored.width();
        EXPECT_GE(share, d.least) << stored.width() << " px wide, the code " << code->width();
        EXPECT_LE(share, d.most) << stored.width() << " px wide, the code " << code->width();
    }
}

TEST_F(OrgBatchScripted, AnIncompleteSessionSendsNothing)
{
    OrgBatchRequest r = request(3);
    // An empty device code stops the batch before any request, with errorCreatingCode as its
    // message.
    r.deviceCode.clear();
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks()));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.message(), std::optional<QString>(loc("errorCreatingCode")));
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace

} // namespace lumora_test_e2e_orgbatch_org_batch_scripted_test
