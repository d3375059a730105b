#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "models/local_qr_code.h"
#include "models/qr_style_options.h"

// What a code created on this device is made of: the content chosen in the
// creator and the design it is drawn with.
struct RegularCreationRequest {
    QString dataType;
    QString payload;
    ordered_json dataMap = ordered_json::object();
    // The label as typed; stored trimmed, or not at all when that leaves it empty.
    QString labelText;
    QRStyleOptions style;
    // The background is drawn inside the code instead of the code placed on it.
    bool isMerged = false;
    // No-background mode: the merged picture is only a transparent placeholder.
    bool isTransparent = false;
    std::optional<QByteArray> bgBytes;
    // The picture the code is placed on; none draws the code alone.
    std::optional<QByteArray> positionBgBytes;
    double qrScale = 0.25;
    double qrX = 0.5;
    double qrY = 0.5;
};

enum class RegularCreationOutcome {
    created, // stored with its image
    refused, // the image did not read back and the user went back to edit
    failed, // something failed; nothing of the attempt stays in the store
};

struct RegularCreationResult {
    RegularCreationOutcome outcome = RegularCreationOutcome::failed;
    // The stored code (created only).
    std::optional<LocalQRCode> code;
    // The final PNG (created only).
    QByteArray image;
    // What to tell the user (failed only).
    QString error;
};

// Creates one code in the created-codes store:
//  1. adds it (the store gives it an id of its own, even next to a code with
//     the same content);
//  2. renders the final image;
//  3. reads the image back on a worker; when that fails, asks through
//     `askProceed` whether to keep the code anyway;
//  4. stores the image with the code.
// The code is added before the image exists so that the store assigns its id;
// every way out other than success removes exactly that code again, so the
// store ends as it was before the attempt. Success is answered only once the
// image is written to the file.
class RegularCreation {
public:
    RegularCreation() = delete;

    // Answers true to keep a code that did not read back.
    using AskProceed = std::function<QCoro::Task<bool>()>;

    static QCoro::Task<RegularCreationResult> run(RegularCreationRequest request, AskProceed askProceed);

    // The final image of `text`: the code drawn over the merged picture (or
    // alone) with its halo, or composited onto the placement picture, falling
    // back to the plain code when compositing fails. Throws what rendering throws.
    static QCoro::Task<QByteArray> renderFinal(RegularCreationRequest request, QString text);
};
