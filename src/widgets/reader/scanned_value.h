#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

#include "platform/platform_image_picker.h"

class QWidget;

// Why an image gave no picture to read a code from; each has its own message.
enum class ImageProblem {
    none,
    empty, // an empty file
    overSizeLimit, // a file over the size limit, left unread
    overPixelLimit, // a picture of more pixels than the decoder takes
    notAPicture, // bytes that are no picture (a text file, a damaged or cut-off picture)
};

// The message of a problem in the current language; empty for none.
QString imageProblemMessage(ImageProblem problem);
// What keeps these bytes from being a picture the decoder takes; none for one
// it takes. Decodes the picture: called off the UI thread.
ImageProblem imageProblemOf(const QByteArray& bytes);

// The one text an image gives: none when it holds no code, the user dismissed
// the choice among several, or the image is no picture to read (`problem`).
struct ScannedValue {
    std::optional<QString> text;
    bool choiceDismissed = false;
    ImageProblem problem = ImageProblem::none;
};

// Reads the code of an image every image intake shares (the reader, the
// organisation's in-account scan, the console's request-code scanner): every
// code in the image; several → the user picks one in a sheet over `context`;
// none → the single-code scan of the file, cut off at `fallbackLimit`. An image
// that is no picture to read (empty, over a limit, not a picture) answers its
// problem, never a missing code.
QCoro::Task<ScannedValue> resolveScannedValue(QWidget* context, PlatformImageResult image,
                                              std::chrono::milliseconds fallbackLimit);
