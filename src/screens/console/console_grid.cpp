/*
 * Lays out card widgets in a grid of fixed-height cells whose column count follows the grid's
 * width. setCards reparents the given cards and schedules removed ones for deletion. Each change
 * of cards, card height, bottom room, size or layout direction ends in relayout, which puts every
 * card at its cellRect and raises the minimum height to heightForWidth, so a scroll area gives the
 * grid its full height. indexAt uses the same cell geometry for hit testing.
 */
#include "screens/console/console_grid.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

ConsoleGrid::ConsoleGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("consoleGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout ask heightForWidth, because the row count depends on
    // how many columns the width allows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ConsoleGrid::columnsFor(double width)
{
    if (width >= 1200)
        return 5;
    if (width >= 900)
        return 4;
    if (width >= 600)
        return 3;
    return 2;
}

void ConsoleGrid::setCards(const QList<QWidget*>& cards)
{
    for (QWidget* old : std::as_const(m_cards)) {
        // A card that is passed again is kept rather than deleted, so the same widgets can be
        // handed back in a new order.
        if (cards.contains(old))
            continue;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_cards = cards;
    for (QWidget* card : std::as_const(m_cards)) {
        card->setParent(this);
        card->show();
    }
    relayout();
}

void ConsoleGrid::setCardHeight(int height)
{
    if (height == m_cardHeight)
        return;
    m_cardHeight = height;
    relayout();
}

void ConsoleGrid::setBottomRoom(int room)
{
    if (room == m_bottomRoom)
        return;
    m_bottomRoom = room;
    relayout();
}

QRect ConsoleGrid::cellRectAt(int index, int width) const
{
    const int columns = columnsFor(width);
    // Example: width 632 gives 3 columns, an inner width of 600 and cells (600 - 2*12)/3 = 192
    // wide. Index 3 is column 0, row 1, at y = 16 + 168 + 12 = 196. Its x is 16 left to right, or
    // 632 - 16 - 0 - 192 = 424 when mirrored.
    const double inner = std::max(0, width - 2 * kMargin);
    const double cellWidth = std::max(0.0, (inner - (columns - 1) * kGap) / columns);
    const int column = index % columns;
    const int row = index / columns;
    const double offset = column * (cellWidth + kGap);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double x = rtl ? width - kMargin - offset - cellWidth : kMargin + offset;
    const double y = kMargin + row * (m_cardHeight + kGap);
    return QRectF(x, y, cellWidth, m_cardHeight).toRect();
}

QRect ConsoleGrid::cellRect(int index) const { return cellRectAt(index, width()); }

int ConsoleGrid::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < m_cards.size(); ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

int ConsoleGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Ceiling division: 7 cards in 3 columns make 3 rows. With no cards there are 0 rows, and the
    // height is just both margins plus the bottom room.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return 2 * kMargin + rows * m_cardHeight + std::max(0, rows - 1) * kGap + m_bottomRoom;
}

QSize ConsoleGrid::sizeHint() const { return QSize(600, heightForWidth(600)); }

void ConsoleGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool ConsoleGrid::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
    return QWidget::event(event);
}

void ConsoleGrid::relayout()
{
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setGeometry(cellRect(i));
    // Inside a scroll area the grid asks for the height its width needs.
    const int needed = heightForWidth(width());
    // The minimum is set only when it differs, so a relayout with an unchanged height does not
    // push another size constraint change.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    updateGeometry();
}
