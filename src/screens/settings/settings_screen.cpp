/*
 * Builds the settings page: a title bar, then a scroll area holding the language and theme cards
 * and a note about the global shortcut. A SettingsProvider owned by the screen holds which section
 * is expanded. Tapping a card toggles it, and the provider's changed signal, the hotkey's
 * availability changes and the provider watcher all call rebuild, which rereads theme, language
 * and expansion and pushes them into every widget. SettingsCardsArea positions the two cards by
 * hand from their heightForWidth, so the page follows each card's height as it changes.
 */
#include "screens/settings/settings_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "platform/global_hotkey.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/settings/language_selector.h"
#include "widgets/settings/sun_moon_switch.h"
#include "widgets/settings/theme_selector.h"

// Places the two cards: one row while both are collapsed on a wide page,
// else stacked with the collapsed cards first and the expanded one last.
class SettingsCardsArea : public QWidget {
public:
    // The cards are reparented to this area, which sets their geometry itself. The
    // height-for-width policy makes the page layout ask for a height at each width.
    SettingsCardsArea(AnimatedSettingsCard* language, AnimatedSettingsCard* theme, QWidget* parent)
        : QWidget(parent)
        , m_language(language)
        , m_theme(theme)
    {
        language->setParent(this);
        theme->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // A new expansion can change both the arrangement and the total height, hence the relayout and
    // the geometry update.
    void setExpanded(std::optional<SettingsSection> expanded)
    {
        m_expanded = expanded;
        relayout();
        updateGeometry();
    }

    // Cards stand side by side only when none is expanded and the width reaches kSideBySideWidth.
    // An expanded card always stacks.
    bool sideBySide(int width) const { return !m_expanded && width >= SettingsScreen::kSideBySideWidth; }

    // Collapsed cards come first and the expanded one last. With the language card expanded, the
    // order is theme then language; with none expanded, language then theme.
    QList<AnimatedSettingsCard*> stackOrder() const
    {
        const bool languageOpen = m_expanded == SettingsSection::language;
        const bool themeOpen = m_expanded == SettingsSection::theme;
        QList<AnimatedSettingsCard*> order;
        if (!languageOpen)
            order << m_language;
        if (!themeOpen)
            order << m_theme;
        if (languageOpen)
            order << m_language;
        if (themeOpen)
            order << m_theme;
        return order;
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        // Side by side, each card gets half the width left after one gap, and the row is as tall
        // as the taller card. For example, a width of 700 with a gap of 16 gives two 342-pixel
        // cards.
        if (sideBySide(width)) {
            const int cardWidth = (width - SettingsScreen::kCardGap) / 2;
            return std::max(m_language->heightForWidth(cardWidth), m_theme->heightForWidth(cardWidth));
        }
        int total = 0;
        for (AnimatedSettingsCard* card : stackOrder())
            total += card->heightForWidth(width);
        // Stacked, the heights add up with one gap, matching the single gap relayout puts between
        // the two cards.
        return total + SettingsScreen::kCardGap;
    }

    // The hint measures at no less than 360 wide, so a not-yet-sized area still reports a sensible
    // height.
    QSize sizeHint() const override { return QSize(360, heightForWidth(std::max(width(), 360))); }
    QSize minimumSizeHint() const override { return QSize(200, heightForWidth(std::max(width(), 200))); }

protected:
    // A LayoutRequest comes from a card changing its height. It is handled here and consumed, and
    // updateGeometry makes the page layout ask for the new height.
    bool event(QEvent* event) override
    {
        // A card changing its height (while it animates) asks for a new layout.
        if (event->type() == QEvent::LayoutRequest) {
            relayout();
            updateGeometry();
            return true;
        }
        // A change of direction swaps the side-by-side positions.
        if (event->type() == QEvent::LayoutDirectionChange)
            relayout();
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    void relayout()
    {
        const int w = width();
        if (sideBySide(w)) {
            // In a right-to-left layout the language card moves to the right side. The second card
            // is aligned to the right edge, so an odd pixel left by halving widens the gap: a
            // width of 701 with gap 16 gives cards of 342 at 0 and 359.
            const int cardWidth = (w - SettingsScreen::kCardGap) / 2;
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const int first = rtl ? w - cardWidth : 0;
            const int second = rtl ? 0 : w - cardWidth;
            m_language->setGeometry(first, 0, cardWidth, m_language->heightForWidth(cardWidth));
            m_theme->setGeometry(second, 0, cardWidth, m_theme->heightForWidth(cardWidth));
            return;
        }
        int y = 0;
        const QList<AnimatedSettingsCard*> order = stackOrder();
        for (int i = 0; i < order.size(); ++i) {
            const int h = order[i]->heightForWidth(w);
            order[i]->setGeometry(0, y, w, h);
            y += h;
            // The gap goes only between cards, never after the last one.
            if (i + 1 < order.size())
                y += SettingsScreen::kCardGap;
        }
    }

    AnimatedSettingsCard* m_language;
    AnimatedSettingsCard* m_theme;
    std::optional<SettingsSection> m_expanded;
};

namespace {
// The shortcut section's text for what the desktop made of Ctrl+Shift+Q, or
// no key while that is not known yet.
QString shortcutNoteKey(GlobalHotkey::Availability availability)
{
    // An unknown availability gives an empty key, and rebuild then hides the section.
    switch (availability) {
    case GlobalHotkey::Availability::unknown:
        return QString();
    case GlobalHotkey::Availability::available:
        return QStringLiteral("shortcutX11Note");
    case GlobalHotkey::Availability::refused:
        return QStringLiteral("shortcutWaylandNote");
    case GlobalHotkey::Availability::heldByAnotherWindow:
        return QStringLiteral("shortcutHeldNote");
    case GlobalHotkey::Availability::takenByAnotherProgram:
        return QStringLiteral("shortcutTakenNote");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}
} // namespace

// The shortcut section: what Ctrl+Shift+Q does here (it reads the screen from
// anywhere; another Lumora window or program holds it; the desktop lets no
// program take it) and how to scan with another key.
class ShortcutNote : public QWidget {
public:
    explicit ShortcutNote(QWidget* parent)
        : QWidget(parent)
        , m_icon(new QLabel(this))
        , m_text(new QLabel(this))
    {
        setObjectName(QStringLiteral("shortcutNote"));
        m_text->setObjectName(QStringLiteral("shortcutNoteText"));
        m_text->setWordWrap(true);
        // The command can be copied into the system's keyboard settings.
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        // The icon stays at the top while the text takes the remaining width and wraps.
        row->addWidget(m_icon, 0, Qt::AlignTop);
        row->addWidget(m_text, 1);
    }

    // The plain translated text, without the markup added for display.
    QString text() const { return m_plain; }

    void refresh(const ColorScheme& cs, const QString& key)
    {
        // The colour scheme is kept for paintEvent. Only the "shortcutX11Note" key gets the
        // keyboard icon; every other key gets the info icon.
        m_cs = cs;
        m_icon->setPixmap(MaterialIcon::pixmap(
            key == QLatin1String("shortcutX11Note") ? MaterialIcon::keyboard : MaterialIcon::infoOutline, cs.primary, 20,
            devicePixelRatioF()));
        m_plain = key.isEmpty() ? QString() : AppLocalizations::translate(key);
        // The key and the command stand out and never break across lines.
        QString rich = m_plain.toHtmlEscaped();
        // Each listed term found in the text is made bold, with its spaces turned into
        // non-breaking ones. Terms absent from the translation leave it unchanged.
        for (const QString& term : {QStringLiteral("lumora --screen-scan"), QStringLiteral("Ctrl+Shift+Q"),
                                    QStringLiteral("Ctrl+Maj+Q")}) {
            QString unbroken = term;
            unbroken.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
            rich.replace(term, QStringLiteral("<b>%1</b>").arg(unbroken));
        }
        // Rich text is set explicitly so the added tags are always read as markup.
        m_text->setTextFormat(Qt::RichText);
        m_text->setText(rich);
        ResponsiveText::bodySmall(this, cs.onSurface).applyTo(m_text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The frame uses the last scheme given to refresh, and is drawn as a translucent fill with
        // a translucent outline.
        p.fillPath(frame, atOpacity(m_cs.surfaceContainerHighest, 0.3));
        p.strokePath(frame, QPen(atOpacity(m_cs.outline, 0.3), 1));
    }

private:
    QLabel* m_icon;
    QLabel* m_text;
    QString m_plain;
    ColorScheme m_cs;
};

SettingsScreen::SettingsScreen(std::optional<SettingsSection> initialSection, QWidget* parent)
    : QWidget(parent)
    , m_initialSection(initialSection)
    , m_settings(new SettingsProvider(this))
{
    setObjectName(QStringLiteral("SettingsScreen"));
    setAutoFillBackground(true);
    // The section is toggled before the cards are created, so each card starts in the right
    // expanded state below.
    if (initialSection)
        m_settings->toggleSection(*initialSection);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Bar: back, title; no actions.
    auto* bar = new ScreenTitleBar(this);
    bar->setObjectName(QStringLiteral("settingsBar"));
    bar->setFixedHeight(56);
    bar->row()->setContentsMargins(8, 0, 8, 0);
    m_back = bar->backButton();
    connect(bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    m_title = bar->titleLabel();
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    bar->setTitleCentred(true);
    m_bar = bar;
    column->addWidget(bar);
    column->addWidget(new AppBarDivider(this));

    // The selectors are given no parent here; they are handed to the cards as their content.
    m_languageSelector = new LanguageSelector();
    m_themeSelector = new ThemeSelector();
    m_languageCard = new AnimatedSettingsCard(QString(), MaterialIcon::language, QString(), m_languageSelector,
                                              m_settings->expandedSection() == SettingsSection::language);
    m_languageCard->setObjectName(QStringLiteral("languageCard"));
    m_themeCard = new AnimatedSettingsCard(QString(), MaterialIcon::palette, QString(), m_themeSelector,
                                           m_settings->expandedSection() == SettingsSection::theme);
    m_themeCard->setObjectName(QStringLiteral("themeCard"));
    m_darkSwitch = new SunMoonSwitch(false, 24);
    // The dark switch sits in the theme card's corner.
    m_themeCard->setCornerControl(m_darkSwitch);

    connect(m_languageCard, &AnimatedSettingsCard::tapped, this,
            [this] { m_settings->toggleSection(SettingsSection::language); });
    connect(m_themeCard, &AnimatedSettingsCard::tapped, this,
            [this] { m_settings->toggleSection(SettingsSection::theme); });
    // The switch only asks the theme provider, and does nothing when there is none. Its shown
    // state is set from the provider in rebuild.
    connect(m_darkSwitch, &SunMoonSwitch::changeRequested, this, [this](bool dark) {
        if (ThemeProvider* theme = ScreenContext::themeProvider(this))
            theme->setDarkMode(dark);
    });
    // Each toggle of a section goes through the provider and comes back here as a full rebuild.
    connect(m_settings, &SettingsProvider::changed, this, &SettingsScreen::rebuild);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width and never scrolls sideways, so the cards area is
    // always laid out at the visible width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("settingsPage"));
    page->setAutoFillBackground(true);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    pageColumn->setSpacing(0);
    m_cards = new SettingsCardsArea(m_languageCard, m_themeCard, page);
    pageColumn->addWidget(m_cards);
    m_shortcutNote = new ShortcutNote(page);
    pageColumn->addSpacing(kCardGap);
    pageColumn->addWidget(m_shortcutNote);
    // A change in what the desktop made of the shortcut rebuilds the screen, which rewrites or
    // hides the note.
    connect(&GlobalHotkey::instance(), &GlobalHotkey::availabilityChanged, this, &SettingsScreen::rebuild);
    // The privacy-options entry would sit here; this desktop never needs it.
    pageColumn->addSpacing(20);
    pageColumn->addStretch(1);
    m_scroll->setWidget(page);
    column->addWidget(m_scroll, 1);

    // The watcher rebuilds on provider changes, and one rebuild now fills in every text and
    // colour.
    m_watcher = new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

QString SettingsScreen::titleText() const { return m_title->text(); }

QWidget* SettingsScreen::shortcutNote() const { return m_shortcutNote; }

QString SettingsScreen::shortcutNoteText() const { return m_shortcutNote->text(); }

// Decided at the cards area's current width.
bool SettingsScreen::cardsSideBySide() const { return m_cards->sideBySide(m_cards->width()); }

void SettingsScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    ThemeProvider* themeProvider = ScreenContext::themeProvider(this);
    LanguageProvider* languageProvider = ScreenContext::languageProvider(this);

    // The screen behind the bar takes the scaffold background, while the page and the scroll
    // viewport take the surface colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    QPalette pagePal = m_scroll->widget()->palette();
    pagePal.setColor(QPalette::Window, cs.surface);
    m_scroll->widget()->setPalette(pagePal);
    m_scroll->viewport()->setPalette(pagePal);

    m_title->setText(AppLocalizations::translate(QStringLiteral("settings")));
    ResponsiveText::responsive(this, 20, cs.onSurface, 600).applyTo(m_title);
    m_bar->applyTheme(theme);

    // Without providers, the language comes from ScreenContext and the theme name falls back to
    // "blue".
    const QString language = languageProvider ? languageProvider->currentLanguage() : ScreenContext::language(this);
    const QString themeName = themeProvider ? themeProvider->currentTheme() : QStringLiteral("blue");
    m_languageCard->setTitle(AppLocalizations::translate(QStringLiteral("language")));
    m_languageCard->setSubtitle(AppLocalizations::getTranslatedLanguageName(language));
    m_themeCard->setTitle(AppLocalizations::translate(QStringLiteral("theme")));
    m_themeCard->setSubtitle(AppLocalizations::getTranslatedThemeName(themeName));
    m_darkSwitch->setDark(themeProvider && themeProvider->isDarkMode());

    const std::optional<SettingsSection> expanded = m_settings->expandedSection();
    // The cards take their expanded state before the area, so the area's relayout reads their new
    // heights.
    m_languageCard->setExpanded(expanded == SettingsSection::language);
    m_themeCard->setExpanded(expanded == SettingsSection::theme);
    m_cards->setExpanded(expanded);
    const QString noteKey = shortcutNoteKey(GlobalHotkey::instance().availability());
    m_shortcutNote->refresh(cs, noteKey);
    // An empty key hides the whole section.
    m_shortcutNote->setVisible(!noteKey.isEmpty());
    // The selectors may sit in a collapsed card that was never shown.
    m_languageSelector->refresh();
    m_themeSelector->refresh();
    update();
}
