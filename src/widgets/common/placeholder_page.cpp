#include "widgets/common/placeholder_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/screen_title_bar.h"

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    auto* bar = new ScreenTitleBar(this);
    bar->row()->setContentsMargins(0, 0, 0, 0);
    bar->titleLabel()->setText(title);
    m_title = bar->titleLabel();
    connect(bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    m_title->setFont(f);
    bar->applyTheme(ScreenContext::theme(this));
    column->addWidget(bar);
    column->addStretch(1);
}

QString PlaceholderPage::title() const { return m_title->text(); }
