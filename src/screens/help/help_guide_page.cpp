/*
 * A base page for help guides: a title bar with a round back button, a divider, and a vertical
 * scroll area holding a list of topic cards from buildList, titled by titleText and largeTitle.
 * rebuild recreates the whole list when app state or the connected theme changes, when the page is
 * reparented, when the reading direction flips, or when the window width crosses a text-size step.
 * Each rebuild keeps the open topic and the scroll position. At most one topic is open:
 * toggleTopic opens the tapped card and closes the rest, or closes the open card when it is tapped
 * again. Escape, the platform Back sequence and the bar's back button all remove the page from its
 * navigator.
 */
#include "screens/help/help_guide_page.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "providers/theme_provider.h"
#include "core/theme/base_theme.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"

HelpGuidePage::HelpGuidePage(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setObjectName(QStringLiteral("helpBar"));
    m_bar->setFixedHeight(56);
    m_bar->row()->setContentsMargins(4, 0, 4, 0);
    m_bar->row()->setSpacing(0);
    m_back = m_bar->backButton();
    connect(m_bar, &ScreenTitleBar::backRequested, this, &HelpGuidePage::goBack);
    m_title = m_bar->titleLabel();
    m_title->setObjectName(QStringLiteral("pageTitle"));
    page->addWidget(m_bar);

    m_divider = new AppBarDivider(this);
    page->addWidget(m_divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("helpScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(m_scroll, 1);

    // The shortcut fires only while focus is inside this page, so other pages that hold the same
    // keys do not react.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &HelpGuidePage::goBack);
    auto* back = new QShortcut(QKeySequence::Back, this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &HelpGuidePage::goBack);

    // The theme provider is found through the parent chain, so it is connected later, in
    // connectToContext during rebuild; app state is a singleton and can be connected here.
    connect(&AppStateManager::instance(), &AppStateManager::changed, this, &HelpGuidePage::rebuild);
}

HelpTopicCard* HelpGuidePage::card(const QString& id) const
{
    // A linear search that returns the first card with the id, or null when none matches.
    for (HelpTopicCard* c : m_cards)
        if (c->topicId() == id)
            return c;
    return nullptr;
}

void HelpGuidePage::toggleTopic(const QString& id)
{
    // Example: with "a" open, tapping "a" clears the id and collapses every card, while tapping
    // "b" opens "b" and closes "a".
    m_expandedId = m_expandedId == id ? QString() : id;
    for (HelpTopicCard* c : m_cards)
        c->setExpanded(!m_expandedId.isEmpty() && c->topicId() == m_expandedId);
}

HelpTopicCard* HelpGuidePage::addCard(QVBoxLayout* list, const HelpTopic& topic, HelpTopicCard::Style style,
                                      const ThemeData& theme)
{
    // The card is parented to the widget that owns the list layout, so the layout must already be
    // set on a widget.
    auto* c = new HelpTopicCard(topic, style, theme, list->parentWidget());
    list->addWidget(c);
    m_cards.append(c);
    connect(c, &HelpTopicCard::headerTapped, this, &HelpGuidePage::toggleTopic);
    return c;
}

void HelpGuidePage::rebuild()
{
    connectToContext();
    const ThemeData theme = ScreenContext::theme(this);
    const ColorScheme& scheme = theme.colorScheme;
    // The text-size step this build used, which resizeEvent compares against to decide whether to
    // rebuild.
    m_builtFontFactor = ResponsiveText::fontFactor(ResponsiveText::windowWidth(this));
    // Change and resize events rebuild only after this first build has run.
    m_built = true;

    m_bar->applyTheme(theme);
    m_title->setText(titleText());
    const TextStyle titleStyle = largeTitle() ? ResponsiveText::headlineMedium(this, scheme.onSurface, 700)
                                              : ResponsiveText::headlineSmall(this, scheme.onSurface, 700);
    titleStyle.applyTo(m_title);
    m_bar->setTitleCentred(theme.appBar.centerTitle);
    m_divider->update();

    // A new list replaces the old one; the open topic and the scroll position stay.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    // Only the pointers are dropped here; the old cards are deleted with the old content widget
    // when setWidget replaces it.
    m_cards.clear();
    auto* content = new HelpCardList();
    auto* list = new QVBoxLayout(content);
    list->setSpacing(0);
    // In place first, so that text sizes read the width of this window.
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    buildList(list, theme);
    // Reopens the remembered topic on the fresh cards.
    for (HelpTopicCard* c : m_cards)
        c->setExpanded(c->topicId() == m_expandedId, false);
    // Restores the position read before the old list was replaced.
    m_scroll->verticalScrollBar()->setValue(scrollY);
    update();
}

void HelpGuidePage::connectToContext()
{
    AppContext* context = AppContext::of(this);
    ThemeProvider* theme = context ? context->theme() : nullptr;
    // The same provider, or still none, keeps the existing connection, so a change never rebuilds
    // twice.
    if (theme == m_connectedTheme.data())
        return;
    // All connections from the old provider to this page are removed before the new one is
    // connected.
    if (m_connectedTheme)
        disconnect(m_connectedTheme, nullptr, this, nullptr);
    m_connectedTheme = theme;
    if (theme)
        connect(theme, &ThemeProvider::changed, this, &HelpGuidePage::rebuild);
}

void HelpGuidePage::goBack()
{
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this);
}

void HelpGuidePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The scroll viewport and the card list do not fill their own backgrounds, so the surface
    // colour painted here shows behind them.
    p.fillRect(rect(), ScreenContext::theme(this).colorScheme.surface);
}

void HelpGuidePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Placed in a window (its theme may differ from the default) or turned
    // to the other reading direction: build again.
    if (m_built && (event->type() == QEvent::ParentChange || event->type() == QEvent::LayoutDirectionChange))
        rebuild();
}

void HelpGuidePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Text sizes follow the window width in steps; build again when the step changes.
    if (m_built && ResponsiveText::fontFactor(ResponsiveText::windowWidth(this)) != m_builtFontFactor)
        rebuild();
}

bool HelpGuidePage::event(QEvent* event)
{
    // On show, focus goes to the scroll area when nothing inside has it, so keyboard scrolling and
    // the page's shortcuts work at once.
    if (event->type() == QEvent::Show && !focusWidget())
        m_scroll->setFocus();
    return QWidget::event(event);
}
