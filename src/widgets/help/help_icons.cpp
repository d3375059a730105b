/*
 * Paints one Material glyph as a fixed square widget whose side is the glyph size rounded up,
 * optionally rotated about its centre; each setter repaints only when its value really changes.
 */
#include "widgets/help/help_icons.h"

#include <QPainter>

#include "core/material_icon.h"

HelpIconView::HelpIconView(char32_t glyph, double size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_color(color)
{
    // A size of 22.5 gives a 23-pixel square.
    const int side = qCeil(size);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void HelpIconView::setGlyph(char32_t glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void HelpIconView::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void HelpIconView::setTurns(double turns)
{
    // Adding 1 to both keeps the comparison meaningful when either value is 0, where qFuzzyCompare
    // alone would never match.
    if (qFuzzyCompare(turns + 1, m_turns + 1))
        return;
    m_turns = turns;
    update();
}

QSize HelpIconView::sizeHint() const
{
    const int side = qCeil(m_size);
    return {side, side};
}

void HelpIconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = rect();
    // Rotates about the centre: 0.25 turns becomes 90 degrees.
    if (m_turns != 0) {
        p.translate(box.center());
        p.rotate(m_turns * 360.0);
        p.translate(-box.center());
    }
    MaterialIcon::paint(p, box, m_glyph, m_color, m_size);
}
