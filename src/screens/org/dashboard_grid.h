#pragma once

#include <QList>
#include <QWidget>

#include "screens/org/dashboard_cards.h"

class DashboardCard;

// The dashboard's card grid: the cards in rows inside a margin, columns and
// card ratio from DashboardCards::gridFor of the width inside the margins,
// mirrored right to left. Its height follows its width; a raised card casts
// its shadow here, outside the card.
class DashboardGrid : public QWidget {
    Q_OBJECT
public:
    explicit DashboardGrid(QWidget* parent = nullptr);

    // Replaces the cards (the old ones are deleted later: one may be the sender of the change).
    void setCards(const QList<DashboardCard*>& cards);
    const QList<DashboardCard*>& cards() const { return m_cards; }
    // The layout for the current width.
    DashboardCards::Grid grid() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    QList<DashboardCard*> m_cards;
};
