#include "widgets/help/help_icons.h"

#include <QFontDatabase>
#include <QPainter>

#include "core/brand_icons.h"
#include "ui/control_style.h"

QFont HelpIcon::brandFont(double pixelSize)
{
    static const bool loaded = [] {
        if (!QFontDatabase::hasFamily(BrandIcons::fontFamily()))
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fa-brands-400.ttf"));
        return true;
    }();
    Q_UNUSED(loaded);
    QFont f(BrandIcons::fontFamily());
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    return f;
}

QFont HelpIcon::font(double pixelSize)
{
    return ControlStyle::iconFont(pixelSize);
}

void HelpIcon::paintGlyph(QPainter& painter, const QRectF& box, const QString& glyph, const QFont& font,
                          const QColor& color)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph);
    painter.restore();
}

void HelpIcon::paint(QPainter& painter, const QRectF& box, char16_t glyph, double size, const QColor& color)
{
    paintGlyph(painter, box, QString(QChar(glyph)), font(size), color);
}

HelpIconView::HelpIconView(char16_t glyph, double size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_color(color)
{
    const int side = qCeil(size);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void HelpIconView::setGlyph(char16_t glyph)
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
    if (m_turns != 0) {
        p.translate(box.center());
        p.rotate(m_turns * 360.0);
        p.translate(-box.center());
    }
    HelpIcon::paint(p, box, m_glyph, m_size, m_color);
}
