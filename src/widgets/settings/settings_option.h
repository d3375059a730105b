#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// One choice of a settings grid (a language or a colour theme) with its hover
// state: the border grows and a soft shadow appears while the pointer is over
// it, and the selected choice carries a check badge that overhangs its top
// end corner. State changes animate over 200 ms. The option paints its box;
// the grid it sits in (OptionGrid) paints its shadow below it and its badge
// above it, since both reach outside the box.
class SettingsOption : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    static constexpr int kBadgeSize = 16;
    // The badge reaches this far past the option's top and end edges: less than
    // the gap between options, so it sits on its own option's corner and never
    // on a neighbour's.
    static constexpr int kBadgeOverhang = 6;

    explicit SettingsOption(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    // The check badge's box in the option's coordinates (meaningful while
    // selected): over the top end corner, reaching 12 past both edges.
    QRectF badgeRect() const;
    // Painted by the grid, with the painter in the option's coordinates.
    void paintShadow(QPainter& p) const;
    void paintBadge(QPainter& p) const;

    // Black or white, whichever contrasts with `color` (black when its relative luminance is above 0.5).
    static QColor contrastOn(const QColor& color);

Q_SIGNALS:
    void tapped();

protected:
    // The accent: the border and shadow colour family of this option.
    virtual QColor accent() const = 0;
    virtual QColor borderColor() const = 0;
    virtual QColor background() const = 0;
    // Whether a selected option keeps a small shadow.
    virtual bool selectedShadow() const { return false; }
    virtual void paintContent(QPainter& p, const QRectF& box) = 0;
    // Called when the looks change (for the grid to repaint shadow and badge).
    void looksChanged();

    double hoverValue() const { return m_hoverT; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class OptionGrid;
    void animateHover(bool on);

    bool m_selected = false;
    bool m_hovered = false;
    double m_hoverT = 0;
    QVariantAnimation* m_animation;
};

// Lays options out in rows of `columns` equal cells, `gap` apart, with room
// around them for the options' shadows and badges; paints the shadows below
// the options and the badges above them. A short last row keeps the cell width.
class OptionGrid : public QWidget {
    Q_OBJECT
public:
    OptionGrid(int columns, int optionHeight, QWidget* parent = nullptr);

    void addOption(SettingsOption* option);
    QList<SettingsOption*> options() const { return m_options; }
    int columns() const { return m_columns; }
    // Width of one cell for the current width: (inner width - gap x (columns - 1)) / columns.
    double cellWidth(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kGap = 8;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    int m_columns;
    int m_optionHeight;
    QList<SettingsOption*> m_options;
    QWidget* m_badges;
};
