#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/json.h"

// The icon, text and link of one house ad in one language; each may be absent.
struct AdminAdContent {
    std::optional<QString> icon; // icon image link
    std::optional<QString> text;
    std::optional<QString> link;

    bool operator==(const AdminAdContent&) const = default;
};

// One house ad of the operators: per-language icon, text and link.
struct AdminAd {
    QString id; // empty when the backend row has none
    qint64 sortOrder = 0;
    bool active = false;
    // Language code ("ar", "en", "fr", "tr" or any other) to its content, in
    // the order the row listed them.
    QList<std::pair<QString, AdminAdContent>> content;

    // Reads one backend row (also the console's list reply and the cache):
    // "id" any JSON value as text (null or absent: empty), "sort_order" a number
    // truncated to an integer (null or absent: 0), "active" true only for the
    // JSON value true, "content" an object of per-language objects with
    // "icon", "text" and "link" (absent or null: empty or none). Other keys are
    // ignored. Throws std::invalid_argument for a row that is not an object, a
    // "sort_order" that is not a number, a "content" or language entry that is
    // not an object, or a content value that is not a string.
    static AdminAd fromJson(const ordered_json& row);
    // "id", "sort_order", "active", "content"; each language object carries
    // all of "icon", "text" and "link", null for none.
    ordered_json toJson() const;

    // The language's value of a field; when the language or its value is
    // missing, the Arabic value; else the empty text. An empty text stored for
    // the language counts as a value.
    QString textFor(const QString& lang) const;
    QString iconFor(const QString& lang) const;
    QString linkFor(const QString& lang) const;
    // A non-empty icon or a non-empty text for the language.
    bool visibleFor(const QString& lang) const;

    struct Changes {
        std::optional<bool> active;
    };
    AdminAd copyWith(const Changes& changes) const;

    // The content of a language, or null.
    const AdminAdContent* contentFor(const QString& lang) const;

    bool operator==(const AdminAd&) const = default;

private:
    QString resolve(const QString& lang, std::optional<QString> AdminAdContent::*field) const;
};
