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

#include "ui/app_context.h"
#include "ui/navigator.h"
#include "core/app_localizations.h"
#include "core/app_state_manager.h"
#include "core/responsive_text.h"
#include "providers/theme_provider.h"
#include "themes/base_theme.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/help/help_icons.h"
#include "ui/control_style.h"

namespace {

QIcon glyphIcon(char16_t glyph, double size, const QColor& color, double dpr)
{
    QPixmap pixmap(QSize(qCeil(size), qCeil(size)) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    HelpIcon::paint(p, QRectF(0, 0, size, size), glyph, size, color);
    p.end();
    return QIcon(pixmap);
}

} // namespace

HelpGuidePage::HelpGuidePage(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("helpBar"));
    m_bar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setSpacing(0);
    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setFixedSize(48, 48);
    m_back->setIconSize(QSize(24, 24));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this, &HelpGuidePage::goBack);
    bar->addWidget(m_back);
    m_title = new QLabel(m_bar);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setTextFormat(Qt::PlainText);
    bar->addWidget(m_title, 1);
    // Balances the back button so that a centred title sits in the middle.
    auto* balance = new QWidget(m_bar);
    balance->setObjectName(QStringLiteral("titleBalance"));
    balance->setFixedSize(48, 48);
    bar->addWidget(balance);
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

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &HelpGuidePage::goBack);
    auto* back = new QShortcut(QKeySequence::Back, this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &HelpGuidePage::goBack);

    connect(&AppStateManager::instance(), &AppStateManager::changed, this, &HelpGuidePage::rebuild);
}

HelpTopicCard* HelpGuidePage::card(const QString& id) const
{
    for (HelpTopicCard* c : m_cards)
        if (c->topicId() == id)
            return c;
    return nullptr;
}

void HelpGuidePage::toggleTopic(const QString& id)
{
    m_expandedId = m_expandedId == id ? QString() : id;
    for (HelpTopicCard* c : m_cards)
        c->setExpanded(!m_expandedId.isEmpty() && c->topicId() == m_expandedId);
}

HelpTopicCard* HelpGuidePage::addCard(QVBoxLayout* list, const HelpTopic& topic, HelpTopicCard::Style style,
                                      const ThemeData& theme)
{
    auto* c = new HelpTopicCard(topic, style, theme, list->parentWidget());
    list->addWidget(c);
    m_cards.append(c);
    connect(c, &HelpTopicCard::headerTapped, this, &HelpGuidePage::toggleTopic);
    return c;
}

void HelpGuidePage::rebuild()
{
    connectToContext();
    const ThemeData theme = ControlStyle::themeOf(this);
    const ColorScheme& scheme = theme.colorScheme;
    m_builtFontFactor = ResponsiveText::fontFactor(ResponsiveText::windowWidth(this));
    m_built = true;

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_back->setIcon(glyphIcon(rtl ? HelpIcon::arrowForward : HelpIcon::arrowBack, 24, scheme.onSurface,
                              devicePixelRatioF()));
    // A flat round button with a light tint under the pointer.
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 24px; background: transparent; }"
                                         "QToolButton:hover, QToolButton:focus { background: %1; }"
                                         "QToolButton:pressed { background: %2; }")
                              .arg(ControlStyle::cssColor(atOpacity(scheme.onSurface, 0.08)),
                                   ControlStyle::cssColor(atOpacity(scheme.onSurface, 0.14))));
    m_back->setToolTip(AppLocalizations::translate(QStringLiteral("back")));
    m_back->setAccessibleName(m_back->toolTip());
    m_title->setText(titleText());
    const TextStyle titleStyle = largeTitle() ? ResponsiveText::headlineMedium(this, scheme.onSurface, 700)
                                              : ResponsiveText::headlineSmall(this, scheme.onSurface, 700);
    titleStyle.applyTo(m_title);
    m_title->setAlignment(theme.appBar.centerTitle ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    m_bar->findChild<QWidget*>(QStringLiteral("titleBalance"))->setVisible(theme.appBar.centerTitle);
    m_divider->update();

    // A new list replaces the old one; the open topic and the scroll position stay.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    m_cards.clear();
    auto* content = new HelpCardList();
    auto* list = new QVBoxLayout(content);
    list->setSpacing(0);
    // In place first, so that text sizes read the width of this window.
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    buildList(list, theme);
    for (HelpTopicCard* c : m_cards)
        c->setExpanded(c->topicId() == m_expandedId, false);
    m_scroll->verticalScrollBar()->setValue(scrollY);
    update();
}

void HelpGuidePage::connectToContext()
{
    AppContext* context = AppContext::of(this);
    ThemeProvider* theme = context ? context->theme() : nullptr;
    if (theme == m_connectedTheme.data())
        return;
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
    p.fillRect(rect(), ControlStyle::themeOf(this).colorScheme.surface);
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
    if (event->type() == QEvent::Show && !focusWidget())
        m_scroll->setFocus();
    return QWidget::event(event);
}
