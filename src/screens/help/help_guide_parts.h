#pragma once

#include <QBrush>
#include <QColor>
#include <QString>
#include <QWidget>

struct ThemeData;

// A rounded box with a fill and a 1-pixel border; its children are laid out
// by the layout the caller gives it.
class HelpBox : public QWidget {
    Q_OBJECT
public:
    HelpBox(const QBrush& fill, const QColor& border, double radius, QWidget* parent = nullptr);

    // A fill running from `left` at the left edge to `right` at the right
    // edge, whatever the reading direction.
    static QBrush horizontalGradient(const QColor& left, const QColor& right);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_fill;
    QColor m_border;
    double m_radius;
};

// The rule after a group title: 1 pixel high, fading from the colour at half
// strength on its left end to nothing on its right end.
class HelpGroupRule : public QWidget {
    Q_OBJECT
public:
    explicit HelpGroupRule(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The amber of the organisation topics.
inline const QColor kHelpAmber700(0xFFFFA000u);
inline const QColor kHelpAmber(0xFFFFC107u);

// A group heading: an icon, the title and a fading rule filling the line.
QWidget* makeHelpGroupHeader(char32_t icon, const QColor& color, const QString& title, const ThemeData& theme,
                             QWidget* parent);
