/*
 * Drives the settings screen inside a full application window. Each test starts a window of a
 * chosen size and pushes a SettingsScreen, optionally with one section open. It then taps cards
 * and options with simulated clicks and lets the event loop settle before reading positions. The
 * tests cover the card layout, the option grids, and choices that update the language and theme
 * providers at once and survive a simulated restart. They also cover right-to-left mirroring for
 * Arabic and the shortcut note that follows the global hotkey's availability. The ShellTest base
 * puts the language back to English and the direction back to left-to-right after each test.
 */
#include <QLabel>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/preferences.h"
#include "platform/global_hotkey.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "screens/settings/settings_screen.h"
#include "shell_support.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/settings/colored_background_option.h"
#include "widgets/settings/language_selector.h"
#include "widgets/settings/sun_moon_switch.h"
#include "widgets/settings/theme_selector.h"

namespace lumora_test_gui_shell_settings_screen_test {

namespace {

class SettingsScreenTest : public ShellTest {
protected:
    // With no section given, no card starts expanded. The screen is pushed without keeping its
    // result, and settle() runs the layout before any geometry is read.
    SettingsScreen* open(std::optional<SettingsSection> section = std::nullopt)
    {
        auto* screen = new SettingsScreen(section);
        app->navigator()->pushAndForget(screen);
        settle();
        return screen;
    }
    // A tap on the card's header line.
    void tapHeader(AnimatedSettingsCard* card)
    {
        // The tap lands 30 px in from the header's left edge. click() has already processed
        // events, so isExpanded now shows what the screen decided. The wait target is therefore 1
        // or 0. The final settle lets the page layout follow the finished animation.
        const QRect header = card->headerRect();
        click(card, QPoint(header.left() + 30, header.center().y()));
        const double target = card->isExpanded() ? 1.0 : 0.0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->controllerValue() == target; }, kEventWaitMs));
        settle();
    }
    // Waits until the card has opened all the way and the layout has followed.
    void waitOpened(AnimatedSettingsCard* card)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->controllerValue() == 1.0; }, kEventWaitMs));
        settle();
    }
    // Returns the object names from top to bottom. Cards on the same row compare equal, and
    // std::sort gives them no fixed order, so this is only meaningful for stacked cards.
    static QStringList order(const QList<AnimatedSettingsCard*>& cards)
    {
        QList<AnimatedSettingsCard*> sorted = cards;
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        QStringList names;
        for (auto* c : sorted)
            names << c->objectName();
        return names;
    }
    ThemeProvider* theme() const { return app->context()->theme(); }
    LanguageProvider* language() const { return app->context()->language(); }
};

TEST_F(SettingsScreenTest, WideWindowCardsSitSideBySideUntilOneIsExpanded)
{
    // At 1100 px the window is wide enough for the two cards to share a row.
    start(1100, 800);
    SettingsScreen* screen = open();
    AnimatedSettingsCard* lang = screen->languageCard();
    AnimatedSettingsCard* themeCard = screen->themeCard();
    EXPECT_TRUE(screen->cardsSideBySide());
    EXPECT_EQ(lang->y(), themeCard->y());
    EXPECT_EQ(lang->width(), themeCard->width());
    // geometry().right() is the last pixel column, so x − right − 1 counts the free pixels between
    // the cards.
    EXPECT_EQ(themeCard->x() - lang->geometry().right() - 1, SettingsScreen::kCardGap);
    EXPECT_EQ(screen->titleText(), AppLocalizations::translate("settings"));
    EXPECT_EQ(lang->subtitle(), AppLocalizations::getTranslatedLanguageName("en"));
    EXPECT_EQ(themeCard->subtitle(), AppLocalizations::getTranslatedThemeName("blue"));

    // Expanding one card ends the side-by-side layout and moves that card below the other.
    tapHeader(lang);
    EXPECT_EQ(screen->settingsProvider()->expandedSection(), SettingsSection::language);
    EXPECT_FALSE(screen->cardsSideBySide());
    EXPECT_TRUE(lang->isExpanded());
    // The expanded card goes last.
    EXPECT_EQ(order({lang, themeCard}), (QStringList{"themeCard", "languageCard"}));
    EXPECT_GT(lang->contentAreaHeight(), 0);

    // Only one section is open at a time. Opening the theme card closes the language card and puts
    // the theme card last.
    tapHeader(themeCard);
    EXPECT_EQ(screen->settingsProvider()->expandedSection(), SettingsSection::theme);
    EXPECT_FALSE(lang->isExpanded());
    EXPECT_EQ(order({lang, themeCard}), (QStringList{"languageCard", "themeCard"}));

    // Tapping the open card again clears the section, and the cards return side by side.
    tapHeader(themeCard);
    EXPECT_FALSE(screen->settingsProvider()->expandedSection().has_value());
    EXPECT_TRUE(screen->cardsSideBySide());
}

TEST_F(SettingsScreenTest, ShortcutSectionStacksBothCardsCollapsed)
{
    start(1100, 800);
    // The shortcut section opens neither card, yet the cards are stacked in their default order.
    SettingsScreen* screen = open(SettingsSection::qrShortcut);
    EXPECT_FALSE(screen->cardsSideBySide());
    EXPECT_FALSE(screen->languageCard()->isExpanded());
    EXPECT_FALSE(screen->themeCard()->isExpanded());
    EXPECT_EQ(order({screen->languageCard(), screen->themeCard()}), (QStringList{"languageCard", "themeCard"}));

    tapHeader(screen->themeCard());
    EXPECT_TRUE(screen->themeCard()->isExpanded());
}

TEST_F(SettingsScreenTest, NarrowWindowStacksTheCards)
{
    // At 480 px the cards are stacked even with nothing expanded.
    start(480, 800);
    SettingsScreen* screen = open();
    EXPECT_FALSE(screen->cardsSideBySide());
    EXPECT_GT(screen->themeCard()->y(), screen->languageCard()->y());
}

TEST_F(SettingsScreenTest, GridsHoldThreeLanguagesAndFourThemesPerRow)
{
    start(1100, 800);
    SettingsScreen* screen = open(SettingsSection::language);
    // Waits until the card is fully open, so the option positions are final.
    waitOpened(screen->languageCard());
    const QList<HoverLanguageOption*> langs = screen->languageSelector()->options();
    ASSERT_EQ(langs.size(), 4);
    QStringList codes;
    for (auto* o : langs)
        codes << o->code();
    // Three per row: options 0 and 2 share the first row, and option 3 starts the second row under
    // option 0.
    EXPECT_EQ(codes, (QStringList{"ar", "en", "tr", "fr"}));
    EXPECT_EQ(langs[0]->y(), langs[2]->y());
    EXPECT_GT(langs[3]->y(), langs[0]->y());
    EXPECT_EQ(langs[3]->x(), langs[0]->x());
    for (auto* o : langs)
        EXPECT_EQ(o->width(), langs[0]->width());
    // The same inclusive-right arithmetic, this time for the grid gap between columns.
    EXPECT_EQ(langs[1]->x() - langs[0]->geometry().right() - 1, OptionGrid::kGap);

    const QList<HoverThemeOption*> themes = screen->themeSelector()->options();
    QStringList names;
    for (auto* o : themes)
        names << o->themeName();
    EXPECT_EQ(names, (QStringList{"blue", "green", "orange", "purple", "red", "custom"}));
    // Four per row: option 3 ends the first row, and options 4 and 5 fill the second, with option
    // 5 under option 1.
    EXPECT_EQ(themes[3]->y(), themes[0]->y());
    EXPECT_GT(themes[4]->y(), themes[0]->y());
    EXPECT_EQ(themes[4]->width(), themes[0]->width());
    EXPECT_EQ(themes[5]->x(), themes[1]->x());
}

TEST_F(SettingsScreenTest, ChoicesTakeEffectAtOnceAndSurviveARestart)
{
    start(1100, 800);
    SettingsScreen* screen = open(SettingsSection::language);
    waitOpened(screen->languageCard());

    // Language: French, then the current language again changes nothing.
    HoverLanguageOption* french = screen->languageSelector()->option("fr");
    // The change is immediate: the provider, the selected marks, the active translation table, the
    // title and the card subtitle all switch to French.
    click(french);
    EXPECT_EQ(language()->currentLanguage(), "fr");
    EXPECT_TRUE(french->isSelected());
    EXPECT_FALSE(screen->languageSelector()->option("en")->isSelected());
    EXPECT_EQ(screen->titleText(), AppLocalizations::translate("settings"));
    EXPECT_EQ(AppLocalizations::currentTableCode(), "fr");
    EXPECT_EQ(screen->languageCard()->subtitle(), AppLocalizations::getTranslatedLanguageName("fr"));
    // Clicking the language that is already current leaves it unchanged.
    click(french);
    EXPECT_EQ(language()->currentLanguage(), "fr");

    // Theme, dark mode and tinted surfaces.
    tapHeader(screen->themeCard());
    click(screen->themeSelector()->option("green"));
    EXPECT_EQ(theme()->currentTheme(), "green");
    EXPECT_TRUE(screen->themeSelector()->option("green")->isSelected());
    EXPECT_EQ(screen->themeCard()->subtitle(), AppLocalizations::getTranslatedThemeName("green"));

    SunMoonSwitch* dark = screen->darkModeSwitch();
    EXPECT_FALSE(dark->isDark());
    // The screen answers the switch's request by setting dark mode in the provider and then on the
    // switch.
    click(dark);
    EXPECT_TRUE(theme()->isDarkMode());
    EXPECT_TRUE(dark->isDark());
    EXPECT_TRUE(theme()->themeData().isDark());

    ColoredBackgroundOption* colored = screen->themeSelector()->coloredBackgroundOption();
    // Tinted surfaces are on by default.
    EXPECT_TRUE(colored->toggle()->isChecked());
    click(colored->toggle());
    EXPECT_FALSE(theme()->isColoredBackground());
    EXPECT_FALSE(colored->toggle()->isChecked());

    // A new start of the program reads every choice back.
    restart(1100, 800);
    // After the restart these values come from the stored preferences, since the cached ones were
    // dropped.
    EXPECT_EQ(language()->currentLanguage(), "fr");
    EXPECT_EQ(theme()->currentTheme(), "green");
    EXPECT_TRUE(theme()->isDarkMode());
    EXPECT_FALSE(theme()->isColoredBackground());
    SettingsScreen* again = open();
    // Which section was open is not kept across the restart.
    EXPECT_FALSE(again->settingsProvider()->expandedSection().has_value());
    EXPECT_TRUE(again->darkModeSwitch()->isDark());
    EXPECT_TRUE(again->themeSelector()->option("green")->isSelected());
    EXPECT_TRUE(again->languageSelector()->option("fr")->isSelected());
    EXPECT_FALSE(again->themeSelector()->coloredBackgroundOption()->toggle()->isChecked());
    EXPECT_EQ(again->titleText(), AppLocalizations::translate("settings"));
    // The language is stored under the app_language preference key.
    EXPECT_EQ(Preferences::instance().getString("app_language"), "fr");
}

TEST_F(SettingsScreenTest, ArabicTurnsTheScreenRightToLeft)
{
    start(1100, 800);
    SettingsScreen* screen = open(SettingsSection::language);
    waitOpened(screen->languageCard());
    // Choosing Arabic switches the whole screen to right-to-left.
    click(screen->languageSelector()->option("ar"));
    EXPECT_EQ(language()->currentLanguage(), "ar");
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    HoverLanguageOption* arabic = screen->languageSelector()->option("ar");
    // The check badge sits at the top left, Arabic (first in order) at the right.
    EXPECT_LT(arabic->badgeRect().center().x(), arabic->width() / 2.0);
    // A negative top means the badge hangs above the option's own top edge.
    EXPECT_LT(arabic->badgeRect().top(), 0);
    EXPECT_GT(arabic->x(), screen->languageSelector()->option("en")->x());
    // ... on its own option's corner, clear of the neighbouring option.
    const QRectF badge = arabic->badgeRect().translated(arabic->pos());
    EXPECT_TRUE(badge.intersects(QRectF(arabic->geometry())));
    EXPECT_FALSE(badge.intersects(QRectF(screen->languageSelector()->option("en")->geometry())));
    // The label chip goes to the right, the arrow to the left.
    EXPECT_LT(screen->languageCard()->arrowRect().center().x(), screen->languageCard()->width() / 2);

    // Switching back to English restores left-to-right and moves the badge into the right half.
    click(screen->languageSelector()->option("en"));
    EXPECT_EQ(screen->layoutDirection(), Qt::LeftToRight);
    HoverLanguageOption* english = screen->languageSelector()->option("en");
    EXPECT_GT(english->badgeRect().center().x(), english->width() / 2.0);
}

TEST_F(SettingsScreenTest, TheShortcutSectionNamesTheKeyAndWhatTheDesktopMadeOfIt)
{
    // The destructor resets availability to unknown even when an ASSERT ends the test early, so
    // later tests do not see a forced state.
    struct Restore {
        ~Restore() { GlobalHotkey::instance().setAvailabilityForTesting(GlobalHotkey::Availability::unknown); }
    } restore;
    start();
    // Set before the screen opens, so the screen starts from a known availability.
    GlobalHotkey::instance().setAvailabilityForTesting(GlobalHotkey::Availability::available);
    SettingsScreen* screen = open(SettingsSection::qrShortcut);
    const struct {
        GlobalHotkey::Availability availability;
        QString english; // empty: no section
    } cases[] = {
        // X11: the key works from any program; another key goes through the desktop's settings.
        {GlobalHotkey::Availability::available,
         QStringLiteral("Ctrl+Shift+Q reads a code from the screen, whichever program is in front. To use another "
                        "key, bind lumora --screen-scan to it in the system's keyboard settings.")},
        // A second window on the same display: the first holds the key.
        {GlobalHotkey::Availability::heldByAnotherWindow,
         QStringLiteral("Another Lumora window on this display holds Ctrl+Shift+Q: pressing it reads the screen in "
                        "that window.")},
        {GlobalHotkey::Availability::takenByAnotherProgram,
         QStringLiteral("Another program on this desktop holds Ctrl+Shift+Q. Bind lumora --screen-scan to a free key "
                        "in the system's keyboard settings.")},
        {GlobalHotkey::Availability::refused,
         QStringLiteral("This desktop does not let programs take a global shortcut. Bind lumora "
                        "--screen-scan to a key in the system's keyboard settings.")},
        // Not asked yet: nothing to say.
        {GlobalHotkey::Availability::unknown, QString()},
    };
    // Each case changes availability while the same screen is open. The enum's integer value tags
    // any failure with its case.
    for (const auto& c : cases) {
        // The availability may change while the screen is open.
        GlobalHotkey::instance().setAvailabilityForTesting(c.availability);
        settle();
        const std::string name = std::to_string(int(c.availability));
        EXPECT_EQ(screen->shortcutNote()->isVisible(), !c.english.isEmpty()) << name;
        if (c.english.isEmpty())
            continue;
        EXPECT_EQ(screen->shortcutNoteText(), c.english) << name;
        // Below both cards, inside the page.
        const QRect note(screen->shortcutNote()->mapTo(screen, QPoint(0, 0)), screen->shortcutNote()->size());
        for (AnimatedSettingsCard* card : {screen->languageCard(), screen->themeCard()})
            EXPECT_GE(note.top(), card->mapTo(screen, QPoint(0, card->height())).y()) << name;
        EXPECT_LE(note.right(), screen->width()) << name;
    }

    // The note follows the language; the command stays as typed.
    GlobalHotkey::instance().setAvailabilityForTesting(GlobalHotkey::Availability::refused);
    settle();
    const QString english = screen->shortcutNoteText();
    click(screen->languageSelector()->option("fr"));
    EXPECT_NE(screen->shortcutNoteText(), english);
    EXPECT_EQ(screen->shortcutNoteText(), loc("shortcutWaylandNote"));
    EXPECT_TRUE(screen->shortcutNoteText().contains(QStringLiteral("lumora --screen-scan")));
    // The available note uses the French key name Ctrl+Maj+Q.
    GlobalHotkey::instance().setAvailabilityForTesting(GlobalHotkey::Availability::available);
    settle();
    EXPECT_EQ(screen->shortcutNoteText(), loc("shortcutX11Note"));
    EXPECT_TRUE(screen->shortcutNoteText().contains(QStringLiteral("Ctrl+Maj+Q")));
}

} // namespace

} // namespace lumora_test_gui_shell_settings_screen_test
