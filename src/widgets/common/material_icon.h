#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Glyphs of the Material icon font compiled into the program (family
// "Material Icons"), drawn as text so they take any colour and size.
class MaterialIcon {
public:
    MaterialIcon() = delete;

    // Code points of the icons the program draws.
    static constexpr char32_t qrCode = 0xef6b;
    static constexpr char32_t qrCodeScanner = 0xf206;
    static constexpr char32_t badge = 0xea67;
    static constexpr char32_t history = 0xe889;
    static constexpr char32_t menuBook = 0xea19;
    static constexpr char32_t settings = 0xe8b8;
    static constexpr char32_t language = 0xe894;
    static constexpr char32_t palette = 0xe40a;
    static constexpr char32_t keyboardArrowDown = 0xe313;
    static constexpr char32_t wbSunny = 0xe430;
    static constexpr char32_t nightlightRound = 0xef5e;
    static constexpr char32_t link = 0xe157;
    static constexpr char32_t campaign = 0xef49;
    static constexpr char32_t check = 0xe5ca;
    static constexpr char32_t accountCircle = 0xe853;
    static constexpr char32_t arrowBack = 0xe5c4;
    static constexpr char32_t arrowForward = 0xe5c8;

    static QString family() { return QStringLiteral("Material Icons"); }
    // The icon font at a pixel size.
    static QFont font(double pixelSize);
    static QString text(char32_t glyph);
    // Paints the glyph of `pixelSize` centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, char32_t glyph, const QColor& color, double pixelSize);
    // The glyph on a transparent square of `size` logical pixels.
    static QPixmap pixmap(char32_t glyph, const QColor& color, double size, double devicePixelRatio = 2.0);
    static QIcon icon(char32_t glyph, const QColor& color, double size);
};
