/*
 * Carries out the member and notification operations of the organisation backend. Each one builds
 * a body with orgBody, whose "action" picks the operation, and adds the session token when one is
 * given. It then hands a reader lambda and a fallback value to callAndRead. Member calls go to the
 * "members" edge function and notification calls go to "notifications". The reader runs only on a
 * reply, and the fallback stands in for any raised error, a time-out included, since every call
 * here uses a 10-second limit. Nothing is kept between calls.
 */
#include "services/backend/smart_account_service.h"

#include "models/record_fields.h"
#include "services/backend/smart_account_request.h"

namespace {

using SmartAccountRequest::callAndRead;
using SmartAccountRequest::orgBody;
using SmartAccountRequest::putSessionToken;

// listMembers and getNotifications both send action "list" and are told apart only by which of
// these functions receives them.
const QString kMembers = QStringLiteral("members");
const QString kNotifications = QStringLiteral("notifications");

// Sends the request; true exactly when the reply's "success" is true. False on any raised error.
QCoro::Task<bool> succeeded(QString function, ordered_json body)
{
    const auto read = [](const ordered_json& reply) { return RecordFields::flag(reply, "success"); };
    // With the fallback false, a time-out or an unreadable reply cannot be told apart from the
    // backend refusing.
    return callAndRead<bool>(std::move(function), std::move(body), SmartAccountService::Seconds(10), read, false);
}

} // namespace

QCoro::Task<std::optional<QList<MemberModel>>> SmartAccountService::listMembers(QString deviceCode, QString orgCode,
                                                                                std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("list", orgCode, deviceCode);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) -> std::optional<QList<MemberModel>> {
        // Null marks failure so that it differs from an organisation with no members: a failing
        // reply, a missing "members" or a non-array value gives null, while an empty array gives
        // an empty list.
        if (!RecordFields::flag(reply, "success"))
            return std::nullopt;
        const ordered_json* rows = json::member(reply, "members");
        if (!rows || !rows->is_array())
            return std::nullopt;
        QList<MemberModel> members;
        // Each row goes through MemberModel::fromJson inside the reader, so a std::exception from
        // any one row turns the whole list into the null fallback.
        for (const ordered_json& row : *rows)
            members.append(MemberModel::fromJson(row));
        return members;
    };
    QCoro::Task<std::optional<QList<MemberModel>>> calling =
        callAndRead<std::optional<QList<MemberModel>>>(kMembers, std::move(body), Seconds(10), read, std::nullopt);
    co_return co_await std::move(calling);
}

QCoro::Task<AddMemberResult> SmartAccountService::addMember(QString deviceCode, std::optional<QString> name,
                                                            QString orgCode, QString role,
                                                            std::optional<QString> sessionToken,
                                                            QString targetDeviceCode)
{
    ordered_json body = orgBody("add", orgCode, deviceCode);
    // The device being added is named by its own code, separate from the caller's "device_code"
    // that orgBody wrote.
    body["target_device_code"] = json::toStd(targetDeviceCode);
    body["role"] = json::toStd(role);
    // "name" is left out, not sent empty, when none is given.
    if (name)
        body["name"] = json::toStd(*name);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) {
        // Each field is read on its own and regardless of "success", so a refusal still brings the
        // backend's message and any member object it sent.
        AddMemberResult result;
        if (const ordered_json* member = json::member(reply, "member"))
            result.member = MemberModel::fromJson(*member);
        result.message = RecordFields::optText(reply, "message");
        result.success = RecordFields::flag(reply, "success");
        return result;
    };
    QCoro::Task<AddMemberResult> calling = callAndRead<AddMemberResult>(
        kMembers, std::move(body), Seconds(10), read, AddMemberResult{std::nullopt, QStringLiteral("error"), false});
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::updateMemberRole(QString deviceCode, QString orgCode, QString role,
                                                        std::optional<QString> sessionToken, MemberTarget target,
                                                        std::optional<bool> canViewAccount)
{
    ordered_json body = orgBody("update", orgCode, deviceCode);
    // MemberTarget writes the fields that name the member into the body itself.
    target.putInto(body);
    body["role"] = json::toStd(role);
    // "can_view_account" is sent only when given, true or false alike; when absent it is left out
    // of the request.
    if (canViewAccount)
        body["can_view_account"] = *canViewAccount;
    putSessionToken(body, sessionToken);
    // succeeded supplies the shared 10-second limit and the false fallback.
    QCoro::Task<bool> calling = succeeded(kMembers, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::removeMember(QString deviceCode, QString orgCode,
                                                    std::optional<QString> sessionToken, MemberTarget target)
{
    ordered_json body = orgBody("remove", orgCode, deviceCode);
    target.putInto(body);
    putSessionToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kMembers, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::renameMember(QString deviceCode, QString name, QString orgCode,
                                                    std::optional<QString> sessionToken, MemberTarget target)
{
    // This goes to the same "members" function as renameOrg; the actions "rename_member" and
    // "rename_org" keep them apart.
    ordered_json body = orgBody("rename_member", orgCode, deviceCode);
    target.putInto(body);
    body["name"] = json::toStd(name);
    putSessionToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kMembers, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<QString>> SmartAccountService::renameOrg(QString deviceCode, QString name, QString orgCode,
                                                                   std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("rename_org", orgCode, deviceCode);
    body["name"] = json::toStd(name);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) -> std::optional<QString> {
        // Only a successful reply is searched for "new_name"; a refusal gives null even when it
        // carries a name.
        if (RecordFields::flag(reply, "success"))
            return RecordFields::optText(reply, "new_name");
        return std::nullopt;
    };
    QCoro::Task<std::optional<QString>> calling =
        callAndRead<std::optional<QString>>(kMembers, std::move(body), Seconds(10), read, std::nullopt);
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<QList<OrgNotificationModel>>>
SmartAccountService::getNotifications(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                      bool unreadOnly)
{
    ordered_json body = orgBody("list", orgCode, deviceCode);
    // One page only: at most 100 notifications from the start, with no way here to ask for the
    // next page.
    body["unread_only"] = unreadOnly;
    body["limit"] = 100;
    body["offset"] = 0;
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) -> std::optional<QList<OrgNotificationModel>> {
        if (!RecordFields::flag(reply, "success"))
            return std::nullopt;
        QList<OrgNotificationModel> notifications;
        // Unlike listMembers, a successful reply with no "notifications" key is an empty list;
        // only a present non-array value gives null.
        if (const ordered_json* rows = json::member(reply, "notifications")) {
            if (!rows->is_array())
                return std::nullopt;
            for (const ordered_json& row : *rows)
                notifications.append(OrgNotificationModel::fromJson(row));
        }
        return notifications;
    };
    QCoro::Task<std::optional<QList<OrgNotificationModel>>> calling =
        callAndRead<std::optional<QList<OrgNotificationModel>>>(kNotifications, std::move(body), Seconds(10), read,
                                                                std::nullopt);
    co_return co_await std::move(calling);
}

// Folds the null from unreadNotificationsCount into 0, so a caller cannot tell an unreachable
// backend from no unread notifications.
QCoro::Task<qint64> SmartAccountService::getUnreadNotificationsCount(QString deviceCode, QString orgCode,
                                                                     std::optional<QString> sessionToken)
{
    QCoro::Task<std::optional<qint64>> counting =
        unreadNotificationsCount(std::move(deviceCode), std::move(orgCode), std::move(sessionToken));
    const std::optional<qint64> count = co_await std::move(counting);
    co_return count.value_or(0);
}

QCoro::Task<std::optional<qint64>> SmartAccountService::unreadNotificationsCount(QString deviceCode, QString orgCode,
                                                                                 std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("unread_count", orgCode, deviceCode);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) -> std::optional<qint64> {
        // "success" is not consulted: a reply whose "count" is 3 gives 3 even when it also says
        // "success": false.
        return RecordFields::integer(reply, "count");
    };
    QCoro::Task<std::optional<qint64>> calling =
        callAndRead<std::optional<qint64>>(kNotifications, std::move(body), Seconds(10), read, std::nullopt);
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::markNotificationRead(QString deviceCode, QString notificationId, QString orgCode,
                                                            std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("mark_read", orgCode, deviceCode);
    // The single notification is named by "notification_id"; deleteNotification names its target
    // the same way.
    body["notification_id"] = json::toStd(notificationId);
    putSessionToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kNotifications, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::markAllNotificationsRead(QString deviceCode, QString orgCode,
                                                                std::optional<QString> sessionToken)
{
    // Sends only the organisation, device and token; the "mark_all" action carries no notification
    // id.
    ordered_json body = orgBody("mark_all", orgCode, deviceCode);
    putSessionToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kNotifications, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::deleteNotification(QString deviceCode, QString notificationId, QString orgCode,
                                                          std::optional<QString> sessionToken)
{
    // "delete" goes to "notifications", so it acts on a notification, not a member; members use
    // "remove".
    ordered_json body = orgBody("delete", orgCode, deviceCode);
    body["notification_id"] = json::toStd(notificationId);
    putSessionToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kNotifications, std::move(body));
    co_return co_await std::move(calling);
}
