// The template detail page follows a change of the application's language
// while it is open: every text it shows takes the new table, and its layout
// turns right to left with Arabic.
#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "providers/language_provider.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_dialogs.h"
#include "services/templates/ready_templates_service.h"
#include "support/scoped_override.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/settings/animated_settings_card.h"

namespace lumora_test_gui_console_consoletpl_language_test {

namespace {

// A row whose centre icon is the wifi glyph: every section of the page shows.
ReadyTemplate consoleTplLangRow()
{
    QRTemplate t;
    t.id = QStringLiteral("tpl_lang");
    t.name = QStringLiteral("Design lang");
    // A fixed creation time keeps the row the same on every run.
    t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    t.type = QRTemplateType::premium;
    ordered_json r = ordered_json::object();
    r["id"] = "lang";
    r["name"] = "Row lang";
    r["builtin_icon"] = "brand:wifi";
    r["published"] = true;
    r["sort_order"] = 0;
    // The row nests the whole template as JSON, and ReadyTemplate::fromJson reads it back together
    // with the row fields.
    r["template"] = t.toJson();
    return ReadyTemplate::fromJson(r);
}

// Stands in as the icon source through the fixture's override. It always yields no bytes, so the
// page never gets icon data.
QCoro::Task<std::optional<QByteArray>> consoleTplLangNoIcon(ReadyTemplate) { co_return std::nullopt; }

// The texts of the labels a person sees on the page (rebuilt parts leave
// their old widgets hidden until they are deleted).
QStringList consoleTplLangVisibleLabels(const QWidget* page)
{
    // isVisibleTo(page) judges visibility relative to the page, so hidden leftovers from rebuilt
    // parts are skipped even while the window is shown.
    QStringList out;
    for (const QLabel* label : page->findChildren<QLabel*>())
        if (label->isVisibleTo(page))
            out << label->text();
    return out;
}

// Returns the first child of type W with that object name that is visible to the page. Rebuilt
// parts can leave hidden widgets with the same name, and a plain findChild could return one of
// those.
template <typename W>
W* consoleTplLangVisible(const QWidget* page, const char* objectName)
{
    for (W* w : page->findChildren<W*>(QString::fromLatin1(objectName)))
        if (w->isVisibleTo(page))
            return w;
    return nullptr;
}

// Each test starts and ends in English, so a test that switched to Arabic cannot leave that table
// active for the next one. The window is sized so every section of the page fits.
class ConsoleTplDetailLanguage : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        waitForTask(language.setLanguage(QStringLiteral("en")));
        window->resize(1000, 760);
    }
    void TearDown() override
    {
        // processEvents lets the language change reach the widgets before the base teardown runs.
        waitForTask(language.setLanguage(QStringLiteral("en")));
        QCoreApplication::processEvents();
        UiWindowTest::TearDown();
    }

    // Pushes a detail page for the wifi row, waits until it shows, then clears the name so that
    // the name card's subtitle shows a table text.
    AdminTemplateDetailPage* open()
    {
        auto* page = new AdminTemplateDetailPage(consoleTplLangRow(), QStringLiteral("ORG1"), QStringLiteral("DEV1"),
                                                 QStringLiteral("tok"), QStringLiteral("en"));
        nav->pushAndForget(page);
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->isVisible(); }, kEventWaitMs));
        // An empty name shows the card's "untitled" subtitle, a table text too.
        page->setName(QString());
        return page;
    }

    // What on the page does not show the current table's text; empty when all does.
    static QStringList staleTexts(AdminTemplateDetailPage* page)
    {
        // Each mismatch is recorded as a readable sentence, so a failed wait against an empty list
        // prints which texts are still stale.
        QStringList stale;
        const auto tr = [](const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); };
        const auto expect = [&stale](const char* what, const QString& shown, const QString& wanted) {
            if (shown != wanted)
                stale << QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(QLatin1String(what), shown, wanted);
        };
        const QStringList labels = consoleTplLangVisibleLabels(page);
        // Each of these captions must appear among the visible labels in the current table.
        for (const char* key : {"adminTplEdit", "adminTplInjectLogo", "adminTplIconOptions", "adminTplTypeIcon",
                                "adminTplIconBg", "adminTplIconBgColor", "qrShapes"})
            if (!labels.contains(tr(key)))
                stale << QStringLiteral("no label \"%1\" among: %2").arg(tr(key), labels.join(QStringLiteral(" | ")));

        const auto* card = page->findChild<AnimatedSettingsCard*>(QStringLiteral("tplNameCard"));
        const auto* name = page->findChild<UnifiedQRTextField*>(QStringLiteral("tplDetailName"));
        const auto* desc = page->findChild<UnifiedQRTextField*>(QStringLiteral("tplDetailDesc"));
        // Without these widgets none of the checks below can run, so a single message is returned.
        if (!card || !name || !desc)
            return {QStringLiteral("the name card or its fields are missing")};
        expect("name card title", card->title(), tr("adminTplNameDesc"));
        expect("name card subtitle", card->subtitle(), tr("templateUnnamed"));
        expect("name label", name->labelText(), tr("adminTplNameOptional"));
        expect("description label", desc->labelText(), tr("templateDescOptional"));
        expect("paste tooltip", name->pasteButton()->toolTip(), tr("pasteField"));
        expect("clear tooltip", desc->clearButton()->toolTip(), tr("clear"));

        // Each switch must carry one of the visible captions as its accessible name, so a screen
        // reader hears the current language.
        for (const char* toggle : {"tplLogoSwitch", "tplTypeSwitch", "tplBgSwitch"}) {
            const auto* sw = page->findChild<QAbstractButton*>(QString::fromLatin1(toggle));
            if (!sw || !labels.contains(sw->accessibleName()))
                stale << QStringLiteral("%1 is not named by its caption").arg(QLatin1String(toggle));
        }
        // These buttons are matched only while visible, so a hidden stale copy cannot satisfy the
        // check.
        const auto* design = consoleTplLangVisible<QAbstractButton>(page, "tplDesignButton");
        expect("design button", design ? design->accessibleName() : QString(), tr("qrShapes"));
        const auto* test = consoleTplLangVisible<QToolButton>(page, "tplTest");
        expect("test tooltip", test ? test->toolTip() : QString(), tr("testTemplate"));
        const auto* copy = consoleTplLangVisible<QPushButton>(page, "tplSaveCopy");
        expect("save-as-copy button", copy ? copy->text().trimmed() : QString(), tr("adminTplSaveAsCopy"));
        return stale;
    }

    static QString title(const AdminTemplateDetailPage* page)
    {
        const auto* bar = page->findChild<ScreenTitleBar*>();
        return bar ? bar->titleLabel()->text() : QString();
    }

    // Routes the page's icon source to the stub that yields nothing.
    ScopedOverride<AdminTemplateDetailPage::IconSource> icons{AdminTemplateDetailPage::iconSource,
                                                              &consoleTplLangNoIcon};
    LanguageProvider language;
};

// The page switches from English to Arabic and back while it stays open. Each time every checked
// text must match the active table, and the direction must flip with Arabic.
TEST_F(ConsoleTplDetailLanguage, AnOpenPageTakesEveryTextAndTheDirectionOfTheNewLanguage)
{
    AdminTemplateDetailPage* page = open();
    const QString englishTitle = title(page);
    ASSERT_EQ(englishTitle, AppLocalizations::translate(QStringLiteral("adminTplEdit")));
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
    LUMORA_WAIT_EQ(staleTexts(page), QStringList());

    waitForTask(language.setLanguage(QStringLiteral("ar")));
    ASSERT_EQ(AppLocalizations::currentTableCode(), QStringLiteral("ar"));
    const QString arabicTitle = AppLocalizations::translate(QStringLiteral("adminTplEdit"));
    // The check would prove nothing if the Arabic title matched the English one.
    ASSERT_NE(arabicTitle, englishTitle);
    LUMORA_WAIT_EQ(staleTexts(page), QStringList());
    EXPECT_EQ(title(page), arabicTitle);
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    // What the operator typed stays as it is.
    page->setName(QStringLiteral("Wifi card"));
    EXPECT_EQ(page->findChild<AnimatedSettingsCard*>(QStringLiteral("tplNameCard"))->subtitle(),
              QStringLiteral("Wifi card"));
    // Clearing the name again restores the table subtitle that staleTexts expects.
    page->setName(QString());

    waitForTask(language.setLanguage(QStringLiteral("en")));
    LUMORA_WAIT_EQ(staleTexts(page), QStringList());
    EXPECT_EQ(title(page), englishTitle);
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
}

// The test result dialog, left open across the language switch, must redraw its texts in Arabic.
TEST_F(ConsoleTplDetailLanguage, AnOpenTestResultTakesTheNewLanguage)
{
    AdminTemplateDetailPage* page = open();
    // The task stays alive while the dialog is open and finishes only after OK is clicked below.
    QCoro::Task<> showing = AdminTemplatesDialogs::showTestResult(page, TemplateDesignTestResult{});
    QWidget* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = window->findChild<QWidget*>(QStringLiteral("tplTestResult"))) && dialog->isVisible());
    // What the dialog does not show in the current table's text.
    const auto staleDialogTexts = [dialog] {
        const auto tr = [](const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); };
        const QStringList labels = consoleTplLangVisibleLabels(dialog);
        QStringList stale;
        // A default result shows the not-readable verdict, the tips heading and the
        // similar-colours tip as a bullet line.
        for (const QString& wanted : {tr("testResult"), tr("templateNotReadable"), tr("readabilityTips"),
                                      QStringLiteral("• ") + tr("avoidSimilarColors")})
            if (!labels.contains(wanted))
                stale << wanted;
        const auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("tplTestOk"));
        if (!ok || ok->text() != tr("ok"))
            stale << tr("ok");
        return stale;
    };
    EXPECT_EQ(staleDialogTexts(), QStringList());
    const QString englishVerdict = AppLocalizations::translate(QStringLiteral("templateNotReadable"));

    waitForTask(language.setLanguage(QStringLiteral("ar")));
    ASSERT_NE(AppLocalizations::translate(QStringLiteral("templateNotReadable")), englishVerdict);
    LUMORA_WAIT_EQ(staleDialogTexts(), QStringList());

    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("tplTestOk"));
    ASSERT_NE(ok, nullptr);
    // Clicking OK closes the dialog, and waiting on the task lets it finish before the test ends.
    ok->click();
    waitForTask(std::move(showing));
}

} // namespace

} // namespace lumora_test_gui_console_consoletpl_language_test
