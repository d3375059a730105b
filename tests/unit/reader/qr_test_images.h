#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include "support/png_bytes.h"

// Plain QR pictures drawn pixel by pixel for decoder tests. Colours are stored
// exactly (straight alpha), so a transparent pixel can carry any colour value.
struct QrDrawing {
    int moduleSize = 8;
    int quietModules = 4;
    QRgb dark = qRgba(0, 0, 0, 255);
    QRgb light = qRgba(255, 255, 255, 255);
    // Colour of the quiet zone; the light colour when not set.
    std::optional<QRgb> quiet;
};

// The text as UTF-8 bytes in one byte-mode segment, level M.
QImage drawQr(const QString& text, const QrDrawing& drawing = {});
// The raw bytes in one byte-mode segment, level M.
QImage drawQrBytes(const QByteArray& bytes, const QrDrawing& drawing = {});
// Draws `top` onto `canvas` at (x, y), copying pixels as they are.
void blit(QImage& canvas, const QImage& top, int x, int y);
// A PNG of a few hundred bytes whose header declares width × height RGB pixels
// (the pixel data is cut short).
QByteArray pngDeclaring(quint32 width, quint32 height);
// A complete, valid PNG of width × height black RGB pixels whose data is
// compressed about 1000 : 1, so a few megabytes of file expand to gigabytes.
QByteArray pngBomb(quint32 width, quint32 height);
