#pragma once

#include <QString>
#include <optional>

// The template-sync offer a receiving device shows as a QR code: where its
// sync host listens, the short-lived key it accepts, and the device code it
// accepts pushes from (empty: any device).
struct SyncOffer {
    QString host;
    int port = 0;
    QString key;
    QString deviceCode;

    // Reads a scanned text: a JSON object marked "t": "lumora_sync" with a
    // non-empty "h", a port "p" from 1 to 65535 and a non-empty "k" ("d"
    // optional). Anything else, text that is not JSON included, gives
    // std::nullopt. Never throws.
    static std::optional<SyncOffer> decode(const QString& text);
    // The QR payload: compact JSON {"t":"lumora_sync","v":1,"h","p","k","d"}.
    QString encode() const;

    bool operator==(const SyncOffer&) const = default;
};
