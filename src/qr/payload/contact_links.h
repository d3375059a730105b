#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The one builder of mail and chat links to a person whose address or phone
// came from elsewhere (backend rows, scanned codes). Nothing of the address
// can add mail headers or change where a chat link points: an address is
// accepted only in the plain "local@domain.tld" form and each side of "@" is
// percent-encoded; a phone keeps only its digits.
namespace ContactLinks {

// The one check of a mail address, for links and for every form that takes
// one: a single "@"; before it a local part without white space or control
// characters; after it a domain of at least two dot-separated labels of
// letters (of any script), digits, "-" and "_" ("ana@lima.example",
// "ana+news@mail.co", "ayşe@örnek.com.tr"). The text is taken as it stands:
// surrounding blanks make it no address.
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
