/*
 * Wraps the embedded template selection screen in a page with a title bar and a divider. The page
 * removes itself from its navigator when the back button is pressed or when a template is picked.
 * The title's text, font and colour come from the theme and translation of the page's context, so
 * they are set again whenever the parent, language or layout direction changes.
 */
#include "screens/templates/template_selection_page.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"

TemplateSelectionPage::TemplateSelectionPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("templateSelectionPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setFixedHeight(56);
    m_bar->row()->setContentsMargins(4, 0, 4, 0);
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] { closePage(); });
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));

    QRTemplateSelectionScreen::Options options;
    options.embedded = true;
    // The picked template is ignored here; choosing one only closes the page.
    options.onTemplateSelected = [this](const QRTemplate&) { closePage(); };
    m_screen = new QRTemplateSelectionScreen(std::move(options), this);
    column->addWidget(m_screen, 1);
    applyStyle();
}

void TemplateSelectionPage::closePage()
{
    // Without a Navigator ancestor, closing does nothing and the page stays where it is.
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this);
}

void TemplateSelectionPage::applyStyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    m_bar->applyTheme(theme);
    m_bar->titleLabel()->setText(AppLocalizations::translate(QStringLiteral("selectTemplate")));
    m_bar->titleLabel()->setFont(ScreenContext::font(font(), 22, 700));
    m_bar->titleLabel()->setStyleSheet(
        QStringLiteral("color: %1;").arg(ControlStyle::cssColor(theme.colorScheme.onSurface)));
}

void TemplateSelectionPage::changeEvent(QEvent* event)
{
    // The base handler runs first. A parent change can put the page under a different theme, so
    // the title is restyled for that case as well as for language and direction changes.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange
        || event->type() == QEvent::LayoutDirectionChange)
        applyStyle();
}

void TemplateSelectionPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The surface colour is painted by hand, so the page follows the current theme without relying
    // on the palette.
    p.fillRect(rect(), ScreenContext::theme(this).colorScheme.surface);
}
