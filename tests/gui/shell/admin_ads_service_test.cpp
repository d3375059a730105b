/*
 * Tests the ad list service against a scripted HTTP server. It covers how init publishes a cached
 * list from preferences and then reads the backend, and how overlapping or failing refreshes treat
 * the published list and the cache. It also checks the bodies and replies of the console calls,
 * and how one ad record parses, falls back between languages and writes itself back. Replies are
 * routed per path, and a held reply stays unanswered until the test releases it, which lets a test
 * choose the order in which two requests complete.
 */
#include <QCoroTask>
#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "models/admin_ad.h"
#include "services/backend/admin_ads_service.h"
#include "support/backend_client_test.h"
#include "support/event_wait.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"

namespace lumora_test_gui_shell_admin_ads_service_test {

namespace {

using Reply = TestHttpServer::Reply;

// Path of the public read of active ads; the refresh tests route their replies here.
const QString kAdsPath = QStringLiteral("/rest/v1/admin_ads");
// Path of the console function that every adminSave, adminToggle, adminDelete, adminSetSetting,
// adminList and callAdmin request in these tests is routed to.
const QString kAdminPath = QStringLiteral("/functions/v1/admin_ads");

// Builds one backend row whose only language is English, with a null icon; created_at is present
// so the cache test can show that write-back drops it.
ordered_json row(const char* id, int sortOrder, const char* enText)
{
    // Values go in through arg without escaping, so ids and texts must hold no quote or backslash;
    // %2 becomes a bare JSON number, e.g. row("a", 1, "x") yields "sort_order":1.
    return ordered_json::parse(QStringLiteral(R"({"id":"%1","sort_order":%2,"active":true,"created_at":"2024-01-01",
        "content":{"en":{"icon":null,"text":"%3","link":"example.org/x"}}})")
                                   .arg(QLatin1String(id))
                                   .arg(sortOrder)
                                   .arg(QLatin1String(enText))
                                   .toStdString());
}

// Reduces a list to its ids in order, so one QStringList comparison checks both which ads are
// published and their order.
QStringList ids(const QList<AdminAd>& ads)
{
    QStringList out;
    for (const AdminAd& ad : ads)
        out << ad.id;
    return out;
}

class AdminAdsServiceTest : public BackendClientTest {
protected:
    // Each test calls init and expects a backend read, which needs this reset before and after
    // every test because init otherwise runs once per process.
    AdminAdsServiceTest() { service().resetForTesting(); }
    ~AdminAdsServiceTest() override { service().resetForTesting(); }

    static AdminAdsService& service() { return AdminAdsService::instance(); }

    // Stores a cache as if it had been saved ageMs ago: the list as JSON text under kCacheKey and
    // now minus ageMs under kCacheAtKey; 7 * kHour puts the stamp seven hours back.
    static void writeCache(const ordered_json& list, qint64 ageMs)
    {
        Preferences::instance().setString(AdminAdsService::kCacheKey, QString::fromUtf8(json::dump(list)));
        Preferences::instance().setInt(AdminAdsService::kCacheAtKey, QDateTime::currentMSecsSinceEpoch() - ageMs);
    }
    // Raw cached text, or nullopt when nothing is stored, so tests compare it byte for byte.
    static std::optional<QString> cacheText() { return Preferences::instance().getString(AdminAdsService::kCacheKey); }

    // One hour in milliseconds, 3,600,000; the staleness cases around six hours are written in it.
    static constexpr qint64 kHour = 3600 * 1000;
};

TEST_F(AdminAdsServiceTest, FreshCacheIsShownAtOnceAndReadAgainInTheBackground)
{
    // Five hours is under the limit that StalenessOfTheCacheTime places between 6h-1s and 6h+1s,
    // so this cache counts as fresh.
    writeCache(ordered_json::array({row("a", 1, "cached")}), 5 * kHour);
    data.simulateRestart();
    // The reply is held under "ads", so the cached list can be checked while the backend request
    // is still unanswered.
    server.route(kAdsPath, Reply::json(ordered_json::array({row("b", 1, "now")})).held("ads"));

    waitForTask(service().init());
    // init has returned before the held reply is released, so what is published here can only come
    // from the cache.
    EXPECT_EQ(ids(service().ads().value()), QStringList{"a"});
    EXPECT_EQ(service().ads().value().first().textFor("en"), "cached");
    EXPECT_FALSE(service().isStale());
    // The operators may have changed the ads since: the list is read at every start.
    ASSERT_TRUE(server.waitForRequests(1));
    // Releasing the held reply lets the background read finish; LUMORA_WAIT_EQ keeps checking
    // until the list becomes "b".
    server.release(QStringLiteral("ads"));
    LUMORA_WAIT_EQ(ids(service().ads().value()), QStringList{"b"});

    // init runs once per process.
    waitForTask(service().init());
    // Pending events run so that a request started by the second init would reach the server
    // before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 1);

    // Read a moment ago: a check for a list older than a few minutes asks nothing; an aged one asks.
    service().refreshIfOlderThan(AdminAdsService::recheckAge);
    QCoreApplication::processEvents();
    // The list was read a moment ago, so a check against recheckAge sends nothing and the count
    // stays at 1.
    EXPECT_EQ(server.requestCount(), 1);
    // A negative age makes any list count as too old, which forces a second request.
    service().refreshIfOlderThan(std::chrono::milliseconds(-1));
    ASSERT_TRUE(server.waitForRequests(2));
}

TEST_F(AdminAdsServiceTest, AnOlderRefreshArrivingLastNeverReplacesANewerList)
{
    // Replies are served in queue order: the first request gets the held "old" list, the second
    // gets "new" at once.
    server.enqueue(kAdsPath, Reply::json(ordered_json::array({row("old", 1, "old")})).held("older"));
    server.enqueue(kAdsPath, Reply::json(ordered_json::array({row("new", 1, "new")})));
    // This refresh is kept unawaited; once waitForRequests(1) returns, its request is in flight.
    QCoro::Task<> older = service().refresh();
    ASSERT_TRUE(server.waitForRequests(1));
    // The second refresh completes first and publishes "new".
    waitForTask(service().refresh());
    EXPECT_EQ(ids(service().ads().value()), QStringList{"new"});
    // The older reply now completes last, and the list must still read "new", so the late result
    // may not overwrite the newer one.
    server.release(QStringLiteral("older"));
    waitForTask(std::move(older));
    EXPECT_EQ(ids(service().ads().value()), QStringList{"new"});
}

TEST_F(AdminAdsServiceTest, StaleCacheIsShownFirstThenReplacedByTheBackendList)
{
    // Seven hours is past the staleness limit, so init publishes the cache and then must replace
    // it.
    writeCache(ordered_json::array({row("old", 1, "cached")}), 7 * kHour);
    server.route(kAdsPath, Reply::json(ordered_json::array({row("n1", 1, "one"), row("n2", 2, "two")})));

    // The spy counts publications of the list: one for the cache and one for the backend list.
    QSignalSpy published(&service().ads(), &ValueNotifierBase::changed);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    waitForTask(service().init());
    EXPECT_EQ(ids(service().ads().value()), QStringList{"old"});
    // Either a change arrives within kEventWaitMs, or both publications already happened before
    // the wait began.
    ASSERT_TRUE(published.wait(kEventWaitMs) || published.count() >= 2);
    EXPECT_EQ(ids(service().ads().value()), (QStringList{"n1", "n2"}));

    ASSERT_EQ(server.requestsTo(kAdsPath).size(), 1);
    const auto request = server.requestsTo(kAdsPath).first();
    EXPECT_EQ(request.method, "GET");
    // Only active rows, sorted by sort_order then created_at, both ascending, with every column.
    EXPECT_EQ(request.query, "active=eq.true&order=sort_order.asc,created_at.asc&select=*");
    // The anon key is sent both as apikey and as the bearer token.
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-anon-key");

    // The cache holds each ad written back: every language object with all three keys, other keys dropped.
    EXPECT_EQ(
        cacheText().value_or(QString()),
        R"([{"id":"n1","sort_order":1,"active":true,"content":{"en":{"icon":null,"text":"one","link":"example.org/x"}}},)"
        R"({"id":"n2","sort_order":2,"active":true,"content":{"en":{"icon":null,"text":"two","link":"example.org/x"}}}])");
    // The new stamp must lie between the moment before init and now, so this refresh wrote it
    // rather than keeping the old one.
    const qint64 at = Preferences::instance().getInt(AdminAdsService::kCacheAtKey).value_or(0);
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentMSecsSinceEpoch());
    EXPECT_FALSE(service().isStale());
}

TEST_F(AdminAdsServiceTest, StalenessOfTheCacheTime)
{
    // Each case pairs the age of the stamp with the expected staleness; no stamp counts as stale,
    // and the one second either side of six hours keeps the test's run time from flipping a case.
    const std::pair<std::optional<qint64>, bool> cases[] = {
        {std::nullopt, true},     {0, false},        {5 * kHour, false}, {6 * kHour - 1000, false},
        {6 * kHour + 1000, true}, {7 * kHour, true},
    };
    for (const auto& [age, stale] : cases) {
        // The stamp is now minus the age; in the nullopt case the key is removed.
        if (age)
            Preferences::instance().setInt(AdminAdsService::kCacheAtKey, QDateTime::currentMSecsSinceEpoch() - *age);
        else
            Preferences::instance().remove(AdminAdsService::kCacheAtKey);
        // A failure message shows the age, or -1 for the missing case.
        EXPECT_EQ(service().isStale(), stale) << (age ? *age : -1);
    }
    // A value of the wrong type reads as absent.
    Preferences::instance().setString(AdminAdsService::kCacheAtKey, "yesterday");
    // A string under the stamp key is read as no stamp, so the list is stale.
    EXPECT_TRUE(service().isStale());
}

TEST_F(AdminAdsServiceTest, FailedRefreshKeepsTheListAndTheCache)
{
    // The stale cache makes init attempt a refresh too, which fails here with status 500.
    writeCache(ordered_json::array({row("keep", 1, "kept")}), 7 * kHour);
    const QString cacheBefore = cacheText().value_or(QString());
    const qint64 atBefore = Preferences::instance().getInt(AdminAdsService::kCacheAtKey).value_or(0);
    // A valid but empty array with status 500: the status alone must reject it.
    server.route(kAdsPath, Reply::json(ordered_json::array(), 500));
    waitForTask(service().init());
    ASSERT_TRUE(server.waitForRequests(1));

    // Two rows with one field of the wrong type; a single bad row rejects the whole list, whether
    // it comes after a good row or before one.
    ordered_json badSortOrder = row("x", 1, "x");
    badSortOrder["sort_order"] = "first";
    ordered_json badText = row("y", 1, "y");
    badText["content"]["en"]["text"] = 5;
    // Each failing reply is paired with a label that names it in the assertion messages.
    const std::pair<Reply, const char*> failures[] = {
        {Reply::json(ordered_json::array({row("z", 1, "z")}), 500), "status 500"},
        {Reply::text("not json"), "bad JSON"},
        {Reply::json(ordered_json::object({{"id", "z"}})), "not an array"},
        {Reply::json(ordered_json::array({row("ok", 1, "ok"), badSortOrder})), "sort_order not a number"},
        {Reply::json(ordered_json::array({badText, row("ok", 1, "ok")})), "text not a string"},
    };
    for (const auto& [reply, label] : failures) {
        server.route(kAdsPath, reply);
        waitForTask(service().refresh());
        // List, cache text and stamp must all keep their values from before the failed refresh.
        EXPECT_EQ(ids(service().ads().value()), QStringList{"keep"}) << label;
        EXPECT_EQ(cacheText().value_or(QString()), cacheBefore) << label;
        EXPECT_EQ(Preferences::instance().getInt(AdminAdsService::kCacheAtKey).value_or(0), atBefore) << label;
    }

    // An unreachable backend changes nothing either.
    BackendConfig config = BackendConfig::current();
    // Loopback port 1, where the test expects nothing to answer, so the request fails without any
    // reply.
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    waitForTask(service().refresh());
    EXPECT_EQ(ids(service().ads().value()), QStringList{"keep"});
}

TEST_F(AdminAdsServiceTest, UnreadableCacheIsSkippedAndRefreshed)
{
    // Truncated JSON under the cache key; init must not publish it and must read the backend
    // instead.
    Preferences::instance().setString(AdminAdsService::kCacheKey, "[{\"id\":");
    server.route(kAdsPath, Reply::json(ordered_json::array({row("n", 1, "new")})));
    QSignalSpy published(&service().ads(), &ValueNotifierBase::changed);
    waitForTask(service().init());
    // The count is checked first because the publication may already have happened during init.
    ASSERT_TRUE(published.count() >= 1 || published.wait(kEventWaitMs));
    EXPECT_EQ(ids(service().ads().value()), QStringList{"n"});
}

// ---- Console calls ----------------------------------------------------------

class AdminAdsConsoleTest : public BackendClientTest {
protected:
    // Body of the latest request as text, so bodies are compared byte for byte, key order
    // included.
    QString lastBody() const { return QString::fromUtf8(server.lastRequest().body); }
};

TEST_F(AdminAdsConsoleTest, RequestBodiesKeepTheirKeyOrder)
{
    server.route(kAdminPath, Reply::json({{"success", true}}));
    const ordered_json content = ordered_json::parse(R"({"en":{"icon":null,"text":"Hi","link":"https://x.org"}})");

    // The arguments map, as the body below shows, to device_code, org_code, session_token, active,
    // content, icons, id and sort_order, but the body orders its keys action, org_code,
    // device_code, session_token, id, content, icons, sort_order, active.
    waitForTask(AdminAdsService::adminSave("dev1", "ORG", QStringLiteral("tok"), true, content,
                                           ordered_json::parse(R"({"en":"iVBOR"})"), QStringLiteral("ad7"), 3));
    EXPECT_EQ(lastBody(),
              R"({"action":"save","org_code":"ORG","device_code":"dev1","session_token":"tok","id":"ad7",)"
              R"("content":{"en":{"icon":null,"text":"Hi","link":"https://x.org"}},"icons":{"en":"iVBOR"},)"
              R"("sort_order":3,"active":true})");

    // No id, an empty id and an empty icon map leave their keys out; no token, no "session_token".
    waitForTask(
        AdminAdsService::adminSave("dev1", "ORG", std::nullopt, false, content, ordered_json::object(), QString(), 0));
    // Here the token is nullopt, the icon map is empty and the id is an empty QString, so
    // session_token, icons and id are all absent from the body.
    EXPECT_EQ(lastBody(),
              R"({"action":"save","org_code":"ORG","device_code":"dev1",)"
              R"("content":{"en":{"icon":null,"text":"Hi","link":"https://x.org"}},"sort_order":0,"active":false})");

    EXPECT_TRUE(waitForTask(AdminAdsService::adminToggle("dev1", "ORG", std::nullopt, false, "ad7")));
    EXPECT_EQ(lastBody(), R"({"action":"toggle","org_code":"ORG","device_code":"dev1","id":"ad7","active":false})");

    EXPECT_TRUE(waitForTask(AdminAdsService::adminDelete("dev1", "ORG", QStringLiteral("tok"), "ad7")));
    EXPECT_EQ(lastBody(),
              R"({"action":"delete","org_code":"ORG","device_code":"dev1","session_token":"tok","id":"ad7"})");

    // The setting value is sent as a JSON string rather than a nested object, so its quotes arrive
    // escaped.
    EXPECT_TRUE(waitForTask(
        AdminAdsService::adminSetSetting("dev1", "ORG", std::nullopt, "pro_section", R"({"enabled":false})")));
    EXPECT_EQ(lastBody(),
              R"({"action":"set_setting","org_code":"ORG","device_code":"dev1","key":"pro_section",)"
              R"("value":"{\"enabled\":false}"})");

    waitForTask(AdminAdsService::adminList("dev1", "ORG", std::nullopt));
    EXPECT_EQ(lastBody(), R"({"action":"list","org_code":"ORG","device_code":"dev1"})");

    // These checks hold for the last request, the list call.
    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
}

TEST_F(AdminAdsConsoleTest, RepliesAndFailures)
{
    // The reply object is taken whatever the status.
    server.enqueue(kAdminPath, Reply::json({{"success", false}, {"message", "forbidden"}}, 403));
    // A 403 body comes back unchanged; callers read success and message themselves.
    ordered_json reply = waitForTask(AdminAdsService::callAdmin({{"action", "list"}}));
    EXPECT_EQ(json::dump(reply), R"({"success":false,"message":"forbidden"})");

    // JSON that is not an object becomes success false with the message unexpected_response.
    server.enqueue(kAdminPath, Reply::json(ordered_json::array({1, 2})));
    reply = waitForTask(AdminAdsService::callAdmin({{"action", "list"}}));
    EXPECT_EQ(json::dump(reply), R"({"success":false,"message":"unexpected_response"})");

    server.enqueue(kAdminPath, Reply::text("<html>"));
    reply = waitForTask(AdminAdsService::callAdmin({{"action", "list"}}));
    // Text that is not JSON also gives success false with some message; its wording is not fixed.
    EXPECT_FALSE(reply.value("success", true));
    EXPECT_FALSE(json::string(reply, "message").isEmpty());

    // Boolean operations are true only for "success": true.
    const std::pair<ordered_json, bool> toggles[] = {{{{"success", true}}, true},
                                                     {{{"success", "true"}}, false},
                                                     {{{"success", 1}}, false},
                                                     {ordered_json::object(), false}};
    // Only the boolean true counts: the string "true", the number 1 and a missing key all give
    // false.
    for (const auto& [body, expected] : toggles) {
        server.enqueue(kAdminPath, Reply::json(body));
        EXPECT_EQ(waitForTask(AdminAdsService::adminToggle("d", "o", std::nullopt, true, "1")), expected)
            << body.dump();
    }

    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    reply = waitForTask(AdminAdsService::callAdmin({{"action", "list"}}));
    // A failed connection maps to the message no_internet, and boolean calls such as adminDelete
    // return false.
    EXPECT_EQ(json::dump(reply), R"({"success":false,"message":"no_internet"})");
    EXPECT_FALSE(waitForTask(AdminAdsService::adminDelete("d", "o", std::nullopt, "1")));
}

TEST_F(AdminAdsConsoleTest, ListSkipsUnreadableRows)
{
    ordered_json bad = row("bad", 1, "x");
    bad["sort_order"] = "first";
    server.enqueue(
        kAdminPath,
        Reply::json({{"success", true}, {"ads", ordered_json::array({row("a", 1, "a"), bad, 7, row("b", 2, "b")})}}));
    auto list = waitForTask(AdminAdsService::adminList("d", "o", std::nullopt));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(ids(*list), (QStringList{"a", "b"}));

    // A successful reply without an ads key gives an empty list, not nullopt.
    server.enqueue(kAdminPath, Reply::json({{"success", true}}));
    list = waitForTask(AdminAdsService::adminList("d", "o", std::nullopt));
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->isEmpty());

    server.enqueue(kAdminPath, Reply::json({{"success", false}, {"message", "not_developer"}}));
    // success false gives nullopt, so a caller can tell a failure from an empty list.
    EXPECT_FALSE(waitForTask(AdminAdsService::adminList("d", "o", std::nullopt)).has_value());
}

// ---- The record --------------------------------------------------------------

TEST(AdminAdTest, ValuesFallBackToArabicOnlyWhenMissing)
{
    // Lenient row: a numeric id becomes a string, 2.9 is cut to 2, the string "true" leaves active
    // false, and the extra key is ignored.
    const AdminAd ad = AdminAd::fromJson(ordered_json::parse(R"({
        "id": 42, "sort_order": 2.9, "active": "true", "extra": 1,
        "content": {
            "ar": {"icon": "https://x.org/ar.png", "text": "نص", "link": "ar.example"},
            "en": {"text": "", "link": null},
            "fr": null
        }})"));
    EXPECT_EQ(ad.id, "42");
    EXPECT_EQ(ad.sortOrder, 2);
    EXPECT_FALSE(ad.active);
    // English: the empty text is a value; the missing icon and the null link fall back.
    EXPECT_EQ(ad.textFor("en"), "");
    // Each field falls back to Arabic on its own when it is missing or null; an empty string is a
    // value and is kept.
    EXPECT_EQ(ad.iconFor("en"), "https://x.org/ar.png");
    EXPECT_EQ(ad.linkFor("en"), "ar.example");
    // A null language object and an unknown language take Arabic.
    EXPECT_EQ(ad.textFor("fr"), "نص");
    // An unknown language also takes Arabic.
    EXPECT_EQ(ad.textFor("tr"), "نص");

    const AdminAd onlyArabicText = AdminAd::fromJson(ordered_json::parse(R"({"content":{"ar":{"text":"مرحبا"}}})"));
    // visibleFor is true when the text for the language, after fallback, is not empty; here
    // English falls back to the Arabic text.
    EXPECT_TRUE(onlyArabicText.visibleFor("en"));
    EXPECT_EQ(onlyArabicText.id, "");
    // A missing id reads as an empty string and a missing sort_order as 0.
    EXPECT_EQ(onlyArabicText.sortOrder, 0);

    const AdminAd emptyEnglish =
        AdminAd::fromJson(ordered_json::parse(R"({"content":{"ar":{"text":"مرحبا"},"en":{"text":""}}})"));
    // An empty English text is kept rather than falling back, so the ad is hidden in English but
    // shown in Arabic.
    EXPECT_FALSE(emptyEnglish.visibleFor("en"));
    EXPECT_TRUE(emptyEnglish.visibleFor("ar"));
    // A link without any text, in any language, leaves the ad hidden.
    EXPECT_FALSE(AdminAd::fromJson(ordered_json::parse(R"({"content":{"en":{"link":"x"}}})")).visibleFor("en"));

    // toJson writes every language object with all three keys, null for what is absent, and drops
    // unknown keys; copyWith changes only active.
    EXPECT_EQ(
        json::dump(ad.copyWith({.active = true}).toJson()),
        R"({"id":"42","sort_order":2,"active":true,"content":{"ar":{"icon":"https://x.org/ar.png","text":"نص","link":"ar.example"},)"
        R"("en":{"icon":null,"text":"","link":null},"fr":{"icon":null,"text":null,"link":null}}})");
    // Parsing the written form gives back an equal record.
    EXPECT_EQ(AdminAd::fromJson(ad.toJson()), ad);
}

TEST(AdminAdTest, UnreadableRowsRaise)
{
    // Each text has the wrong type at one level of the row, or a sort_order beyond the 64-bit
    // range: 1e49 is far above it, and -9.3e18 is below the minimum of about -9.22e18.
    for (const char* text : {R"(5)", R"({"sort_order":"1"})", R"({"sort_order":true})", R"({"content":[]})",
                             R"({"content":{"en":"hi"}})", R"({"content":{"en":{"icon":3}}})",
                             // No 64-bit position: refused, never converted out of range.
                             R"({"sort_order":1e49})", R"({"sort_order":-9.3e18})"})
        EXPECT_THROW(AdminAd::fromJson(ordered_json::parse(text)), std::invalid_argument) << text;
}

} // namespace

} // namespace lumora_test_gui_shell_admin_ads_service_test
