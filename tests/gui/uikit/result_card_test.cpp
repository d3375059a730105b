/*
 * Tests for QRResultCard, the widget that shows one parsed QR payload as a title, labelled field
 * rows, an action button, copy buttons and, from two scans on, a count badge with a reset button.
 * The fixture builds a 480 by 800 screen that holds its own ScreenMessageArea and the card in a
 * vertical layout, and its helpers reach the card's parts by object name. Links the card hands to
 * the system go through the opener set on QRResultLinks, which here is recordOpen: it logs each
 * URL and answers from two globals. SetUp fixes the backend base URL and a stored device code, so
 * the tests can check which links get those values added to their query.
 */
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

#include "app/startup.h"
#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "core/brand_icons.h"
#include "core/preferences.h"
#include "core/theme/base_theme.h"
#include "qr/read/qr_result_parser.h"
#include "support/event_wait.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "widgets/common/screen_message_area.h"
#include "widgets/common/wrapping_label.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/qr_result_links.h"
#include "widgets/reader/reveal_count_badge.h"

namespace lumora_test_gui_uikit_result_card_test {

namespace {

using Tone = ScreenMessageArea::Tone;

// Expected texts are looked up in the active table, so the assertions keep holding if the wording
// in the table changes.
QString tr(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// Runs five rounds of pending events so that showing, layout and queued work settle before
// assertions. Five is a fixed count, not a wait on any condition.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Links handed to the system, and what the system answers.
QList<QUrl> g_opened;
// What recordOpen reports back. Setting it to false makes the card treat the link as not opened
// and fall back to copying it.
bool g_openAnswer = true;
// When set, recordOpen throws. This lets a test check that the card catches the failure and shows
// an error message.
bool g_openThrows = false;

// The throw comes before the URL is recorded, so a throwing call leaves g_opened unchanged.
bool recordOpen(const QUrl& url)
{
    if (g_openThrows)
        throw std::runtime_error("no handler");
    g_opened << url;
    return g_openAnswer;
}

// A screen with its own message area holding one result card.
class ResultCardTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // Fonts are loaded before any card is built, so text measured in the line tests uses the
        // same fonts as the running app.
        Startup::loadFonts();
        AppLocalizations::selectTable(QStringLiteral("en"));
        // The globals outlive each test, so the opener is installed again and its log and answers
        // are reset before every test.
        QRResultLinks::setUrlOpener(&recordOpen);
        g_opened.clear();
        g_openAnswer = true;
        g_openThrows = false;
        BackendConfig config = BackendConfig::current();
        config.baseUrl = QStringLiteral("http://127.0.0.1:54321");
        BackendConfig::setCurrent(config);
        // This stored value is the "d" parameter the card adds to resolver links of the backend.
        Preferences::instance().setString(QStringLiteral("smart_qr_device_code"), QStringLiteral("dev-123"));
        // Clears the clipboard so that text left by an earlier test can't satisfy a copy check.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // The card is a child of the screen through its layout, so resetting the screen deletes
        // it. The raw pointer is cleared first so it never points at a deleted widget.
        card = nullptr;
        screen.reset();
        // Removes the opener so no later code calls recordOpen, then restores the backend
        // configuration this fixture changed.
        QRResultLinks::setUrlOpener(nullptr);
        BackendConfig::reset();
    }

    QRResultCard* show(const QString& payload, int scanCount = 0)
    {
        // Goes through the real parser, so each test covers both the parsing and what the card
        // makes of the result.
        return show(QRResultParser::parse(payload), scanCount);
    }
    // Each call replaces the previous screen. Assigning the unique_ptr deletes the old screen
    // together with its area and card, so card and area always refer to the latest ones.
    QRResultCard* show(const QRResult& result, int scanCount = 0)
    {
        screen = std::make_unique<QWidget>();
        screen->resize(480, 800);
        // The area is a child of the screen itself, which the message tests use as the screen's
        // own area.
        area = new ScreenMessageArea(screen.get());
        auto* layout = new QVBoxLayout(screen.get());
        // The reset callback only counts calls into resets, which the badge test reads after
        // clicking reset.
        card = new QRResultCard(
            result, [this] { ++resets; }, scanCount);
        layout->addWidget(card);
        // The stretch keeps the card at its natural height at the top of the tall screen.
        layout->addStretch();
        screen->show();
        settle();
        return card;
    }

    // Returns label and value pairs in the order findChildren gives the rows. The tests compare
    // whole ordered lists, so the card's row order is part of what they check.
    QList<QPair<QString, QString>> shownFields() const
    {
        QList<QPair<QString, QString>> out;
        for (QWidget* row : card->findChildren<QWidget*>(QStringLiteral("fieldRow"))) {
            out << qMakePair(row->findChild<QLabel*>(QStringLiteral("fieldLabel"))->text(),
                             row->findChild<WrappingLabel*>(QStringLiteral("fieldValue"))->text());
        }
        return out;
    }
    // The card's header label, which holds either a translated kind name or a fixed service name.
    QString title() const { return card->findChild<QLabel*>(QStringLiteral("typeTitle"))->text(); }
    QPushButton* actionButton() const { return card->findChild<QPushButton*>(QStringLiteral("actionButton")); }
    void pressAction()
    {
        // Clicks the button like a user would, then settles so any message or clipboard change has
        // landed.
        QTest::mouseClick(actionButton(), Qt::LeftButton);
        settle();
    }
    void open(const QString& url)
    {
        // Calls launchUrl directly rather than through a kind's button, so any string can be
        // tried. waitForTask waits until the returned task has finished.
        waitForTask(card->launchUrl(url));
        settle();
    }
    QString message() const { return area->currentText(); }

    std::unique_ptr<QWidget> screen;
    ScreenMessageArea* area = nullptr;
    QRResultCard* card = nullptr;
    // Number of times the card called its reset callback.
    int resets = 0;
};

// ---- What the card shows for each kind of content ------------------------------

struct FieldsCase {
    const char* payload;
    QRResultType type;
    const char* titleKey; // null: the service's own name below
    // Used only when titleKey is null. It is compared as written and never translated.
    const char* fixedTitle;
    QList<QPair<const char*, const char*>> fields; // label key (or label as shown), value
    // Table key of the action button's text.
    const char* actionKey;
};

// Each case parses a payload, checks the kind chosen, then the title, the field rows in order, the
// action label and the shared "scanned" caption. For example, the mailto query decodes "See%20you"
// to "See you". The vCard ADR ";;1 Main St;Springfield" becomes "1 Main St, Springfield", with its
// empty parts dropped. WiFi "H:true" adds a Hidden row reading "Yes". The two service kinds use
// fixed names as titles, and the shop link's "Product" and the wallet's labels are shown
// untranslated.
TEST_F(ResultCardTest, FieldsTitleAndActionOfEachKind)
{
    const FieldsCase cases[] = {
        {"https://example.com/page",
         QRResultType::url,
         "qrReaderTypeUrl",
         nullptr,
         {{"qrReaderFieldUrl", "https://example.com/page"}},
         "qrReaderActionOpen"},
        {"mailto:ann@example.com?subject=Hi&body=See%20you",
         QRResultType::email,
         "qrReaderTypeEmail",
         nullptr,
         {{"qrReaderFieldEmail", "ann@example.com"}, {"qrReaderFieldSubject", "Hi"}, {"qrReaderFieldBody", "See you"}},
         "qrReaderActionEmail"},
        {"tel:+15551234",
         QRResultType::phone,
         "qrReaderTypePhone",
         nullptr,
         {{"qrReaderFieldPhone", "+15551234"}},
         "qrReaderActionCall"},
        {"WIFI:T:WPA;S:Home Net;P:s3cret;H:true;;",
         QRResultType::wifi,
         "qrReaderTypeWifi",
         nullptr,
         {{"qrReaderFieldSsid", "Home Net"},
          {"qrReaderFieldPassword", "s3cret"},
          {"qrReaderFieldSecurity", "WPA"},
          {"qrReaderFieldHidden", "Yes"}},
         "qrReaderActionWifi"},
        {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nTEL:+1555\nEMAIL:ann@example.com\nORG:Acme\nTITLE:CTO\n"
         "URL:https://acme.example\nADR:;;1 Main St;Springfield\nEND:VCARD",
         QRResultType::contact,
         "qrReaderTypeContact",
         nullptr,
         {{"qrReaderFieldName", "Ann Lee"},
          {"qrReaderFieldPhone", "+1555"},
          {"qrReaderFieldEmail", "ann@example.com"},
          {"qrReaderFieldOrganization", "Acme"},
          {"qrReaderFieldTitle", "CTO"},
          {"qrReaderFieldWebsite", "https://acme.example"},
          {"qrReaderFieldAddress", "1 Main St, Springfield"}},
         "qrReaderActionContact"},
        {"sms:+15551234?body=Hello%20there",
         QRResultType::sms,
         "qrReaderTypeSms",
         nullptr,
         {{"qrReaderFieldPhone", "+15551234"}, {"qrReaderFieldMessage", "Hello there"}},
         "qrReaderActionSms"},
        {"geo:48.85,2.35?q=Eiffel%20Tower",
         QRResultType::location,
         "qrReaderTypeLocation",
         nullptr,
         {{"qrReaderFieldName", "Eiffel Tower"},
          {"qrReaderFieldLatitude", "48.85"},
          {"qrReaderFieldLongitude", "2.35"}},
         "qrReaderActionMap"},
        {"BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20240101T100000Z\nDTEND:20240101\nLOCATION:Hall\n"
         "DESCRIPTION:Bring badge\nEND:VEVENT",
         QRResultType::event,
         "qrReaderTypeEvent",
         nullptr,
         {{"qrReaderFieldTitle", "Launch"},
          {"qrReaderFieldStart", "2024-01-01  10:00"},
          {"qrReaderFieldEnd", "2024-01-01 (\u0637\u0648\u0627\u0644 \u0627\u0644\u064a\u0648\u0645)"},
          {"qrReaderFieldLocation", "Hall"},
          {"qrReaderFieldDescription", "Bring badge"}},
         "qrReaderActionEvent"},
        {"https://wa.me/15551234?text=hi",
         QRResultType::whatsapp,
         nullptr,
         "WhatsApp",
         {{"qrReaderFieldPhone", "15551234"}, {"qrReaderFieldMessage", "hi"}},
         "qrReaderActionOpen"},
        {"https://x.com/@someone",
         QRResultType::x,
         nullptr,
         "X",
         {{"qrReaderFieldName", "@someone"}},
         "qrReaderActionOpen"},
        {"market://details?id=com.example",
         QRResultType::app,
         "qrReaderTypeApp",
         nullptr,
         {{"qrReaderFieldUrl", "market://details?id=com.example"}},
         "qrReaderActionOpen"},
        {"https://search.google.com/local/writereview?placeid=abc",
         QRResultType::googleReview,
         "qrTypeGoogleReview",
         nullptr,
         {{"qrReaderFieldUrl", "https://search.google.com/local/writereview?placeid=abc"}},
         "qrReaderActionOpen"},
        {"https://wa.me/p/998877/15551234",
         QRResultType::whatsappShop,
         "qrTypeWhatsappShop",
         nullptr,
         {{"qrReaderFieldPhone", "15551234"}, {"Product", "998877"}},
         "qrReaderActionOpen"},
        // Wallet labels are shown as they are.
        {"BITCOIN:1AbC?amount=0.5",
         QRResultType::wallet,
         "qrTypeWallet",
         nullptr,
         {{"coin", "bitcoin"}, {"address", "1AbC"}, {"amount", "0.5"}},
         "qrReaderActionCopy"},
        {"just some words",
         QRResultType::text,
         "qrReaderTypeText",
         nullptr,
         {{"qrReaderFieldText", "just some words"}},
         "qrReaderActionCopy"},
    };
    for (const FieldsCase& c : cases) {
        // Tags any failure with the payload, since every case runs inside this one test.
        SCOPED_TRACE(c.payload);
        show(QString::fromUtf8(c.payload));
        // An ASSERT inside the loop returns from the whole test, so a wrong kind stops the
        // remaining cases too.
        ASSERT_EQ(card->result().type, c.type);
        EXPECT_EQ(title(), c.titleKey ? tr(c.titleKey) : QString::fromUtf8(c.fixedTitle));
        QList<QPair<QString, QString>> expected;
        for (const auto& [label, value] : c.fields) {
            // Labels beginning with "qr" are table keys and get translated. Others, such as
            // "Product" or "coin", are compared exactly as written.
            const QString shown =
                QString::fromLatin1(label).startsWith(QLatin1String("qr")) ? tr(label) : QString::fromLatin1(label);
            expected << qMakePair(shown, QString::fromUtf8(value));
        }
        EXPECT_EQ(shownFields(), expected);
        EXPECT_EQ(actionButton()->text(), tr(c.actionKey));
        EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("scannedText"))->text(), tr("qrReaderScanned"));
    }
}

// The bands of rows holding ink in a widget drawn alone on a transparent image: one per line of text.
int inkBands(QWidget* widget)
{
    // Counts runs of consecutive pixel rows that hold at least one pixel with alpha above 128. Two
    // text lines with blank leading between them give 2. Faint anti-aliased edges below that alpha
    // don't count as ink.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, leaving out DrawWindowBackground, so the background stays
    // transparent and only drawn glyphs show as ink.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // The inner loop stops at the first inked pixel, since one is enough to mark the row.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qAlpha(image.pixel(x, y)) > 128;
        // A band is counted only where a row with ink follows a blank row or is the first row.
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

// A line break inside a value is a line on the card, in every kind whose values can hold one,
// whether it came as LF or CRLF.
TEST_F(ResultCardTest, LineBreaksInAValueShowAsLines)
{
    // The breaks arrive in different forms: as percent-encoded %0A or %0D%0A in query values, as
    // raw LF or CRLF in plain text, and as a backslash followed by n inside the vEvent DESCRIPTION
    // and vCard ADR values.
    const struct {
        const char* payload;
        const char* label;
    } cases[] = {
        {"mailto:ann@example.com?subject=Hi&body=Line%20one%0ALine%20two", "qrReaderFieldBody"},
        {"mailto:ann@example.com?body=Line%20one%0D%0ALine%20two", "qrReaderFieldBody"},
        {"sms:+15551234?body=Line%20one%0ALine%20two", "qrReaderFieldMessage"},
        {"https://wa.me/15551234?text=Line%20one%0ALine%20two", "qrReaderFieldMessage"},
        {"Line one\nLine two", "qrReaderFieldText"},
        {"Line one\r\nLine two", "qrReaderFieldText"},
        {"BEGIN:VEVENT\nSUMMARY:Launch\nDESCRIPTION:Line one\\nLine two\nEND:VEVENT", "qrReaderFieldDescription"},
        {"BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nADR:;;Line one\\nLine two;;;;\nEND:VCARD", "qrReaderFieldAddress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        show(QString::fromUtf8(c.payload));
        WrappingLabel* value = nullptr;
        // Finds the row by its translated label. If several rows matched, the last one found would
        // be used.
        for (QWidget* row : card->findChildren<QWidget*>(QStringLiteral("fieldRow")))
            if (row->findChild<QLabel*>(QStringLiteral("fieldLabel"))->text() == tr(c.label))
                value = row->findChild<WrappingLabel*>(QStringLiteral("fieldValue"));
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(value->text().contains(QLatin1Char('\n')));
        // Wide enough for both lines on one: the break alone makes the second line.
        const int line = QFontMetrics(value->font()).height();
        // At a width of 2000 no wrapping takes place, so a height of at least two line heights but
        // under three means the break alone made exactly one extra line.
        EXPECT_GE(value->heightForWidth(2000), 2 * line);
        EXPECT_LT(value->heightForWidth(2000), 3 * line);
        // The height check alone would pass with an empty second line, so counting drawn bands
        // also checks that both lines are actually painted.
        EXPECT_EQ(inkBands(value), 2);
    }
}

// Runs through every enum value from 0 up to text, and for each checks that its texts are in the
// table and that service kinds carry their brand look.
TEST_F(ResultCardTest, EveryKindHasTextsInTheTablesAndItsColour)
{
    const ThemeData theme = BaseTheme::defaultLight();
    for (int i = 0; i <= int(QRResultType::text); ++i) {
        const auto type = QRResultType(i);
        const QString name = qrResultTypeName(type);
        SCOPED_TRACE(name.toStdString());
        const QRResultPresentation p = QRResultPresentation::of(type);
        if (p.titleIsKey) {
            // A translation equal to its key is taken to mean the key is missing from the table.
            EXPECT_NE(AppLocalizations::translate(p.title), p.title) << "title key missing from the table";
        }
        EXPECT_NE(AppLocalizations::translate(p.actionLabelKey), p.actionLabelKey);
        // Outside services wear their brand glyph and colour.
        if (!p.titleIsKey) {
            ASSERT_TRUE(BrandIcons::byKind(name).has_value());
            EXPECT_EQ(p.headerIcon, *BrandIcons::byKind(name));
            EXPECT_EQ(p.actionIcon, *BrandIcons::byKind(name));
            EXPECT_EQ(QRResultPresentation::typeColor(type, theme).rgba(), BrandIcons::colorOf(name));
            EXPECT_EQ(p.action, QRResultPresentation::Action::open);
        }
    }
    // A few kinds have fixed ARGB colours, while contact and text follow the theme's primary and
    // secondary colours.
    EXPECT_EQ(QRResultPresentation::typeColor(QRResultType::url, theme).rgba(), 0xFF2196F3u);
    EXPECT_EQ(QRResultPresentation::typeColor(QRResultType::whatsappShop, theme).rgba(), 0xFF25D366u);
    EXPECT_EQ(QRResultPresentation::typeColor(QRResultType::googleReview, theme).rgba(), 0xFFFFC107u);
    EXPECT_EQ(QRResultPresentation::typeColor(QRResultType::contact, theme), theme.colorScheme.primary);
    EXPECT_EQ(QRResultPresentation::typeColor(QRResultType::text, theme), theme.colorScheme.secondary);
    // typeLabel gives a service name without any translation.
    EXPECT_EQ(QRResultPresentation::typeLabel(QRResultType::threads), QStringLiteral("Threads"));
}

TEST_F(ResultCardTest, ServiceNamesStayTheSameInEveryLanguage)
{
    // Under the "ar" table the service title stays "WhatsApp" while the field label comes from
    // that table.
    AppLocalizations::selectTable(QStringLiteral("ar"));
    show(QStringLiteral("https://wa.me/15551234"));
    EXPECT_EQ(title(), QStringLiteral("WhatsApp"));
    EXPECT_EQ(shownFields().value(0).first, tr("qrReaderFieldPhone"));
    // Checks that the "ar" label really differs from "Phone", so the test can't pass just because
    // the table fell back to English.
    EXPECT_NE(tr("qrReaderFieldPhone"), QStringLiteral("Phone"));
    // Puts back the English table the fixture expects for the rest of the run.
    AppLocalizations::selectTable(QStringLiteral("en"));
}

TEST_F(ResultCardTest, TheCountBadgeShowsFromTwoScansOnAndResetCallsTheOwner)
{
    // A count of 1 shows no badge. From 2 on, a badge shows the count and is not in its pro form.
    show(QStringLiteral("hello"), 1);
    EXPECT_EQ(card->findChild<RevealCountBadge*>(), nullptr);
    show(QStringLiteral("hello"), 2);
    RevealCountBadge* badge = card->findChild<RevealCountBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->count(), 2);
    EXPECT_FALSE(badge->pro());

    auto* reset = card->findChild<QToolButton*>(QStringLiteral("resetButton"));
    EXPECT_EQ(reset->toolTip(), tr("qrReaderReset"));
    // One click on reset calls the owner's callback exactly once.
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(resets, 1);
}

// ---- Copying ------------------------------------------------------------------

TEST_F(ResultCardTest, CopyButtonsCopyTheValueAndAllFields)
{
    // Without an H part, the WiFi payload gives three rows (SSID, password, security), so rows[1]
    // is the password row.
    show(QStringLiteral("WIFI:T:WPA;S:Home;P:pw;;"));
    const auto rows = card->findChildren<QWidget*>(QStringLiteral("fieldRow"));
    ASSERT_EQ(rows.size(), 3);
    QTest::mouseClick(rows[1]->findChild<QToolButton*>(QStringLiteral("fieldCopyButton")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pw"));
    // A copy confirmation uses the neutral tone, not the success tone.
    EXPECT_EQ(message(), tr("qrReaderCopied"));
    EXPECT_EQ(area->currentTone(), Tone::neutral);

    // Copy-all joins "label: value" lines with newlines and adds no newline after the last line.
    QTest::mouseClick(card->findChild<QToolButton*>(QStringLiteral("copyAllButton")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              tr("qrReaderFieldSsid") + ": Home\n" + tr("qrReaderFieldPassword") + ": pw\n"
                  + tr("qrReaderFieldSecurity") + ": WPA");
}

TEST_F(ResultCardTest, CopyAllLeavesOutEmptyValues)
{
    // An empty payload still yields one text row with an empty value.
    show(QStringLiteral(""));
    ASSERT_EQ(shownFields().size(), 1); // the empty "Text" row is still shown
    // The clipboard is filled beforehand so the empty result proves copy-all wrote an empty string
    // rather than leaving the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(card->findChild<QToolButton*>(QStringLiteral("copyAllButton")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());

    QRResult mixed;
    mixed.fields = {{QStringLiteral("Name"), QString()}, {QStringLiteral("coin"), QStringLiteral("ton")}};
    // The empty Name value is dropped, and the wallet label "coin" is kept as given.
    EXPECT_EQ(QRResultPresentation::formatAllFieldsForCopy(mixed), QStringLiteral("coin: ton"));
}

TEST_F(ResultCardTest, CopyKindsCopyTheRawText)
{
    // The spaces around the payload are trimmed from the copied text, and a wallet kind's action
    // copies rather than opens.
    show(QStringLiteral("  bitcoin:1AbC?amount=2  "));
    pressAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bitcoin:1AbC?amount=2"));
    EXPECT_EQ(message(), tr("qrReaderCopied"));
    EXPECT_TRUE(g_opened.isEmpty());
}

// ---- Opening links -------------------------------------------------------------

TEST_F(ResultCardTest, OpenActionsHandTheLinkToTheSystem)
{
    const struct {
        const char* payload;
        const char* opened;
    } cases[] = {
        {"www.example.com/a", "https://www.example.com/a"},
        {"https://example.com/x?y=1", "https://example.com/x?y=1"},
        {"mailto:ann@example.com", "mailto:ann@example.com"},
        {"tel:+15551234", "tel:+15551234"},
        {"sms:+15551234", "sms:+15551234"},
        {"HTTPS://Example.com/Up", "https://example.com/Up"},
        {"https://maps.google.com/?q=48.85,2.35", "https://maps.google.com/?q=48.85,2.35"},
        {"geo:48.85,2.35", "https://maps.google.com/?q=48.85,2.35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        g_opened.clear();
        show(QString::fromLatin1(c.payload));
        pressAction();
        ASSERT_EQ(g_opened.size(), 1);
        EXPECT_EQ(g_opened[0].toString(QUrl::FullyEncoded), QString::fromLatin1(c.opened));
        // A link that opens successfully leaves no message on the screen.
        EXPECT_FALSE(area->isShowing());
    }
}

TEST_F(ResultCardTest, LinksWithOtherSchemesAreCopiedNotOpened)
{
    // Links with schemes outside the opened set are copied and confirmed with the link-copied
    // message instead of being opened.
    for (const char* payload :
         {"market://details?id=com.example", "tg://resolve?domain=someone", "spotify:artist:123"}) {
        SCOPED_TRACE(payload);
        show(QString::fromLatin1(payload));
        pressAction();
        EXPECT_TRUE(g_opened.isEmpty());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(payload));
        EXPECT_EQ(message(), tr("qrReaderLinkCopied"));
    }
    // "smsto:" opens as the "sms:" link the system knows.
    show(QStringLiteral("smsto:+15551234:hi"));
    pressAction();
    ASSERT_EQ(g_opened.size(), 1);
    EXPECT_EQ(g_opened.first().toString(), QStringLiteral("sms:+15551234?body=hi"));
    g_opened.clear();

    show(QStringLiteral("hello"));
    // Given straight to launchUrl, file, javascript, ftp and scheme-less strings are copied, never
    // opened.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "example.com"}) {
        SCOPED_TRACE(link);
        open(QString::fromLatin1(link));
        EXPECT_TRUE(g_opened.isEmpty());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(link));
        EXPECT_EQ(message(), tr("qrReaderLinkCopied"));
    }
}

TEST_F(ResultCardTest, ALinkTheSystemCannotOpenIsCopiedAsGiven)
{
    // When the opener returns false it has still been called once. The card then copies the
    // payload as scanned, not the https form it tried, with a neutral tone.
    g_openAnswer = false;
    show(QStringLiteral("www.example.com/a"));
    pressAction();
    EXPECT_EQ(g_opened.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("www.example.com/a"));
    EXPECT_EQ(message(), tr("qrReaderLinkCopied"));
    EXPECT_EQ(area->currentTone(), Tone::neutral);
}

TEST_F(ResultCardTest, InvalidLinksAndFailingOpenersShowRedMessages)
{
    show(QStringLiteral("hello"));
    // A URL containing a space is rejected before the opener is called, and the message uses the
    // error tone.
    open(QStringLiteral("http://exa mple.com/"));
    EXPECT_TRUE(g_opened.isEmpty());
    EXPECT_EQ(message(), tr("qrReaderInvalidUrl"));
    EXPECT_EQ(area->currentTone(), Tone::error);

    // The opener's exception is caught by the card and turned into the open-error message.
    g_openThrows = true;
    open(QStringLiteral("https://example.com"));
    EXPECT_EQ(message(), tr("qrReaderOpenError"));
    EXPECT_EQ(area->currentTone(), Tone::error);
}

// Links on the backend origin under /functions/v1/r/ get "d" set to the device code and "s" set to
// "lumora". Parameters already present are overwritten where they stand. Missing ones are
// appended, "d" first. Other values keep their encoding, such as %2B, and an uppercase scheme
// still matches.
TEST_F(ResultCardTest, ResolverLinksOfTheBackendCarryThisDevice)
{
    const struct {
        const char* link;
        const char* opened;
    } cases[] = {
        // Existing "s" and "d" keep their places and get the new values.
        {"http://127.0.0.1:54321/functions/v1/r/go?t=abc&s=old&x=1&d=other",
         "http://127.0.0.1:54321/functions/v1/r/go?t=abc&s=lumora&x=1&d=dev-123"},
        // Missing ones are added, "d" first; other parameters keep their encoding.
        {"http://127.0.0.1:54321/functions/v1/r/?t=a%2Bb",
         "http://127.0.0.1:54321/functions/v1/r/?t=a%2Bb&d=dev-123&s=lumora"},
        {"HTTP://127.0.0.1:54321/functions/v1/r/x", "http://127.0.0.1:54321/functions/v1/r/x?d=dev-123&s=lumora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        show(QString::fromLatin1(c.link));
        // Cleared after show, so the count covers only the opening done by the press.
        g_opened.clear();
        pressAction();
        ASSERT_EQ(g_opened.size(), 1);
        EXPECT_EQ(g_opened[0].toString(QUrl::FullyEncoded), QString::fromLatin1(c.opened));
    }
}

TEST_F(ResultCardTest, ResolverLookAlikesOnOtherHostsGetNoDeviceCode)
{
    // Each link differs from the backend origin in host, scheme or port, or carries the backend
    // address only in its query. Each one is opened unchanged.
    for (const char* link : {
             "http://127.0.0.1.evil.example:54321/functions/v1/r/go?t=abc",
             "http://evil.example/functions/v1/r/go?t=abc",
             "https://127.0.0.1:54321/functions/v1/r/go?t=abc",
             "http://127.0.0.1:54322/functions/v1/r/go?t=abc",
             "http://127.0.0.1/functions/v1/r/go?t=abc",
             "http://user@evil.example/functions/v1/r/go?next=http://127.0.0.1:54321",
         }) {
        SCOPED_TRACE(link);
        show(QString::fromLatin1(link));
        g_opened.clear();
        pressAction();
        ASSERT_EQ(g_opened.size(), 1);
        EXPECT_EQ(g_opened[0].toString(QUrl::FullyEncoded), QString::fromLatin1(link));
        // Also checks the decoded form, so the code can't appear in any encoding.
        EXPECT_FALSE(g_opened[0].toString().contains(QLatin1String("dev-123")));
    }
}

TEST_F(ResultCardTest, ABackendWithADefaultPortMatchesLinksWithoutOne)
{
    BackendConfig config = BackendConfig::current();
    config.baseUrl = QStringLiteral("https://backend.example");
    BackendConfig::setCurrent(config);
    // The backend has no port, so it uses the default for https. A link that writes :443 out still
    // counts as the same origin and gets both parameters.
    show(QStringLiteral("https://backend.example:443/functions/v1/r/q?t=1"));
    pressAction();
    ASSERT_EQ(g_opened.size(), 1);
    EXPECT_TRUE(g_opened[0].toString().endsWith(QLatin1String("?t=1&d=dev-123&s=lumora")));
}

// ---- Phone-only actions ----------------------------------------------------------

TEST_F(ResultCardTest, ActionsThisPlatformLacksEndWithTheirMessages)
{
    // On this platform the WiFi, contact and event actions fail, each with its own message in the
    // error tone. A WiFi payload with a missing or empty SSID reports that instead of a failed
    // connection.
    const struct {
        const char* payload;
        const char* message;
    } cases[] = {
        {"WIFI:T:WPA;S:Home;P:pw;;", "qrReaderWifiConnectFailed"},
        {"WIFI:T:WPA;P:pw;;", "qrReaderWifiNoSsid"},
        {"WIFI:T:WPA;S:;P:pw;;", "qrReaderWifiNoSsid"},
        {"BEGIN:VCARD\nFN:Ann Lee\nTEL:+1555\nEND:VCARD", "qrReaderContactFailed"},
        {"BEGIN:VEVENT\nSUMMARY:Launch\nEND:VEVENT", "qrReaderEventFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        show(QString::fromLatin1(c.payload));
        pressAction();
        EXPECT_EQ(message(), tr(c.message));
        EXPECT_EQ(area->currentTone(), Tone::error);
        EXPECT_TRUE(g_opened.isEmpty());
    }
}

TEST_F(ResultCardTest, APlaceWithoutCoordinatesDoesNothing)
{
    // A geo payload that has a query but no coordinates has nothing to open, and shows no message
    // either.
    show(QStringLiteral("geo:?q=Paris"));
    pressAction();
    EXPECT_TRUE(g_opened.isEmpty());
    EXPECT_FALSE(area->isShowing());
}

// ---- The message area ----------------------------------------------------------

TEST_F(ResultCardTest, MessagesGoToTheNearestScreenAndGoAway)
{
    // A card without a screen of its own reports in its window.
    QWidget window;
    // This card has no ScreenMessageArea above it, is given an empty reset callback and a count of
    // 0, and is owned by the window through inner.
    auto* inner = new QWidget(&window);
    auto* lone = new QRResultCard(QRResultParser::parse(QStringLiteral("hi")), {}, 0, inner);
    // A text payload's action copies, which needs a message, so the card creates an area on its
    // top window and reports there.
    waitForTask(lone->executeAction());
    ScreenMessageArea* fallback = window.findChild<ScreenMessageArea*>();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->screen(), &window);
    EXPECT_EQ(fallback->currentText(), tr("qrReaderCopied"));

    // A screen's own area: a new message replaces the old one, a click dismisses it.
    show(QStringLiteral("hi"));
    area->show(QStringLiteral("first"));
    // The second message replaces the first. Its 60000 ms lifetime keeps it from ending before the
    // click does.
    area->show(QStringLiteral("second"), Tone::success, 60000);
    EXPECT_EQ(message(), QStringLiteral("second"));
    EXPECT_EQ(area->currentTone(), Tone::success);
    QTest::mouseClick(area->bar(), Qt::LeftButton);
    EXPECT_FALSE(area->isShowing());

    // A 30 ms message ends by itself, and the wait allows up to kEventWaitMs for that.
    area->show(QStringLiteral("short"), Tone::neutral, 30);
    EXPECT_TRUE(area->isShowing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !area->isShowing(); }, kEventWaitMs));
}

} // namespace

} // namespace lumora_test_gui_uikit_result_card_test
