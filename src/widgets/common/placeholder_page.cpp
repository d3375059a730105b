#include "widgets/common/placeholder_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/navigator.h"

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
{
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout();
    auto* back = new QToolButton();
    back->setObjectName(QStringLiteral("backButton"));
    back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    m_title->setFont(f);
    bar->addWidget(back);
    bar->addWidget(m_title, 1);
    column->addLayout(bar);
    column->addStretch(1);
}

QString PlaceholderPage::title() const { return m_title->text(); }
