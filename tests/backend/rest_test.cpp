// The REST read layer: the four reads the clients make, the query subset,
// the whitelist, and rows refused at write.
#include "backend_harness.h"

#include <QRegularExpression>

// Fixture for the REST tests. Rows are written only through the admin command, one JSON file per
// row, and then read back over HTTP, so every read sees rows as the write side accepted them.
class Rest : public BackendTest {
protected:
    // Runs an add command on a JSON file; returns the printed id.
    QString add(const char* command, const QByteArray& json)
    {
        QString out;
        QString err;
        // Each call writes a fresh file (row1.json, row2.json and so on, counted by m_files) and
        // passes the command name and that file's path as the two arguments, capturing standard
        // output and error.
        const int status = admin(
            {QString::fromLatin1(command), writeFile(QStringLiteral("row%1.json").arg(++m_files), json)}, &out, &err);
        // EXPECT rather than ASSERT: a refused add marks the test failed but still returns
        // whatever was printed, so the caller goes on and its id comparisons fail as well.
        EXPECT_EQ(status, 0) << err.toStdString();
        // Returned exactly as printed; the tests compare it with the "id" string of REST rows, so
        // the printed text has to be the bare id.
        return out;
    }
    // Starts at zero in every test, since gtest builds a new fixture object per test.
    int m_files = 0;
};

namespace {

// True only for a JSON string shaped like 2030-01-01T00:00:00.000Z: a four-digit year, exactly
// three fraction digits and a literal Z. "2030-01-01T00:00:00Z" fails, as does an offset such as
// "+00:00", and a non-string value fails before the pattern is tried.
bool isIsoUtc(const Json& value)
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    return value.is_string() && pattern.match(qstr(value.get<std::string>())).hasMatch();
}

// Keys come in the order row.items() yields them, so comparing the result with a fixed vector
// checks both which columns come back and their order.
std::vector<std::string> keysOf(const Json& row)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items())
        keys.push_back(key);
    return keys;
}

} // namespace

// The ads are written out of order (2, 1, then an inactive 0). The expected order one, two can
// only come from sorting on sort_order, and the count of two only from the active filter.
TEST_P(Rest, HouseAdsReadAsTheStripReadsThem)
{
    const QString two =
        add("--add-ad",
            R"({"content":{"en":{"icon":null,"text":"Two","link":"https://b.example"}},"sort_order":2,"active":true})");
    const QString one =
        add("--add-ad",
            R"({"content":{"ar":{"text":"واحد","link":"https://a.example"},"fr":null},"sort_order":1,"active":true})");
    // With sort_order 0, this row would come first if active=eq.true were ignored.
    add("--add-ad", R"({"content":{"en":{"text":"hidden"}},"sort_order":0,"active":false})");

    const HttpResult r =
        get(QStringLiteral("/rest/v1/admin_ads?active=eq.true&order=sort_order.asc,created_at.asc&select=*"));
    ASSERT_EQ(r.status, 200);
    const Json rows = r.json();
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], utf8(one));
    EXPECT_EQ(rows[1]["id"], utf8(two));
    for (const Json& row : rows) {
        // Every row has exactly these six columns in this order, whatever keys its content held.
        EXPECT_EQ(keysOf(row),
                  (std::vector<std::string>{"id", "sort_order", "active", "content", "created_at", "updated_at"}));
        EXPECT_TRUE(row["id"].is_string());
        EXPECT_TRUE(row["sort_order"].is_number_integer());
        EXPECT_EQ(row["active"], Json(true));
        EXPECT_TRUE(row["content"].is_object());
        // Only created_at's format is checked; updated_at is only required to be present, through
        // the key list above.
        EXPECT_TRUE(isIsoUtc(row["created_at"])) << row["created_at"].dump();
    }
    EXPECT_EQ(rows[0]["sort_order"], 1);
    // Dumps are compared against the same text parsed. This shows that null entries ("fr", "icon")
    // and non-ASCII text in content come back as written, not dropped or rewritten.
    EXPECT_EQ(rows[0]["content"].dump(),
              parseJson(R"({"ar":{"text":"واحد","link":"https://a.example"},"fr":null})").dump());
    EXPECT_EQ(rows[1]["content"].dump(),
              parseJson(R"({"en":{"icon":null,"text":"Two","link":"https://b.example"}})").dump());
}

// The value column comes back as a JSON string holding serialized JSON, not as a nested object. A
// key that is absent gives 200 with an empty array, not an error.
TEST_P(Rest, SettingsReadAsTextValues)
{
    struct Case {
        const char* key;
        Json expected;
    };
    // The first five keys are expected in a store where no setting was written. The resolver link
    // is built from this server's own base URL plus "/q/".
    const QList<Case> cases{
        {"pro_section", Json::array({{{"value", R"({"enabled":true})"}}})},
        {"welcome_gift", Json::array({{{"value", R"({"qr":1,"scans":10})"}}})},
        {"web_ads", Json::array({{{"value", R"({"master":true,"bottom":true,"sides":true})"}}})},
        {"web_site", Json::array({{{"value", R"({"enabled":true,"message":""})"}}})},
        {"lumorapro_resolver_url", Json::array({{{"value", utf8(baseUrl() + QStringLiteral("/q/"))}}})},
        {"no_such_key", Json::array()},
    };
    for (const Case& c : cases) {
        const HttpResult r =
            get(QStringLiteral("/rest/v1/app_settings?key=eq.%1&select=value").arg(QString::fromLatin1(c.key)));
        // The key is streamed with each failure, so a failing case names itself.
        EXPECT_EQ(r.status, 200) << c.key;
        EXPECT_EQ(r.json().dump(), c.expected.dump()) << c.key;
    }
}

// A link set by the operator survives a restart under a different base URL, so seeding does not
// overwrite an existing row.
TEST_P(Rest, ResolverLinkIsSeededOnlyWhenAbsent)
{
    ASSERT_EQ(admin({QStringLiteral("--set-setting"), QStringLiteral("lumorapro_resolver_url"),
                     QStringLiteral("https://links.example/q/")}),
              0);
    // A restart with another public address (a new port) keeps the operator's link.
    m_server.reset();
    // The old server is destroyed first; the new one is started with the fixture's options() and
    // so opens the same store.
    m_server = std::make_unique<BackendServer>();
    ServerOptions o = options();
    // Port 0 lets the system pick a free port, and the cleared publicUrl leaves the public address
    // to follow it. A freshly seeded link would therefore differ from the stored one.
    o.port = 0;
    o.publicUrl.clear();
    QString error;
    ASSERT_TRUE(m_server->start(o, &error)) << error.toStdString();
    EXPECT_EQ(get(QStringLiteral("/rest/v1/app_settings?key=eq.lumorapro_resolver_url&select=value")).json().dump(),
              R"([{"value":"https://links.example/q/"}])");
}

// A template's body is returned as stored, key order included, except that its three local file
// paths come back null. Unpublished templates are filtered out.
TEST_P(Rest, PublishedTemplatesKeepTheirFormWithoutDeviceFiles)
{
    const QByteArray templateJson =
        R"({"id":"t-1","name":"Sunset","description":"d","styleOptions":{"fg":"#ff0000","size":3},)"
        R"("backgroundImagePath":"/home/op/bg.png","previewImagePath":"/home/op/p.png","centerIconPath":"/home/op/c.png",)"
        R"("createdAt":"2025-01-01T00:00:00.000","isFavorite":false,"type":"custom","isMerged":false,"qrX":0.5,"qrY":0.5,)"
        R"("qrScale":1.0,"lockedCenterIcon":false,"ownedFromReady":false,"sharedImport":false})";
    // The name is itself a JSON-encoded string; the checks below expect it back as that same
    // string, not parsed into an object.
    const QString second = add("--add-template",
                               R"({"name":"{\"en\":\"Sunset\"}","template":)" + templateJson
                                   + R"(,"builtin_icon":"app_logo","sort_order":2,"published":true})");
    const QString first = add(
        "--add-template",
        R"({"name":"Plain","template":{"id":"t-2","name":"Plain"},"builtin_icon":null,"sort_order":1,"published":true})");
    // This row is unpublished, with an empty builtin_icon and sort_order 0, so it would come first
    // if published=eq.true were ignored.
    add("--add-template",
        R"({"name":"Draft","template":{"id":"t-3"},"builtin_icon":"","sort_order":0,"published":false})");

    const HttpResult r =
        get(QStringLiteral("/rest/v1/ready_templates?published=eq.true&order=sort_order.asc,created_at.asc&select=*"));
    ASSERT_EQ(r.status, 200);
    const Json rows = r.json();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], utf8(first));
    EXPECT_EQ(rows[1]["id"], utf8(second));
    EXPECT_EQ(keysOf(rows[1]),
              (std::vector<std::string>{"id", "name", "builtin_icon", "published", "sort_order", "template",
                                        "created_at", "updated_at"}));
    // A null builtin_icon stays JSON null rather than becoming an empty string.
    EXPECT_EQ(rows[0]["builtin_icon"], Json(nullptr));
    EXPECT_EQ(rows[1]["builtin_icon"], "app_logo");
    EXPECT_EQ(rows[1]["name"], R"({"en":"Sunset"})");
    EXPECT_EQ(rows[1]["published"], Json(true));
    EXPECT_EQ(rows[1]["sort_order"], 2);
    // Same keys in the same order; the three device-local handles are null.
    Json expected = parseJson(templateJson);
    // Compared as dumps, so key order inside the template matters as well as the values.
    expected["backgroundImagePath"] = nullptr;
    expected["previewImagePath"] = nullptr;
    expected["centerIconPath"] = nullptr;
    EXPECT_EQ(rows[1]["template"].dump(), expected.dump());
}

// Three ads (sort_order 0, 1, 2; only 0 inactive) feed a table of reads. Supported reads must
// return exact bodies, and reads outside the subset all get the same 404 not_found body. Writes
// then get 405.
TEST_P(Rest, QuerySubsetAndRefusals)
{
    add("--add-ad", R"({"content":{},"sort_order":0,"active":false})");
    add("--add-ad", R"({"content":{},"sort_order":1,"active":true})");
    add("--add-ad", R"({"content":{},"sort_order":2,"active":true})");

    struct Case {
        QString query;
        int status;
        const char* expected;
    };
    const QString ads = QStringLiteral("/rest/v1/admin_ads");
    // Limit and offset apply after ordering: ascending with offset=1 and limit=1 returns only 1,
    // offset=2 leaves 2, and limit=0 returns nothing. %5F decodes once to "_" and matches
    // pro_section, while %255F becomes the literal "%5F" and matches nothing, so decoding happens
    // exactly once. The quoted OR text is compared as a plain key and finds no row.
    const QList<Case> cases{
        {ads + QStringLiteral("?select=sort_order&order=sort_order.desc"), 200,
         R"([{"sort_order":2},{"sort_order":1},{"sort_order":0}])"},
        {ads + QStringLiteral("?select=sort_order,active&order=sort_order.asc&limit=1&offset=1"), 200,
         R"([{"sort_order":1,"active":true}])"},
        {ads + QStringLiteral("?select=sort_order&order=sort_order.asc&offset=2"), 200, R"([{"sort_order":2}])"},
        {ads + QStringLiteral("?select=sort_order&order=sort_order.asc&limit=0"), 200, R"([])"},
        {ads + QStringLiteral("?active=eq.false&select=sort_order"), 200, R"([{"sort_order":0}])"},
        {ads + QStringLiteral("?sort_order=eq.2&active=eq.true&select=active"), 200, R"([{"active":true}])"},
        {ads + QStringLiteral("?sort_order=eq.2&active=eq.false&select=active"), 200, R"([])"},
        {QStringLiteral("/rest/v1/app_settings?key=eq.pro%5Fsection&select=key"), 200, R"([{"key":"pro_section"}])"},
        {QStringLiteral("/rest/v1/app_settings?key=eq.pro%255Fsection&select=key"), 200, R"([])"},
        {QStringLiteral("/rest/v1/app_settings?key=eq.x%27%20OR%20%271%27%3D%271&select=key"), 200, R"([])"},
        {QStringLiteral("/rest/v1/members?select=*"), 404, R"({"message":"not_found"})"},
        {QStringLiteral("/rest/v1/notifications"), 404, R"({"message":"not_found"})"},
        {QStringLiteral("/rest/v1/accounts"), 404, R"({"message":"not_found"})"},
        {QStringLiteral("/rest/v1/schema_version"), 404, R"({"message":"not_found"})"},
        {QStringLiteral("/rest/v1/admin_ads/1"), 404, R"({"message":"not_found"})"},
        {QStringLiteral("/rest/v1/"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?select=device_code"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?select=id,(select%201)"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?device_code=eq.x"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?sort_order=gt.1"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?active=eq.yes"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?sort_order=eq.two"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?order=sort_order.sideways"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?order=sort_order;DROP%20TABLE%20admin_ads"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?limit=-1"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?limit=ten"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?select=id&select=id"), 404, R"({"message":"not_found"})"},
        {ads + QStringLiteral("?active"), 404, R"({"message":"not_found"})"},
    };
    for (const Case& c : cases) {
        const HttpResult r = get(c.query);
        EXPECT_EQ(r.status, c.status) << c.query.toStdString();
        EXPECT_EQ(r.json().dump(), parseJson(c.expected).dump()) << c.query.toStdString();
    }
    // Every write verb gets 405 read_only, including on members, which reads answer with 404. So
    // the verb is refused before the table is looked up.
    for (const char* verb : {"POST", "PUT", "PATCH", "DELETE"}) {
        for (const QString& path : {ads, QStringLiteral("/rest/v1/members")}) {
            const HttpResult r = send(verb, path, R"({"sort_order":9})");
            EXPECT_EQ(r.status, 405) << verb;
            EXPECT_EQ(r.json().dump(), R"({"message":"read_only"})") << verb;
        }
    }
    // Still three rows: none of the refused writes changed anything.
    EXPECT_EQ(get(ads + QStringLiteral("?select=id")).json().size(), 3u);
}

// Rows with equal sort_order come back in ascending id order. The ids are decimal strings, so they
// are compared as numbers; as strings, "10" would sort before "9".
TEST_P(Rest, EqualOrderKeysAreOrderedById)
{
    for (int i = 0; i < 4; ++i)
        add("--add-ad", R"({"content":{},"sort_order":5,"active":true})");
    const Json rows = get(QStringLiteral("/rest/v1/admin_ads?order=sort_order.asc&select=id")).json();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(std::stoll(rows[i - 1]["id"].get<std::string>()), std::stoll(rows[i]["id"].get<std::string>()));
}

// Each case breaks one type rule: non-string text or link, an object icon, a locale entry that is
// not an object, array content, sort_order or active as strings, missing sort_order, a template
// given as a string, a numeric name or builtin_icon, or a fractional sort_order.
TEST_P(Rest, RowsEveryClientWouldDropAreRefusedAtWrite)
{
    struct Case {
        const char* command;
        QByteArray json;
    };
    const QList<Case> cases{
        {"--add-ad", R"({"content":{"en":{"text":5}},"sort_order":0,"active":true})"},
        {"--add-ad", R"({"content":{"en":{"link":true}},"sort_order":0,"active":true})"},
        {"--add-ad", R"({"content":{"en":{"icon":{"url":"x"}}},"sort_order":0,"active":true})"},
        {"--add-ad", R"({"content":{"en":"text"},"sort_order":0,"active":true})"},
        {"--add-ad", R"({"content":[],"sort_order":0,"active":true})"},
        {"--add-ad", R"({"content":{},"sort_order":"1","active":true})"},
        {"--add-ad", R"({"content":{},"sort_order":1,"active":"true"})"},
        {"--add-ad", R"({"content":{},"active":true})"},
        {"--add-template", R"({"name":"x","template":"{}","builtin_icon":null,"sort_order":0,"published":true})"},
        {"--add-template", R"({"name":5,"template":{},"builtin_icon":null,"sort_order":0,"published":true})"},
        {"--add-template", R"({"name":"x","template":{},"builtin_icon":3,"sort_order":0,"published":true})"},
        {"--add-template", R"({"name":"x","template":{},"builtin_icon":null,"sort_order":0.5,"published":true})"},
    };
    for (const Case& c : cases) {
        QString err;
        // Every case reuses bad.json; each admin run returns its status before the next case
        // rewrites the file.
        EXPECT_EQ(admin({QString::fromLatin1(c.command), writeFile(QStringLiteral("bad.json"), c.json)}, nullptr, &err),
                  1)
            << c.json.constData();
        // Every refusal prints the same single error word, whatever field was wrong.
        EXPECT_EQ(err, QStringLiteral("error: invalid_request")) << c.json.constData();
    }
    // No refused command wrote a row to either table.
    EXPECT_EQ(get(QStringLiteral("/rest/v1/admin_ads?select=id")).json().dump(), "[]");
    EXPECT_EQ(get(QStringLiteral("/rest/v1/ready_templates?select=id")).json().dump(), "[]");
}

// Every test above runs once against SQLite and once against PostgreSQL, with instances named by
// dbKindName.
INSTANTIATE_TEST_SUITE_P(Drivers, Rest, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);
