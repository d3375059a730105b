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
    static constexpr char32_t accountBalanceWallet = 0xe850;
    static constexpr char32_t add = 0xe145;
    static constexpr char32_t apps = 0xe5c3;
    static constexpr char32_t attachMoney = 0xe227;
    static constexpr char32_t calendarToday = 0xe935;
    static constexpr char32_t clear = 0xe14c;
    static constexpr char32_t clearAll = 0xe0b8;
    static constexpr char32_t close = 0xe5cd;
    static constexpr char32_t code = 0xe86f;
    static constexpr char32_t compress = 0xe94d;
    static constexpr char32_t contentCopy = 0xe14d;
    static constexpr char32_t description = 0xe873;
    static constexpr char32_t edit = 0xe3c9;
    static constexpr char32_t email = 0xe0be;
    static constexpr char32_t event = 0xe878;
    static constexpr char32_t gpsFixed = 0xe1b3;
    static constexpr char32_t infoOutline = 0xe88e;
    static constexpr char32_t localOffer = 0xe54e;
    static constexpr char32_t locationCity = 0xe7f1;
    static constexpr char32_t locationOn = 0xe0c8;
    static constexpr char32_t lock = 0xe897;
    static constexpr char32_t looksOne = 0xe400;
    static constexpr char32_t message = 0xe0c9;
    static constexpr char32_t myLocation = 0xe55c;
    static constexpr char32_t ondemandVideo = 0xe63a;
    static constexpr char32_t payments = 0xef63;
    static constexpr char32_t phone = 0xe0cd;
    static constexpr char32_t place = 0xe55f;
    static constexpr char32_t redo = 0xe15a;
    static constexpr char32_t search = 0xe8b6;
    static constexpr char32_t security = 0xe32a;
    static constexpr char32_t star = 0xe838;
    static constexpr char32_t subject = 0xe167;
    static constexpr char32_t tune = 0xe429;
    static constexpr char32_t undo = 0xe166;
    static constexpr char32_t wifi = 0xe63e;
    static constexpr char32_t contactPage = 0xf22e;
    static constexpr char32_t sms = 0xe625;
    static constexpr char32_t starRate = 0xf0ec;
    static constexpr char32_t textSnippet = 0xf1c6;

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
