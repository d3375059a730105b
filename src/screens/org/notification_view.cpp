/*
 * Turns organisation notifications into what the page shows: day groups, relative and absolute
 * times, translated titles and bodies with the places of codes, icons, accent colours and contact
 * links. Times go through notifParseTime, a quick scan of the backend's ISO form that hands
 * anything else to IsoDateTime::parseAsSent. notifWallTime then finds the wall-clock time; for the
 * object returned by localZone() it skips building a date-time and uses epoch arithmetic with a
 * per-thread quarter-hour offset cache. notifLocalized rewrites time parameters before
 * translation, and notifCodedText marks code parameters so their positions in the translated text
 * can be reported.
 */
#include "screens/org/notification_view.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <string_view>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "models/iso_date_time.h"
#include "qr/payload/contact_links.h"

namespace NotificationView {

namespace {

// Day keys use this form. Four-digit years make text order equal date order, which the sort in
// grouped relies on, and headerLabel parses it back.
const QString kNotifDayFormat = QStringLiteral("yyyy-MM-dd");

QString notifParamText(const ordered_json& params, const char* key)
{
    const ordered_json* v = json::member(params, key);
    // An absent or non-string value gives an empty string; strings are trimmed.
    return v && v->is_string() ? json::toQString(v->get_ref<const std::string&>()).trimmed() : QString();
}

bool notifIsTimeKey(const std::string& name)
{
    // "at" itself, or any name ending in "_at".
    const std::string_view suffix = "_at";
    // Example: "created_at" (10 characters, ends in "_at") is a time key, "at" matches exactly,
    // and "_at" alone is not, since its size is not greater than the suffix's.
    return std::string_view(name) == suffix.substr(1) || (name.size() > suffix.size() && name.ends_with(suffix));
}

// A moment's date and wall-clock time as the page shows it.
struct NotifWallTime {
    QDate date;
    QTime time;
};

// Local offsets (seconds) by quarter hour since the epoch. Each local-time
// conversion makes the C library look at the zone file again; the offset is
// the same for every moment of a quarter hour (zones change their offset on a
// quarter hour at most), so it is asked once per quarter hour seen.
int notifLocalOffset(const QDateTime& at, qint64 msecs)
{
    thread_local QHash<qint64, int> offsets;
    // Floor division, so moments before the epoch land in the right quarter: msecs -1 gives
    // quarter -1, where truncation would give 0.
    const qint64 quarter = msecs >= 0 ? msecs / 900000 : (msecs - 899999) / 900000;
    auto it = offsets.constFind(quarter);
    if (it == offsets.constEnd()) {
        // Past 4096 quarters the cache is emptied as a whole rather than trimmed.
        if (offsets.size() > 4096)
            offsets.clear();
        // The offset of the first moment seen in a quarter stands for the whole quarter.
        it = offsets.insert(quarter, at.toLocalTime().offsetFromUtc());
    }
    return *it;
}

NotifWallTime notifWallTime(const QDateTime& at, const QTimeZone& zone)
{
    // A LocalTime value already holds wall-clock fields and is returned as is, whatever the zone.
    if (at.timeSpec() == Qt::LocalTime)
        return {at.date(), at.time()};
    // An address comparison: only the very object from localZone() takes the fast path; an equal
    // zone held elsewhere goes through toTimeZone.
    if (&zone != &localZone()) {
        const QDateTime there = at.toTimeZone(zone);
        return {there.date(), there.time()};
    }
    // Plain arithmetic on the epoch milliseconds: no date-time object is built.
    const qint64 msecs = at.toMSecsSinceEpoch();
    const qint64 wall = msecs + qint64(notifLocalOffset(at, msecs)) * 1000;
    constexpr qint64 kDayMs = 86400000;
    // Floor division again: wall -1 gives day -1 (1969-12-31) and time 86399999 ms, which is
    // 23:59:59.999.
    const qint64 day = wall >= 0 ? wall / kDayMs : (wall - kDayMs + 1) / kDayMs;
    constexpr qint64 kEpochJulianDay = 2440588;
    // Days are counted from the Julian day number of 1970-01-01.
    return {QDate::fromJulianDay(kEpochJulianDay + day), QTime::fromMSecsSinceStartOfDay(int(wall - day * kDayMs))};
}

void notifAppendTwo(QString& out, int value)
{
    // Writes the last two decimal digits, zero-padded: 7 gives "07". Callers pass values from 0 to
    // 99.
    out += QLatin1Char(char('0' + value / 10 % 10));
    out += QLatin1Char(char('0' + value % 10));
}

// The C locale's "yyyy/MM/dd HH:mm", "HH:mm", "MM/dd" and "yyyy-MM-dd",
// written digit by digit (years outside 1–9999 through the locale).
QString notifStamp(const NotifWallTime& t)
{
    const int year = t.date.year();
    // Years that do not fit four digits go through the C locale instead.
    if (year < 1 || year > 9999)
        return QLocale::c().toString(QDateTime(t.date, t.time), QStringLiteral("yyyy/MM/dd HH:mm"));
    QString out;
    out.reserve(16);
    // The year is written as two pairs: 2024 gives "20" then "24", and 987 gives "09" then "87".
    notifAppendTwo(out, year / 100);
    notifAppendTwo(out, year % 100);
    out += QLatin1Char('/');
    notifAppendTwo(out, t.date.month());
    out += QLatin1Char('/');
    notifAppendTwo(out, t.date.day());
    out += QLatin1Char(' ');
    notifAppendTwo(out, t.time.hour());
    out += QLatin1Char(':');
    notifAppendTwo(out, t.time.minute());
    return out;
}

QString notifClock(const QTime& time)
{
    QString out;
    out.reserve(5);
    notifAppendTwo(out, time.hour());
    out += QLatin1Char(':');
    notifAppendTwo(out, time.minute());
    return out;
}

QString notifMonthDay(const QDate& date)
{
    QString out;
    out.reserve(5);
    notifAppendTwo(out, date.month());
    out += QLatin1Char('/');
    notifAppendTwo(out, date.day());
    return out;
}

QString notifDayText(const QDate& date)
{
    const int year = date.year();
    if (year < 1 || year > 9999)
        return date.toString(kNotifDayFormat);
    QString out;
    out.reserve(10);
    notifAppendTwo(out, year / 100);
    notifAppendTwo(out, year % 100);
    out += QLatin1Char('-');
    notifAppendTwo(out, date.month());
    out += QLatin1Char('-');
    notifAppendTwo(out, date.day());
    return out;
}

// Reads the form the backend writes ("2024-05-01T14:03:09.123Z", with an
// offset "+02:00" or none) by a plain scan; any other text goes to the full
// parser, so the result is always the full parser's.
std::optional<QDateTime> notifParseTime(const QString& text)
{
    const qsizetype size = text.size();
    const QChar* c = text.constData();
    const auto digit = [&](qsizetype i) { return c[i].unicode() >= u'0' && c[i].unicode() <= u'9'; };
    const auto number = [&](qsizetype at, qsizetype n) {
        int v = 0;
        for (qsizetype i = at; i < at + n; ++i)
            v = v * 10 + (c[i].unicode() - u'0');
        return v;
    };
    const auto digits = [&](qsizetype at, qsizetype n) {
        for (qsizetype i = at; i < at + n; ++i) {
            if (!digit(i))
                return false;
        }
        return true;
    };
    // The 19-character prefix "yyyy-MM-ddThh:mm:ss" (with "T" or a space) must be exact. The size
    // check comes first, so the character reads stay inside the text. Any other shape goes to the
    // full parser.
    if (size < 19 || !digits(0, 4) || c[4] != u'-' || !digits(5, 2) || c[7] != u'-' || !digits(8, 2)
        || (c[10] != u'T' && c[10] != u' ') || !digits(11, 2) || c[13] != u':' || !digits(14, 2) || c[16] != u':'
        || !digits(17, 2))
        return IsoDateTime::parseAsSent(text);
    qsizetype pos = 19;
    int ms = 0;
    // A fraction may start with "." or ","; only its first three digits count, padded with zeros:
    // ".5" gives 500 ms and ".123456" gives 123.
    if (pos < size && (c[pos] == u'.' || c[pos] == u',')) {
        const qsizetype start = ++pos;
        while (pos < size && digit(pos))
            ++pos;
        // A separator with no digits after it goes to the full parser.
        if (pos == start)
            return IsoDateTime::parseAsSent(text);
        for (qsizetype i = start; i < start + 3; ++i)
            ms = ms * 10 + (i < pos ? c[i].unicode() - u'0' : 0);
    }
    int offsetSeconds = 0;
    bool local = false;
    // No suffix means local time.
    if (pos == size) {
        local = true;
    } else if (pos + 1 == size && (c[pos] == u'Z' || c[pos] == u'z')) {
        offsetSeconds = 0;
    } else if (pos + 6 == size && (c[pos] == u'+' || c[pos] == u'-') && digits(pos + 1, 2) && c[pos + 3] == u':'
               && digits(pos + 4, 2)) {
        const int hh = number(pos + 1, 2);
        const int mm = number(pos + 4, 2);
        // An offset with hours over 23 or minutes over 59 gives no result, without trying the full
        // parser.
        if (hh > 23 || mm > 59)
            return std::nullopt;
        // Example: "-05:30" gives -(5·3600 + 30·60) = -19800 seconds.
        offsetSeconds = (hh * 3600 + mm * 60) * (c[pos] == u'-' ? -1 : 1);
    } else {
        return IsoDateTime::parseAsSent(text);
    }
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    // Impossible dates such as 2023-02-30, and times such as 24:00:00, give no result.
    if (!date.isValid())
        return std::nullopt;
    const QTime time(number(11, 2), number(14, 2), number(17, 2), ms);
    if (!time.isValid())
        return std::nullopt;
    if (local)
        return QDateTime(date, time, Qt::LocalTime);
    const QDateTime withZone =
        offsetSeconds == 0 ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!withZone.isValid())
        return std::nullopt;
    return withZone;
}

// The parameters shown in local time; `atSettled` tells whether every "at"
// text was turned into its shown form (which no later pass reads as a time).
TranslationParams notifLocalized(const std::optional<ordered_json>& params, const QTimeZone& zone, bool* atSettled)
{
    *atSettled = true;
    // Absent, non-object or empty parameters skip the rewriting, and atSettled stays true.
    if (!params || !params->is_object() || params->empty())
        return params ? AppLocalizations::paramsFromJson(*params) : TranslationParams{};
    TranslationParams out;
    out.reserve(qsizetype(params->size()));
    for (auto it = params->begin(); it != params->end(); ++it) {
        const std::string& key = it.key();
        const ordered_json& value = it.value();
        const QString name = json::toQString(key);
        if (value.is_string()) {
            const QString text = json::toQString(value.get_ref<const std::string&>());
            // A parsed time text is replaced by its stamp. Example: "created_at":
            // "2024-05-01T14:03:09Z" in a zone at +02:00 gives "2024/05/01 16:03".
            if (notifIsTimeKey(key)) {
                if (const std::optional<QDateTime> at = notifParseTime(text)) {
                    out.append({name, notifStamp(notifWallTime(*at, zone))});
                    continue;
                }
                // Only the exact key "at" clears atSettled; other "_at" keys that fail to parse
                // keep their text silently.
                if (key == "at")
                    *atSettled = false;
            }
            out.append({name, text});
        } else if (key == "times" && value.is_array()) {
            QString times;
            for (const ordered_json& item : value) {
                if (!item.is_string())
                    continue;
                if (const auto at = notifParseTime(json::toQString(item.get_ref<const std::string&>()))) {
                    if (!times.isEmpty())
                        times += QStringLiteral(" · ");
                    times += notifClock(notifWallTime(*at, zone).time);
                }
            }
            out.append({name, times});
        } else {
            // Numbers, flags, null and nested values exactly as the general reader gives them.
            TranslationParams one = AppLocalizations::paramsFromJson(ordered_json{{key, value}});
            out.append(one.constFirst());
        }
    }
    return out;
}

// The parameters whose values are codes a person reads and types again.
bool notifIsCodeParam(const QString& name)
{
    return name == QLatin1String("account_code") || name == QLatin1String("code");
}

// Code values stand in the text being translated as one private-use
// character each, from this one on; a parameter that holds such a character
// itself leaves the codes unmarked.
constexpr char16_t kCodeMark = u'\uE000';
constexpr qsizetype kCodeMarks = 0x1000;

bool notifHoldsMark(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= kCodeMark && c.unicode() < kCodeMark + kCodeMarks; });
}

// `translate` over the parameters, each code value marked, then the marks
// written back as the codes with their places noted.
template <typename Translate>
std::pair<QString, QList<CodeText::Span>> notifCodedText(const QString& key, const TranslationParams& params,
                                                         Translate translate)
{
    TranslationParams marked = params;
    QStringList codes;
    // If any parameter already holds a character in the mark range, nothing is marked, and the
    // translated text comes back with no spans.
    const bool clean =
        std::none_of(params.begin(), params.end(), [](const auto& p) { return notifHoldsMark(p.second); });
    if (clean) {
        for (auto& [name, value] : marked) {
            // Only non-empty string values named "account_code" or "code" are marked, at most
            // 0x1000 of them.
            if (!notifIsCodeParam(name) || value.typeId() != QMetaType::QString || value.toString().isEmpty()
                || codes.size() >= kCodeMarks)
                continue;
            codes << value.toString();
            // The first code becomes U+E000, the second U+E001, and so on.
            value = QString(QChar(char16_t(kCodeMark + codes.size() - 1)));
        }
    }
    const QString shown = translate(key, marked);
    if (codes.isEmpty())
        return {shown, {}};
    QString text;
    text.reserve(shown.size());
    QList<CodeText::Span> spans;
    for (const QChar c : shown) {
        const qsizetype index = qsizetype(c.unicode()) - kCodeMark;
        if (index >= 0 && index < codes.size()) {
            spans.append({text.size(), codes[index].size()});
            text += codes[index];
        } else {
            text += c;
        }
    }
    return {text, spans};
}

TileTexts notifTexts(const OrgNotificationModel& n, const TranslationParams& params, bool notification)
{
    const auto translate = [notification](const QString& key, const TranslationParams& p) {
        // The notification flag picks the notification translator, which does its own conversion
        // of parameters; otherwise plain substitution is used.
        return notification ? AppLocalizations::translateNotification(key, p)
                            : AppLocalizations::translateParams(key, p);
    };
    auto [title, titleCodes] = notifCodedText(n.title, params, translate);
    auto [body, bodyCodes] = notifCodedText(n.body, params, translate);
    return {std::move(title), std::move(body), std::move(titleCodes), std::move(bodyCodes)};
}

} // namespace

CodedText codedText(const QString& key, const TranslationParams& params)
{
    auto [text, codes] = notifCodedText(key, params, [](const QString& k, const TranslationParams& p) {
        return AppLocalizations::translateParams(k, p);
    });
    return {std::move(text), std::move(codes)};
}

const QTimeZone& localZone()
{
    // Built once, on the first call. Its address is what notifWallTime and shownTime compare
    // against to choose the fast path.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

QDateTime shownTime(const QDateTime& at, const QTimeZone& zone)
{
    if (at.timeSpec() == Qt::LocalTime)
        return at;
    if (&zone != &localZone())
        return at.toTimeZone(zone);
    const qint64 msecs = at.toMSecsSinceEpoch();
    // The fast path returns a fixed-offset value carrying the cached offset, not a LocalTime
    // value.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, notifLocalOffset(at, msecs));
}

QString dayKey(const QDateTime& at, const QTimeZone& zone) { return notifDayText(notifWallTime(at, zone).date); }

QList<Group> grouped(const QList<OrgNotificationModel>& list, const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime here = shownTime(now, zone);
    const QDate today = here.date();
    // "Yesterday" is the date 24 hours before the shown time of now.
    const QDate yesterday = here.addSecs(-24 * 3600).date();
    QList<Group> groups;
    QList<QDate> days; // the day of each group, beside it
    qsizetype last = -1;
    for (const OrgNotificationModel& n : list) {
        const QDate day = notifWallTime(n.createdAt, zone).date;
        // A list comes newest first, so the day is mostly the last one seen.
        if (last < 0 || days[last] != day) {
            last = days.indexOf(day);
            if (last < 0) {
                const QString key = notifDayText(day);
                // The label is a code ("today", "yesterday") or the day key, which headerLabel
                // turns into text.
                const QString label = day == today ? QStringLiteral("today")
                    : day == yesterday             ? QStringLiteral("yesterday")
                                                   : key;
                groups.append(Group{label, key, {}});
                days.append(day);
                last = groups.size() - 1;
            }
        }
        groups[last].items.append(n);
    }
    // Newest day first by key text. The stable sort keeps each group's items, and groups with
    // equal keys, in list order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.dayKey > b.dayKey; });
    return groups;
}

QString headerLabel(const QString& labelCode)
{
    // A day key is shown in the text locale, for example "May 1, 2024"; a code that is neither a
    // label nor a day comes back unchanged.
    if (labelCode == QLatin1String("today") || labelCode == QLatin1String("yesterday"))
        return loc(labelCode);
    const QDate day = QDate::fromString(labelCode, kNotifDayFormat);
    if (!day.isValid())
        return labelCode;
    return AppLocalizations::textLocale().toString(day, QStringLiteral("MMMM d, yyyy"));
}

QString formatTime(const QDateTime& createdAt, const QDateTime& now, const QTimeZone& zone)
{
    // Minutes are truncated. A createdAt later than now gives a negative count and so "< 1m".
    const qint64 minutes = createdAt.secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("< 1m");
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const NotifWallTime shown = notifWallTime(createdAt, zone);
    // Example: 90 minutes (1 hour) shows the clock, "14:03"; 1440 minutes (24 hours) shows month
    // and day, "05/01".
    if (minutes / 60 > 23)
        return notifMonthDay(shown.date);
    return notifClock(shown.time);
}

QString sheetTime(const QDateTime& createdAt, const QTimeZone& zone)
{
    // Unlike notifStamp, this form puts two spaces between date and time.
    return QLocale::c().toString(shownTime(createdAt, zone), QStringLiteral("yyyy/MM/dd  HH:mm"));
}

TranslationParams localizedParams(const std::optional<ordered_json>& params, const QTimeZone& zone)
{
    bool atSettled = true;
    return notifLocalized(params, zone, &atSettled);
}

QString tileTitle(const OrgNotificationModel& n) { return tileTexts(n).title; }

QString tileBody(const OrgNotificationModel& n) { return tileTexts(n).body; }

TileTexts tileTexts(const OrgNotificationModel& n)
{
    bool atSettled = true;
    const TranslationParams params = notifLocalized(n.params, localZone(), &atSettled);
    // Once every "at" is in its shown form the notification pass has nothing
    // left to convert, and the plain substitution gives the same text.
    return notifTexts(n, params, !atSettled);
}

TileTexts sheetTexts(const OrgNotificationModel& n)
{
    // The sheet passes the raw parameters, unconverted, and always uses the notification
    // translator.
    return notifTexts(n, n.params ? AppLocalizations::paramsFromJson(*n.params) : TranslationParams{}, true);
}

int unreadCount(const QList<OrgNotificationModel>& list)
{
    return int(std::count_if(list.begin(), list.end(), [](const OrgNotificationModel& n) { return !n.isRead; }));
}

TypeLook look(OrgNotificationType type)
{
    using T = OrgNotificationType;
    switch (type) {
    case T::qrExpiryWarning:
        return {MaterialIcon::timer, Accent::orange};
    case T::qrDeleted:
        return {MaterialIcon::deleteOutline, Accent::error};
    case T::qrLimitWarning:
        return {MaterialIcon::barChart, Accent::orange};
    case T::qrLimitReached:
        return {MaterialIcon::block, Accent::error};
    case T::orgDeletionWarning:
        return {MaterialIcon::warning, Accent::error};
    case T::walletLow:
        return {MaterialIcon::savings, Accent::orange};
    case T::scanRefund:
        return {MaterialIcon::undo, Accent::teal};
    case T::balanceAdded:
        return {MaterialIcon::accountBalanceWallet, Accent::green};
    case T::balanceDeducted:
        return {MaterialIcon::removeCircleOutline, Accent::error};
    case T::purchaseRejected:
        return {MaterialIcon::cancel, Accent::error};
    case T::purchaseRequest:
        return {MaterialIcon::shoppingCart, Accent::orange};
    case T::loginFailed:
        return {MaterialIcon::lock, Accent::error};
    case T::contactMissing:
        return {MaterialIcon::contactPhone, Accent::orange};
    case T::unknown:
        break;
    }
    // unknown, and any value not listed, gets the bell icon and the primary accent.
    return {MaterialIcon::notifications, Accent::primary};
}

QColor accentColor(Accent accent, const ColorScheme& cs)
{
    switch (accent) {
    case Accent::orange:
        return QColor(0xF5, 0x7C, 0x00);
    case Accent::error:
        return cs.error;
    case Accent::teal:
        return QColor(0x00, 0x89, 0x7B);
    case Accent::green:
        return QColor(0x2E, 0x7D, 0x32);
    case Accent::primary:
        break;
    }
    return cs.primary;
}

Contact contactOf(const OrgNotificationModel& n)
{
    Contact c;
    if (!n.params || !n.params->is_object())
        return c;
    c.phone = notifParamText(*n.params, "phone");
    c.email = notifParamText(*n.params, "email");
    const ordered_json* name = json::member(*n.params, "account_name");
    const ordered_json* code = json::member(*n.params, "account_code");
    // The account name wins over the code. A non-string value is shown as its JSON text, for
    // example 42 gives "42".
    const ordered_json* shown = name ? name : code;
    if (shown)
        c.name = shown->is_string() ? json::toQString(shown->get_ref<const std::string&>())
                                    : QString::fromStdString(shown->dump());
    return c;
}

QString contactMessage(const Contact& contact)
{
    return AppLocalizations::translateParams(QStringLiteral("contactOwnerMessage"),
                                             {{QStringLiteral("name"), contact.name}});
}

std::optional<QUrl> emailLink(const Contact& contact)
{
    // No e-mail address means no link; whatsappLink does the same for the phone.
    if (contact.email.isEmpty())
        return std::nullopt;
    return ContactLinks::mailto(contact.email, loc("contactOwnerSubject"), contactMessage(contact));
}

std::optional<QUrl> whatsappLink(const Contact& contact)
{
    if (contact.phone.isEmpty())
        return std::nullopt;
    return ContactLinks::whatsapp(contact.phone, contactMessage(contact));
}

} // namespace NotificationView
