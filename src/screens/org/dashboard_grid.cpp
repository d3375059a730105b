/*
 * Lays out the dashboard cards in equal cells, row by row inside a margin, and paints their hover
 * shadows. setCards swaps the card list and relayouts; resizes and layout-direction changes
 * relayout too. Each layout takes columns and ratio from DashboardCards::gridFor for the width
 * inside the margins and sizes every cell through dashCell. It then sets the minimum height from
 * heightForWidth. paintEvent draws a shadow under each card whose hover value is above zero, and
 * it runs again whenever a card reports a hover change.
 */
#include "screens/org/dashboard_grid.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "core/theme/color_scheme.h"
#include "screens/org/dashboard_card.h"
#include "widgets/common/soft_shadow.h"

using DashboardCards::kGap;
using DashboardCards::kMargin;

namespace {

struct GridCell {
    double width;
    double height;
};

GridCell dashCell(const DashboardCards::Grid& grid, double inner)
{
    const double w = std::max(0.0, (inner - (grid.columns - 1) * kGap) / grid.columns);
    return {w, w / grid.ratio};
}

} // namespace

DashboardGrid::DashboardGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DashboardGrid::setCards(const QList<DashboardCard*>& cards)
{
    for (DashboardCard* old : std::as_const(m_cards)) {
        old->hide();
        // Taken off the grid at once, so it stops showing and getting events before its deferred
        // deletion.
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_cards = cards;
    for (DashboardCard* card : std::as_const(m_cards)) {
        card->setParent(this);
        // Hover changes repaint the grid, because the shadow is drawn here, outside the card's own
        // rectangle.
        connect(card, &DashboardCard::hoverValueChanged, this, [this] { update(); });
        card->show();
    }
    relayout();
}

DashboardCards::Grid DashboardGrid::grid() const { return DashboardCards::gridFor(width() - 2 * kMargin); }

int DashboardGrid::heightForWidth(int width) const
{
    const double inner = width - 2 * kMargin;
    const DashboardCards::Grid grid = DashboardCards::gridFor(inner);
    const int rows = int((m_cards.size() + grid.columns - 1) / grid.columns);
    const GridCell cell = dashCell(grid, inner);
    // Both margins, plus rows times cell height, plus the gaps between rows, rounded up; with no
    // cards, rows is 0 and the result is just 2*kMargin.
    return int(std::ceil(2 * kMargin + rows * cell.height + std::max(0, rows - 1) * kGap));
}

QSize DashboardGrid::sizeHint() const { return QSize(600, heightForWidth(600)); }

void DashboardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool DashboardGrid::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
    return QWidget::event(event);
}

void DashboardGrid::relayout()
{
    const double inner = width() - 2 * kMargin;
    const DashboardCards::Grid grid = DashboardCards::gridFor(inner);
    const GridCell cell = dashCell(grid, inner);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int column = i % grid.columns;
        const int row = i / grid.columns;
        const double offset = column * (cell.width + kGap);
        // Right to left, column 0 sits against the right margin: x is the width less the margin,
        // the offset and the cell width.
        const double x = rtl ? width() - kMargin - offset - cell.width : kMargin + offset;
        const double y = kMargin + row * (cell.height + kGap);
        m_cards[i]->setGeometry(QRectF(x, y, cell.width, cell.height).toRect());
    }
    // Inside a scroll area the grid asks for the height its width needs.
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    update();
}

void DashboardGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (DashboardCard* card : std::as_const(m_cards)) {
        const double h = card->hoverValue();
        if (h <= 0)
            continue;
        // Colour and drop both scale with the hover value: at h = 0.5 the accent is at 15% opacity
        // and the shadow sits half of kElevation lower.
        SoftShadow::paintRoundedRect(p, QRectF(card->geometry()), DashboardCard::kRadius,
                                     atOpacity(card->accent(), 0.30 * h), 2 * DashboardCard::kElevation, 0,
                                     QPointF(0, DashboardCard::kElevation * h));
    }
}
