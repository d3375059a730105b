#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The one builder of mail and chat links to an address or phone that came from
// elsewhere (backend rows, scanned codes). Nothing of the address can add mail
// headers or recipients, nor change where a chat link points: an address is
// accepted only in the plain "local@domain.tld" form and each side of "@" is
// percent-encoded; a phone keeps only its digits.
namespace ContactLinks {

// One "@" with no white space, something before it and a dot with something on
// both sides after it.
bool isMailAddress(const QString& address);

// "mailto:" and the trimmed address, then "subject" and "body" (each only when
// not empty) percent-encoded as URI components. None for an address that is
// not a mail address.
std::optional<QUrl> mailto(const QString& address, const QString& subject = {}, const QString& body = {});

// The digits 0-9 of a phone text, every other character dropped.
QString phoneDigits(const QString& phone);

// The click-to-chat web link for the phone's digits, with "text" = the message
// percent-encoded when it is not empty. None when the phone has no digit.
std::optional<QUrl> whatsapp(const QString& phone, const QString& message = {});

} // namespace ContactLinks
