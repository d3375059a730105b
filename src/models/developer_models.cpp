/*
 * Reads the operator console's account, member and account-detail rows, and builds the outcome of
 * a redeem request. Rows are checked through the RecordFields helpers, and a value of the wrong
 * kind raises RecordError. Account details read members one at a time and skip any unreadable
 * member with a warning, while a bad value in any other detail field fails the whole record.
 * Redeem results come either from a success reply or from a failure reason with a message.
 */
#include "models/developer_models.h"

#include <exception>

#include "core/log.h"
#include "models/record_fields.h"

namespace RF = RecordFields;

namespace {

// The account's wallet object: the first element of a "wallets" list, or
// "wallets" itself; null when there is none.
const ordered_json* accountWallet(const ordered_json& account)
{
    // A missing "wallets", an empty list or a null first entry all mean no wallet. A first entry
    // that is not an object, or a "wallets" that is neither list nor object, goes to RF::object to
    // be rejected.
    const ordered_json* wallets = json::member(account, "wallets");
    if (!wallets)
        return nullptr;
    if (wallets->is_array()) {
        if (wallets->empty() || wallets->front().is_null())
            return nullptr;
        return &RF::object(wallets->front(), "an entry of \"wallets\"");
    }
    return &RF::object(*wallets, "\"wallets\"");
}

} // namespace

DevAccountModel DevAccountModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "account row");
    RF::requiredText(obj, "id");
    DevAccountModel a;
    a.code = RF::requiredText(obj, "code");
    a.name = RF::requiredText(obj, "name");
    a.createdAt = RF::requiredText(obj, "created_at");
    a.isDeveloper = RF::flag(obj, "is_developer");
    // Without a wallet, neither balance is set here.
    if (const ordered_json* wallet = accountWallet(obj)) {
        a.qrBalance = RF::integer(*wallet, "qr_balance");
        a.scanBalance = RF::integer(*wallet, "scan_balance");
    }
    a.memberCount = RF::integer(obj, "member_count");
    a.lastActivity = RF::optText(obj, "last_activity");
    return a;
}

DevMemberModel DevMemberModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "member row");
    RF::requiredText(obj, "id");
    DevMemberModel m;
    m.deviceCode = RF::requiredText(obj, "device_code");
    m.name = RF::requiredText(obj, "name");
    m.role = RF::text(obj, "role", QStringLiteral("read"));
    // "added_at" wins when present; a row with only "created_at" still fills addedAt from it.
    const std::optional<QString> added = RF::optText(obj, "added_at");
    m.addedAt = added ? *added : RF::text(obj, "created_at");
    return m;
}

DevAccountDetails DevAccountDetails::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "account details");
    DevAccountDetails d;
    // A missing "members" gives an empty list, but a "members" that is not a list fails the whole
    // record.
    if (const ordered_json* members = json::member(obj, "members")) {
        if (!members->is_array())
            throw RecordError("record: \"members\" is not a list");
        for (const ordered_json& row : *members) {
            try {
                d.members.append(DevMemberModel::fromJson(row));
            } catch (const std::exception& e) {
                // One unreadable member must not hide the others from the operator.
                qCWarning(lcBackendClient) << "Console: skipped a member row:" << e.what();
            }
        }
    }
    d.qrCount = RF::integer(obj, "qr_count");
    d.lastActivity = RF::optText(obj, "last_activity");
    d.recoveryEmail = RF::optText(obj, "recovery_email");
    d.phone = RF::optText(obj, "phone");
    d.contactEmail = RF::optText(obj, "contact_email");
    d.qrBalance = RF::optInteger(obj, "qr_balance");
    d.scanBalance = RF::optInteger(obj, "scan_balance");
    d.hasPassword = RF::flag(obj, "has_password");
    return d;
}

QrRequestResult QrRequestResult::fromSuccessReply(const ordered_json& value)
{
    // The reply must be an object. Its payload is kept only when it is an object, so a list or
    // text payload leaves payload empty.
    const ordered_json& reply = RF::object(value, "redeem reply");
    QrRequestResult r;
    r.success = true;
    r.failure = Failure::none;
    r.type = RF::optText(reply, "type");
    r.accountCode = RF::optText(reply, "account_code");
    r.accountName = RF::optText(reply, "account_name");
    r.deviceCode = RF::optText(reply, "device_code");
    const ordered_json* payload = json::member(reply, "payload");
    if (payload && payload->is_object())
        r.payload = *payload;
    return r;
}

QrRequestResult QrRequestResult::failed(Failure why, const QString& message)
{
    QrRequestResult r;
    r.success = false;
    // A failed result never carries Failure::none: passing none becomes Failure::local, so success
    // and failure always agree.
    r.failure = why == Failure::none ? Failure::local : why;
    r.message = message;
    return r;
}
