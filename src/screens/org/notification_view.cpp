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

const QString kNotifDayFormat = QStringLiteral("yyyy-MM-dd");

QString notifParamText(const ordered_json& params, const char* key)
{
    const ordered_json* v = json::member(params, key);
    return v && v->is_string() ? json::toQString(v->get_ref<const std::string&>()).trimmed() : QString();
}

bool notifIsTimeKey(const std::string& name)
{
    // "at" itself, or any name ending in "_at".
    const std::string_view suffix = "_at";
    return std::string_view(name) == suffix.substr(1) || (name.size() > suffix.size() && name.ends_with(suffix));
}

} // namespace

const QTimeZone& localZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

QDateTime shownTime(const QDateTime& at, const QTimeZone& zone)
{
    if (at.timeSpec() == Qt::LocalTime)
        return at;
    if (&zone != &localZone())
        return at.toTimeZone(zone);
    // Each local-time conversion makes the C library look at the zone file
    // again; the offset is the same for every moment of a quarter hour (zones
    // change their offset on a quarter hour at most), so it is asked once per
    // quarter hour seen.
    thread_local QHash<qint64, int> offsets;
    const qint64 msecs = at.toMSecsSinceEpoch();
    const qint64 quarter = msecs >= 0 ? msecs / 900000 : (msecs - 899999) / 900000;
    auto it = offsets.constFind(quarter);
    if (it == offsets.constEnd()) {
        if (offsets.size() > 4096)
            offsets.clear();
        it = offsets.insert(quarter, at.toLocalTime().offsetFromUtc());
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, *it);
}

QString dayKey(const QDateTime& at, const QTimeZone& zone)
{
    return shownTime(at, zone).date().toString(kNotifDayFormat);
}

QList<Group> grouped(const QList<OrgNotificationModel>& list, const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime here = shownTime(now, zone);
    const QString today = here.date().toString(kNotifDayFormat);
    const QString yesterday = here.addSecs(-24 * 3600).date().toString(kNotifDayFormat);
    QList<Group> groups;
    for (const OrgNotificationModel& n : list) {
        const QString key = dayKey(n.createdAt, zone);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.dayKey == key; });
        if (it == groups.end()) {
            const QString label = key == today ? QStringLiteral("today")
                : key == yesterday             ? QStringLiteral("yesterday")
                                               : key;
            groups.append(Group{label, key, {}});
            it = groups.end() - 1;
        }
        it->items.append(n);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.dayKey > b.dayKey; });
    return groups;
}

QString headerLabel(const QString& labelCode)
{
    if (labelCode == QLatin1String("today") || labelCode == QLatin1String("yesterday"))
        return loc(labelCode);
    const QDate day = QDate::fromString(labelCode, kNotifDayFormat);
    if (!day.isValid())
        return labelCode;
    return QLocale(AppLocalizations::currentTableCode()).toString(day, QStringLiteral("MMMM d, yyyy"));
}

QString formatTime(const QDateTime& createdAt, const QDateTime& now, const QTimeZone& zone)
{
    const qint64 minutes = createdAt.secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("< 1m");
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const QDateTime shown = shownTime(createdAt, zone);
    if (minutes / 60 > 23)
        return QLocale::c().toString(shown, QStringLiteral("MM/dd"));
    return QLocale::c().toString(shown, QStringLiteral("HH:mm"));
}

QString sheetTime(const QDateTime& createdAt, const QTimeZone& zone)
{
    return QLocale::c().toString(shownTime(createdAt, zone), QStringLiteral("yyyy/MM/dd  HH:mm"));
}

TranslationParams localizedParams(const std::optional<ordered_json>& params, const QTimeZone& zone)
{
    if (!params || !params->is_object() || params->empty())
        return params ? AppLocalizations::paramsFromJson(*params) : TranslationParams{};
    TranslationParams out = AppLocalizations::paramsFromJson(*params);
    qsizetype index = 0;
    for (auto it = params->begin(); it != params->end(); ++it, ++index) {
        const std::string& key = it.key();
        const ordered_json& value = it.value();
        if (notifIsTimeKey(key) && value.is_string()) {
            const std::optional<QDateTime> at =
                IsoDateTime::parseAsSent(json::toQString(value.get_ref<const std::string&>()));
            if (at)
                out[index].second = QLocale::c().toString(shownTime(*at, zone), QStringLiteral("yyyy/MM/dd HH:mm"));
        } else if (key == "times" && value.is_array()) {
            QStringList times;
            for (const ordered_json& item : value) {
                if (!item.is_string())
                    continue;
                if (const auto at = IsoDateTime::parseAsSent(json::toQString(item.get_ref<const std::string&>())))
                    times << QLocale::c().toString(shownTime(*at, zone), QStringLiteral("HH:mm"));
            }
            out[index].second = times.join(QStringLiteral(" · "));
        }
    }
    return out;
}

QString tileTitle(const OrgNotificationModel& n)
{
    return AppLocalizations::translateNotification(n.title, localizedParams(n.params));
}

QString tileBody(const OrgNotificationModel& n)
{
    return AppLocalizations::translateNotification(n.body, localizedParams(n.params));
}

TileTexts tileTexts(const OrgNotificationModel& n)
{
    const TranslationParams params = localizedParams(n.params);
    return {AppLocalizations::translateNotification(n.title, params),
            AppLocalizations::translateNotification(n.body, params)};
}

QString sheetTitle(const OrgNotificationModel& n)
{
    return AppLocalizations::translateNotification(
        n.title, n.params ? AppLocalizations::paramsFromJson(*n.params) : TranslationParams{});
}

QString sheetBody(const OrgNotificationModel& n)
{
    return AppLocalizations::translateNotification(
        n.body, n.params ? AppLocalizations::paramsFromJson(*n.params) : TranslationParams{});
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
