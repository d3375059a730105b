#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <optional>

#include "core/app_localizations.h"
#include "models/account_models.h"
#include "ui/code_text.h"

struct ColorScheme;

// What the notifications page shows of its list, as plain functions: the day
// groups and their headers, the time labels, the parameters shown in local
// time, each type's icon and accent, and the contact links of a balance
// request. The backend writes times in UTC; they are shown in the zone given
// (the system's own by default), and a time that came without an offset is
// taken as it stands.
namespace NotificationView {

// The system's zone, looked up once.
const QTimeZone& localZone();

struct Group {
    QString labelCode; // "today", "yesterday" or the day key
    QString dayKey; // "yyyy-MM-dd"
    QList<OrgNotificationModel> items; // in list order
};

// The moment as the page shows it: converted to `zone` unless it came without an offset.
QDateTime shownTime(const QDateTime& at, const QTimeZone& zone = localZone());
QString dayKey(const QDateTime& at, const QTimeZone& zone = localZone());

// Groups by the day of each creation time, newest day first, list order kept inside a day.
QList<Group> grouped(const QList<OrgNotificationModel>& list, const QDateTime& now,
                     const QTimeZone& zone = localZone());
// "Today", "Yesterday", or the day key written "MMMM d, yyyy" in the current
// language (the raw key when it is no date).
QString headerLabel(const QString& labelCode);

// "< 1m" under a minute, "45m" under an hour, "HH:mm" under a day, "MM/dd" from 24 hours.
QString formatTime(const QDateTime& createdAt, const QDateTime& now, const QTimeZone& zone = localZone());
// The sheet's time: "yyyy/MM/dd  HH:mm".
QString sheetTime(const QDateTime& createdAt, const QTimeZone& zone = localZone());

// The parameters as a tile shows them: "at" and every "*_at" text that is a
// date-time written "yyyy/MM/dd HH:mm" in local time, a "times" list as its
// readable items' "HH:mm" joined by " · "; everything else as it is.
TranslationParams localizedParams(const std::optional<ordered_json>& params, const QTimeZone& zone = localZone());
// Title and body of a tile (over localizedParams); sheetTexts: of the sheet (parameters as received).
QString tileTitle(const OrgNotificationModel& n);
QString tileBody(const OrgNotificationModel& n);
// Both at once, the parameters read once, with the places of the codes they
// hold: an organisation's code ("account_code") and a code's full number
// ("code"), which the tile and the sheet show in the code face.
struct TileTexts {
    QString title;
    QString body;
    QList<CodeText::Span> titleCodes;
    QList<CodeText::Span> bodyCodes;
};
TileTexts tileTexts(const OrgNotificationModel& n);
// AppLocalizations::translateParams of `key` with the places of the code
// values it holds ("account_code", "code"), for any other text that names
// codes (a wallet transaction's reason).
struct CodedText {
    QString text;
    QList<CodeText::Span> codes;
};
CodedText codedText(const QString& key, const TranslationParams& params);
TileTexts sheetTexts(const OrgNotificationModel& n);

int unreadCount(const QList<OrgNotificationModel>& list);

enum class Accent {
    orange,
    error,
    teal,
    green,
    primary
};
struct TypeLook {
    char32_t icon;
    Accent accent;
};
TypeLook look(OrgNotificationType type);
QColor accentColor(Accent accent, const ColorScheme& cs);

// The requester of a balance request, from the parameters.
struct Contact {
    QString phone; // "phone", trimmed
    QString email; // "email", trimmed
    QString name; // "account_name", else "account_code", else empty
};
Contact contactOf(const OrgNotificationModel& n);
// The message sent to the requester in either link.
QString contactMessage(const Contact& contact);
// The mail link (none for an address that is not a mail address) and the chat
// link (none without a digit in the phone).
std::optional<QUrl> emailLink(const Contact& contact);
std::optional<QUrl> whatsappLink(const Contact& contact);

} // namespace NotificationView
