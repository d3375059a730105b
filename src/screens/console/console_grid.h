#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

// The card grid of the console tabs (house ads, ready templates): cards of one
// fixed height in rows, 5/4/3/2 columns for widths of at least 1200/900/600 or
// less, mirrored right to left, with room kept below the last row (for a
// floating button). Its height follows its width, so inside a scroll area it
// asks for the height its cards need.
class ConsoleGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 168;
    static constexpr int kGap = 12;
    static constexpr int kMargin = 16;

    explicit ConsoleGrid(QWidget* parent = nullptr);

    // Columns for the width available to the grid.
    static int columnsFor(double width);

    // Replaces the cards; the old ones are deleted later (one may be the
    // sender of the change that rebuilt the grid).
    void setCards(const QList<QWidget*>& cards);
    const QList<QWidget*>& cards() const { return m_cards; }

    void setCardHeight(int height);
    int cardHeight() const { return m_cardHeight; }
    // Free space below the last row.
    void setBottomRoom(int room);
    int bottomRoom() const { return m_bottomRoom; }

    int columns() const { return columnsFor(width()); }
    // The cell of card `index` at the current width.
    QRect cellRect(int index) const;
    // The index of the card whose cell holds `pos`, or -1.
    int indexAt(const QPoint& pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect cellRectAt(int index, int width) const;
    void relayout();

    QList<QWidget*> m_cards;
    int m_cardHeight = kCardHeight;
    int m_bottomRoom = 0;
};
