/*
 * Tests how ResolverUrlService picks the base link that tracked codes point at. url() starts from
 * defaultUrl(), which is built from the configured webHost plus "/q/". init() may replace it with
 * a cached link, or with the lumorapro_resolver_url app setting, storing a fetched link and its
 * fetch time in preferences. A cached link younger than seven days is used without a request, and
 * each candidate link must pass isAcceptableBaseUrl. refreshIfNoBackendLink and
 * startRefreshIfNoBackendLink fetch again only while no backend link is known. A second fixture
 * tests ProCache, a keyed store with a settable clock and a three-minute freshness window.
 */
#include <QCoroTask>
#include <QDateTime>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "services/backend/pro_cache.h"
#include "services/backend/resolver_url_service.h"
#include "support/backend_client_test.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_foundation_resolver_url_service_test {

namespace {

using Reply = TestHttpServer::Reply;
// Because kDayMs is 64-bit, products such as 30 * kDayMs (2,592,000,000) do not overflow a 32-bit
// int.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

class ResolverUrlServiceTest : public BackendClientTest {
protected:
    ResolverUrlServiceTest()
    {
        BackendConfig config = BackendConfig::current();
        config.webHost = QStringLiteral("https://web.example");
        BackendConfig::setCurrent(config);
        ResolverUrlService::resetForTesting();
    }
    ~ResolverUrlServiceTest() override { ResolverUrlService::resetForTesting(); }

    void backendValue(const ordered_json& value)
    {
        server.route("/rest/v1/app_settings", Reply::json(ordered_json::array({{{"value", value}}})));
    }
    // Writes a cached link stamped ageMs before now; a negative age puts the stamp in the future.
    void cache(const QString& link, qint64 ageMs)
    {
        Preferences::instance().setString("resolver_url_cache_v2", link);
        Preferences::instance().setInt("resolver_url_cache_at", QDateTime::currentMSecsSinceEpoch() - ageMs);
    }
    static void init() { waitForTask(ResolverUrlService::init()); }
    static std::optional<QString> cachedLink() { return Preferences::instance().getString("resolver_url_cache_v2"); }
};

TEST_F(ResolverUrlServiceTest, NoCacheFetchesTheLinkAndStoresBothKeys)
{
    backendValue("https://r.example/q/");
    // Before init runs, url() already answers with the default built from webHost.
    EXPECT_EQ(ResolverUrlService::url(), "https://web.example/q/");

    // Reading the clock before and after init checks that the stored time is the moment of the
    // fetch.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    init();
    EXPECT_EQ(ResolverUrlService::url(), "https://r.example/q/");
    EXPECT_EQ(cachedLink(), "https://r.example/q/");
    const qint64 at = Preferences::instance().getInt("resolver_url_cache_at").value_or(0);
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentMSecsSinceEpoch());

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/rest/v1/app_settings");
    EXPECT_EQ(request.query, "key=eq.lumorapro_resolver_url&select=value");
    // The anon key is also sent as the bearer token.
    EXPECT_EQ(request.header("Authorization"), "Bearer test-anon-key");
}

TEST_F(ResolverUrlServiceTest, CacheAgeTable)
{
    struct Case {
        const char* label;
        qint64 ageMs;
        bool fetches;
    };
    // The boundary is seven days: 7 days minus 5 s is still used, and 7 days plus 5 s triggers a
    // new fetch. A stamp in the future counts as fresh rather than forcing a fetch.
    const Case cases[] = {
        {"6 days", 6 * kDayMs, false},         {"just under 7 days", 7 * kDayMs - 5000, false},
        {"in the future", -3 * kDayMs, false}, {"just over 7 days", 7 * kDayMs + 5000, true},
        {"30 days", 30 * kDayMs, true},
    };
    backendValue("https://fresh.example/q/");
    for (const Case& c : cases) {
        // Resetting the service and clearing requests per case makes each count and url reading
        // belong to that case alone.
        ResolverUrlService::resetForTesting();
        server.clearRequests();
        cache("https://cached.example/q/", c.ageMs);
        init();
        EXPECT_EQ(server.requestCount(), c.fetches ? 1 : 0) << c.label;
        EXPECT_EQ(ResolverUrlService::url(), c.fetches ? "https://fresh.example/q/" : "https://cached.example/q/")
            << c.label;
    }
}

TEST_F(ResolverUrlServiceTest, BackendValueIsTrimmed)
{
    // Surrounding spaces and the newline are trimmed before the link is used and before it is
    // stored.
    backendValue("  https://r.example/q/ \n");
    init();
    EXPECT_EQ(ResolverUrlService::url(), "https://r.example/q/");
    EXPECT_EQ(cachedLink(), "https://r.example/q/");
}

TEST_F(ResolverUrlServiceTest, UnusableAnswersChangeNothing)
{
    // None of these replies carries a usable link: a blank or null value, a missing key or row, an
    // error status, a non-JSON body, or a row that is a string rather than an object.
    const std::pair<const char*, Reply> cases[] = {
        {"blank value", Reply::json(ordered_json::array({{{"value", "   "}}}))},
        {"null value", Reply::json(ordered_json::array({{{"value", nullptr}}}))},
        {"no value key", Reply::json(ordered_json::array({ordered_json::object()}))},
        {"no row", Reply::json(ordered_json::array())},
        {"status 500", Reply::json(ordered_json::array({{{"value", "https://x.example/"}}}), 500)},
        {"not json", Reply::text("<html></html>", "text/html")},
        {"row not an object", Reply::json(ordered_json::array({"https://x.example/"}))},
    };
    for (const auto& [label, reply] : cases) {
        ResolverUrlService::resetForTesting();
        // Without a timestamp the cached link has no recorded age. After the unusable answer it
        // must still be the link in use, and no timestamp may have been written.
        Preferences::instance().remove("resolver_url_cache_at");
        Preferences::instance().setString("resolver_url_cache_v2", "https://cached.example/q/");
        server.enqueue(reply);
        init();
        EXPECT_EQ(ResolverUrlService::url(), "https://cached.example/q/") << label;
        EXPECT_EQ(cachedLink(), "https://cached.example/q/") << label;
        EXPECT_FALSE(Preferences::instance().contains("resolver_url_cache_at")) << label;
    }
}

// The setting decides what every tracked code encodes: only an absolute
// https:// link with a host is taken (http:// for a loopback host only).
TEST_F(ResolverUrlServiceTest, OnlyASafeBaseLinkIsTaken)
{
    const std::pair<const char*, bool> links[] = {
        {"https://r.example/q/", true},
        {"HTTPS://R.example/q/", true},
        {"http://127.0.0.1:8080/q/", true},
        {"http://localhost/q/", true},
        {"http://[::1]/q/", true},
        {"http://r.example/q/", false},
        {"javascript:alert(1)//", false},
        {"ftp://r.example/q/", false},
        {"/q/", false},
        {"https:///q/", false},
        {"https://user:pw@r.example/q/", false},
        {"r.example/q/", false},
        {"https://r.example/q/ x", false},
    };
    for (const auto& [link, taken] : links) {
        EXPECT_EQ(ResolverUrlService::isAcceptableBaseUrl(QString::fromLatin1(link)), taken) << link;
        // Each link is checked twice: directly through isAcceptableBaseUrl, and end to end through
        // init, where a refused link must leave the cached one in use.
        ResolverUrlService::resetForTesting();
        Preferences::instance().remove("resolver_url_cache_at");
        Preferences::instance().setString("resolver_url_cache_v2", "https://cached.example/q/");
        backendValue(link);
        init();
        EXPECT_EQ(ResolverUrlService::url(),
                  taken ? QString::fromLatin1(link) : QStringLiteral("https://cached.example/q/"))
            << link;
    }
    // A cached link written before the check is not used either.
    ResolverUrlService::resetForTesting();
    // A stored link that fails the check is ignored even at age 0, so url() falls back to the
    // webHost default.
    cache("javascript:alert(1)//", 0);
    init();
    EXPECT_EQ(ResolverUrlService::url(), "https://web.example/q/");
}

TEST_F(ResolverUrlServiceTest, UnreachableBackendKeepsTheDefault)
{
    BackendConfig config = BackendConfig::current();
    // With the backend unreachable on loopback port 1, the default stays in use and no link may be
    // cached.
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    init();
    EXPECT_EQ(ResolverUrlService::url(), "https://web.example/q/");
    EXPECT_FALSE(cachedLink().has_value());
}

// The program started before the backend: the start's refresh found no one. While no
// backend link is known the link is asked for again (the organisation section opening, a
// tracked batch starting), one request for callers that ask at once, none once it is known.
TEST_F(ResolverUrlServiceTest, ALinkTheStartCouldNotGetIsAskedForAgain)
{
    // A 503 makes the start's fetch fail, leaving no backend link and the default in use.
    server.enqueue(Reply::json(ordered_json::array(), 503));
    init();
    EXPECT_FALSE(ResolverUrlService::hasBackendLink());
    EXPECT_EQ(ResolverUrlService::url(), "https://web.example/q/");

    backendValue("https://r.example/q/");
    server.clearRequests();
    // Two awaited calls and one fire-and-forget call all start before any of them finishes. The
    // single request counted afterwards shows that they share one fetch.
    QCoro::Task<> first = ResolverUrlService::refreshIfNoBackendLink();
    QCoro::Task<> second = ResolverUrlService::refreshIfNoBackendLink();
    ResolverUrlService::startRefreshIfNoBackendLink();
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(ResolverUrlService::hasBackendLink());
    EXPECT_EQ(ResolverUrlService::url(), "https://r.example/q/");

    // Once a backend link is known, both forms return without making a request.
    waitForTask(ResolverUrlService::refreshIfNoBackendLink());
    ResolverUrlService::startRefreshIfNoBackendLink();
    EXPECT_EQ(server.requestCount(), 1) << "a known link is not asked for again";
}

TEST_F(ResolverUrlServiceTest, DefaultLinkFromTheWebHost)
{
    BackendConfig config = BackendConfig::current();
    config.webHost = QStringLiteral("web.example/");
    BackendConfig::setCurrent(config);
    EXPECT_EQ(ResolverUrlService::defaultUrl(), "https://web.example/q/");
    // A webHost with an explicit http scheme and a port keeps both.
    config.webHost = QStringLiteral("http://127.0.0.1:54322");
    BackendConfig::setCurrent(config);
    EXPECT_EQ(ResolverUrlService::url(), "http://127.0.0.1:54322/q/");
}

// The fixture replaces ProCache's clock with a lambda that reads now, so a test moves time by
// assigning now. The lambda captures this, which is why the destructor removes the clock before
// the fixture is destroyed.
class ProCacheTest : public ::testing::Test {
protected:
    ProCacheTest()
    {
        ProCache::clear();
        ProCache::setClockForTesting([this] { return now; });
    }
    ~ProCacheTest() override
    {
        ProCache::clear();
        ProCache::setClockForTesting(nullptr);
    }
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
};

TEST_F(ProCacheTest, FreshnessByAge)
{
    ProCache::put("members", QStringList{"a", "b"});
    const QDateTime stored = now;
    // An entry is fresh while younger than 180,000 ms (three minutes): 179,999 ms is fresh and
    // 180,000 ms is not. A clock that went back 60 s still counts as fresh.
    const std::pair<qint64, bool> ages[] = {
        {0, true}, {179999, true}, {180000, false}, {600000, false}, {-60000, true}};
    for (const auto& [ageMs, fresh] : ages) {
        now = stored.addMSecs(ageMs);
        EXPECT_EQ(ProCache::isFresh("members"), fresh) << ageMs;
        // A stale entry stays readable.
        EXPECT_EQ(ProCache::get<QStringList>("members"), (QStringList{"a", "b"})) << ageMs;
    }

    // A new put restarts the age.
    now = stored.addSecs(500);
    // Putting again 500 s later stores the new value and restarts the age from that moment.
    ProCache::put("members", QStringList{"c"});
    EXPECT_TRUE(ProCache::isFresh("members"));
    EXPECT_EQ(ProCache::get<QStringList>("members"), QStringList{"c"});
}

TEST_F(ProCacheTest, TypeMismatchMissingKeyAndClear)
{
    ProCache::put("wallet", 42);
    EXPECT_EQ(ProCache::get<int>("wallet"), 42);
    // get is typed: asking for a different type than was stored gives nullopt, not a conversion.
    EXPECT_EQ(ProCache::get<QString>("wallet"), std::nullopt);
    EXPECT_EQ(ProCache::get<int>("wallet_tx"), std::nullopt);
    EXPECT_FALSE(ProCache::isFresh("wallet_tx"));

    ProCache::put("org_codes", QStringList{"x"});
    // clear removes every key, so both values and their freshness are gone.
    ProCache::clear();
    for (const char* key : {"wallet", "org_codes"}) {
        EXPECT_EQ(ProCache::get<int>(key), std::nullopt);
        EXPECT_EQ(ProCache::get<QStringList>(key), std::nullopt);
        EXPECT_FALSE(ProCache::isFresh(key));
    }
}

} // namespace

} // namespace lumora_test_unit_foundation_resolver_url_service_test
