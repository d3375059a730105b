#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

// The answer of the backend to one scan of an organisation code.
struct SmartScanResult {
    QString result = QStringLiteral("error"); // "success", "expired", "limit_reached", "disabled",
                                              // "paused", "device_limit_reached", or another word
    std::optional<QString> dataType;
    std::optional<ordered_json> data; // the code's data map (a JSON object)
    std::optional<QString> label;
    std::optional<qint64> scanCount;
    std::optional<QString> visibility;
    std::optional<QString> message;

    // Reads the reply object. A missing or null key leaves the field at its
    // default. Throws std::invalid_argument when a value has the wrong kind:
    // a text field that is not a string, "data" that is not an object, or
    // "scan_count" that is not a JSON integer (3.0 is refused).
    static SmartScanResult fromJson(const ordered_json& obj);

    // The result the client builds on any failure: "error", every other field null.
    static SmartScanResult error() { return {}; }

    bool isSuccess() const { return result == QLatin1String("success"); }
};
