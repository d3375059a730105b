#include "widgets/common/placeholder_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/responsive_text.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"

PlaceholderPage::PlaceholderPage(const QString& titleKey, QWidget* parent)
    : QWidget(parent)
    , m_titleKey(titleKey)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new ScreenTitleBar(this);
    m_bar->setObjectName(QStringLiteral("placeholderBar"));
    m_bar->setFixedHeight(56);
    m_bar->row()->setContentsMargins(8, 0, 8, 0);
    m_bar->setTitleCentred(true);
    m_title = m_bar->titleLabel();
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    // Back asks the enclosing Navigator to remove this page; a page that is not inside a navigator
    // ignores the press.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));

    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("placeholderExplanation"));
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setWordWrap(true);
    // Stretches of 1 above and 2 below split the spare height one third to two thirds, so the
    // explanation sits above the centre: with 300 spare pixels, 100 go above it and 200 below.
    column->addStretch(1);
    auto* line = new QHBoxLayout();
    line->setContentsMargins(24, 0, 24, 0);
    line->addWidget(m_explanation);
    column->addLayout(line);
    column->addStretch(2);

    m_watcher = new ProviderWatcher(this, [this] { restyle(); });
    restyle();
}

void PlaceholderPage::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    // The key is translated anew on each run, so a change of language reaches the title.
    m_title->setText(AppLocalizations::translate(m_titleKey));
    ResponsiveText::responsive(this, 20, cs.onSurface, 600).applyTo(m_title);
    m_explanation->setText(AppLocalizations::translate(QStringLiteral("placeholderPageExplanation")));
    ResponsiveText::bodyLarge(this, cs.onSurfaceVariant).applyTo(m_explanation);
    m_bar->applyTheme(theme);
}

QString PlaceholderPage::title() const { return m_title->text(); }

QString PlaceholderPage::explanation() const { return m_explanation->text(); }
