/*
 * Tests the pure rules behind the console's ready-template admin. They cover reordering rows and
 * saving only the sort orders that changed through an injected coroutine save, reading a kind from
 * a builtin icon value, and deriving icon switches and plate colour from a row. They also cover
 * the publish and detail-save JSON bodies, random-template records, the kind tile list and the
 * cut-off for decoded previews. Rows come from consoleTplRow, which gives every row the same kind
 * of premium design, so only id, sort order and builtin icon vary between them. Coroutines are run
 * to completion with waitForTask, and the save stubs record every call so tests can compare what
 * was sent with the expected indices.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "models/lang_text.h"
#include "screens/console/ready_template_admin.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_console_consoletpl_rules_test {

namespace {

using namespace ReadyTemplateAdmin;

// The design id is "tpl_" plus the row id and the name is "Row " plus the id. The creation time is
// fixed, so two rows built here differ only in id, sortOrder and builtinIcon.
ReadyTemplate consoleTplRow(const QString& id, qint64 sortOrder, std::optional<QString> builtin = std::nullopt)
{
    ReadyTemplate r;
    r.id = id;
    r.name = QStringLiteral("Row ") + id;
    r.sortOrder = sortOrder;
    r.builtinIcon = std::move(builtin);
    r.design.id = QStringLiteral("tpl_") + id;
    r.design.name = r.name;
    r.design.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    r.design.type = QRTemplateType::premium;
    return r;
}

// Each id is the list index as text, and its stored sort order is the value at the same position:
// {0, 2, 5} gives rows "0", "1" and "2" with sort orders 0, 2 and 5.
QList<ReadyTemplate> consoleTplRows(const QList<qint64>& orders)
{
    QList<ReadyTemplate> rows;
    for (int i = 0; i < int(orders.size()); ++i)
        rows << consoleTplRow(QString::number(i), orders.at(i));
    return rows;
}

// Turns rows into their ids, so order checks can compare plain string lists.
QStringList consoleTplIds(const QList<ReadyTemplate>& rows)
{
    QStringList out;
    for (const ReadyTemplate& r : rows)
        out << r.id;
    return out;
}

// One persistOrder scenario: the stored sort orders, a move from/to (equal values mean no move),
// the id whose save fails, the row indices expected to be sent in order, and whether the outcome
// should report a failure.
struct ConsoleTplPersistCase {
    const char* name;
    QList<qint64> stored;
    int from;
    int to;
    QString failingId; // this row's save comes back empty
    // Indices into the rows after the move. In oneSaveFails the failing row's index is listed as
    // well, because its save is still sent.
    QList<int> written;
    bool failed;
};

class ConsoleTplPersistOrder : public ::testing::TestWithParam<ConsoleTplPersistCase> { };

TEST_P(ConsoleTplPersistOrder, WritesOnlyRowsWhoseSortOrderDiffersFromTheirIndex)
{
    const ConsoleTplPersistCase& c = GetParam();
    QList<ReadyTemplate> rows = consoleTplRows(c.stored);
    // Equal from/to is skipped because moved refuses to move a row onto its own cell and would
    // return nothing.
    if (c.from != c.to) {
        const std::optional<QList<ReadyTemplate>> next = moved(rows, c.from, c.to);
        ASSERT_TRUE(next);
        rows = *next;
    }
    QList<QPair<QString, qint64>> sent;
    const QString failing = c.failingId;
    // The stub records every (id, order) it is given. For the failing id it returns nothing; for
    // any other id it returns the row with the new order, as a successful save does.
    SaveOrder save = [&sent, failing](ReadyTemplate row, qint64 order) -> QCoro::Task<std::optional<ReadyTemplate>> {
        sent.append({row.id, order});
        if (row.id == failing)
            co_return std::nullopt;
        row.sortOrder = order;
        co_return row;
    };
    // waitForTask blocks until the persistOrder coroutine, and every save it awaited, has
    // finished.
    const PersistOutcome outcome = waitForTask(persistOrder(rows, save));
    EXPECT_EQ(outcome.written, c.written);
    EXPECT_EQ(outcome.failed, c.failed);
    // The size check guards the index loop below, which reads c.written at the same positions as
    // sent.
    ASSERT_EQ(sent.size(), c.written.size());
    for (int i = 0; i < int(sent.size()); ++i) {
        // Each written row goes with its index as sort order, in order.
        EXPECT_EQ(sent.at(i).first, rows.at(c.written.at(i)).id);
        EXPECT_EQ(sent.at(i).second, c.written.at(i));
    }
    // outcome.rows is checked in the order after the move. In oneSaveFails row "1" sits at index 2
    // but keeps its stored order 1.
    for (int i = 0; i < int(outcome.rows.size()); ++i) {
        const ReadyTemplate& r = outcome.rows.at(i);
        if (r.id == failing)
            EXPECT_NE(r.sortOrder, i) << "a failed save keeps the stored order";
        else
            EXPECT_EQ(r.sortOrder, i) << r.id.toStdString();
    }
}

// In fourOntoOne, moving 4 to index 1 gives rows 0,4,1,2,3,5 with orders 0,4,1,2,3,5, so only
// indices 1 to 4 differ. In firstToLast every row is shifted. In gappedStoredOrders, index 0
// already holds 0. In oneSaveFails, moving 3 to 0 gives orders 3,0,1,2, none of which match their
// index.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleTplPersistOrder,
    ::testing::Values(ConsoleTplPersistCase{"fourOntoOne", {0, 1, 2, 3, 4, 5}, 4, 1, {}, {1, 2, 3, 4}, false},
                      ConsoleTplPersistCase{"firstToLast", {0, 1, 2, 3, 4, 5}, 0, 5, {}, {0, 1, 2, 3, 4, 5}, false},
                      ConsoleTplPersistCase{"gappedStoredOrders", {0, 2, 5}, 0, 0, {}, {1, 2}, false},
                      ConsoleTplPersistCase{
                          "oneSaveFails", {0, 1, 2, 3}, 3, 0, QStringLiteral("1"), {0, 1, 2, 3}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Moving 2 to 0 removes row "2" and inserts it at the front, pushing the others one place right.
TEST(ConsoleTplMove, RefusesOwnCellAndIndexesOutsideTheList)
{
    const QList<ReadyTemplate> rows = consoleTplRows({0, 1, 2});
    EXPECT_FALSE(moved(rows, 1, 1));
    EXPECT_FALSE(moved(rows, -1, 0));
    EXPECT_FALSE(moved(rows, 0, 3));
    EXPECT_EQ(consoleTplIds(*moved(rows, 2, 0)), (QStringList{"2", "0", "1"}));
}

// All three stored orders are 5, so every row would need a save. The third argument returns false
// from the start, yet one save still goes out and index 0 is reported as written, so the stop only
// takes effect after the first row.
TEST(ConsoleTplPersistStop, StopsSendingOnceTheTabIsGone)
{
    int calls = 0;
    SaveOrder save = [&calls](ReadyTemplate row, qint64 order) -> QCoro::Task<std::optional<ReadyTemplate>> {
        ++calls;
        row.sortOrder = order;
        co_return row;
    };
    const PersistOutcome outcome = waitForTask(persistOrder(consoleTplRows({5, 5, 5}), save, [] { return false; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(outcome.written, (QList<int>{0}));
}

// A kind is read only after a lowercase "brand:" prefix and ends before a "+". "brand:" alone
// gives an empty string, not nothing, and "Brand:" gives nothing.
TEST(ConsoleTplExtractKind, ReadsTheKindOfGlyphValuesOnly)
{
    const QList<QPair<std::optional<QString>, std::optional<QString>>> cases = {
        {QStringLiteral("brand:wifi"), QStringLiteral("wifi")},
        {QStringLiteral("brand:wifi+logo"), QStringLiteral("wifi")},
        {QStringLiteral("brand:"), QString()},
        {QStringLiteral("app_logo"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("Brand:wifi"), std::nullopt},
    };
    for (const auto& [value, kind] : cases)
        EXPECT_EQ(extractKind(value), kind) << value.value_or(QStringLiteral("<none>")).toStdString();
}

// One icon-options case: the stored builtin value, the switches turned off after opening, the
// expected kind and type row, the value builtinFor should give, and the plate state.
struct ConsoleTplIconCase {
    const char* name;
    std::optional<QString> builtin;
    bool typeOff; // switch the type icon off after opening
    bool logoOff; // switch the logo off after opening
    std::optional<QString> kind;
    bool typeRowShown;
    std::optional<QString> expectedBuiltin;
    bool plate;
};

class ConsoleTplIconRules : public ::testing::TestWithParam<ConsoleTplIconCase> { };

// The type row is shown exactly when initialIconOptions found a kind. The builtin value is then
// rebuilt from the kind and the two switches, as the screen would do after toggling them.
TEST_P(ConsoleTplIconRules, SwitchesGiveTheBuiltinValueAndPlate)
{
    const ConsoleTplIconCase& c = GetParam();
    IconOptions o = initialIconOptions(consoleTplRow(QStringLiteral("1"), 0, c.builtin));
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.kind.has_value(), c.typeRowShown);
    if (c.typeOff)
        o.useTypeIcon = false;
    if (c.logoOff)
        o.useAppLogo = false;
    EXPECT_EQ(builtinFor(o.kind, o.useTypeIcon, o.useAppLogo), c.expectedBuiltin);
    EXPECT_EQ(plateOn(o), c.plate);
}

// With "brand:wifi+logo", both switches on give the same value back, the type switch off leaves
// "app_logo", and both off give nothing. The plate is on in every case because these rows set no
// centerIconBg.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleTplIconRules,
    ::testing::Values(ConsoleTplIconCase{"brandAndLogo", QStringLiteral("brand:wifi+logo"), false, false,
                                         QStringLiteral("wifi"), true, QStringLiteral("brand:wifi+logo"), true},
                      ConsoleTplIconCase{"typeOff", QStringLiteral("brand:wifi+logo"), true, false,
                                         QStringLiteral("wifi"), true, QStringLiteral("app_logo"), true},
                      ConsoleTplIconCase{"typeAndLogoOff", QStringLiteral("brand:wifi+logo"), true, true,
                                         QStringLiteral("wifi"), true, std::nullopt, true},
                      ConsoleTplIconCase{"appLogoOnly", QStringLiteral("app_logo"), false, false, std::nullopt, false,
                                         QStringLiteral("app_logo"), true},
                      ConsoleTplIconCase{"none", std::nullopt, false, false, std::nullopt, false, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The type switch starts on for any "brand:" value. The logo switch starts on for "app_logo" or a
// "+logo" suffix.
TEST(ConsoleTplIconStart, BothSwitchesStartFromTheRowsValue)
{
    const IconOptions both = initialIconOptions(consoleTplRow("1", 0, QStringLiteral("brand:wifi+logo")));
    EXPECT_TRUE(both.useTypeIcon);
    EXPECT_TRUE(both.useAppLogo);
    const IconOptions logo = initialIconOptions(consoleTplRow("1", 0, QStringLiteral("app_logo")));
    EXPECT_FALSE(logo.useTypeIcon);
    EXPECT_TRUE(logo.useAppLogo);
    const IconOptions glyph = initialIconOptions(consoleTplRow("1", 0, QStringLiteral("brand:sms")));
    EXPECT_TRUE(glyph.useTypeIcon);
    EXPECT_FALSE(glyph.useAppLogo);
}

TEST(ConsoleTplIconStart, PlateStartsFromTheStylesIconBackground)
{
    // The same row is changed one field at a time, so each check below differs from the previous
    // one by a single style value.
    ReadyTemplate r = consoleTplRow("1", 0, QStringLiteral("brand:wifi"));
    // Absent: on, on the light colour.
    r.design.styleOptions.colors.light = 0xFFEEDDCC;
    IconOptions o = initialIconOptions(r);
    EXPECT_TRUE(o.iconBg);
    EXPECT_EQ(o.iconBgColor, 0xFFEEDDCCu);
    // Fully transparent: off.
    r.design.styleOptions.centerIconBg = 0x00000000u;
    o = initialIconOptions(r);
    EXPECT_FALSE(o.iconBg);
    // A transparent centerIconBg turns the plate off but still offers the light colour, not the
    // transparent value, as the plate colour.
    EXPECT_EQ(o.iconBgColor, 0xFFEEDDCCu);
    // A colour: on, that colour.
    r.design.styleOptions.centerIconBg = 0xFF123456u;
    o = initialIconOptions(r);
    EXPECT_TRUE(o.iconBg);
    EXPECT_EQ(o.iconBgColor, 0xFF123456u);
    // A transparent light colour gives white.
    r.design.styleOptions.centerIconBg.reset();
    r.design.styleOptions.colors.light = 0x00000000u;
    o = initialIconOptions(r);
    EXPECT_EQ(o.iconBgColor, 0xFFFFFFFFu);
    // The glyph alone on a switched-off plate sits on nothing.
    o.iconBg = false;
    EXPECT_FALSE(plateOn(o));
}

// withCentreIcon keeps bytes and plate together: no icon clears both fields. An icon without a
// plate stores the fully transparent value that initialIconOptions reads back as plate off.
TEST(ConsoleTplIconStart, CentreIconAndPlateGoTogether)
{
    QRStyleOptions style;
    style.centerIconBytes = QByteArray("old");
    style.centerIconBg = 0xFF00FF00u;
    const QRStyleOptions none = withCentreIcon(style, std::nullopt, true, 0xFFFF0000u);
    EXPECT_FALSE(none.centerIconBytes);
    EXPECT_FALSE(none.centerIconBg);
    const QRStyleOptions onPlate = withCentreIcon(style, QByteArray("png"), true, 0xFFFF0000u);
    EXPECT_EQ(onPlate.centerIconBytes, QByteArray("png"));
    EXPECT_EQ(onPlate.centerIconBg, 0xFFFF0000u);
    const QRStyleOptions bare = withCentreIcon(style, QByteArray("png"), false, 0xFFFF0000u);
    EXPECT_EQ(bare.centerIconBg, 0x00000000u);
}

// A transparent light colour makes the list start with white. An opaque one starts the list with
// itself, and the second argument then sits at index 3. The lists have 9 and 11 entries because a
// repeated ARGB value appears only once.
TEST(ConsoleTplColorCandidates, EachArgbValueOnceInOrder)
{
    QRStyleOptions style;
    style.colors.light = 0x00000000u; // transparent: white first
    EXPECT_EQ(colorCandidates(style, 0xFF000000u),
              (QList<QRgb>{0xFFFFFFFFu, 0xFF000000u, 0xFFF44336u, 0xFF2196F3u, 0xFF4CAF50u, 0xFFFFC107u, 0xFF9C27B0u,
                           0xFF009688u, 0xFFE91E63u}));
    style.colors.light = 0xFFFAFAFAu;
    const QList<QRgb> list = colorCandidates(style, 0xFF336699u);
    EXPECT_EQ(list.size(), 11);
    EXPECT_EQ(list.at(0), 0xFFFAFAFAu);
    EXPECT_EQ(list.at(3), 0xFF336699u);
}

// A plain stored name is replaced whole. A JSON object has only the page's language key set or
// added, with the other keys kept in place. Text that starts with "{" but is not valid JSON counts
// as plain.
TEST(ConsoleTplNames, EditedNameReplacesOnlyThePagesLanguage)
{
    struct Case {
        const char* name;
        QString stored;
        QString edited;
        QString lang;
        QString expected;
    };
    const QList<Case> cases = {
        {"plain", QStringLiteral("Blue"), QStringLiteral("Navy"), QStringLiteral("en"), QStringLiteral("Navy")},
        {"objectEditedInEn", QStringLiteral(R"({"ar":"أزرق","en":"Blue"})"), QStringLiteral("Navy"),
         QStringLiteral("en"), QStringLiteral(R"({"ar":"أزرق","en":"Navy"})")},
        {"objectMissingLanguage", QStringLiteral(R"({"ar":"أزرق"})"), QStringLiteral("Bleu"), QStringLiteral("fr"),
         QStringLiteral(R"({"ar":"أزرق","fr":"Bleu"})")},
        {"emptied", QStringLiteral(R"({"ar":"أزرق","en":"Blue"})"), QString(), QStringLiteral("en"),
         QStringLiteral(R"({"ar":"أزرق","en":""})")},
        {"plainEmptied", QStringLiteral("Blue"), QString(), QStringLiteral("en"), QString()},
        {"bracedPlainText", QStringLiteral("{not json"), QStringLiteral("X"), QStringLiteral("en"),
         QStringLiteral("X")},
    };
    for (const Case& c : cases) {
        const QString merged = mergedName(c.stored, c.edited, c.lang);
        EXPECT_EQ(merged, c.expected) << c.name;
        // Each merged value must resolve back to exactly the edited text in that language,
        // including the empty string.
        EXPECT_EQ(LangText::resolve(merged, c.lang), c.edited) << c.name;
    }
}

// publishJson takes the new name and a stamp. The id is "ready_" plus the stamp, the type is
// premium, and the three picture paths are null. The body must still parse back as a QRTemplate.
TEST(ConsoleTplBodies, PublishedDeviceDesignIsPremiumWithAFreshIdAndNoPictures)
{
    QRTemplate source;
    source.id = QStringLiteral("1700000000000");
    source.name = QStringLiteral("Mine");
    source.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    source.backgroundImagePath = QStringLiteral("/data/qr_templates/bg.png");
    source.previewImagePath = QStringLiteral("/data/qr_templates/preview.png");
    source.centerIconPath = QStringLiteral("/data/qr_templates/icon.png");
    const ordered_json body = publishJson(source, QStringLiteral("Shared"), 1765000000123456);
    EXPECT_EQ(body["id"], "ready_1765000000123456");
    EXPECT_EQ(body["type"], "premium");
    EXPECT_EQ(body["name"], "Shared");
    for (const char* key : {"backgroundImagePath", "previewImagePath", "centerIconPath"})
        EXPECT_TRUE(body[key].is_null()) << key;
    EXPECT_NO_THROW(QRTemplate::fromJson(body));
}

TEST(ConsoleTplBodies, SaveInPlaceKeepsIdsAndCopyStartsUnpublished)
{
    ReadyTemplate row = consoleTplRow("r1", 7, QStringLiteral("brand:wifi"));
    row.published = true;
    row.name = QStringLiteral(R"({"en":"Blue","ar":"أزرق"})");
    row.design.name = row.name;
    QRStyleOptions style;
    style.colors.dark = 0xFF112233u;

    // With the boolean false, the save keeps the row id, published state and design id. The
    // description passes through with its spaces, and only the "en" entry of the row name becomes
    // "Navy".
    const DetailSave inPlace = detailSave(row, style, QStringLiteral("Navy"), QStringLiteral(" d "), "en", false, 42);
    EXPECT_EQ(inPlace.id, QStringLiteral("r1"));
    EXPECT_TRUE(inPlace.published);
    EXPECT_EQ(inPlace.templateJson["id"], "tpl_r1");
    EXPECT_EQ(inPlace.templateJson["type"], "premium");
    EXPECT_EQ(inPlace.templateJson["description"], " d ");
    EXPECT_EQ(LangText::resolve(inPlace.rowName, "ar"), QStringLiteral("أزرق"));
    EXPECT_EQ(LangText::resolve(inPlace.rowName, "en"), QStringLiteral("Navy"));
    EXPECT_EQ(QRTemplate::fromJson(inPlace.templateJson).styleOptions.colors.dark, 0xFF112233u);

    // With the boolean true, the row id is dropped, published is off, and the design takes
    // "ready_" plus the stamp as its id.
    const DetailSave copy = detailSave(row, style, QStringLiteral("Navy"), QString(), "en", true, 42);
    EXPECT_FALSE(copy.id);
    EXPECT_FALSE(copy.published);
    EXPECT_EQ(copy.templateJson["id"], "ready_42");
}

TEST(ConsoleTplRandom, RecordAndRegenerateRules)
{
    // The two results differ in both usedIcon and light colour. "glyph" used its icon on a
    // transparent light colour; "plain" used no icon on opaque white.
    RandomTemplateResult glyph;
    glyph.kind = QStringLiteral("wifi");
    glyph.usedIcon = true;
    glyph.style.colors.light = 0x00000000u;
    RandomTemplateResult plain;
    plain.kind = QStringLiteral("sms");
    plain.usedIcon = false;
    plain.style.colors.light = 0xFFFFFFFFu;

    // A builtin value is "brand:" plus the kind only when the icon was used. Regenerating keeps
    // the kind only in that case.
    EXPECT_EQ(randomBuiltin(glyph), QStringLiteral("brand:wifi"));
    EXPECT_FALSE(randomBuiltin(plain));
    const RandomRequest again = regenerateRequest(glyph);
    EXPECT_EQ(again.kind, QStringLiteral("wifi"));
    EXPECT_TRUE(again.transparent);
    const RandomRequest fresh = regenerateRequest(plain);
    EXPECT_FALSE(fresh.kind);
    EXPECT_FALSE(fresh.transparent);

    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000012345);
    // The suffix here equals the epoch milliseconds modulo 10000: 1765000012345 gives 2345.
    EXPECT_EQ(randomName(QStringLiteral("Random template"), now.toMSecsSinceEpoch()),
              QStringLiteral("Random template 2345"));
    // The record id is "rand_" plus the stamp. The record is premium and merged, has no picture
    // paths and a code scale of 0.25, and its JSON carries null for centerIconPath.
    const QRTemplate t = randomRecord(glyph, QStringLiteral("R"), 1765000012345678, now);
    EXPECT_EQ(t.id, QStringLiteral("rand_1765000012345678"));
    EXPECT_EQ(t.type, QRTemplateType::premium);
    EXPECT_TRUE(t.isMerged);
    EXPECT_FALSE(t.backgroundImagePath || t.previewImagePath || t.centerIconPath);
    EXPECT_EQ(t.qrScale, 0.25);
    const ordered_json j = t.toJson();
    EXPECT_EQ(j["type"], "premium");
    EXPECT_TRUE(j["centerIconPath"].is_null());
}

// Index 5 is the Wi-Fi tile and index 38 the app-link tile. The last tile is kNoKindTile, which
// kindOfTile turns into no kind; any other tile id maps to itself.
TEST(ConsoleTplKinds, ThirtyNineKindsThenTheNoKindTile)
{
    const QList<KindTile>& tiles = kindTiles();
    ASSERT_EQ(tiles.size(), 40);
    EXPECT_EQ(tiles.first().kind, QStringLiteral("text"));
    EXPECT_EQ(tiles.at(5).titleKey, QStringLiteral("qrTypeWifiTitle"));
    EXPECT_EQ(tiles.at(38).titleKey, QStringLiteral("qrTypeAppLink"));
    EXPECT_EQ(tiles.last().kind, kNoKindTile);
    EXPECT_FALSE(kindOfTile(tiles.last().kind));
    EXPECT_EQ(kindOfTile(QStringLiteral("wifi")), QStringLiteral("wifi"));
}

// Up to 80 characters pass unchanged. The 81st is replaced by a single ellipsis character, U+2026.
TEST(ConsoleTplDecoded, LongTextsAreCutAfterEightyCharacters)
{
    EXPECT_EQ(decodedPreview(QString(80, QLatin1Char('a'))), QString(80, QLatin1Char('a')));
    EXPECT_EQ(decodedPreview(QString(81, QLatin1Char('a'))), QString(80, QLatin1Char('a')) + QChar(0x2026));
}

} // namespace

} // namespace lumora_test_unit_console_consoletpl_rules_test
