#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

// How a created code is encoded: `public_` codes encode their content,
// `private_` codes a generated id that only this device resolves. Stored as
// "public" and "private".
enum class QRVisibility {
    public_,
    private_
};

QString qrVisibilityName(QRVisibility visibility);
std::optional<QRVisibility> qrVisibilityFromName(const QString& name);

// A code the user created on this device.
struct LocalQRCode {
    // Identity within the store: the text encoded in the code.
    QString id;
    // Id of the content type chosen in the creator.
    QString dataType;
    // The content type's form fields (a JSON object).
    ordered_json data = ordered_json::object();
    QRVisibility visibility = QRVisibility::public_;
    // The exact text encoded in the code: the content, or the private id.
    QString displayData;
    // Local time of creation.
    QDateTime createdAt;
    std::optional<QString> label;
    // The final PNG of the code; absent until the creator stores it.
    std::optional<QByteArray> imageBytes;
    qint64 scanCount = 0;

    struct Changes {
        std::optional<QByteArray> imageBytes;
        std::optional<qint64> scanCount;
    };
    // A copy with the given fields replaced; an image cannot be removed this way.
    LocalQRCode copyWith(const Changes& changes) const;

    // The stored object, members in this order: "id", "dataType", "data",
    // "visibility", "displayData", "createdAt", "label", "imageBytes", "scanCount".
    ordered_json toJson() const;
    // std::nullopt when the object breaks the stored form.
    static std::optional<LocalQRCode> fromJson(const ordered_json& json);
};
