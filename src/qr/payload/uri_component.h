#pragma once

#include <QString>
#include <optional>

// Percent-encoding of URI components, and its reading back.
namespace UriComponent {

// The UTF-8 bytes of the text, each byte other than A-Z a-z 0-9 - _ . ! ~ * '
// ( ) written as "%" and two upper-case hex digits (a space is %20, never "+").
QString encode(const QString& text);
// Strict percent-decoding: every "%" must start two hex digits and the bytes
// must form valid UTF-8; none otherwise.
std::optional<QString> decodeStrict(const QString& text);
// Decoding for display: a malformed escape keeps the text as it was.
QString decodeOrKeep(const QString& text);
// A form-style value: "+" is a blank, then decodeOrKeep.
QString decodeFormValue(QString text);
// The value of `key` in a query ("a=1&b=2", without the "?"), form-decoded;
// the last occurrence wins, "" when the key is absent or has no value.
QString queryParameter(const QString& query, const QString& key);

} // namespace UriComponent
