#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// The plain, high-contrast picture of a payload kept with a scan that brought no picture.
class QRImageService {
public:
    // PNG of a 1024 x 1024 black-on-white code at level H and the smallest version that holds
    // the text; nullopt (after a debug line) when the text does not fit or anything fails.
    static QCoro::Task<std::optional<QByteArray>> generateQRImage(QString text);
};
