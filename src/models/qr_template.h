#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/qr_style_options.h"

// Where a template came from: the user's own designs (also imported or
// received ones) or the ready-made designs of the backend.
enum class QRTemplateType { custom, premium };

// A saved design: its style and the picture files kept beside it.
struct QRTemplate {
    QString id;
    QString name;
    QString description;
    QRTemplateType type = QRTemplateType::custom;
    QRStyleOptions styleOptions;
    // Full paths of the stored background, preview and centre-icon pictures, when any.
    std::optional<QString> backgroundImagePath;
    std::optional<QString> previewImagePath;
    std::optional<QString> centerIconPath;
    QDateTime createdAt;
    bool isFavorite = false;
    // True: the background picture is painted inside the code; false: the code
    // sits on the picture at (qrX, qrY), its side qrScale of the picture's width.
    bool isMerged = false;
    double qrX = 0.5;
    double qrY = 0.5;
    double qrScale = 0.25;
    bool lockedCenterIcon = false;
    bool ownedFromReady = false;
    bool sharedImport = false;
};
