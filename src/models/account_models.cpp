/*
 * Reads the backend's sign-in, member and notification answers into plain records and writes a
 * member target back into request bodies. Fields go through the RecordFields helpers, so a value
 * of the wrong kind raises RecordError, and absent keys take the defaults given here. Member
 * permissions may come as a JSON list or as text that holds one, and both forms end up as a list
 * of texts. Notification types are mapped from their backend names onto the enum.
 */
#include "models/account_models.h"

#include "models/record_fields.h"

namespace RF = RecordFields;

AuthResult AuthResult::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "sign-in answer");
    AuthResult r;
    // The step defaults to "error", the same step a default-constructed result (and so failure())
    // carries.
    r.step = RF::text(obj, "step", QStringLiteral("error"));
    r.orgCode = RF::optText(obj, "org_code");
    r.orgName = RF::optText(obj, "org_name");
    r.role = RF::optText(obj, "role");
    r.memberId = RF::optText(obj, "member_id");
    r.memberName = RF::optText(obj, "member_name");
    r.message = RF::optText(obj, "message");
    r.orgId = RF::optText(obj, "org_id");
    r.orgKey = RF::optText(obj, "org_key");
    r.sessionToken = RF::optText(obj, "session_token");
    r.recoveryEmail = RF::optText(obj, "recovery_email");
    r.phone = RF::optText(obj, "phone");
    r.isDeveloper = RF::boolean(obj, "is_developer", false);
    r.canViewAccount = RF::flag(obj, "can_view_account");
    // A missing "accounts" leaves the optional empty, which is not the same as a present empty
    // list. Each entry passes RF::object, so one entry that is not an object fails the whole
    // answer rather than being skipped.
    if (const ordered_json* list = json::member(obj, "accounts")) {
        if (!list->is_array())
            throw RecordError("record: \"accounts\" is not a list");
        QList<ordered_json> accounts;
        for (const ordered_json& entry : *list)
            accounts.append(RF::object(entry, "an entry of \"accounts\""));
        r.accounts = std::move(accounts);
    }
    return r;
}

// Only the message is set; the step keeps "error" and every other field stays empty or false.
AuthResult AuthResult::failure(const QString& message)
{
    AuthResult r;
    r.message = message;
    return r;
}

QStringList MemberModel::permissionsFrom(const ordered_json* value)
{
    QStringList out;
    if (!value)
        return out;
    // The text form holds an encoded JSON list. An empty text, text that does not parse to a list,
    // or a list with any entry that is not text gives an empty list rather than an error.
    if (value->is_string()) {
        const std::string& raw = value->get_ref<const std::string&>();
        if (raw.empty())
            return out;
        const std::optional<ordered_json> parsed = json::parse(QByteArray::fromStdString(raw));
        if (!parsed || !parsed->is_array())
            return out;
        for (const ordered_json& e : *parsed) {
            // One bad entry drops the whole list: the text ["a",1] gives no permissions, not
            // ["a"].
            if (!e.is_string())
                return {};
            out.append(json::toQString(e.get_ref<const std::string&>()));
        }
        return out;
    }
    // A real JSON list is held to a stricter rule, and a non-text entry throws. Any other kind,
    // such as a number, object or JSON null, gives an empty list.
    if (value->is_array()) {
        for (const ordered_json& e : *value) {
            if (!e.is_string())
                throw RecordError("record: an entry of \"developer_permissions\" is not a string");
            out.append(json::toQString(e.get_ref<const std::string&>()));
        }
    }
    return out;
}

MemberModel MemberModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "member row");
    MemberModel m;
    m.id = RF::text(obj, "id");
    m.deviceCode = RF::text(obj, "device_code");
    m.name = RF::text(obj, "name");
    m.role = RF::text(obj, "role", QStringLiteral("read"));
    m.addedAt = RF::text(obj, "added_at");
    m.developerPermissions = permissionsFrom(json::member(obj, "developer_permissions"));
    m.canViewAccount = RF::flag(obj, "can_view_account");
    return m;
}

MemberModel MemberModel::copyWith(const Changes& changes) const
{
    MemberModel m = *this;
    // Only the fields present in changes replace; id, deviceCode and addedAt always carry over.
    if (changes.name)
        m.name = *changes.name;
    if (changes.role)
        m.role = *changes.role;
    if (changes.developerPermissions)
        m.developerPermissions = *changes.developerPermissions;
    if (changes.canViewAccount)
        m.canViewAccount = *changes.canViewAccount;
    return m;
}

OrgNotificationType OrgNotificationTypeExt::fromString(const QString& text)
{
    static const std::pair<const char*, OrgNotificationType> kTypes[] = {
        {"qr_expiry_warning", OrgNotificationType::qrExpiryWarning},
        {"qr_deleted", OrgNotificationType::qrDeleted},
        {"qr_limit_warning", OrgNotificationType::qrLimitWarning},
        {"qr_limit_reached", OrgNotificationType::qrLimitReached},
        {"org_deletion_warning", OrgNotificationType::orgDeletionWarning},
        {"wallet_low", OrgNotificationType::walletLow},
        {"scan_refund", OrgNotificationType::scanRefund},
        {"balance_added", OrgNotificationType::balanceAdded},
        {"balance_deducted", OrgNotificationType::balanceDeducted},
        {"purchase_rejected", OrgNotificationType::purchaseRejected},
        {"purchase_request", OrgNotificationType::purchaseRequest},
        {"login_failed", OrgNotificationType::loginFailed},
        {"contact_missing", OrgNotificationType::contactMissing},
    };
    // A linear scan of the thirteen entries in table order.
    for (const auto& [name, type] : kTypes)
        if (text == QLatin1String(name))
            return type;
    return OrgNotificationType::unknown;
}

OrgNotificationModel OrgNotificationModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "notification row");
    OrgNotificationModel n;
    n.id = RF::text(obj, "id");
    // An unrecognised type still yields a row with type unknown, so an unfamiliar kind does not
    // fail the read.
    n.type = OrgNotificationTypeExt::fromString(RF::text(obj, "type"));
    n.title = RF::text(obj, "title");
    n.body = RF::text(obj, "body");
    n.params = RF::optObject(obj, "params");
    n.isRead = RF::boolean(obj, "is_read", false);
    n.fullCode = RF::optText(obj, "full_code");
    n.imageCodeId = RF::optText(obj, "image_code_id");
    n.createdAt = RF::strictDate(obj, "created_at", RF::DateForm::AsSent, QDateTime::currentDateTime());
    return n;
}

MemberTarget MemberTarget::of(const MemberModel& member)
{
    // A row without an id is named by its device code. Otherwise deviceCode stays empty and only
    // the id is used.
    if (member.id.isEmpty())
        return MemberTarget(member.deviceCode);
    MemberTarget target{QString()};
    target.memberId = member.id;
    return target;
}

void MemberTarget::putInto(ordered_json& body) const
{
    // Exactly one key is written. The id takes precedence, so a target holding both an id and a
    // code sends only the id.
    if (!memberId.isEmpty())
        body["target_member_id"] = json::toStd(memberId);
    else
        body["target_device_code"] = json::toStd(deviceCode);
}
