/*
 * Tests the ready-templates service against a local test HTTP server. It covers three areas:
 * reading the published list from the REST path, the console calls to the admin function path, and
 * `materialize`, which turns a row's built-in icon into a centre-icon file. The fetch tests check
 * which malformed rows are dropped and that a successful list is cached in memory. The console
 * tests compare each request body as dumped text, so key order is checked as well as content. The
 * service keeps static state, so every test resets it on entry and exit; otherwise a cached list
 * or earlier request could change later results.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/file_storage.h"
#include "core/network_errors.h"
#include "models/ready_template.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "support/backend_client_test.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"

namespace lumora_test_gui_templates_ready_templates_service_test {

namespace {

using Reply = TestHttpServer::Reply;
using namespace std::chrono_literals;

const QString kRestPath = QStringLiteral("/rest/v1/ready_templates");
const QString kAdminPath = QStringLiteral("/functions/v1/admin_templates");

// Builds a premium design whose three image paths are absolute paths on another machine. The tests
// can then check that these paths come back empty after fetching, and null in the saved body.
ordered_json designJson(const QString& id)
{
    QRTemplate t;
    t.id = id;
    t.name = QStringLiteral("Design ") + id;
    t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    t.type = QRTemplateType::premium;
    t.backgroundImagePath = QStringLiteral("/home/operator/bg.png");
    t.previewImagePath = QStringLiteral("/home/operator/preview.png");
    t.centerIconPath = QStringLiteral("/home/operator/icon.png");
    return t.toJson();
}

// Builds one table row in the shape the service parses. `sortOrder` and `published` are JSON
// values rather than C++ types, so callers can pass a double, a string or a wrong type and see how
// each is read. The name holds one entry per language, so `displayName("ar")` can pick the Arabic
// text.
ordered_json row(const char* id, ordered_json sortOrder = 1, ordered_json published = true)
{
    ordered_json r = ordered_json::object();
    r["id"] = id;
    r["name"] = ordered_json::parse(R"({"en":"Blue","ar":"أزرق"})");
    r["builtin_icon"] = nullptr;
    r["published"] = std::move(published);
    r["sort_order"] = std::move(sortOrder);
    r["template"] = designJson(QString::fromLatin1(id));
    r["created_at"] = "2026-01-01T00:00:00Z";
    return r;
}

QStringList ids(const QList<ReadyTemplate>& rows)
{
    QStringList out;
    for (const ReadyTemplate& r : rows)
        out << r.id;
    return out;
}

// Row "9" with its built-in icon replaced by `icon`. Used to run `materialize` on arbitrary icon
// strings.
ReadyTemplate withIcon(const QString& icon)
{
    ReadyTemplate r = ReadyTemplate::fromJson(row("9"));
    r.builtinIcon = icon;
    return r;
}

class ReadyTemplatesTest : public BackendClientTest {
protected:
    // Resetting in both the constructor and the destructor clears the static published-list cache.
    // `hasCachedList` and the server's request count therefore depend only on the current test.
    ReadyTemplatesTest() { ReadyTemplatesService::resetForTesting(); }
    ~ReadyTemplatesTest() override { ReadyTemplatesService::resetForTesting(); }

    // Dumps the last request's body with the project's own dumper. Comparing the result to a
    // string literal checks key order, not just content.
    std::string lastBody() const { return json::dump(server.lastRequest().json()).toStdString(); }
};

TEST_F(ReadyTemplatesTest, FetchSendsTheTableQueryWithTheSharedHeadersAndCachesTheList)
{
    // Variants of a row: a text sort order, no template, a template field of the wrong type, and
    // no sort order. Together with the bare number 17, these show which rows the parser rejects
    // and which it repairs.
    ordered_json textSort = row("3");
    textSort["sort_order"] = "2";
    ordered_json noTemplate = row("4");
    noTemplate.erase("template");
    ordered_json badTemplate = row("5");
    badTemplate["template"]["qrX"] = "left";
    ordered_json noSort = row("6");
    noSort.erase("sort_order");
    server.route(kRestPath, Reply::json(ordered_json::array({row("1", 2.9), row("2", 1, "true"), textSort, noTemplate,
                                                             badTemplate, 17, noSort})));

    const QList<ReadyTemplate> rows = waitForTask(ReadyTemplatesService::fetchPublished());
    ASSERT_EQ(server.requestCount(), 1);
    const TestHttpServer::Request request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kRestPath);
    // The list is filtered to published rows and ordered by sort order and then by creation time,
    // both ascending.
    EXPECT_EQ(request.query, "published=eq.true&order=sort_order.asc,created_at.asc&select=*");
    EXPECT_EQ(request.header("apikey"), "test-anon-key");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-anon-key");
    const QList<QByteArray> names = request.headerNames();
    const qsizetype contentType = names.indexOf("Content-Type");
    const qsizetype apikey = names.indexOf("apikey");
    const qsizetype authorization = names.indexOf("Authorization");
    // The shared headers must arrive in this order: Content-Type, then apikey, then Authorization.
    EXPECT_TRUE(contentType >= 0 && contentType < apikey && apikey < authorization) << request.headerNames().join(',').toStdString();

    // Unreadable rows are skipped, the others kept in order.
    EXPECT_EQ(ids(rows), (QStringList{"1", "2", "6"}));
    // Row "1" was sent with sort order 2.9 and reads back as 2, so a fractional sort order is
    // truncated rather than rounded.
    EXPECT_EQ(rows[0].sortOrder, 2);
    EXPECT_TRUE(rows[0].published);
    EXPECT_FALSE(rows[1].published); // the text "true" is not JSON true
    // Row "6" had no sort_order at all; it is kept with 0, whereas row "3", whose sort order was
    // text, was dropped.
    EXPECT_EQ(rows[2].sortOrder, 0);
    EXPECT_EQ(rows[0].displayName(QStringLiteral("ar")), QStringLiteral("أزرق"));
    EXPECT_EQ(rows[0].design.id, QStringLiteral("1"));
    // Paths written on the operator's machine are dropped.
    EXPECT_FALSE(rows[0].design.backgroundImagePath);
    EXPECT_FALSE(rows[0].design.previewImagePath);
    EXPECT_FALSE(rows[0].design.centerIconPath);

    // The second fetch is served from memory.
    const QList<ReadyTemplate> again = waitForTask(ReadyTemplatesService::fetchPublished());
    EXPECT_EQ(again, rows);
    // Still one request: the cached list answered the second fetch.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ReadyTemplatesTest, FailedFetchesRaiseAndCacheNothing)
{
    // Shortens the fetch time limit to 200 ms so that `Reply::never` fails quickly. The override
    // is undone when `limit` leaves scope.
    ScopedOverride limit(ReadyTemplatesService::fetchLimit, 200ms);
    // Four ways a fetch can fail: HTTP 500, an object instead of an array, a body that is not
    // JSON, and no reply at all. Each must throw `BackendError` and leave the cache empty.
    const Reply failures[] = {Reply::json(ordered_json::array(), 500), Reply::json({{"rows", 1}}),
                              Reply::text("not json"), Reply::never()};
    for (const Reply& reply : failures) {
        server.enqueue(kRestPath, reply);
        EXPECT_THROW(waitForTask(ReadyTemplatesService::fetchPublished()), BackendError) << reply.body.toStdString();
        EXPECT_FALSE(ReadyTemplatesService::hasCachedList());
    }
    // The next call asks the table again.
    const int before = server.requestCount();
    server.enqueue(kRestPath, Reply::json(ordered_json::array({row("1")})));
    EXPECT_EQ(ids(waitForTask(ReadyTemplatesService::fetchPublished())), QStringList{"1"});
    EXPECT_EQ(server.requestCount(), before + 1);
}

TEST_F(ReadyTemplatesTest, ConsoleBodiesKeepTheirKeyOrder)
{
    server.route(kAdminPath, Reply::json({{"success", true}, {"template", row("7")}}));
    QRTemplate design = QRTemplate::fromJson(designJson(QStringLiteral("7")));

    const std::optional<ReadyTemplate> saved =
        waitForTask(ReadyTemplatesService::adminSave(QStringLiteral("brand:whatsapp"), "dev1", "Blue", "ORG", true,
                                                     QStringLiteral("tok"), 4, design.toJson(), QStringLiteral("7")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, QStringLiteral("7"));
    ordered_json expectedTemplate = design.toJson();
    // The sent template has the three image paths set to null, matching the stripped design the
    // service stores.
    expectedTemplate["backgroundImagePath"] = nullptr;
    expectedTemplate["previewImagePath"] = nullptr;
    expectedTemplate["centerIconPath"] = nullptr;
    // The expected key order is action, org_code, device_code, session_token, id, name, template,
    // builtin_icon, sort_order and published.
    EXPECT_EQ(lastBody(), R"({"action":"save","org_code":"ORG","device_code":"dev1","session_token":"tok","id":"7",)"
                          R"("name":"Blue","template":)"
                              + json::dump(expectedTemplate).toStdString()
                              + R"(,"builtin_icon":"brand:whatsapp","sort_order":4,"published":true})");

    // An empty id creates a row: no "id"; no icon is sent as null.
    waitForTask(ReadyTemplatesService::adminSave(std::nullopt, "dev1", "Blue", "ORG", false, std::nullopt, 0,
                                                 ordered_json::object(), QString()));
    EXPECT_EQ(lastBody(), R"({"action":"save","org_code":"ORG","device_code":"dev1","name":"Blue","template":{},)"
                          R"("builtin_icon":null,"sort_order":0,"published":false})");

    // With no session token, the publish body omits session_token entirely.
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::adminPublish("dev1", "7", "ORG", false, std::nullopt)));
    EXPECT_EQ(lastBody(), R"({"action":"publish","org_code":"ORG","device_code":"dev1","id":"7","published":false})");
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::adminDelete("dev1", "7", "ORG", QStringLiteral("tok"))));
    EXPECT_EQ(lastBody(),
              R"({"action":"delete","org_code":"ORG","device_code":"dev1","session_token":"tok","id":"7"})");
    waitForTask(ReadyTemplatesService::adminList("dev1", "ORG", std::nullopt));
    EXPECT_EQ(lastBody(), R"({"action":"list","org_code":"ORG","device_code":"dev1"})");
    // Console calls carry the same apikey header as the table fetch.
    EXPECT_EQ(server.lastRequest().header("apikey"), "test-anon-key");
}

TEST_F(ReadyTemplatesTest, ConsoleRepliesAndTheCacheTheyDrop)
{
    // A reply that is an array rather than an object is turned into a failure object with message
    // unexpected_response.
    server.enqueue(kAdminPath, Reply::json(ordered_json::array({1})));
    EXPECT_EQ(json::dump(waitForTask(ReadyTemplatesService::callAdmin({{"action", "list"}}))),
              R"({"success":false,"message":"unexpected_response"})");

    // A sort order of "x" makes row "b" unreadable. `adminList` drops that row and keeps "a" and
    // "c" in order.
    ordered_json bad = row("b");
    bad["sort_order"] = "x";
    server.enqueue(kAdminPath,
                   Reply::json({{"success", true}, {"templates", ordered_json::array({row("a"), bad, row("c")})}}));
    const auto list = waitForTask(ReadyTemplatesService::adminList("d", "o", std::nullopt));
    ASSERT_TRUE(list);
    EXPECT_EQ(ids(*list), (QStringList{"a", "c"}));

    // A templates field that is not an array makes `adminList` throw. A success:false reply with
    // status 403 instead yields an empty result.
    server.enqueue(kAdminPath, Reply::json({{"success", true}, {"templates", "none"}}));
    EXPECT_ANY_THROW(waitForTask(ReadyTemplatesService::adminList("d", "o", std::nullopt)));
    server.enqueue(kAdminPath, Reply::json({{"success", false}, {"message", "not_developer"}}, 403));
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminList("d", "o", std::nullopt)));

    // A failed call keeps the published list; a successful one drops it.
    server.route(kRestPath, Reply::json(ordered_json::array({row("1")})));
    waitForTask(ReadyTemplatesService::fetchPublished());
    server.enqueue(kAdminPath, Reply::json({{"success", false}}));
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminPublish("d", "1", "o", false, std::nullopt)));
    EXPECT_TRUE(ReadyTemplatesService::hasCachedList());
    server.enqueue(kAdminPath, Reply::json({{"success", true}}));
    EXPECT_TRUE(waitForTask(ReadyTemplatesService::adminDelete("d", "1", "o", std::nullopt)));
    EXPECT_FALSE(ReadyTemplatesService::hasCachedList());

    // Nothing listens: "no_internet", and the calls answer false or nothing.
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(config);
    EXPECT_EQ(json::dump(waitForTask(ReadyTemplatesService::callAdmin({{"action", "list"}}))),
              R"({"success":false,"message":"no_internet"})");
    EXPECT_FALSE(waitForTask(ReadyTemplatesService::adminDelete("d", "1", "o", std::nullopt)));
}

// ---- materialize -------------------------------------------------------------

TEST_F(ReadyTemplatesTest, BuiltInIconsBecomeCentreIconFiles)
{
    // Row "9" has a null built-in icon, so `plain.design` is the design that every case leaving
    // the row unchanged must return.
    const ReadyTemplate plain = ReadyTemplate::fromJson(row("9"));
    struct Case {
        QString icon;
        bool skipAppLogo;
        QString file; // expected centre-icon file name; empty: the row's design unchanged
        bool locked;
    };
    // Each case is an icon, the skipAppLogo flag, the expected file and whether the icon is
    // locked. An empty icon, an unknown icon ("sticker"), and app_logo when the logo is skipped
    // all leave the design as it is. app_logo, and a brand with +logo, write a locked icon unless
    // the logo is skipped. With the logo skipped, the brand badge is written without it and is
    // left unlocked.
    const Case cases[] = {
        {QString(), false, QString(), false},
        {QStringLiteral("app_logo"), true, QString(), false},
        {QStringLiteral("app_logo"), false, ReadyTemplatesService::kLogoFileName, true},
        {QStringLiteral("brand:whatsapp+logo"), true, ReadyTemplatesService::badgeFileName("whatsapp", false), false},
        {QStringLiteral("brand:whatsapp+logo"), false, ReadyTemplatesService::badgeFileName("whatsapp", true), true},
        {QStringLiteral("brand:wifi"), false, ReadyTemplatesService::badgeFileName("wifi", false), false},
        {QStringLiteral("brand:"), false, QStringLiteral("lumora_brand_glyph__ff229ed9.png"), false},
        {QStringLiteral("sticker"), false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon.toStdString() + (c.skipAppLogo ? " skip" : ""));
        ReadyTemplate ready = plain;
        if (!c.icon.isEmpty())
            ready.builtinIcon = c.icon;
        const QRTemplate made = waitForTask(ReadyTemplatesService::materialize(ready, c.skipAppLogo));
        if (c.file.isEmpty()) {
            EXPECT_EQ(made, plain.design);
            continue;
        }
        // Maps the expected file name to the storage path that `materialize` should have written
        // into centerIconPath.
        const QString path = FileStorage::handleFor(c.file);
        EXPECT_EQ(made.centerIconPath, std::optional<QString>(path));
        EXPECT_EQ(made.lockedCenterIcon, c.locked);
        QImage image;
        ASSERT_TRUE(image.load(path));
        // Each written icon must load as an image with equal width and height.
        EXPECT_EQ(image.width(), image.height());
        // Once the centre-icon fields are cleared, the style options must equal the row's own.
        // Materializing touches only the centre icon.
        EXPECT_EQ(made.copyWith({.centerIconPath = QString(), .lockedCenterIcon = false}).styleOptions,
                  plain.design.styleOptions);
    }
}

TEST_F(ReadyTemplatesTest, ExistingBadgeIsReusedAndHostileKindsWriteNothing)
{
    // A file already stored under the badge's name is returned as it is. Its bytes show it was
    // neither rewritten nor replaced.
    const QString name = ReadyTemplatesService::badgeFileName("email", false);
    const QString path = data.writeDocument(name, QByteArrayLiteral("kept as it is"));
    const QRTemplate made = waitForTask(ReadyTemplatesService::materialize(withIcon(QStringLiteral("brand:email"))));
    EXPECT_EQ(made.centerIconPath, std::optional<QString>(path));
    EXPECT_EQ(FileStorage::readBlob(path), std::optional<QByteArray>(QByteArrayLiteral("kept as it is")));

    const QStringList before = QDir(AppPaths::documentsDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // Kinds containing parent-directory steps, upper case, or a slash all return the design
    // unchanged. The listings before and after show no file was added to the documents directory,
    // and the last check shows none was written to the data root.
    for (const char* icon : {"brand:../../x", "brand:../x+logo", "brand:WhatsApp", "brand:wifi/x"}) {
        const ReadyTemplate ready = withIcon(QString::fromLatin1(icon));
        EXPECT_EQ(waitForTask(ReadyTemplatesService::materialize(ready)), ready.design) << icon;
    }
    EXPECT_EQ(QDir(AppPaths::documentsDir()).entryList(QDir::Files | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(data.root()).filePath(QStringLiteral("x_ff229ed9.png"))));
}

} // namespace

} // namespace lumora_test_gui_templates_ready_templates_service_test
