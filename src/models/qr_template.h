#pragma once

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
    QRTemplateType type = QRTemplateType::custom;
    QRStyleOptions styleOptions;
    // Full paths of the stored background and preview pictures, when any.
    std::optional<QString> backgroundImagePath;
    std::optional<QString> previewImagePath;
};
