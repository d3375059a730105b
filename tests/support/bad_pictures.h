#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "support/png_bytes.h"

// Files no image intake can read as a picture, one of each kind, with the
// message each must give in the current language. Every image intake (the
// reader, the in-account scan, the console's request scanner) is checked
// against the same table.
struct BadPicture {
    const char* kind;
    QString path;
    QString message;
};

// A BMP header that declares a picture of `width` × `height` pixels, without the
// pixels: the size is known from the header alone.
inline QByteArray bmpHeaderOnly(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + 3 * width * height) << quint16(0) << quint16(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
        << qint32(2835) << quint32(0) << quint32(0);
    return bytes;
}

inline QList<BadPicture> writeBadPictures(const QString& folder)
{
    QDir().mkpath(folder);
    const auto write = [&folder](const char* name, const QByteArray& bytes) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name;
        file.write(bytes);
        return path;
    };
    // A picture of noise, so that half of its file cuts through the pixel data.
    QImage noise(120, 120, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    const QByteArray png = pngBytes(noise);

    // Over the size limit: a sparse file, so nothing is written to the disk.
    const QString big = write("big.png", QByteArray());
    {
        QFile file(big);
        EXPECT_TRUE(file.resize(PlatformImagePicker::kMaxFileBytes + 1));
    }
    const QString notPicture = AppLocalizations::translate(QStringLiteral("qrReaderImageNotPicture"));
    return {
        {"empty file", write("empty.png", QByteArray()),
         AppLocalizations::translate(QStringLiteral("qrReaderImageEmpty"))},
        {"text file", write("notes.png", QByteArrayLiteral("These are notes, not a picture.\n")), notPicture},
        {"truncated picture", write("truncated.png", png.left(png.size() / 2)), notPicture},
        {"over the pixel limit", write("huge.bmp", bmpHeaderOnly(10000, 10000)),
         AppLocalizations::translateParams(QStringLiteral("qrReaderImagePixelLimit"), {{QStringLiteral("mp"), 64}})},
        {"over the size limit", big,
         AppLocalizations::translateParams(QStringLiteral("qrReaderImageTooBig"), {{QStringLiteral("mb"), 64}})},
    };
}
