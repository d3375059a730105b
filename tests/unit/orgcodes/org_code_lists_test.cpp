/*
 * Tests the organisation code list's pure helpers and its card: sorting, search and type
 * filtering, the expiry sweep, folding an edit result into a code, the card's text, colours and
 * status area, the card picture cut from a stored image, and PDF file name trimming. The helpers
 * below build codes around the fixed instant kNow, which is also passed in as the current time, so
 * every date comparison gives the same result on any day. Placeholder entries carry an undo
 * countdown and stand for codes awaiting deletion, which search, counts and type lists treat
 * differently from ordinary entries. Most tests are tables of cases, each streaming its key into
 * the failure message.
 */
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/theme/base_theme.h"
#include "core/theme/color_scheme.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "screens/org/org_code_lists.h"
#include "screens/org/org_list_card.h"
#include "screens/org/org_vis_style.h"
#include "services/pdf/qr_pdf_service.h"
#include "support/qt_printers.h"
#include "widgets/records/undo_banner.h"

namespace lumora_test_unit_orgcodes_org_code_lists_test {

namespace {

// Every creation and expiry time in these tests is an offset from this instant, and it is the
// "now" handed to the sweep and the card, so no result depends on the real clock.
const QDateTime kNow(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);

// Each code belongs to ORG1 and is created minute minutes after kNow; two codes given the same
// minute tie on creation time, which the ordering test uses to check that ties keep the input
// order.
OrgCodeModel code(const QString& full, const QString& type = QStringLiteral("url"), int minute = 0, qint64 scans = 0)
{
    OrgCodeModel c;
    c.fullCode = full;
    c.orgCode = QStringLiteral("ORG1");
    c.dataType = type;
    c.createdAt = kNow.addSecs(minute * 60);
    c.scanCount = scans;
    return c;
}

// Lists the entries' full codes in their given order, so a sorted result can be compared with a
// plain string list.
QStringList fullCodes(const QList<OrgEntry>& entries)
{
    QStringList out;
    for (const OrgEntry& e : entries)
        out << e.item.fullCode;
    return out;
}

// filter returns row indices into entries rather than entries; this maps them back to full codes
// in the order filter returned them, and at() stops on an index outside the list.
QStringList shown(const QList<OrgEntry>& entries, const QList<int>& rows)
{
    QStringList out;
    for (int i : rows)
        out << entries.at(i).item.fullCode;
    return out;
}

// Attaching an UndoCountdown marks the entry as pending deletion; the tests below show such
// entries are still filtered by type and label but skipped in creator search, type lists and
// counts.
OrgEntry placeholder(OrgCodeModel c)
{
    OrgEntry e = OrgCodeLists::entry(std::move(c));
    e.pending = std::make_shared<UndoCountdown>(QStringLiteral("Deleted"));
    return e;
}

} // namespace

// Six orders; equal keys keep the backend's order; codes without an expiry last both ways.
TEST(OrgCodeListsTest, OrdersPutCodesWithoutExpiryLastBothWays)
{
    // A and B tie on creation minute 10 and A and C tie on 5 scans, so both creation orders list A
    // before B and both scan orders list A before C, which shows ties are not reversed with the
    // direction.
    OrgCodeModel a = code("A", "url", 10, 5);
    OrgCodeModel b = code("B", "url", 10, 1);
    OrgCodeModel c = code("C", "url", 30, 5);
    OrgCodeModel d = code("D", "url", 20, 9);
    // Only A and C get expiries, three days and one day ahead, so the days-remaining orders rank
    // just these two and then append B and D in input order.
    a.expiresAt = kNow.addDays(3);
    c.expiresAt = kNow.addDays(1);
    // B and D have no expiry.
    const QList<OrgCodeModel> codes{a, b, c, d};
    const struct {
        QRSortOrder order;
        QStringList expected;
    } cases[] = {
        {QRSortOrder::createdDesc, {"C", "D", "A", "B"}},
        {QRSortOrder::createdAsc, {"A", "B", "D", "C"}},
        {QRSortOrder::scansDesc, {"D", "A", "C", "B"}},
        {QRSortOrder::scansAsc, {"B", "A", "C", "D"}},
        {QRSortOrder::daysRemainingDesc, {"A", "C", "B", "D"}},
        {QRSortOrder::daysRemainingAsc, {"C", "A", "B", "D"}},
        // An order the list does not offer sorts as the default.
        {QRSortOrder::lastScanAsc, {"C", "D", "A", "B"}},
    };
    // The order is streamed as an int so a failure names its case.
    for (const auto& t : cases)
        EXPECT_EQ(fullCodes(OrgCodeLists::sorted(codes, t.order)), t.expected) << int(t.order);
}

TEST(OrgCodeListsTest, SearchCoversLabelTypeShortIdPaddedSequenceAndCreator)
{
    // seven's sequence number 7 is found by both "0007" and "007", so the searched text holds the
    // number padded to four digits; big's 12345 is longer and is found by its own digits "2345".
    OrgCodeModel seven = code("ORG1-X7Q", "wifi");
    seven.seqNumber = 7;
    seven.label = QStringLiteral("Lobby Wi-Fi");
    seven.creatorName = QStringLiteral("Ayşe Demir");
    OrgCodeModel big = code("ORG1-BIG", "text");
    big.seqNumber = 12345;
    // pending shares seven's creator but becomes a placeholder, so the "ayşe" query tells a
    // searched creator from a skipped one, while its label "menu" is still found.
    OrgCodeModel pending = code("ORG1-PEN", "url");
    pending.creatorName = QStringLiteral("Ayşe Demir");
    pending.label = QStringLiteral("menu");
    const QList<OrgEntry> entries{OrgCodeLists::entry(seven), OrgCodeLists::entry(big), placeholder(pending)};
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {"", {"ORG1-X7Q", "ORG1-BIG", "ORG1-PEN"}},
        {"0007", {"ORG1-X7Q"}},
        {"007", {"ORG1-X7Q"}},
        {"2345", {"ORG1-BIG"}},
        {"LOBBY", {"ORG1-X7Q"}},
        {"x7q", {"ORG1-X7Q"}},
        {"WIFI", {"ORG1-X7Q"}},
        // The creator finds the code but not the one pending deletion.
        {"ayşe", {"ORG1-X7Q"}},
        // A lone space matches only texts holding one.
        {" ", {"ORG1-X7Q"}},
        // Not trimmed.
        {" menu", {}},
        {"menu", {"ORG1-PEN"}},
    };
    // The empty type set lets every entry through, so each row tests the query alone; matching
    // ignores case, as "LOBBY", "x7q" and "WIFI" show.
    for (const auto& t : cases)
        EXPECT_EQ(shown(entries, OrgCodeLists::filter(entries, {}, t.query)), t.expected) << t.query.toStdString();
    // The type filter first, placeholders by their code's type.
    EXPECT_EQ(shown(entries, OrgCodeLists::filter(entries, {"url", "text"}, "")),
              (QStringList{"ORG1-BIG", "ORG1-PEN"}));
    // The url filter drops seven, a wifi code, and the creator match is not applied to the url
    // placeholder, so nothing is left.
    EXPECT_EQ(shown(entries, OrgCodeLists::filter(entries, {"url"}, "ayşe")), QStringList{});
}

TEST(OrgCodeListsTest, TypesOnOfferCountCodesOnlyWithUnknownTypesFirst)
{
    // Types are compared case-insensitively: "Text" and "URL" fold into the lower-case types, and
    // the placeholder's "wifi" takes no part.
    const QList<OrgEntry> entries{OrgCodeLists::entry(code("1", "Text")), OrgCodeLists::entry(code("2", "url")),
                                  OrgCodeLists::entry(code("3", "hologram")), OrgCodeLists::entry(code("4", "URL")),
                                  placeholder(code("5", "wifi"))};
    // hologram, a type outside the known ones, leads; the known types url and text follow, each
    // listed once although url appears twice.
    EXPECT_EQ(OrgCodeLists::availableTypes(entries), (QStringList{"hologram", "url", "text"}));
    // "url" and "URL" both count, giving 2; the only wifi entry is a placeholder, so wifi counts
    // 0.
    EXPECT_EQ(OrgCodeLists::countOf(entries, "url"), 2);
    EXPECT_EQ(OrgCodeLists::countOf(entries, "wifi"), 0);

    QSet<QString> selected{"url", "wifi", "text"};
    // A selected type that none of the given codes has is dropped; "URL" and "Text" keep "url" and
    // "text" regardless of case, while "wifi" goes.
    OrgCodeLists::pruneSelection(selected, {code("1", "URL"), code("2", "Text")});
    EXPECT_EQ(selected, (QSet<QString>{"url", "text"}));
}

TEST(OrgCodeListsTest, SweepTakesExpiriesStrictlyBeforeNow)
{
    // atNow expires exactly at kNow and is not swept, since only expiries strictly before now
    // qualify, while justBefore, one millisecond earlier, is.
    OrgCodeModel atNow = code("NOW");
    atNow.expiresAt = kNow;
    OrgCodeModel justBefore = code("EARLIER");
    justBefore.expiresAt = kNow.addMSecs(-1);
    // DONE is past its expiry but already has status expired, so it is not taken again; PAUSED is
    // past its expiry while paused and is still taken.
    OrgCodeModel alreadyExpired = code("DONE");
    alreadyExpired.expiresAt = kNow.addDays(-3);
    alreadyExpired.status = QStringLiteral("expired");
    OrgCodeModel never = code("NEVER");
    OrgCodeModel paused = code("PAUSED");
    paused.expiresAt = kNow.addDays(-1);
    paused.status = QStringLiteral("paused");
    QStringList swept;
    for (const OrgCodeModel& c :
         OrgCodeLists::sweepCandidates({atNow, justBefore, alreadyExpired, never, paused}, kNow))
        swept << c.fullCode;
    // The candidates keep the input order; NEVER has no expiry and so cannot qualify.
    EXPECT_EQ(swept, (QStringList{"EARLIER", "PAUSED"}));

    // The microsecond of the backend's text decides.
    ordered_json row = ordered_json::object();
    // The row goes through fromJson, so the expiry is read from the backend's own text with its
    // six-digit fraction.
    row["full_code"] = "MICRO";
    row["created_at"] = "2026-05-01T00:00:00Z";
    row["expires_at"] = "2026-05-10T12:00:00.000000Z";
    EXPECT_TRUE(OrgCodeLists::sweepCandidates({OrgCodeModel::fromJson(row)}, kNow).isEmpty());
    // One microsecond before kNow must still count as earlier, so reading .999999 must not carry
    // the time up to 12:00:00.000, which would equal kNow and leave the code unswept.
    row["expires_at"] = "2026-05-10T11:59:59.999999Z";
    EXPECT_EQ(OrgCodeLists::sweepCandidates({OrgCodeModel::fromJson(row)}, kNow).size(), 1);

    // expired() returns a copy with status expired and no scans remaining; the original justBefore
    // is left as it was.
    const OrgCodeModel gone = OrgCodeLists::expired(justBefore);
    EXPECT_EQ(gone.status, "expired");
    EXPECT_EQ(gone.scansRemaining, 0);
}

TEST(OrgCodeListsTest, AnEditBuildsTheUpdatedCopy)
{
    // The base code has 12 scans against a total limit of 10 and is paused, so the edits below
    // show what applyUpdate derives and what it carries over.
    OrgCodeModel base = code("E", "url", 0, 12);
    base.label = QStringLiteral("Menu");
    base.maxTotalScans = 10;
    base.scansRemaining = 0;
    base.maxScansPerDevice = 3;
    base.expiresAt = kNow.addDays(5);
    base.status = QStringLiteral("paused"); // a pause made while the sheet was open
    base.data = ordered_json::object();
    (*base.data)["url"] = "https://a.example";

    PendingEditResult raise;
    raise.maxTotalScans = 25;
    // Raising the limit to 25 recomputes scans remaining as 25 − 12 = 13; the label and the paused
    // status are carried over, and the copy is not marked a first edit.
    const OrgCodeModel raised = OrgCodeLists::applyUpdate(base, raise);
    EXPECT_EQ(raised.maxTotalScans, 25);
    EXPECT_EQ(raised.scansRemaining, 13);
    EXPECT_EQ(raised.label, QStringLiteral("Menu"));
    EXPECT_EQ(raised.status, "paused");
    EXPECT_FALSE(raised.isFirstEdit);

    PendingEditResult clear;
    clear.clearLabel = true;
    clear.clearExpiry = true;
    clear.maxScansPerDevice = 0; // not sent, so the code keeps its own
    // With both clear flags set, the label and the expiry are removed, and with no label the
    // display name falls back to the sequence part.
    const OrgCodeModel cleared = OrgCodeLists::applyUpdate(base, clear);
    EXPECT_EQ(cleared.label, std::nullopt);
    EXPECT_EQ(cleared.displayName(), cleared.seqPart());
    EXPECT_EQ(cleared.expiresAt, std::nullopt);
    // A per-device limit of 0 counts as not sent, so the code keeps its 3; the total of 10 against
    // 12 scans gives 0 remaining, not −2.
    EXPECT_EQ(cleared.maxScansPerDevice, 3);
    // A set limit below the scans leaves none remaining.
    EXPECT_EQ(cleared.scansRemaining, 0);

    PendingEditResult content;
    content.label = QStringLiteral("Card");
    content.dataType = QStringLiteral("text");
    content.data = ordered_json::object();
    (*content.data)["text"] = "hello";
    content.maxScansPerDevice = 4;
    content.expiry = kNow.addDays(30);
    // Every supplied field replaces the code's own: label, type, data, per-device limit and
    // expiry.
    const OrgCodeModel changed = OrgCodeLists::applyUpdate(base, content);
    EXPECT_EQ(changed.label, QStringLiteral("Card"));
    EXPECT_EQ(changed.dataType, "text");
    EXPECT_EQ((*changed.data)["text"], "hello");
    EXPECT_EQ(changed.maxScansPerDevice, 4);
    EXPECT_EQ(changed.expiresAt, kNow.addDays(30));

    // Without a total limit the remaining scans are the code's own.
    OrgCodeModel open = code("O", "url", 0, 4);
    open.scansRemaining = 99;
    EXPECT_EQ(OrgCodeLists::applyUpdate(open, PendingEditResult{}).scansRemaining, 99);
}

// ---- The card ---------------------------------------------------------------------------

TEST(OrgListCardTest, ShowsScansExpiryBorderAndStatusByStatusAndRole)
{
    // Status texts such as "Active" come from the localized table, so the English strings are
    // loaded first; waitFor blocks until the coroutine finishes.
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    // A light theme from a fixed seed; the error and outline colours expected below are read from
    // the same scheme rather than written out.
    const ThemeData theme = BaseTheme::buildTheme(ColorScheme::fromSeed(0xFF2196F3, false));
    const ColorScheme& s = theme.colorScheme;

    OrgCodeModel limited = code("L", "url", 0, 12);
    limited.maxTotalScans = 10;
    // With 12 scans against a limit of 10 the second number is 0, not −2; after 3 scans it reads
    // 10 / 7.
    EXPECT_EQ(OrgListCard::scanText(limited), "10 / 0");
    limited.scanCount = 3;
    EXPECT_EQ(OrgListCard::scanText(limited), "10 / 7");
    // A code without a total limit shows only its scan count after a multiplication sign.
    EXPECT_EQ(OrgListCard::scanText(code("U", "url", 0, 5)), "×5");
    // An expiry gives the scans left back to the wallet: none are left, whether
    // the list marked it expired itself or loaded it so from the backend.
    limited.scanCount = 2;
    limited.scansRemaining = 8;
    EXPECT_EQ(OrgListCard::scanText(limited), "10 / 8");
    // The expired copy still has just 2 scans of 10, yet reads 10 / 0, so an expired code shows
    // none left.
    EXPECT_EQ(OrgListCard::scanText(OrgCodeLists::expired(limited)), "10 / 0");
    limited.status = QStringLiteral("expired");
    limited.scansRemaining = 0;
    EXPECT_EQ(OrgListCard::scanText(limited), "10 / 0");

    // Days shown are whole days left plus one: 6 d 23 h gives 7, 7 d 1 h gives 8, 1 h gives 1 and
    // exactly 1 d gives 2; 7 days is still orange and 8 is green, while a minute past expiry shows
    // the expired line in the error colour.
    const struct {
        qint64 secondsLeft;
        OrgListCard::ExpiryLine line;
        int days;
        QColor color;
    } expiries[] = {
        {6 * 86400 + 23 * 3600, OrgListCard::ExpiryLine::remaining, 7, OrgListCard::kOrange},
        {7 * 86400 + 3600, OrgListCard::ExpiryLine::remaining, 8, OrgListCard::kGreen},
        {3600, OrgListCard::ExpiryLine::remaining, 1, OrgListCard::kOrange},
        {86400, OrgListCard::ExpiryLine::remaining, 2, OrgListCard::kOrange},
        {-60, OrgListCard::ExpiryLine::expired, 0, s.error},
    };
    for (const auto& e : expiries) {
        OrgCodeModel c = code("X");
        c.expiresAt = kNow.addSecs(e.secondsLeft);
        // Each code differs only in its expiry, and the card is built for a non-admin at kNow.
        const OrgListCard::Presentation p = OrgListCard::present(c, false, kNow, theme);
        EXPECT_EQ(p.expiry, e.line) << e.secondsLeft;
        EXPECT_EQ(p.daysLeft, e.days) << e.secondsLeft;
        EXPECT_EQ(p.expiryColor, e.color) << e.secondsLeft;
    }
    // A code without an expiry gets no expiry line at all.
    EXPECT_EQ(OrgListCard::present(code("N"), false, kNow, theme).expiry, OrgListCard::ExpiryLine::none);

    // Paused and expired codes are blocked and get the error colour at 30 % as border, active ones
    // the outline at 15 %; only an admin gets the status control, and on an expired code not even
    // an admin does.
    const struct {
        const char* status;
        bool admin;
        bool blocked;
        bool control;
        QString text;
        QColor border;
    } statuses[] = {
        {"active", true, false, true, "Active", atOpacity(s.outline, 0.15)},
        {"active", false, false, false, "", atOpacity(s.outline, 0.15)},
        {"paused", true, true, true, "Paused", atOpacity(s.error, 0.3)},
        {"paused", false, true, false, "", atOpacity(s.error, 0.3)},
        {"expired", true, true, false, "", atOpacity(s.error, 0.3)},
        {"expired", false, true, false, "", atOpacity(s.error, 0.3)},
    };
    for (const auto& t : statuses) {
        OrgCodeModel c = code("S");
        c.status = QString::fromLatin1(t.status);
        const OrgListCard::Presentation p = OrgListCard::present(c, t.admin, kNow, theme);
        const QString name = QString::fromLatin1(t.status) + (t.admin ? " admin" : " member");
        EXPECT_EQ(p.blocked, t.blocked) << name.toStdString();
        EXPECT_EQ(p.statusControl, t.control) << name.toStdString();
        EXPECT_EQ(p.statusText, t.text) << name.toStdString();
        EXPECT_EQ(p.borderColor, t.border) << name.toStdString();
        if (t.control) {
            // The control is red on a paused code and green on an active one.
            EXPECT_EQ(p.statusColor, c.isPaused() ? OrgListCard::kRed : OrgListCard::kGreen) << name.toStdString();
        }
        // The status area is empty exactly for the cards that show no control, at this size,
        // direction and font.
        const QRectF area =
            OrgListCard::statusArea(QRectF(0, 0, 400, OrgListCard::kHeight), c, t.admin, Qt::LeftToRight, QFont());
        EXPECT_EQ(area.isEmpty(), !t.control) << name.toStdString();
    }
}

// A code placed on a background picture is stored as the whole picture; its
// card shows the code's part of it, a code stored alone whole.
TEST(OrgListCardTest, TheCardPictureIsTheCodesRegion)
{
    // The payload is treated as opaque; each card picture must still decode to exactly this text.
    const QString payload = QStringLiteral("https://lumora.example/q/?t=S1g3UFEyTVotMDAwNDE");
    // A plain 900 × 600 scene; compositing the code onto it gives a stored picture that is the
    // whole scene with the code as one region of it.
    QImage scene(900, 600, QImage::Format_RGB32);
    scene.fill(QColor(0xFF, 0xEC, 0xB3));
    const QByteArray placed = QCoro::waitFor(QRGeneratorService::compositeQROnBackground(
        ImageCodec::encodePng(std::move(scene)), payload, QRStyleOptions(), 0.25, 0.7, 0.3));
    // The same payload generated on its own, with no background image and default options.
    const QByteArray alone = QCoro::waitFor(QRGeneratorService::generateQRWithBackground(std::nullopt, payload, {}));
    // A white 3:2 picture with no code in it, for the fallback case.
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);

    const struct {
        const char* name;
        QImage picture;
        double least; // the code's share of the card picture's width
    } cases[] = {
        {"placed", ImageCodec::decode(placed), 0.75},
        {"alone", ImageCodec::decode(alone), 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage card = OrgCardPictures::cardPicture(c.picture);
        // The card picture's longer side never exceeds kKeptSide.
        EXPECT_LE(std::max(card.width(), card.height()), OrgCardPictures::kKeptSide);
        EXPECT_EQ(QRDecoderCore::decodeSync(ImageCodec::encodePng(card)), std::optional<QString>(payload));
        const std::optional<QRectF> code = QRDecoderCore::locateSync(card);
        ASSERT_TRUE(code);
        // The located code must span at least 75 % of the card picture's width, so for the scene
        // the card is cut to the code's region rather than showing the whole scene.
        EXPECT_GE(code->width() / card.width(), c.least) << card.width() << " px, the code " << code->width();
    }
    // No code to find: the whole picture, made small.
    const QImage card = OrgCardPictures::cardPicture(blank);
    // With no code found, the whole picture is scaled to kKeptSide wide and two thirds of that
    // tall, keeping the 3:2 shape of 300 × 200.
    EXPECT_EQ(card.size(), QSize(OrgCardPictures::kKeptSide, OrgCardPictures::kKeptSide * 2 / 3));
}

// A code stored without a background is transparent: on a dark card it stands
// on a light plate, as on a light one, in either direction.
TEST(OrgListCardTest, ATransparentCodeStandsOnALightPlateOnADarkCard)
{
    QRStyleOptions withoutBackground;
    // A fully transparent light colour leaves the background and light modules transparent; the
    // asserts confirm the corner pixel has alpha 0.
    withoutBackground.colors.light = 0x00000000;
    const QImage picture = ImageCodec::decode(QCoro::waitFor(QRGeneratorService::generateQRWithBackground(
        std::nullopt, QStringLiteral("https://lumora.example/q/1"), withoutBackground)));
    ASSERT_TRUE(picture.hasAlphaChannel());
    ASSERT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the code is stored without a background";
    // The card picture is made once and painted in each of the four theme and direction
    // combinations below.
    const QImage card = OrgCardPictures::cardPicture(picture);
    for (const bool dark : {true, false}) {
        const ThemeData theme = BaseTheme::buildTheme(ColorScheme::fromSeed(0xFF2196F3, dark));
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (direction == Qt::LeftToRight ? "ltr" : "rtl"));
            // The shot is the card's own size and starts as the theme's background, so any
            // transparent pixel in the picture would show that colour.
            QImage shot(400, OrgListCard::kHeight, QImage::Format_ARGB32_Premultiplied);
            shot.fill(theme.scaffoldBackground);
            {
                QPainter p(&shot);
                OrgListCard::paint(p, QRectF(shot.rect()), code("ORG1-1"), false, &card, theme, direction, QFont(),
                                   kNow);
            }
            // The picture's square at the start side, vertically centred.
            const int side = OrgListCard::kPictureSide;
            // In left-to-right layout the square sits kPadding from the left edge, in
            // right-to-left kPadding from the right.
            const int left =
                direction == Qt::LeftToRight ? OrgListCard::kPadding : shot.width() - OrgListCard::kPadding - side;
            const QRect box(left, (shot.height() - side) / 2, side, side);
            // Counts pixels brighter than grey 200; more than a third of the square must be light,
            // which a dark background showing through the transparent parts would prevent.
            int light = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    light += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
            // A code is about half light modules and quiet zone; the dark card shows through none of it.
            EXPECT_GT(light, side * side / 3) << light << " light pixels of " << side * side;
        }
    }
}

// A card's picture is the code made small: each shown pixel averages the
// picture's pixels under it, so fine modules never alias into a mosaic; a
// picture smaller than its place is enlarged in whole steps and stays sharp.
TEST(OrgListCardTest, TheCardPictureIsAveragedWhenReducedAndSharpWhenEnlarged)
{
    const ThemeData theme = BaseTheme::buildTheme(ColorScheme::fromSeed(0xFF2196F3, false));
    const int side = OrgListCard::kPictureSide;
    // Black and white noise of single pixels, as a code's modules seen from afar.
    const auto noise = [](int n) {
        QImage image(n, n, QImage::Format_RGB32);
        // A linear congruential generator with a fixed seed draws the same pattern in every run;
        // bit 16 of the state picks each pixel's black or white.
        quint32 state = 12345;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                state = state * 1664525u + 1013904223u;
                image.setPixel(x, y, (state >> 16) & 1 ? 0xFFFFFFFF : 0xFF000000);
            }
        return image;
    };
    // Reductions use pictures three times the shown size in device pixels, so each shown pixel
    // covers a 3 × 3 block; enlargements use a quarter of the logical side. Averaged cases allow a
    // mean grey difference of 20, sharp ones 4.
    const struct {
        const char* name;
        int pictureSide;
        double ratio; // device pixels per logical pixel
        double most; // the largest mean difference from the expected pixels
    } cases[] = {
        {"reduced threefold", side * 3, 1.0, 20},
        {"reduced threefold at pixel ratio 2", side * 6, 2.0, 20},
        {"enlarged fourfold", side / 4, 1.0, 4},
        {"enlarged at pixel ratio 2", side / 4, 2.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = noise(c.pictureSide);
        // The shot holds device pixels while painting uses the logical 400 × kHeight rectangle,
        // scaled by the pixel ratio.
        QImage shot(int(400 * c.ratio), int(OrgListCard::kHeight * c.ratio), QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(c.ratio);
        shot.fill(theme.scaffoldBackground);
        {
            QPainter p(&shot);
            OrgListCard::paint(p, QRectF(0, 0, 400, OrgListCard::kHeight), code("ORG1-1"), false, &picture, theme,
                               Qt::LeftToRight, QFont(), kNow);
        }
        // The picture's square in device pixels, its rounded corners left out.
        const int shown = int(side * c.ratio);
        const int left = int(OrgListCard::kPadding * c.ratio);
        const int top = int((OrgListCard::kHeight - side) / 2 * c.ratio);
        // Rounding the scaled corner radius up keeps every sampled pixel clear of the rounded
        // corners.
        const int inset = int(std::ceil(OrgListCard::kPictureRadius * c.ratio));
        // For the reduced cases per is 3; for the enlarged ones the integer division gives 0,
        // which selects the nearest-pixel expectation below.
        const int per = c.pictureSide / shown; // picture pixels per shown pixel when reduced
        double difference = 0;
        int count = 0;
        for (int y = inset; y < shown - inset; ++y)
            for (int x = inset; x < shown - inset; ++x) {
                int expected = 0;
                // A reduced pixel is expected to be the mean grey of its per × per block, near mid
                // grey for this noise, whereas picking single source pixels would give full black
                // or white and exceed the limit of 20.
                if (per >= 1) {
                    for (int dy = 0; dy < per; ++dy)
                        for (int dx = 0; dx < per; ++dx)
                            expected += qGray(picture.pixel(x * per + dx, y * per + dy));
                    expected /= per * per;
                } else {
                    // An enlarged pixel is expected to equal its one source pixel: a picture of
                    // side / 4 gives each source pixel a 4 × 4 block of shown pixels, 8 × 8 at
                    // ratio 2.
                    expected = qGray(picture.pixel(x * c.pictureSide / shown, y * c.pictureSide / shown));
                }
                difference += std::abs(qGray(shot.pixel(left + x, top + y)) - expected);
                ++count;
            }
        // The mean absolute grey difference over the inset square must stay below the case's
        // limit.
        EXPECT_LT(difference / count, c.most);
    }
}

TEST(OrgListCardTest, PrivateCodesKeepTheirShortIdAndUnknownVisibilitiesFallBack)
{
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    const ThemeData theme = BaseTheme::buildTheme(ColorScheme::fromSeed(0xFF2196F3, true));
    // A private code with a label shows the label as its name and the part after the org prefix,
    // K3Z, on a second line.
    OrgCodeModel labelled = code("ORG1-K3Z");
    labelled.label = QStringLiteral("Staff door");
    labelled.visibility = QStringLiteral("private_org");
    OrgListCard::Presentation p = OrgListCard::present(labelled, false, kNow, theme);
    EXPECT_EQ(p.name, "Staff door");
    EXPECT_EQ(p.shortIdLine, QStringLiteral("K3Z"));
    EXPECT_EQ(p.visibilityColor, OrgVisStyle::kPrivate);

    OrgCodeModel bare = labelled;
    bare.label.reset();
    p = OrgListCard::present(bare, false, kNow, theme);
    // Without a label the short id becomes the name, so the second line is dropped rather than
    // repeated.
    EXPECT_EQ(p.name, "K3Z");
    EXPECT_EQ(p.shortIdLine, std::nullopt);

    OrgCodeModel publicLabelled = labelled;
    publicLabelled.visibility = QStringLiteral("public_tracked");
    p = OrgListCard::present(publicLabelled, false, kNow, theme);
    // A public visibility shows no short id line even with a label.
    EXPECT_EQ(p.shortIdLine, std::nullopt);
    EXPECT_EQ(p.visibilityColor, OrgVisStyle::kTracked);

    OrgCodeModel odd = labelled;
    odd.visibility = QStringLiteral("partner_only");
    p = OrgListCard::present(odd, false, kNow, theme);
    // The card falls back to the primary colour, the badge without one to violet.
    EXPECT_EQ(p.visibilityColor, theme.colorScheme.primary);
    // colorFor and iconFor give every unknown visibility the same fallback, whose icon differs
    // from private_org's; labelFor returns an unknown value unchanged and English labels for the
    // known ones.
    EXPECT_EQ(OrgVisStyle::colorFor("partner_only"), OrgVisStyle::kPrivate);
    EXPECT_EQ(OrgVisStyle::iconFor("partner_only"), OrgVisStyle::iconFor("something_else"));
    EXPECT_NE(OrgVisStyle::iconFor("partner_only"), OrgVisStyle::iconFor("private_org"));
    EXPECT_EQ(OrgVisBadge::labelFor("partner_only"), "partner_only");
    EXPECT_EQ(OrgVisBadge::labelFor("public_direct"), "Self Tracking");
    EXPECT_EQ(OrgVisBadge::labelFor("public_tracked"), "Track All");
    EXPECT_EQ(OrgVisStyle::colorFor("public_direct"), QColor(0xFF378ADD));
}

// ---- Report file names ------------------------------------------------------------------

TEST(OrgCodeFileNamesTest, PartsAreCutToTheirByteLimitBetweenCharacters)
{
    const QDate day(2026, 5, 10);
    // All-codes names are account_, the org code and the date as yyyyMMdd; single-code names
    // replace slashes and colons with underscores.
    EXPECT_EQ(QRPdfService::orgAllCodesFileName("ORG1", day), "account_ORG1_20260510.pdf");
    EXPECT_EQ(QRPdfService::orgCodeFileName("a/b:c", day), "qr_a_b_c_20260510.pdf");
    // Each part is cut to at most 120 UTF-8 bytes without splitting a character: 200 ASCII letters
    // keep 120, 300 two-byte Arabic letters keep 60, and 41 three-byte euro signs keep 40, since a
    // 41st would need 123 bytes.
    const struct {
        QString part;
        qsizetype expectedChars;
    } cases[] = {
        {QString(200, QLatin1Char('a')), 120},
        {QString(300, QChar(0x0639)), 60}, // Arabic: two bytes each
        {QString(41, QChar(0x20AC)), 40}, // three bytes each: 40 fit
        {QString(QLatin1Char('a')) + QString::fromUtf8("😀").repeated(40), 1 + 2 * 29}, // 1 + 29 * 4 = 117
        {QStringLiteral("short"), 5},
    };
    for (const auto& c : cases) {
        const QString cut = QRPdfService::safeFileNamePart(c.part);
        EXPECT_EQ(cut.size(), c.expectedChars) << c.part.left(4).toStdString();
        EXPECT_LE(cut.toUtf8().size(), 120);
        // The cut never ends on a high surrogate, so each four-byte emoji is kept or dropped
        // whole; a 30th one would bring the part to 121 bytes.
        EXPECT_FALSE(cut.isEmpty() || cut.back().isHighSurrogate());
    }
    // Even a part cut to its limit keeps the qr_ prefix and the date suffix intact.
    const QString arabic(300, QChar(0x0639));
    const QString name = QRPdfService::orgCodeFileName(arabic, day);
    EXPECT_TRUE(name.endsWith("_20260510.pdf"));
    EXPECT_TRUE(name.startsWith("qr_"));
}

} // namespace lumora_test_unit_orgcodes_org_code_lists_test
