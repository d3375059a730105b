#include "services/backend/smart_account_service.h"

#include <exception>

#include "models/record_fields.h"

namespace {

const QString kMembers = QStringLiteral("members");
const QString kNotifications = QStringLiteral("notifications");

// "action", "org_code", "device_code": the start of every member and notification request.
ordered_json orgBody(const char* action, const QString& orgCode, const QString& deviceCode)
{
    ordered_json body = ordered_json::object();
    body["action"] = action;
    body["org_code"] = json::toStd(orgCode);
    body["device_code"] = json::toStd(deviceCode);
    return body;
}

void putOrgToken(ordered_json& body, const std::optional<QString>& sessionToken)
{
    if (sessionToken)
        body["session_token"] = json::toStd(*sessionToken);
}

// Sends the request; true exactly when the reply's "success" is true. False on any raised error.
QCoro::Task<bool> succeeded(QString function, ordered_json body)
{
    try {
        QCoro::Task<ordered_json> calling =
            SmartAccountService::call(function, std::move(body), SmartAccountService::Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        co_return RecordFields::flag(reply, "success");
    } catch (const std::exception&) {
    }
    co_return false;
}

} // namespace

QCoro::Task<std::optional<QList<MemberModel>>> SmartAccountService::listMembers(QString deviceCode, QString orgCode,
                                                                                std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("list", orgCode, deviceCode);
    putOrgToken(body, sessionToken);
    try {
        QCoro::Task<ordered_json> calling = call(kMembers, std::move(body), Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        if (!RecordFields::flag(reply, "success"))
            co_return std::nullopt;
        const ordered_json* rows = json::member(reply, "members");
        if (!rows || !rows->is_array())
            co_return std::nullopt;
        QList<MemberModel> members;
        for (const ordered_json& row : *rows)
            members.append(MemberModel::fromJson(row));
        co_return members;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<AddMemberResult> SmartAccountService::addMember(QString deviceCode, std::optional<QString> name,
                                                            QString orgCode, QString role,
                                                            std::optional<QString> sessionToken,
                                                            QString targetDeviceCode)
{
    ordered_json body = orgBody("add", orgCode, deviceCode);
    body["target_device_code"] = json::toStd(targetDeviceCode);
    body["role"] = json::toStd(role);
    if (name)
        body["name"] = json::toStd(*name);
    putOrgToken(body, sessionToken);
    try {
        QCoro::Task<ordered_json> calling = call(kMembers, std::move(body), Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        AddMemberResult result;
        if (const ordered_json* member = json::member(reply, "member"))
            result.member = MemberModel::fromJson(*member);
        result.message = RecordFields::optText(reply, "message");
        result.success = RecordFields::flag(reply, "success");
        co_return result;
    } catch (const std::exception&) {
    }
    co_return AddMemberResult{std::nullopt, QStringLiteral("error"), false};
}

QCoro::Task<bool> SmartAccountService::updateMemberRole(QString deviceCode, QString orgCode, QString role,
                                                        std::optional<QString> sessionToken, QString targetDeviceCode,
                                                        std::optional<bool> canViewAccount)
{
    ordered_json body = orgBody("update", orgCode, deviceCode);
    body["target_device_code"] = json::toStd(targetDeviceCode);
    body["role"] = json::toStd(role);
    if (canViewAccount)
        body["can_view_account"] = *canViewAccount;
    putOrgToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kMembers, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::removeMember(QString deviceCode, QString orgCode,
                                                    std::optional<QString> sessionToken, QString targetDeviceCode)
{
    ordered_json body = orgBody("remove", orgCode, deviceCode);
    body["target_device_code"] = json::toStd(targetDeviceCode);
    putOrgToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kMembers, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::renameMember(QString deviceCode, QString name, QString orgCode,
                                                    std::optional<QString> sessionToken, QString targetDeviceCode)
{
    ordered_json body = orgBody("rename_member", orgCode, deviceCode);
    body["target_device_code"] = json::toStd(targetDeviceCode);
    body["name"] = json::toStd(name);
    putOrgToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kMembers, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<QString>> SmartAccountService::renameOrg(QString deviceCode, QString name, QString orgCode,
                                                                   std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("rename_org", orgCode, deviceCode);
    body["name"] = json::toStd(name);
    putOrgToken(body, sessionToken);
    try {
        QCoro::Task<ordered_json> calling = call(kMembers, std::move(body), Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        if (RecordFields::flag(reply, "success"))
            co_return RecordFields::optText(reply, "new_name");
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<OrgNotificationModel>>>
SmartAccountService::getNotifications(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                      bool unreadOnly)
{
    ordered_json body = orgBody("list", orgCode, deviceCode);
    body["unread_only"] = unreadOnly;
    body["limit"] = 100;
    body["offset"] = 0;
    putOrgToken(body, sessionToken);
    try {
        QCoro::Task<ordered_json> calling = call(kNotifications, std::move(body), Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        if (!RecordFields::flag(reply, "success"))
            co_return std::nullopt;
        QList<OrgNotificationModel> notifications;
        if (const ordered_json* rows = json::member(reply, "notifications")) {
            if (!rows->is_array())
                co_return std::nullopt;
            for (const ordered_json& row : *rows)
                notifications.append(OrgNotificationModel::fromJson(row));
        }
        co_return notifications;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<qint64> SmartAccountService::getUnreadNotificationsCount(QString deviceCode, QString orgCode,
                                                                     std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("unread_count", orgCode, deviceCode);
    putOrgToken(body, sessionToken);
    try {
        QCoro::Task<ordered_json> calling = call(kNotifications, std::move(body), Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        co_return RecordFields::integer(reply, "count");
    } catch (const std::exception&) {
    }
    co_return 0;
}

QCoro::Task<bool> SmartAccountService::markNotificationRead(QString deviceCode, QString notificationId, QString orgCode,
                                                            std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("mark_read", orgCode, deviceCode);
    body["notification_id"] = json::toStd(notificationId);
    putOrgToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kNotifications, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::markAllNotificationsRead(QString deviceCode, QString orgCode,
                                                                std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("mark_all", orgCode, deviceCode);
    putOrgToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kNotifications, std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::deleteNotification(QString deviceCode, QString notificationId, QString orgCode,
                                                          std::optional<QString> sessionToken)
{
    ordered_json body = orgBody("delete", orgCode, deviceCode);
    body["notification_id"] = json::toStd(notificationId);
    putOrgToken(body, sessionToken);
    QCoro::Task<bool> calling = succeeded(kNotifications, std::move(body));
    co_return co_await std::move(calling);
}
