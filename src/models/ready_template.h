#pragma once

#include <QString>
#include <optional>

#include "core/json.h"
#include "models/qr_template.h"

// One row of the backend table "ready_templates": a design the operators
// publish for every user. Immutable; copyWith changes the published flag only.
struct ReadyTemplate {
    QString id;
    // A language-text value: a JSON object of names by language code, or a
    // plain name; displayName resolves it.
    QString name;
    // "app_logo", "brand:<kind>" or "brand:<kind>+logo"; none or empty for no icon.
    std::optional<QString> builtinIcon;
    bool published = false;
    qint64 sortOrder = 0;
    // The design. Its three picture paths are always empty: paths of the
    // operator's machine mean nothing here.
    QRTemplate design;

    // Reads a row: "id" and "name" as text ("" when absent), "builtin_icon"
    // as text, "published" true only for JSON true, "sort_order" a number
    // truncated to an integer (0 when absent). Throws QRTemplateFormatError for
    // a row that is no object, a "sort_order" of another type, and a missing
    // or unreadable "template".
    static ReadyTemplate fromJson(const ordered_json& row);

    ReadyTemplate copyWith(bool newPublished) const;

    // The name for a language code.
    QString displayName(const QString& lang) const;

    bool operator==(const ReadyTemplate&) const = default;
};
