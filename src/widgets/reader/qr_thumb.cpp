/*
 * Draws a QR code of a text as a square widget. encode() runs at construction and whenever the
 * text changes, and stores a row-major matrix of m_size by m_size dark flags. paintEvent centres
 * the largest square that fits and hands the matrix to paintModules. When encoding failed and
 * m_size is 0, it draws a faint icon instead. A colour change only repaints and does not
 * re-encode.
 */
#include "widgets/reader/qr_thumb.h"

#include <QPainter>

#include "core/material_icon.h"
#include "qr/render/qr_symbol_encoder.h"

namespace {
constexpr int kFallbackIconPx = 40;
} // namespace

QrThumb::QrThumb(const QString& data, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_data(data)
    , m_color(color)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    encode();
}

void QrThumb::setData(const QString& data)
{
    if (data == m_data)
        return;
    m_data = data;
    encode();
    update();
}

void QrThumb::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

bool QrThumb::isDark(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_size || column >= m_size)
        return false;
    return m_modules[size_t(row) * size_t(m_size) + size_t(column)];
}

void QrThumb::encode()
{
    // The state is reset first, so a failed encode leaves m_size at 0 and the icon shows instead
    // of the previous code.
    m_size = 0;
    m_modules.clear();
    const auto symbol = QRSymbolEncoder::encodeSmallest(m_data, QRSymbolEncoder::Ecc::LOW);
    if (!symbol)
        return;
    m_size = symbol->getSize();
    m_modules.resize(size_t(m_size) * size_t(m_size));
    // The symbol's getModule takes the column before the row, hence the swapped arguments.
    for (int r = 0; r < m_size; ++r) {
        for (int c = 0; c < m_size; ++c)
            m_modules[size_t(r) * size_t(m_size) + size_t(c)] = symbol->getModule(c, r);
    }
}

void QrThumb::paintModules(QPainter& p, double side, int n, const std::vector<bool>& dark, const QColor& color)
{
    if (n <= 0 || dark.size() < size_t(n) * size_t(n))
        return;
    // Each cell's side is side / n; for example, 96 px over 21 modules gives cells of about 4.57
    // px.
    const double s = side / n;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (dark[size_t(r) * size_t(n) + size_t(c)])
                p.drawRect(QRectF(c * s, r * s, s + 0.5, s + 0.5));
        }
    }
    p.restore();
}

void QrThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_size == 0) {
        // The text did not fit any version.
        p.setFont(MaterialIcon::font(kFallbackIconPx));
        // The icon is drawn in black at 35% opacity.
        p.setPen(QColor(0, 0, 0, qRound(255 * 0.35)));
        p.drawText(rect(), Qt::AlignCenter, MaterialIcon::text(MaterialIcon::qrCode));
        return;
    }
    // For a 120 by 96 widget the side is 96, and the code shifts 12 px right to centre it.
    const int side = std::min(width(), height());
    p.translate((width() - side) / 2.0, (height() - side) / 2.0);
    paintModules(p, side, m_size, m_modules, m_color);
}
