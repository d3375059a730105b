#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include "core/icon_glyph.h"

class QPainter;

// Every Material icon the program draws: its name (the icon's Material name
// in camelCase) and its code point in the "Material Icons" font.
#define LUMORA_MATERIAL_ICONS(X) \
    X(accessTime, 0xe192) \
    X(accountBalanceWallet, 0xe850) \
    X(accountCircle, 0xe853) \
    X(add, 0xe145) \
    X(addPhotoAlternate, 0xe43e) \
    X(apps, 0xe5c3) \
    X(arrowBack, 0xe5c4) \
    X(arrowDownward, 0xe5db) \
    X(arrowForward, 0xe5c8) \
    X(arrowUpward, 0xe5d8) \
    X(article, 0xef42) \
    X(attachMoney, 0xe227) \
    X(autoAwesome, 0xe65f) \
    X(badge, 0xea67) \
    X(barChart, 0xe26b) \
    X(block, 0xe14b) \
    X(bolt, 0xea0b) \
    X(bookmark, 0xe866) \
    X(bookmarkAdd, 0xe598) \
    X(bookmarkAdded, 0xe599) \
    X(brokenImage, 0xe3ad) \
    X(brush, 0xe3ae) \
    X(business, 0xe0af) \
    X(calculate, 0xea5f) \
    X(calendarToday, 0xe935) \
    X(call, 0xe0b0) \
    X(camera, 0xe3af) \
    X(cameraAlt, 0xe3b0) \
    X(campaign, 0xef49) \
    X(casino, 0xeb40) \
    X(cancel, 0xe5c9) \
    X(category, 0xe574) \
    X(chat, 0xe0b7) \
    X(chatBubbleOutline, 0xe0cb) \
    X(check, 0xe5ca) \
    X(checkCircle, 0xe86c) \
    X(chevronLeft, 0xe5cb) \
    X(chevronRight, 0xe5cc) \
    X(circle, 0xef4a) \
    X(clear, 0xe14c) \
    X(clearAll, 0xe0b8) \
    X(close, 0xe5cd) \
    X(cloud, 0xe2bd) \
    X(cloudDone, 0xe2bf) \
    X(cloudOff, 0xe2c1) \
    X(cloudQueue, 0xe2c2) \
    X(code, 0xe86f) \
    X(compress, 0xe94d) \
    X(contactPage, 0xf22e) \
    X(contactPhone, 0xe0cf) \
    X(contentCopy, 0xe14d) \
    X(contentPaste, 0xe14f) \
    X(contrast, 0xeb37) \
    X(copyAll, 0xe2ec) \
    X(crop, 0xe3be) \
    X(cropFree, 0xe3c2) \
    X(cropSquare, 0xe3c6) \
    X(dashboard, 0xe871) \
    X(dashboardCustomize, 0xe99b) \
    X(dataObject, 0xead3) \
    X(deleteOutline, 0xe92e) \
    X(deleteSweep, 0xe16c) \
    X(description, 0xe873) \
    X(designServices, 0xf10a) \
    X(devices, 0xe1b1) \
    X(devicesOther, 0xe337) \
    X(diamond, 0xead5) \
    X(discord, 0xea6c) \
    X(doneAll, 0xe877) \
    X(download, 0xf090) \
    X(drafts, 0xe151) \
    X(dynamicFeed, 0xea14) \
    X(edit, 0xe3c9) \
    X(email, 0xe0be) \
    X(error, 0xe000) \
    X(event, 0xe878) \
    X(expandLess, 0xe5ce) \
    X(expandMore, 0xe5cf) \
    X(facebook, 0xf234) \
    X(favorite, 0xe87d) \
    X(favoriteBorder, 0xe87e) \
    X(fingerprint, 0xe90d) \
    X(fontDownload, 0xe167) \
    X(formatColorText, 0xe23c) \
    X(forum, 0xe0bf) \
    X(gpsFixed, 0xe1b3) \
    X(gridView, 0xe9b0) \
    X(group, 0xe7ef) \
    X(groups, 0xf233) \
    X(hexagon, 0xeb39) \
    X(history, 0xe889) \
    X(home, 0xe88a) \
    X(hourglassTop, 0xea5b) \
    X(image, 0xe3f4) \
    X(inbox, 0xe156) \
    X(info, 0xe88e) \
    X(infoOutline, 0xe88f) \
    X(insights, 0xf092) \
    X(iosShare, 0xe6b8) \
    X(keyboard, 0xe312) \
    X(keyboardArrowDown, 0xe313) \
    X(label, 0xe892) \
    X(language, 0xe894) \
    X(layers, 0xe53b) \
    X(layersClear, 0xe53c) \
    X(libraryMusic, 0xe030) \
    X(lightbulb, 0xe0f0) \
    X(link, 0xe157) \
    X(linkOff, 0xe16f) \
    X(localFlorist, 0xe545) \
    X(localOffer, 0xe54e) \
    X(locationCity, 0xe7f1) \
    X(locationOn, 0xe0c8) \
    X(lock, 0xe897) \
    X(lockOutline, 0xe899) \
    X(lockReset, 0xeade) \
    X(login, 0xea77) \
    X(logout, 0xe9ba) \
    X(looksOne, 0xe400) \
    X(map, 0xe55b) \
    X(markEmailRead, 0xf18c) \
    X(menuBook, 0xea19) \
    X(message, 0xe0c9) \
    X(moreVert, 0xe5d4) \
    X(musicNote, 0xe405) \
    X(myLocation, 0xe55c) \
    X(nightlightRound, 0xef5e) \
    X(note, 0xe06f) \
    X(notes, 0xe26c) \
    X(notifications, 0xe7f4) \
    X(notificationsActive, 0xe7f7) \
    X(ondemandVideo, 0xe63a) \
    X(openInBrowser, 0xe89d) \
    X(openInNew, 0xe89e) \
    X(openWith, 0xe89f) \
    X(palette, 0xe40a) \
    X(panoramaFishEye, 0xe40c) \
    X(pause, 0xe034) \
    X(payments, 0xef63) \
    X(pendingActions, 0xf1bb) \
    X(person, 0xe7fd) \
    X(personAdd, 0xe7fe) \
    X(phone, 0xe0cd) \
    X(phoneAndroid, 0xe324) \
    X(phoneIphone, 0xe325) \
    X(photoCamera, 0xe412) \
    X(photoLibrary, 0xe413) \
    X(photoSizeSelectLarge, 0xe433) \
    X(pictureAsPdf, 0xe415) \
    X(pin, 0xf045) \
    X(place, 0xe55f) \
    X(playArrow, 0xe037) \
    X(playCircle, 0xe1c4) \
    X(print, 0xe8ad) \
    X(pushPin, 0xf10d) \
    X(qrCode, 0xef6b) \
    X(qrCode2, 0xe00a) \
    X(qrCodeScanner, 0xf206) \
    X(radioButtonUnchecked, 0xe836) \
    X(receiptLong, 0xef6e) \
    X(redo, 0xe15a) \
    X(refresh, 0xe5d5) \
    X(remove, 0xe15b) \
    X(removeCircleOutline, 0xe15d) \
    X(repeat, 0xe040) \
    X(report, 0xe160) \
    X(roundedCorner, 0xe920) \
    X(save, 0xe161) \
    X(savings, 0xe2eb) \
    X(search, 0xe8b6) \
    X(security, 0xe32a) \
    X(send, 0xe163) \
    X(settings, 0xe8b8) \
    X(share, 0xe80d) \
    X(shield, 0xe9e0) \
    X(shoppingCart, 0xe8cc) \
    X(skipNext, 0xe044) \
    X(smartphone, 0xe32c) \
    X(sms, 0xe625) \
    X(sort, 0xe164) \
    X(sportsBasketball, 0xea26) \
    X(square, 0xeb36) \
    X(star, 0xe838) \
    X(starBorder, 0xe83a) \
    X(starRate, 0xf0ec) \
    X(storefront, 0xea12) \
    X(swapHoriz, 0xe8d4) \
    X(switchAccount, 0xe9ed) \
    X(sync, 0xe627) \
    X(syncAlt, 0xea18) \
    X(tag, 0xe9ef) \
    X(textFields, 0xe262) \
    X(textSnippet, 0xf1c6) \
    X(timer, 0xe425) \
    X(timerOff, 0xe426) \
    X(tune, 0xe429) \
    X(undo, 0xe166) \
    X(unfoldLess, 0xe5d6) \
    X(unfoldMore, 0xe5d7) \
    X(verified, 0xef76) \
    X(videocam, 0xe04b) \
    X(videogameAsset, 0xe338) \
    X(visibility, 0xe8f4) \
    X(visibilityOff, 0xe8f5) \
    X(volunteerActivism, 0xea70) \
    X(vpnKey, 0xe0da) \
    X(wallpaper, 0xe1bc) \
    X(warning, 0xe002) \
    X(wbSunny, 0xe430) \
    X(wifi, 0xe63e) \
    X(wifiOff, 0xe648) \
    X(work, 0xe8f9) \
    X(workOutline, 0xe943) \
    X(workspacePremium, 0xe7af)

// Glyphs of the Material icon font compiled into the program (family
// "Material Icons"), drawn as text so they take any colour and size. The
// painting functions also draw a glyph of another icon font (an IconGlyph of
// the brand font); both embedded icon fonts are registered on first use.
class MaterialIcon {
public:
    MaterialIcon() = delete;

#define LUMORA_MATERIAL_ICON_CONSTANT(name, codePoint) static constexpr char32_t name = codePoint;
    LUMORA_MATERIAL_ICONS(LUMORA_MATERIAL_ICON_CONSTANT)
#undef LUMORA_MATERIAL_ICON_CONSTANT

    static QString family() { return QStringLiteral("Material Icons"); }
    // A Material code point as a glyph of this font.
    static IconGlyph glyph(char32_t codePoint) { return IconGlyph{codePoint, family()}; }

    // The icon font at a pixel size (rounded, at least 1).
    static QFont font(double pixelSize);
    // The font of `glyph` at a pixel size.
    static QFont font(const IconGlyph& glyph, double pixelSize);
    static QString text(char32_t codePoint);

    // Paints the glyph of `pixelSize` centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color, double pixelSize);
    static void paint(QPainter& painter, const QRectF& rect, const IconGlyph& glyph, const QColor& color,
                      double pixelSize);

    // The glyph on a transparent square of `size` logical pixels.
    static QPixmap pixmap(char32_t codePoint, const QColor& color, double size, double devicePixelRatio = 2.0);
    static QPixmap pixmap(const IconGlyph& glyph, const QColor& color, double size, double devicePixelRatio = 2.0);

    // How an icon looks on a disabled button.
    enum class WhenDisabled {
        styled, // greyed by the widget style
        faded, // the glyph at 38 % opacity
    };
    // The glyph as an icon of `size` logical pixels, drawn for 1x and 2x screens.
    static QIcon icon(char32_t codePoint, const QColor& color, double size,
                      WhenDisabled disabled = WhenDisabled::styled);
    static QIcon icon(const IconGlyph& glyph, const QColor& color, double size,
                      WhenDisabled disabled = WhenDisabled::styled);
};
