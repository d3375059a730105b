#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The eight values of a contact card, as typed.
struct ContactFields {
    QString name;
    QString phone;
    QString email;
    QString organization;
    QString title;
    QString website;
    QString address;
    QString notes;

    bool operator==(const ContactFields&) const = default;
};

// What a vCard text holds, each text value unescaped.
struct ContactCard {
    std::optional<QString> formattedName; // FN
    std::optional<QString> structuredName; // N, as one text
    QString phone;
    QString email;
    QString organization;
    QString title;
    QString website; // URL is a link, written and read without escapes
    QStringList address; // the ADR components
    QString notes;
};

// The vCard 3.0 text of a contact and its reading back.
namespace ContactPayload {

// Escapes a text value: "\" "," ";" and line breaks become \\ \, \; \n.
QString escapeText(const QString& value);
// Reverses escapeText (\n and \N give a line feed).
QString unescapeText(const QString& value);
// The card built from the trimmed values; "" when every value is empty.
QString totalContent(const ContactFields& fields);
// totalContent, or the bare BEGIN/VERSION/END card when every value is empty.
QString formattedData(const ContactFields& fields);
// The raw value (escapes kept, trimmed) of the first line of `property`, with
// or without parameters; "" when none.
QString vcardField(const QString& text, const QString& property);
// Every property of a card the contact reader knows.
ContactCard read(const QString& text);
// The fields a card fills (the N line is not read; the address components
// joined by blanks); empty fields when `text` holds no "BEGIN:VCARD".
ContactFields fromVCard(const QString& text);

} // namespace ContactPayload
