/*
 * Tests RecordsLists, which wraps history groups and created codes as list entries and sorts,
 * filters, counts and extracts display text from them. The group and code helpers stamp times a
 * whole number of minutes after one fixed start, so sort ties can be set on purpose. samplePayload
 * and createdCode build codes as creation stores them. extractText's output is then parsed by
 * QRResultParser and compared with a parse of the original payload. FailedDeletionTest resets both
 * store singletons around each test and turns a store file into a folder so writes fail, then
 * checks that memory still matches the file.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "core/file_storage.h"
#include "core/local_scope.h"
#include "qr/payload/contact_payload.h"
#include "qr/payload/event_payload.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/wifi_payload.h"
#include "qr/read/qr_result_parser.h"
#include "screens/create/qr_creator_data_map.h"
#include "screens/create/types/business_input_screen.h"
#include "screens/create/types/qr_types.h"
#include "screens/create/types/social_input_screen.h"
#include "screens/records/records_lists.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "widgets/records/undo_banner.h"

namespace lumora_test_unit_records_records_lists_test {

namespace {

// One fixed start keeps every helper timestamp, and so every expected order, independent of the
// clock.
const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 0));

// Builds a group of `scans` scans, all at start plus `minute` minutes, with ids formed from the
// raw data plus the index. For example, group("d", "url", 4, 10) gives scans d0 to d3 at ten
// minutes in.
HistoryEntry group(const QString& raw, const QString& type, int scans, int minute)
{
    QRRecordGroup g;
    g.rawData = raw;
    g.qrType = type;
    for (int i = 0; i < scans; ++i) {
        QRScanRecord s;
        s.id = raw + QString::number(i);
        s.rawData = raw;
        s.qrType = type;
        s.scanTime = kStart.addSecs(minute * 60);
        g.scans.append(s);
    }
    // All scans share one time, so the first and last scan times are equal.
    g.firstScan = g.lastScan = kStart.addSecs(minute * 60);
    return RecordsLists::historyEntry(g);
}

// The minute offset sets createdAt and `scans` sets scanCount; these are the two keys the code
// sort cases vary.
CodeEntry code(const QString& id, const QString& type, std::optional<QString> label, int minute, qint64 scans = 0)
{
    LocalQRCode c;
    c.id = id;
    c.dataType = type;
    c.label = std::move(label);
    c.createdAt = kStart.addSecs(minute * 60);
    c.scanCount = scans;
    return RecordsLists::codeEntry(c);
}

// History entries are keyed by raw data and code entries by id; the constexpr branch picks the
// field per type, so one helper serves both lists.
template <typename Entry>
QStringList keysOf(const QList<Entry>& entries)
{
    QStringList out;
    for (const Entry& e : entries) {
        if constexpr (std::is_same_v<Entry, HistoryEntry>)
            out << e.item.rawData;
        else
            out << e.item.id;
    }
    return out;
}

QStringList shownCodes(const QList<CodeEntry>& entries, const QSet<QString>& selected, const QString& query)
{
    QStringList out;
    // filterCodes returns indexes into entries, which are mapped back to ids in the order
    // returned.
    for (int i : RecordsLists::filterCodes(entries, selected, query))
        out << entries.at(i).item.id;
    return out;
}

TEST(RecordsLists, HistorySortOrders)
{
    // b and c share a last scan time, b and d a number of scans: ties keep the given order.
    const QList<HistoryEntry> given = {group("d", "url", 4, 10), group("c", "text", 2, 20),
                                       group("b", "wifi", 4, 20), group("a", "url", 1, 30)};
    struct Case {
        QRSortOrder order;
        QStringList expected;
    };
    // Ties keep the given order: under scansAsc, d and b both have 4 scans and stay d, b, and
    // under lastScanDesc, c and b both end at minute 20 and stay c, b.
    const Case cases[] = {
        {QRSortOrder::lastScanDesc, {"a", "c", "b", "d"}},     {QRSortOrder::lastScanAsc, {"d", "c", "b", "a"}},
        {QRSortOrder::scansDesc, {"d", "b", "c", "a"}},        {QRSortOrder::scansAsc, {"a", "c", "d", "b"}},
        {QRSortOrder::createdAsc, {"a", "c", "b", "d"}},       {QRSortOrder::daysRemainingAsc, {"a", "c", "b", "d"}},
    };
    for (const Case& c : cases) {
        // Each order sorts a fresh copy, so results do not depend on the previous case.
        QList<HistoryEntry> entries = given;
        RecordsLists::sortGroups(entries, c.order);
        EXPECT_EQ(keysOf(entries), c.expected) << int(c.order);
    }
}

TEST(RecordsLists, CodeSortOrders)
{
    const QList<CodeEntry> loaded = {code("new", "url", {}, 30, 1), code("mid", "text", {}, 20, 9),
                                     code("old", "wifi", {}, 10, 5)};
    struct Case {
        QRSortOrder order;
        QStringList expected;
    };
    // new, mid and old were made at 30, 20 and 10 minutes with 1, 9 and 5 scans. Both
    // daysRemaining orders come out as createdDesc here.
    const Case cases[] = {
        {QRSortOrder::createdDesc, {"new", "mid", "old"}},   {QRSortOrder::createdAsc, {"old", "mid", "new"}},
        {QRSortOrder::scansDesc, {"mid", "old", "new"}},     {QRSortOrder::scansAsc, {"new", "old", "mid"}},
        {QRSortOrder::daysRemainingAsc, {"new", "mid", "old"}}, {QRSortOrder::daysRemainingDesc, {"new", "mid", "old"}},
    };
    for (const Case& c : cases) {
        // The input starts as old, new, mid, so a sort that left the list untouched fails every
        // case.
        QList<CodeEntry> entries = {loaded[2], loaded[0], loaded[1]};
        RecordsLists::sortCodes(entries, c.order);
        EXPECT_EQ(keysOf(entries), c.expected) << int(c.order);
    }
}

TEST(RecordsLists, TheQueryMatchesLabelsAndTypeKeysAsTyped)
{
    const QList<CodeEntry> entries = {
        code("home", "wifi", QStringLiteral("Home"), 1),        code("plain", "WiFi", std::nullopt, 2),
        code("wide", "url", QStringLiteral("WIDE screen"), 3),   code("blank", "text", QStringLiteral("a wish"), 4),
        code("other", "text", QStringLiteral("Otherwise"), 5),
    };
    struct Case {
        QString query;
        QSet<QString> selected;
        QStringList expected;
    };
    // The query is matched as typed, without trimming. "wi" hits the wifi and WiFi type keys and
    // the labels WIDE, wish and Otherwise. " wi" hits only "a wish", and "screen " hits nothing. A
    // selected type filters first: "WI" with text selected leaves blank and other. The wifi
    // selection also takes the WiFi code.
    const Case cases[] = {
        {"wi", {}, {"home", "plain", "wide", "blank", "other"}},
        {" wi", {}, {"blank"}},
        {"WI", {"text"}, {"blank", "other"}},
        {"", {"wifi"}, {"home", "plain"}},
        {"screen ", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownCodes(entries, c.selected, c.query), c.expected) << c.query.toStdString();
}

TEST(RecordsLists, TypesCountsAndFiltersSkipPlaceholdersButKeepTheirRows)
{
    QList<HistoryEntry> entries = {group("a", "googleReview", 1, 1), group("b", "URL", 1, 2),
                                   group("c", "madeUp", 1, 3), group("d", "wifi", 1, 4), group("e", "url", 1, 5)};
    // Marks the wifi group as pending deletion with an undo countdown, making it a placeholder.
    entries[3].pending = std::make_shared<UndoCountdown>(QStringLiteral("x"));
    // Keys outside the type order come first; the rest follow the order; the pending wifi group is no type.
    const QStringList types = RecordsLists::availableTypes(entries);
    // madeUp is outside the type order, so it leads, lowercased.
    EXPECT_EQ(types.first(), "madeup");
    EXPECT_FALSE(types.contains("wifi"));
    EXPECT_LT(types.indexOf("url"), types.indexOf("googlereview"));
    // URL and url count together as 2; the pending wifi group counts for nothing.
    EXPECT_EQ(RecordsLists::countOf(entries, "url"), 2);
    EXPECT_EQ(RecordsLists::countOf(entries, "wifi"), 0);
    // The placeholder's row stays under a filter of its group's type.
    EXPECT_EQ(RecordsLists::filterGroups(entries, {"wifi", "url"}), (QList<int>{1, 3, 4}));
    EXPECT_EQ(RecordsLists::filterGroups(entries, {}).size(), 5);

    QSet<QString> selected{"wifi", "url"};
    // wifi is dropped from the selection because the pending group left it out of the available
    // types.
    RecordsLists::pruneSelection(selected, types);
    EXPECT_EQ(selected, QSet<QString>{"url"});
}

TEST(RecordsLists, ExtractTextBuildsWhatTheParserReads)
{
    struct Case {
        const char* data;
        QString expectedText;
    };
    // url wins over text. A phone gives tel: even next to an sms key. A mail subject is
    // percent-encoded and an empty body is omitted. lat and lng give geo: whether number or
    // string. Wifi escapes ; and : with a backslash and defaults to T:WPA. A lat without lng, a
    // count beside a name, an empty object and a null url show the fallbacks.
    const Case cases[] = {
        {R"({"url":"https://a.example/?x=1&y=2","text":"no"})", "https://a.example/?x=1&y=2"},
        {R"({"phone":"+33 1 23","message":"hi","sms":"+1"})", "tel:+33 1 23"},
        {R"({"email":"a@b.example","subject":"Q&A ?","body":"x"})", "mailto:a@b.example?subject=Q%26A%20%3F"},
        {R"({"email":"a@b.example"})", "mailto:a@b.example"},
        {R"({"sms":"+4412"})", "sms:+4412"},
        {R"({"lat":48.85,"lng":"2.35"})", "geo:48.85,2.35"},
        {R"({"lat":"48.85","name":"no lng"})", "48.85"},
        {R"({"ssid":"Cafe;Guest","password":"p:w"})", "WIFI:S:Cafe\\;Guest;T:WPA;P:p\\:w;;"},
        {R"({"ssid":"Open","security":"nopass"})", "WIFI:S:Open;T:nopass;P:;;"},
        {R"({"text":"plain"})", "plain"},
        {R"({"count":3,"name":"Ada","title":"x"})", "Ada"},
        {R"({})", ""},
        {R"({"url":null,"text":"after null"})", "after null"},
    };
    for (const Case& c : cases) {
        const ordered_json data = ordered_json::parse(c.data);
        EXPECT_EQ(RecordsLists::extractText(data), c.expectedText) << c.data;
    }
    // What the reader makes of them: the whole network name, the whole subject.
    const QRResult wifi = QRResultParser::parse(RecordsLists::extractText(ordered_json::parse(cases[7].data)));
    EXPECT_EQ(wifi.value(QStringLiteral("SSID")), "Cafe;Guest");
    // cases[2] is the mail row: the parsed fields contain the decoded subject.
    const QRResult mail = QRResultParser::parse(RecordsLists::extractText(ordered_json::parse(cases[2].data)));
    EXPECT_TRUE(std::any_of(mail.fields.begin(), mail.fields.end(),
                            [](const QRField& f) { return f.value == QLatin1String("Q&A ?"); }));
    EXPECT_EQ(QRResultParser::parse(RecordsLists::extractText(ordered_json::parse(cases[1].data))).type,
              QRResultType::phone);
}

// A payload of every content type, as its input screen builds it, with the
// parts that the data map leaves out (a message, a body, a card's other lines).
QString samplePayload(const QString& type)
{
    if (type == QLatin1String("text"))
        return QStringLiteral("two\nlines");
    if (type == QLatin1String("url"))
        return QStringLiteral("https://example.org/a?b=c");
    if (type == QLatin1String("email"))
        return MailtoPayload::build(QStringLiteral("ann@example.org"), QStringLiteral("Hello"),
                                    QStringLiteral("See you at 5"));
    if (type == QLatin1String("phone"))
        return TelPayload::uri(QStringLiteral("+4915112345"));
    if (type == QLatin1String("sms"))
        return SmsPayload::build(QStringLiteral("+4915112345"), QStringLiteral("Running late"));
    if (type == QLatin1String("wifi"))
        return WifiPayload::build(
            WifiNetwork{QStringLiteral("WPA"), QStringLiteral("Cafe;Guest"), QStringLiteral("p:w"), true});
    if (type == QLatin1String("contact"))
        return ContactPayload::totalContent(ContactFields{"Ann Lee", "+1 555 0100", "ann@example.org", "Acme",
                                                          "Engineer", "https://ann.example", "Main St 1", "Hi"});
    if (type == QLatin1String("location"))
        return GeoPayload::build(QStringLiteral("52.52"), QStringLiteral("13.405"), QStringLiteral("Berlin Mitte"));
    if (type == QLatin1String("event"))
        return EventPayload::build(EventFields{"Launch", "Bring slides", "Hall 2", QDate(2026, 1, 5), QTime(9, 0),
                                               QDate(2026, 1, 5), QTime(10, 30)});
    if (type == QLatin1String("googleReview"))
        return BusinessPayload::build(type, QStringLiteral("ChIJN1t_tDeuEmsRUsoyG83frY4"), {}, {}, {});
    if (type == QLatin1String("whatsappShop"))
        return BusinessPayload::build(type, QStringLiteral("+4915112345"), QStringLiteral("shoes"), {}, {});
    if (type == QLatin1String("payment"))
        return BusinessPayload::build(type, QStringLiteral("https://pay.example/ann"), QStringLiteral("12.50"), {}, {});
    if (type == QLatin1String("wallet"))
        return BusinessPayload::build(type, QStringLiteral("bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"),
                                      QStringLiteral("0.1"), BusinessPayload::coins().value(0), {});
    // Every type not named above is built as a social payload from a handle and a message.
    return SocialPayload::build(type, QStringLiteral("ann.lee"), QStringLiteral("Hello there"));
}

// A code as regular creation stores it: its payload as display data, its
// data map beside it.
LocalQRCode createdCode(const QString& type, const QString& payload)
{
    LocalQRCode code;
    // The payload doubles as the id, which is distinct for each type in the loop.
    code.id = payload;
    code.dataType = type;
    code.displayData = payload;
    // The data map is parsed from the payload, so it holds only the fields the map keeps; that is
    // the loss the next test shows.
    code.data = QRCreatorDataMap::toJson(QRCreatorDataMap::parseData(type, payload));
    return code;
}

// The details of every content type show what a reader of the code shows:
// an SMS keeps its message, an e-mail its body, a contact card and an event
// every line, not only the one field the data map offers.
TEST(RecordsLists, DetailsOfEveryContentTypeReadTheCodesOwnPayload)
{
    const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
    // The list size must equal kCount, so the loop covers every content type.
    ASSERT_EQ(types.size(), QRTypes::kCount);
    for (const QRTypeInfo& type : types) {
        const QString payload = samplePayload(type.id);
        ASSERT_FALSE(payload.isEmpty()) << type.id.toStdString();
        const QRResult expected = QRResultParser::parse(payload);
        // Both type and fields must match the parse of the raw payload, so no part of it may be
        // dropped.
        const QRResult shown = QRResultParser::parse(RecordsLists::extractText(createdCode(type.id, payload)));
        EXPECT_EQ(shown.type, expected.type) << type.id.toStdString();
        EXPECT_EQ(shown.fields, expected.fields) << type.id.toStdString() << ": " << payload.toStdString();
    }
    // The fields the data map alone lost.
    const auto shownOf = [](const char* type) {
        return QRResultParser::parse(RecordsLists::extractText(createdCode(type, samplePayload(type))));
    };
    EXPECT_EQ(shownOf("sms").type, QRResultType::sms);
    EXPECT_EQ(shownOf("sms").value(QStringLiteral("Message")), "Running late");
    EXPECT_TRUE(shownOf("email").raw.contains("body="));
    EXPECT_TRUE(shownOf("contact").raw.contains("ann@example.org"));
    EXPECT_TRUE(shownOf("event").raw.contains("Hall 2"));
}

// A private code's display data is only its id: its details come from the
// data map, as do those of a code stored without display data.
TEST(RecordsLists, PrivateCodesAndCodesWithoutPayloadUseTheDataMap)
{
    // The sms data map yields only the number, which comes out as tel:+4412, not an sms: payload.
    LocalQRCode code = createdCode(QStringLiteral("sms"), SmsPayload::build("+4412", "hi"));
    code.visibility = QRVisibility::private_;
    code.displayData = QStringLiteral("QR-abcdefgh");
    EXPECT_EQ(RecordsLists::extractText(code), "tel:+4412");
    code.visibility = QRVisibility::public_;
    code.displayData.clear();
    EXPECT_EQ(RecordsLists::extractText(code), "tel:+4412");
}

// A write that fails leaves the store's memory as the file is, so the next
// read lists the entry again.
class FailedDeletionTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        LocalQRService::instance().resetForTesting();
        QRHistoryService::instance().resetForTesting();
    }
    void TearDown() override
    {
        LocalQRService::instance().resetForTesting();
        QRHistoryService::instance().resetForTesting();
    }
    // A folder where the file is: the atomic replace cannot succeed (for root too).
    static void blockFile(const QString& name)
    {
        // handleFor resolves the scoped file name to a path. A directory created there makes the
        // replace fail.
        const QString path = FileStorage::handleFor(LocalScope::fileName(name));
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path));
    }
};

TEST_F(FailedDeletionTest, CodesAndHistoryKeepWhatTheFileKeeps)
{
    LocalQRService& codes = LocalQRService::instance();
    // The store is loaded before adding, so the adds build on the file's contents.
    waitForTask(codes.load());
    for (const char* id : {"one", "two"})
        ASSERT_TRUE(waitForTask(codes.add(ordered_json::object(), QStringLiteral("text"), QString::fromLatin1(id),
                                          std::nullopt, QRVisibility::public_))
                        .saved);
    QRHistoryService& history = QRHistoryService::instance();
    QRResult r;
    r.raw = QStringLiteral("scanned");
    ASSERT_TRUE(waitForTask(history.addScanWithImage(r, QByteArray("img"))).saved);
    ASSERT_TRUE(waitForTask(history.addScanWithImage(r, QByteArray("img"))).saved);
    // Both scans share raw data, so they land in one group of two.
    const QList<QRRecordGroup> before = waitForTask(history.getAllGroups());
    ASSERT_EQ(before.size(), 1);
    ASSERT_EQ(before[0].scans.size(), 2);

    blockFile(QStringLiteral("local_qr_codes.json"));
    blockFile(QStringLiteral("qr_history.json"));

    // The failed deletion returns false. The list still holds both codes, with the newer code,
    // two, first.
    EXPECT_FALSE(waitForTask(codes.deleteCode(QStringLiteral("one"))));
    QStringList ids;
    for (const LocalQRCode& c : codes.all())
        ids << c.id;
    EXPECT_EQ(ids, (QStringList{"two", "one"}));

    // After each failed history write, the groups read back unchanged: two scans, then one group.
    EXPECT_FALSE(waitForTask(history.deleteScan(QStringLiteral("scanned"), before[0].scans[0].id)));
    EXPECT_EQ(waitForTask(history.getAllGroups()).value(0).scans.size(), 2);
    EXPECT_FALSE(waitForTask(history.deleteGroup(QStringLiteral("scanned"))));
    EXPECT_EQ(waitForTask(history.getAllGroups()).size(), 1);
    EXPECT_FALSE(waitForTask(history.clearAllHistory()));
    EXPECT_EQ(waitForTask(history.getAllGroups()).size(), 1);
}

} // namespace

} // namespace lumora_test_unit_records_records_lists_test
