#pragma once

#include <QString>
#include <optional>

// The one-line payloads: web links and the "tel:", "mailto:", "sms:" and
// "geo:" URIs, each with its builder and its reader.

namespace UrlPayload {
// Whether a trimmed text already starts with http:// or https:// (any letter case).
bool hasWebScheme(const QString& trimmed);
// The trimmed text, "https://" put in front unless it has a web scheme.
QString format(const QString& text);
} // namespace UrlPayload

namespace TelPayload {
// The number without white space, "-", "(" and ")".
QString stripSeparators(const QString& text);
// "tel:" and the trimmed number without separators, "+" put in front when missing.
QString fromTyped(const QString& text);
// "tel:" and the number as it stands.
QString uri(const QString& number);
// The number of a "tel:" text, trimmed.
QString read(const QString& text);
} // namespace TelPayload

struct MailtoFields {
    QString address;
    QString subject;
    QString body;

    bool operator==(const MailtoFields&) const = default;
};

namespace MailtoPayload {
// "mailto:" and the trimmed address, then "?subject=" and "body=" (joined by
// "&") with the trimmed texts URI-encoded, each only when not empty.
QString build(const QString& address, const QString& subject, const QString& body);
// "mailto:" and the address as it stands, then "?subject=" and the
// percent-encoded subject when there is one.
QString buildRecord(const QString& address, const std::optional<QString>& subject);
// The address (the part before "?") and the form-decoded subject and body.
MailtoFields read(const QString& text);
} // namespace MailtoPayload

struct SmsFields {
    QString phone;
    QString message;

    bool operator==(const SmsFields&) const = default;
};

namespace SmsPayload {
// "sms:" and the trimmed number, then "?body=" and the trimmed message
// URI-encoded when there is one. The number is written as it stands.
QString build(const QString& phone, const QString& message);
// "sms:" and the number as it stands.
QString uri(const QString& number);
// The number (trimmed) and the decoded message of an "sms:" or "smsto:" text.
SmsFields read(const QString& text);
} // namespace SmsPayload

struct GeoFields {
    QString latitude;
    QString longitude;
    QString name; // the decoded "q" query

    bool operator==(const GeoFields&) const = default;
};

namespace GeoPayload {
// "geo:<lat>,<lng>", then "?q=" and the URI-encoded name when there is one.
QString build(const QString& latitude, const QString& longitude, const QString& name = QString());
// The coordinates (trimmed) and the name of a "geo:" text.
GeoFields read(const QString& text);
} // namespace GeoPayload
