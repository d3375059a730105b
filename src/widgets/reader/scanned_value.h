#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class QWidget;

// The one text an image gives: none when it holds no code or the user
// dismissed the choice among several.
struct ScannedValue {
    std::optional<QString> text;
    bool choiceDismissed = false;
};

// Reads the code of an image every image intake shares (the reader, the
// organisation's in-account scan, the console's request-code scanner): every
// code in the image; several → the user picks one in a sheet over `context`;
// none → the single-code scan of the file, cut off at `fallbackLimit`. Bytes
// that are no image at all throw std::runtime_error (a failed read, not an
// image without a code).
QCoro::Task<ScannedValue> resolveScannedValue(QWidget* context, QByteArray bytes, QString fileName,
                                              std::chrono::milliseconds fallbackLimit);
