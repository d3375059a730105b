#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

// One Material icon as a widget of size x size pixels; `turns` rotates it
// about its centre (0.5 = half a turn).
class HelpIconView : public QWidget {
    Q_OBJECT
public:
    HelpIconView(char32_t glyph, double size, const QColor& color, QWidget* parent = nullptr);

    char32_t glyph() const { return m_glyph; }
    void setGlyph(char32_t glyph);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double turns() const { return m_turns; }
    void setTurns(double turns);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    double m_size;
    QColor m_color;
    double m_turns = 0;
};
