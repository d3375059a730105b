#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/json.h"
#include "models/qr_style_options.h"

// Where a template came from: the user's own designs (also imported, received
// or duplicated ones) or the ready-made designs of the backend. Stored as
// "custom" and "premium".
enum class QRTemplateType {
    custom,
    premium
};

QString qrTemplateTypeName(QRTemplateType type);

// Raised by QRTemplate::fromJson when the object breaks the template form.
class QRTemplateFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A saved design: its complete style, up to three picture files kept beside
// it, the placement of the code on the background picture and origin flags.
// Immutable by convention; changes go through copyWith.
struct QRTemplate {
    // Store key: milliseconds since the epoch at creation, "sync_" + microseconds
    // for received templates, or the row id of a ready-made template.
    QString id;
    QString name;
    QString description;
    // The style. Its centre-icon bytes are a working copy only: the template's
    // own centre icon is the file at centerIconPath, and the bytes never reach JSON.
    QRStyleOptions styleOptions;
    // Full paths of the picture files, as the blob storage returned them.
    std::optional<QString> backgroundImagePath;
    std::optional<QString> previewImagePath;
    std::optional<QString> centerIconPath;
    // Creation instant, millisecond precision, local time.
    QDateTime createdAt;
    bool isFavorite = false;
    QRTemplateType type = QRTemplateType::custom;
    // True: the background picture is painted inside the code. False: the code
    // is drawn on the picture at (qrX, qrY) with side qrScale.
    bool isMerged = true;
    double qrX = 0.5; // centre, fraction of the picture's width
    double qrY = 0.5; // centre, fraction of the picture's height
    double qrScale = 0.25; // side, fraction of the picture's width
    bool lockedCenterIcon = false;
    bool ownedFromReady = false;
    bool sharedImport = false;

    struct Changes {
        std::optional<QString> centerIconPath;
        std::optional<bool> isFavorite;
        std::optional<bool> lockedCenterIcon;
        std::optional<QString> name;
        std::optional<QRStyleOptions> styleOptions;
    };
    // A copy with the given fields replaced; nothing else can change (id and
    // createdAt never do) and no field can be cleared this way.
    QRTemplate copyWith(const Changes& changes) const;
    // The same design without its picture paths: paths name files of one
    // device, so a design that leaves it or arrives from elsewhere carries none.
    QRTemplate withoutPicturePaths() const;

    // The template object, every member always present, in this order: "id",
    // "name", "description", "styleOptions", "backgroundImagePath",
    // "previewImagePath", "centerIconPath", "createdAt", "isFavorite", "type",
    // "isMerged", "qrX", "qrY", "qrScale", "lockedCenterIcon", "ownedFromReady",
    // "sharedImport". The style is written inline (without its centre-icon bytes).
    ordered_json toJson() const;
    // Reads a template object with defaults for absent or null optional members;
    // throws QRTemplateFormatError when a required member is missing, any
    // member has the wrong JSON type, or a style value lies outside what this
    // program produces (version 1-40, error-correction level 0-3, colours of 32
    // bits, scales, padding, crop and placement within their ranges).
    static QRTemplate fromJson(const ordered_json& json);

    // The style's own JSON form; it exists only inside the template object.
    static ordered_json styleOptionsToJson(const QRStyleOptions& style);
    static QRStyleOptions styleOptionsFromJson(const ordered_json& json);

    bool operator==(const QRTemplate&) const = default;
};
