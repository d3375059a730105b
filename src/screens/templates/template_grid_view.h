#pragma once

#include <QListView>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>

class TemplateGridModel;

// The grid of template cards: a list view in icon mode over the grid model,
// whose delegate paints each card as it scrolls into view (no widget per
// card). The card's state (selected, marked, multi-select, hovered) is kept
// here and set by the selection screen. Taps on the corner badges are taken by
// the badges alone and never reach the card.
class TemplateGridView : public QListView {
    Q_OBJECT
public:
    // How long a press must be held to count as a long press.
    static inline std::chrono::milliseconds longPressDuration{500};
    static constexpr int kGap = 13;
    static constexpr double kCellRatio = 0.9; // width : height
    static constexpr double kBadgeSide = 22;
    static constexpr double kBadgeOverhang = 5.5;

    enum class Badge {
        none,
        favorite,
        start,
    };

    explicit TemplateGridView(TemplateGridModel* model, QWidget* parent = nullptr);

    TemplateGridModel* gridModel() const { return m_model; }

    void setSelectedId(const QString& id);
    void setMultiSelect(bool on, const QSet<QString>& marked);
    QString selectedId() const { return m_selectedId; }
    bool multiSelect() const { return m_multiSelect; }
    bool isMarked(const QString& id) const { return m_marked.contains(id); }
    int hoveredRow() const { return m_hoverRow; }

    int columns() const { return m_columns; }
    // The card's frame inside its cell (viewport coordinates).
    QRectF cardRect(int row) const;
    // The disc of a badge of a card, whether or not the badge shows.
    QRectF badgeRect(int row, Badge badge) const;
    // The badge a point (viewport coordinates) falls on, among those shown.
    Badge badgeAt(int row, const QPointF& pos) const;
    bool showsBadge(int row, Badge badge) const;

Q_SIGNALS:
    void cardTapped(int row);
    void cardLongPressed(int row);
    void badgeTapped(int row, TemplateGridView::Badge badge);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The arrows move between cards; Enter and Space tap the current card (the first when none is).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void setHover(int row);

    TemplateGridModel* m_model;
    QString m_selectedId;
    bool m_multiSelect = false;
    QSet<QString> m_marked;
    int m_hoverRow = -1;
    int m_columns = 2;

    int m_pressRow = -1;
    Badge m_pressBadge = Badge::none;
    QPoint m_pressPos;
    bool m_longPressFired = false;
    QTimer m_longPress;
};
