/*
 * Decides who is calling and whether they may run an action, and keeps the credentials and
 * counters that decision rests on. `guard` finds the action's right (the table, narrowed for
 * developer organisations), finds the organisation from the body's code, fills the `Caller` from
 * the device's member row, then sets the caller's kind from an owner token, a member row or the
 * owner-device rule before testing the right. Owner tokens are random; `owner_sessions` stores
 * only their SHA-256 hex. Their expiry slides forward at most once a minute, and `revokeTokens`
 * ends them with a reason that `endReason` later maps to a reply. Passwords are stored as
 * self-describing PBKDF2 strings, rate counters and bans are table rows keyed by bucket, and the
 * writers at the end each report their change through `Store::recordChange`.
 */
#include "identity.h"

#include "backend_log.h"
#include "code_rows.h"
#include "store.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>

namespace identity {

namespace {

// Rounds for new hashes only: `checkPassword` reads the count stored in each hash, so changing
// this leaves existing passwords checkable.
constexpr int kPasswordRounds = 50000;
// 30 × 24 × 3600 = 2,592,000 seconds, restarted from the latest use each time `liveToken`
// refreshes a session.
constexpr int kTokenLifetimeSeconds = 30 * 24 * 3600;
// Minimum age of `last_used_at` before a use writes the sliding expiry again.
constexpr int kTokenRefreshSeconds = 60;

// One table entry: `rightOf` matches both strings exactly, so an action of "" matches only a
// request that carries no action.
struct RightRow {
    const char* function;
    const char* action; // "" for the function's request without an action
    Right right;
};

// Every organisation action and the right it needs. The dispatcher's guard
// reads this before any handler runs; an action missing here is refused.
constexpr RightRow kRights[] = {
    {"account_auth", "", Right::Any}, // password checked by the handler
    {"account_auth", "verify_session", Right::Any}, // the token itself
    {"account_auth", "sign_out", Right::Any}, // the token itself
    {"account_auth", "create_org", Right::Any},
    {"account_auth", "check_device_accounts", Right::Any}, // the device code is the credential
    {"account_auth", "create_recovery_request", Right::Any}, // org code + its recovery e-mail
    {"account_auth", "forgot_password_send_otp", Right::Any}, // the mailbox is the proof
    {"account_auth", "reset_password_verify", Right::Any}, // org code + one-time code
    {"account_auth", "reset_password", Right::Any},
    {"account_auth", "request_email_otp", Right::Admin},
    {"account_auth", "verify_email_otp", Right::Admin},
    {"account_auth", "change_password", Right::Admin}, // + the current password
    {"account_auth", "update_phone", Right::Admin},
    {"account_auth", "update_email", Right::Admin},
    {"account_auth", "claim_slot", Right::Any}, // the session's credential, checked by the handler
    {"account_auth", "release_slot", Right::Any}, // the session's credential, checked by the handler
    {"members", "check_status", Right::Device},
    {"members", "list", Right::MemberList},
    {"members", "add", Right::Admin},
    {"members", "update", Right::Admin},
    {"members", "remove", Right::Admin},
    {"members", "rename_member", Right::Admin},
    {"members", "rename_org", Right::Admin},
    {"notifications", "list", Right::MemberPlus},
    {"notifications", "unread_count", Right::MemberPlus},
    {"notifications", "mark_read", Right::MemberPlus},
    {"notifications", "mark_all", Right::MemberPlus},
    {"notifications", "delete", Right::MemberPlus},
    {"image_codes", "next_code", Right::Creator},
    {"image_codes", "upload_image", Right::Any}, // the issued number's upload token, checked by the handler
    {"image_codes", "save", Right::Creator},
    {"image_codes", "list_org_codes", Right::MemberPlus},
    {"image_codes", "list_scans", Right::MemberPlus},
    {"image_codes", "expire_code", Right::MemberPlus}, // only past "expires_at"
    {"image_codes", "delete_code", Right::CodeChange}, // the administrator's in a developer organisation
    {"image_codes", "toggle_status", Right::Admin},
    {"image_codes", "update_code", Right::Admin},
    {"scan_code", "", Right::Any}, // tracked: anyone; private: the handler checks membership
    {"wallet", "get_balance", Right::MemberPlus},
    {"wallet", "get_transactions", Right::MemberPlus},
    {"wallet", "get_stats", Right::MemberPlus},
    {"wallet", "get_pending_request", Right::MemberPlus},
    {"wallet", "create_balance_request", Right::MemberPlus},
    {"wallet", "request_purchase", Right::MemberPlus},
    {"wallet", "get_contact_settings", Right::Any}, // the recovery road has no session
    {"developer_wallet", "list_accounts", Right::Operator},
    {"developer_wallet", "get_account_details", Right::Operator},
    {"developer_wallet", "get_my_permissions", Right::Operator},
    {"developer_wallet", "list_requests", Right::RequestList},
    {"developer_wallet", "add_balance", Right::OperatorBalance},
    {"developer_wallet", "deduct_balance", Right::OperatorBalance},
    {"developer_wallet", "fulfill_request", Right::OperatorBalance},
    {"developer_wallet", "reject_request", Right::OperatorBalance},
    {"developer_wallet", "delete_account", Right::OperatorDelete},
    {"developer_wallet", "reset_account_password", Right::OperatorDelete},
    {"developer_wallet", "get_contact_settings", Right::OperatorContact},
    {"developer_wallet", "update_contact_settings", Right::OperatorContact},
    {"developer_wallet", "redeem_qr_request", Right::OperatorContact},
    {"developer_wallet", "read_qr_request", Right::OperatorContact},
    {"developer_wallet", "set_member_permissions", Right::DeveloperAdmin},
    {"admin_ads", "list", Right::Operator},
    {"admin_ads", "save", Right::Operator},
    {"admin_ads", "toggle", Right::Operator},
    {"admin_ads", "delete", Right::Operator},
    {"admin_ads", "set_setting", Right::Operator},
    {"admin_templates", "list", Right::Operator},
    {"admin_templates", "save", Right::Operator},
    {"admin_templates", "publish", Right::Operator},
    {"admin_templates", "delete", Right::Operator},
};

// Actions whose right is narrower in a developer organisation, where every
// operator holds the owner password: deleting a code joins pausing and
// editing it as the administrator's.
constexpr RightRow kDeveloperRights[] = {
    {"image_codes", "delete_code", Right::Admin},
};

// Functions refused with "pro_closed" while the section is closed.
bool closedApplies(const std::string& function)
{
    // `account_auth` and `scan_code` are not listed, so signing in, recovery and scanning go on
    // while the section is closed.
    return function == "members" || function == "notifications" || function == "image_codes" || function == "wallet"
        || function == "developer_wallet" || function == "admin_ads" || function == "admin_templates";
}

// The console rights a developer organisation's member row grants its device.
void readConsoleRights(const QString& role, const QString& permissionsText, Caller& caller)
{
    // Rights are cleared first, so a caller reused for another device keeps none of the earlier
    // ones; text that is not a JSON array leaves the list empty.
    caller.consoleAdmin = role == QLatin1String("admin");
    caller.consoleRights.clear();
    const Json permissions = parseJson(permissionsText.toUtf8());
    if (!permissions.is_array())
        return;
    // Non-string entries are skipped: `["balance", 3, "delete"]` grants "balance" and "delete".
    for (const Json& name : permissions) {
        if (name.is_string())
            caller.consoleRights << qstr(name.get<std::string>());
    }
}

// The member-row permission word each console right is checked against; balance requests and their
// listing share "balance". Any right not mapped gives "", which the guard never reaches with.
const char* consoleRightName(Right right)
{
    switch (right) {
    case Right::OperatorBalance:
    case Right::RequestList:
        return "balance";
    case Right::OperatorDelete:
        return "delete";
    case Right::OperatorContact:
        return "contact";
    default:
        return "";
    }
}

// Token-less forms through which an owner device without a member row acts.
bool ownerDeviceRule(const std::string& function, const std::string& action)
{
    // Every `scan_code` form counts, whatever its action; for `wallet` only the four listed
    // actions do.
    if (function == "scan_code")
        return true;
    return function == "wallet"
        && (action == "get_balance" || action == "get_pending_request" || action == "create_balance_request"
            || action == "request_purchase");
}

// A missing key or a value that is not a string (a number, say) reads as empty, which callers
// treat as "not given".
QString bodyText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? qstr(it->get<std::string>()) : QStringLiteral("");
}

// Whether the code "full_code" names is one the calling device created. A
// name that is not one of the organisation's codes counts as the caller's:
// its handler answers it as unknown or already gone, changing nothing.
bool createdByCaller(Store& store, const Json& body, const Caller& caller)
{
    // A code of another organisation, or text that does not parse, is waved through here; its
    // handler then meets it as unknown for this caller.
    const std::optional<FullCode> parsed = parseFullCode(bodyText(body, "full_code"));
    if (!parsed || parsed->org != caller.orgCode)
        return true;
    const std::optional<CodeRow> code = findCode(store, parsed->org, parsed->seq);
    // A code without a recorded creator, or a caller without a device code, never counts as the
    // caller's own.
    return !code || (code->creatorDevice && !caller.device.isEmpty() && *code->creatorDevice == caller.device);
}

// Reads columns by position, in the order `kOrgColumns` lists them, so the two must change
// together.
Org orgFrom(QSqlQuery& q)
{
    Org org;
    org.id = q.value(0).toLongLong();
    org.code = q.value(1).toString();
    org.name = q.value(2).toString();
    org.orgKey = q.value(3).toString();
    org.passwordHash = q.value(4).toString();
    org.recoveryEmail = q.value(5).toString();
    org.phone = q.value(6).toString();
    // Only the value 1 marks a developer organisation; any other value reads as ordinary.
    org.isDeveloper = q.value(7).toInt() == 1;
    return org;
}

// Shared by both organisation lookups so each `SELECT` yields the positions `orgFrom` expects.
const QString kOrgColumns =
    QStringLiteral("id, code, name, org_key, password_hash, recovery_email, phone, is_developer");

// The organisation's fields of a caller, and the calling device's member row:
// its role, name and, in a developer organisation, its console rights.
void readCaller(Store& store, const Org& org, const QString& device, Caller& caller)
{
    // The organisation fields are filled even when the device has no member row, leaving
    // `memberId` as the caller already held it.
    caller.accountId = org.id;
    caller.orgCode = org.code;
    caller.orgName = org.name;
    caller.isDeveloper = org.isDeveloper;
    caller.device = device;
    QSqlQuery& member = store.exec(
        QStringLiteral(
            "SELECT id, role, developer_permissions, name FROM members WHERE account_id = ? AND device_code = ?"),
        {qlonglong(org.id), device});
    // Device codes are matched within this organisation only, so the same device in another
    // organisation grants nothing here.
    if (member.next()) {
        caller.memberId = member.value(0).toLongLong();
        caller.role = member.value(1).toString();
        caller.memberName = member.value(3).toString();
        // Console rights are per device: only a member row grants them, an
        // owner token alone holds none.
        if (org.isDeveloper)
            readConsoleRights(caller.role, member.value(2).toString(), caller);
    }
    // Releases the statement before the caller's later queries on the same store.
    member.finish();
}

} // namespace

// Linear scan of `kRights`; the first row matching both strings wins. The developer overrides are
// not applied here but in `guard`.
std::optional<Right> rightOf(const std::string& function, const std::string& action)
{
    for (const RightRow& row : kRights) {
        if (function == row.function && action == row.action)
            return row.right;
    }
    return std::nullopt;
}

std::optional<Org> findOrg(Store& store, const QString& code)
{
    // The code is trimmed and upper-cased before the lookup, so " ab12 " finds the row stored as
    // "AB12".
    QSqlQuery& q = store.exec(QStringLiteral("SELECT ") + kOrgColumns + QStringLiteral(" FROM accounts WHERE code = ?"),
                              {code.trimmed().toUpper()});
    if (!q.next())
        return std::nullopt;
    return orgFrom(q);
}

std::optional<Org> findOrgById(Store& store, qint64 id)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT ") + kOrgColumns + QStringLiteral(" FROM accounts WHERE id = ?"),
                              {qlonglong(id)});
    if (!q.next())
        return std::nullopt;
    return orgFrom(q);
}

bool sectionOpen(Store& store)
{
    // The section is closed only when this setting exists, parses as a JSON object and holds
    // `"enabled": false`. A missing row, unreadable JSON, a missing key or a non-boolean value all
    // leave it open.
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {QStringLiteral("pro_section")});
    if (!q.next())
        return true;
    const Json value = parseJson(q.value(0).toString().toUtf8());
    if (!value.is_object())
        return true;
    const auto it = value.find("enabled");
    return !(it != value.end() && it->is_boolean() && !it->get<bool>());
}

// Returns nothing to let the handler run, or the reply to send instead. The steps run in a fixed
// order, and each reads what the one before filled in.
std::optional<Json> guard(RequestContext& context, const ActionSpec& spec)
{
    // Nothing runs without a declared right: the table's, else the action's own.
    std::optional<Right> right = rightOf(context.function, context.action);
    // A table entry takes precedence over the action spec's own right.
    if (!right)
        right = spec.right;
    if (!right)
        return Dispatcher::failure(&spec, "forbidden");
    // `Any` returns before the organisation lookup, so these actions run with an empty `Caller`
    // and their handlers do their own checks.
    if (*right == Right::Any)
        return std::nullopt;

    Store& store = context.store;
    const bool isStatus = context.function == "members" && context.action == "check_status";
    // `org_code` is read whenever that key is present, even with an empty or non-string value, and
    // `identifier` only when it is absent.
    const QString code = bodyText(context.body, context.body.contains("org_code") ? "org_code" : "identifier");
    const std::optional<Org> org = code.isEmpty() ? std::nullopt : findOrg(store, code);

    // The closed check comes before the unknown-organisation check, so an unknown code under a
    // closed section gets "pro_closed". Developer organisations are exempt.
    if (closedApplies(context.function) && !(org && org->isDeveloper) && !sectionOpen(store)) {
        // The status poll gets a plain flag instead of a failure, and an unknown organisation
        // later gets a null member.
        if (isStatus)
            return Json{{"pro_closed", true}};
        return Dispatcher::failure(&spec, "pro_closed");
    }
    if (!org) {
        if (isStatus)
            return Json{{"success", true}, {"member", nullptr}};
        return Dispatcher::failure(&spec, "account_not_found");
    }

    // Applied after `org` is known: only developer organisations narrow `delete_code` from
    // `CodeChange` to `Admin`.
    if (org->isDeveloper) {
        for (const RightRow& row : kDeveloperRights) {
            if (context.function == row.function && context.action == row.action)
                right = row.right;
        }
    }

    Caller& caller = context.caller;
    // Fills the organisation and member fields first; the caller's kind is decided from the token
    // next.
    readCaller(store, *org, bodyText(context.body, "device_code"), caller);

    const QString token = bodyText(context.body, "session_token");
    // The key's presence decides, not its value: `"session_token": ""` is refused as
    // "invalid_session" rather than falling back to the member row.
    if (context.body.contains("session_token")) {
        // A present token must be live, of this organisation and bound to
        // the calling device (a call without a device code has none); it is
        // never downgraded to the member identity.
        const std::optional<QString> hash =
            token.isEmpty() || caller.device.isEmpty() ? std::nullopt : liveToken(store, org->id, token, caller.device);
        if (!hash)
            return Dispatcher::failure(&spec, "invalid_session");
        caller.kind = Caller::Kind::Owner;
        caller.tokenHash = *hash;
    } else if (caller.memberId != 0) {
        caller.kind = Caller::Kind::Member;
    } else if (ownerDeviceRule(context.function, context.action) && !caller.device.isEmpty()) {
        // The owner-device rule accepts any live, unrevoked session on this device. It only reads
        // the session and never refreshes its expiry.
        QSqlQuery& q =
            store.exec(QStringLiteral("SELECT token_hash FROM owner_sessions WHERE account_id = ? AND device_code = ? "
                                      "AND revoked_at IS NULL AND expires_at > ?"),
                       {qlonglong(org->id), caller.device, isoNow()});
        if (q.next()) {
            caller.kind = Caller::Kind::Owner;
            caller.tokenHash = q.value(0).toString();
        }
    }

    // A developer organisation's operators are its member devices: every one
    // of them holds the owner password, so a session on any other device
    // (one never added, or one whose row was removed) holds nothing.
    if (org->isDeveloper && caller.isOwner() && caller.memberId == 0 && *right != Right::Device)
        return Dispatcher::failure(&spec, "forbidden");

    // Example: in an ordinary organisation, a member whose role is "create" passes `Creator` but
    // is refused `Reader`. The owner (`holdsAll`) passes both.
    const QString& role = caller.role;
    // Whose role decides: an ordinary organisation's owner holds every role,
    // its members their row's (for a device code alone, role "admin" reads and
    // creates as "both" does; the organisation's own actions below need the
    // password's session). A developer organisation's operators all hold the
    // owner password, so there the session's own member row decides, and a
    // device code alone (shown in its lists) decides nothing.
    const bool byRole =
        org->isDeveloper ? caller.isOwner() && caller.memberId != 0 : caller.kind == Caller::Kind::Member;
    // Only an ordinary organisation's owner holds every role; a developer owner session is judged
    // by its device's row through `byRole`.
    const bool holdsAll = !org->isDeveloper && caller.isOwner();
    bool allowed = false;
    // A right without a case here leaves `allowed` false and is refused below.
    switch (*right) {
    case Right::Any:
    // `Device` lets even a caller of kind `None` through; for `check_status` the organisation must
    // still exist.
    case Right::Device:
        allowed = true;
        break;
    case Right::MemberPlus:
        // Any identified caller passes, whether owner session, member row or owner-device session.
        allowed = caller.kind != Caller::Kind::None;
        break;
    case Right::Reader:
        allowed = holdsAll
            || (byRole
                && (role == QLatin1String("read") || role == QLatin1String("both") || role == QLatin1String("admin")));
        break;
    case Right::Creator:
        allowed = holdsAll
            || (byRole
                && (role == QLatin1String("create") || role == QLatin1String("both")
                    || role == QLatin1String("admin")));
        break;
    case Right::Admin:
        allowed = caller.isAdmin();
        break;
    case Right::CodeChange:
        allowed =
            caller.isAdmin() || (caller.kind != Caller::Kind::None && createdByCaller(store, context.body, caller));
        break;
    case Right::MemberList:
        // A developer organisation's owner sessions all have a member row here.
        allowed = caller.isOwner();
        break;
    case Right::Operator:
    case Right::OperatorBalance:
    case Right::OperatorDelete:
    case Right::OperatorContact:
    case Right::DeveloperAdmin:
    case Right::RequestList:
        // Outside developer organisations only `RequestList` survives, for the owner;
        // `get_my_permissions` gets "not_developer" so the client can tell the cases apart.
        if (!org->isDeveloper) {
            // The owner of an ordinary organisation lists its own requests
            // (the handler scopes them).
            if (*right == Right::RequestList) {
                allowed = caller.isOwner();
                break;
            }
            // These failures return at once, without reaching the generic "forbidden" below.
            return Dispatcher::failure(&spec, context.action == "get_my_permissions" ? "not_developer" : "forbidden");
        }
        // The console is only ever used over an owner session (the operators
        // sign in with the organisation's password); a device code alone,
        // which member lists and request codes pass around, is no operator.
        if (!caller.isOwner())
            return Dispatcher::failure(&spec, "invalid_session");
        // The session's rights are those of the calling device's member row.
        if (*right == Right::Operator)
            allowed = true;
        else if (*right == Right::DeveloperAdmin)
            allowed = caller.consoleAdmin;
        else
            allowed = caller.holdsConsoleRight(QString::fromLatin1(consoleRightName(*right)));
        // Example: `deduct_balance` is `OperatorBalance`, so it passes only when the session's
        // member row lists "balance".
        break;
    }
    if (!allowed)
        return Dispatcher::failure(&spec, "forbidden");
    return std::nullopt;
}

// Resolves the same identity as `guard` without any right. It gives nothing when no identity
// results, and it has no owner-device road: without a token only a member row counts.
std::optional<Caller> sessionCaller(Store& store, const QString& orgCode, const QString& device, const QString& token)
{
    // Both an organisation code and a device code are required, so a token is always checked
    // against a specific device.
    if (orgCode.isEmpty() || device.isEmpty())
        return std::nullopt;
    const std::optional<Org> org = findOrg(store, orgCode);
    if (!org)
        return std::nullopt;
    Caller caller;
    readCaller(store, *org, device, caller);
    // A non-empty token that is dead, of another organisation or of another device gives nothing;
    // it does not fall back to the member row.
    if (!token.isEmpty()) {
        const std::optional<QString> hash = liveToken(store, org->id, token, device);
        if (!hash)
            return std::nullopt;
        // As in the guard: no operator without its device's member row.
        if (org->isDeveloper && caller.memberId == 0)
            return std::nullopt;
        caller.kind = Caller::Kind::Owner;
        caller.tokenHash = *hash;
    } else if (caller.memberId != 0) {
        caller.kind = Caller::Kind::Member;
    } else {
        return std::nullopt;
    }
    return caller;
}

// Lowercase hex of SHA-256 over the UTF-8 bytes; tokens are stored and compared only in this form.
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString issueOwnerToken(Store& store, qint64 accountId, const QString& device, const QString& deviceName)
{
    // 32 random bytes from eight 32-bit draws; unpadded base64url turns them into 43 characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    const QString token =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString now = isoNow();
    // Only the hash is stored, so the returned text is the only copy of the token; `slot_id`
    // starts out null.
    store.exec(QStringLiteral(
                   "INSERT INTO owner_sessions (token_hash, account_id, device_code, device_name, slot_id, created_at, "
                   "last_used_at, expires_at) VALUES (?, ?, ?, ?, NULL, ?, ?, ?)"),
               {sha256Hex(token), qlonglong(accountId), device, deviceName, now, now,
                serverclock::isoIn(kTokenLifetimeSeconds)});
    return token;
}

std::optional<QString> liveToken(Store& store, qint64 accountId, const QString& token, const QString& device)
{
    const QString hash = sha256Hex(token);
    const QString now = isoNow();
    // An empty device matches any device (the `? = 1` flag); otherwise the session must belong to
    // this exact device.
    QSqlQuery& q = store.exec(QStringLiteral("SELECT last_used_at FROM owner_sessions WHERE token_hash = ? AND "
                                             "account_id = ? AND (device_code = ? OR ? = 1) AND revoked_at IS NULL "
                                             "AND expires_at > ?"),
                              {hash, qlonglong(accountId), device, device.isEmpty() ? 1 : 0, now});
    if (!q.next())
        return std::nullopt;
    const QString lastUsed = q.value(0).toString();
    // Finishes the read before the `UPDATE` below runs on the same store.
    q.finish();
    // The sliding expiry moves at most once a minute, so a session's calls in
    // between only read (no write, no commit to disk).
    if (lastUsed >= serverclock::isoIn(-kTokenRefreshSeconds))
        return hash;
    // The update repeats the revoked and expiry checks, so a revocation landing between the read
    // and this write gives nothing instead of a refreshed session.
    QSqlQuery& refresh =
        store.exec(QStringLiteral("UPDATE owner_sessions SET last_used_at = ?, expires_at = ? WHERE token_hash = ? "
                                  "AND revoked_at IS NULL AND expires_at > ?"),
                   {now, serverclock::isoIn(kTokenLifetimeSeconds), hash, now});
    if (refresh.numRowsAffected() <= 0)
        return std::nullopt;
    return hash;
}

// Revokes every live session of the account except `exceptHash`. With `device` set, only sessions
// on that device are revoked, and `recordRevocation` then reports the change.
void revokeTokens(Store& store, qint64 accountId, const QString& reason, const QString& exceptHash,
                  const std::optional<QString>& device)
{
    // The device flag is 0 when `device` is unset, which makes the `device_code` test irrelevant.
    store.exec(QStringLiteral("UPDATE owner_sessions SET revoked_at = ?, revoke_reason = ? WHERE account_id = ? "
                              "AND revoked_at IS NULL AND token_hash <> ? AND (? = 0 OR device_code = ?)"),
               {isoNow(), reason, qlonglong(accountId), exceptHash.isEmpty() ? QStringLiteral("-") : exceptHash,
                device ? 1 : 0, device.value_or(QString())});
    recordRevocation(store, accountId);
}

// Why a given token stopped working, as the reply word: "console_reset" becomes "password_reset".
// A live token, an unknown token or an unlisted stored reason all give an empty string.
QString endReason(Store& store, qint64 accountId, const QString& token)
{
    // The words the revoking places store, and the one each reply gives.
    static const std::pair<const char*, const char*> kReasons[] = {
        {"password_changed", "password_changed"}, {"password_reset", "password_reset"},
        {"console_reset", "password_reset"},      {"member_removed", "member_removed"},
        {"member_changed", "rights_changed"},     {"slot_takeover", "slot_taken"},
        {"sign_out", "signed_out"},              {"admin_seated", "admin_seated"},
    };
    // An empty token never reaches the query and gives an empty reason.
    if (token.isEmpty())
        return {};
    QSqlQuery& q = store.exec(QStringLiteral("SELECT revoke_reason FROM owner_sessions WHERE token_hash = ? AND "
                                             "account_id = ? AND revoked_at IS NOT NULL"),
                              {sha256Hex(token), qlonglong(accountId)});
    const QString stored = q.next() ? q.value(0).toString() : QString();
    q.finish();
    for (const auto& [word, reply] : kReasons)
        if (stored == QLatin1String(word))
            return QString::fromLatin1(reply);
    return {};
}

// The result has the form "pbkdf2-sha256$50000$salt$key", with a 16-byte random salt and a 32-byte
// key, both in standard base64.
QString hashPassword(const QString& password)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, kPasswordRounds, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kPasswordRounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool checkPassword(const QString& password, const QString& stored)
{
    // Standard base64 never contains '$', so a well-formed hash always splits into exactly four
    // parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int rounds = parts.at(1).toInt(&ok);
    // Rounds come from the stored text; the bound keeps a damaged value from demanding unlimited
    // work.
    if (!ok || rounds < 1 || rounds > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, 32);
    // An empty or wrongly sized stored key fails before any comparison.
    if (key.size() != expected.size() || key.isEmpty())
        return false;
    // Every byte is compared without stopping at the first difference, so the time taken does not
    // depend on where a wrong password first differs.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        diff |= static_cast<unsigned char>(key.at(i) ^ expected.at(i));
    return diff == 0;
}

// Each character is drawn independently and uniformly from `alphabet`, using the system generator.
QString randomText(int length, const char* alphabet)
{
    const int size = int(qstrlen(alphabet));
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(size)]);
    return text;
}

// Adds `delta` to the bucket's row for the fixed window holding now and returns the new total.
// With a 60-second window at second 1000, the row is keyed 960.
int countHit(Store& store, const QString& bucket, int windowSeconds, int delta)
{
    const qint64 nowSecs = serverclock::now().toSecsSinceEpoch();
    const QString window = serverclock::iso(QDateTime::fromSecsSinceEpoch(nowSecs - nowSecs % windowSeconds, Qt::UTC));
    QSqlQuery& q =
        store.exec(QStringLiteral("INSERT INTO rate_counters (bucket, window_start, hits) VALUES (?, ?, ?) "
                                  "ON CONFLICT (bucket, window_start) DO UPDATE SET hits = rate_counters.hits + ? "
                                  "RETURNING hits"),
                   {bucket, window, delta, delta});
    // Gives 0 if the statement returns no row.
    const int hits = q.next() ? q.value(0).toInt() : 0;
    // Done with the statement: SQLite refuses a savepoint while a write is still being read.
    q.finish();
    return hits;
}

// Sums every row of the bucket that starts within the last `windowSeconds`. With per-second rows,
// 60 and now = 1000, that covers seconds 941 to 1000, and the bucket is full once the sum reaches
// `limit`.
bool slidingFull(Store& store, const QString& bucket, int windowSeconds, int limit)
{
    const qint64 nowSecs = serverclock::now().toSecsSinceEpoch();
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT COALESCE(SUM(hits), 0) FROM rate_counters WHERE bucket = ? AND window_start > ?"),
        {bucket, serverclock::iso(QDateTime::fromSecsSinceEpoch(nowSecs - windowSeconds, Qt::UTC))});
    const qint64 hits = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return hits >= limit;
}

// Counted in the current second's row.
void countSlidingHit(Store& store, const QString& bucket) { countHit(store, bucket, 1); }

// A bucket is banned only while its `until` lies ahead of now; expired rows stay in the table but
// no longer count.
bool banned(Store& store, const QString& bucket)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT 1 FROM bans WHERE bucket = ? AND until > ?"), {bucket, isoNow()});
    return q.next();
}

// Re-banning overwrites `until`, so a shorter ban given later cuts short a longer one.
void ban(Store& store, const QString& bucket, int seconds)
{
    store.exec(
        QStringLiteral(
            "INSERT INTO bans (bucket, until) VALUES (?, ?) ON CONFLICT (bucket) DO UPDATE SET until = excluded.until"),
        {bucket, serverclock::isoIn(seconds)});
}

// Keeps at most 8 leading characters, or half the code if it is shorter, plus 4 hex characters of
// its hash. A 20-character code shows 8 + "…" + 4, a 6-character code 3 + "…" + 4.
QString maskDevice(const QString& device)
{
    const qsizetype head = std::min<qsizetype>(8, device.size() / 2);
    return device.left(head) + QStringLiteral("…") + sha256Hex(device).left(4);
}

// Viewers see their own device, and an empty code, unmasked; any other device is masked.
QString shownDevice(const Caller& viewer, const QString& device)
{
    if (device.isEmpty() || (!viewer.device.isEmpty() && device == viewer.device))
        return device;
    return maskDevice(device);
}

// Rewrites `device_code` in place only when the row is an object and the value is a string;
// anything else is left as it is.
void showRowDevice(Json& row, const Caller& viewer)
{
    if (!row.is_object())
        return;
    const auto it = row.find("device_code");
    if (it != row.end() && it->is_string())
        *it = utf8(shownDevice(viewer, qstr(it->get<std::string>())));
}

// Keeps the first character and everything after the last '@'; text without '@' keeps only its
// first character.
QString maskEmail(const QString& email)
{
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return email.left(1) + QStringLiteral("…");
    return email.left(1) + QStringLiteral("…@") + email.mid(at + 1);
}

Json memberRow(Store& store, qint64 memberId)
{
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT id, account_id, device_code, name, role, can_view_account, developer_permissions, "
                       "added_at, last_seen_at FROM members WHERE id = ?"),
        {qlonglong(memberId)});
    // A missing member gives JSON null, not an empty object.
    if (!q.next())
        return nullptr;
    // Unreadable permissions text becomes an empty array, so clients always receive an array.
    Json permissions = parseJson(q.value(6).toString().toUtf8());
    if (!permissions.is_array())
        permissions = Json::array();
    return Json{{"id", jsonId(q.value(0).toLongLong())},
                {"account_id", jsonId(q.value(1).toLongLong())},
                {"device_code", utf8(q.value(2).toString())},
                {"name", utf8(q.value(3).toString())},
                {"role", utf8(q.value(4).toString())},
                {"can_view_account", q.value(5).toInt() == 1},
                {"developer_permissions", permissions},
                {"added_at", utf8(q.value(7).toString())},
                {"last_seen_at", q.value(8).isNull() ? Json(nullptr) : Json(utf8(q.value(8).toString()))}};
}

// An empty device or full code and an image id of 0 are stored as typed nulls, and the recorded
// change row mirrors them as JSON null.
qint64 insertNotification(Store& store, qint64 accountId, const QString& device, const QString& type,
                          const QString& title, const QString& body, const Json& params, const QString& fullCode,
                          qint64 imageCodeId)
{
    const QString now = isoNow();
    const QString paramsText = qstr(params.dump());
    const qint64 id = store.insertWithNewId(
        QStringLiteral(
            "INSERT INTO notifications (id, account_id, device_code, type, title, body, params, is_read, full_code, "
            "image_code_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {qlonglong(accountId), device.isEmpty() ? Store::nullText() : QVariant(device), type, title, body, paramsText,
         fullCode.isEmpty() ? Store::nullText() : QVariant(fullCode),
         imageCodeId == 0 ? Store::nullInt() : QVariant(qlonglong(imageCodeId)), now});
    // Built from the inputs rather than read back, using the same `now` as the stored
    // `created_at`.
    const Json row{{"id", jsonId(id)},
                   {"account_id", jsonId(accountId)},
                   {"device_code", device.isEmpty() ? Json(nullptr) : Json(utf8(device))},
                   {"type", utf8(type)},
                   {"title", utf8(title)},
                   {"body", utf8(body)},
                   {"params", params},
                   {"is_read", false},
                   {"full_code", fullCode.isEmpty() ? Json(nullptr) : Json(utf8(fullCode))},
                   {"image_code_id", imageCodeId == 0 ? Json(nullptr) : jsonId(imageCodeId)},
                   {"created_at", utf8(now)}};
    store.recordChange({QStringLiteral("notifications"), QStringLiteral("INSERT"), accountId, dumpJson(row), {}, now});
    return id;
}

// A record that is not a JSON object is passed as empty bytes, which is how a side without a
// record is sent.
void recordMemberChange(Store& store, const char* type, qint64 accountId, const Json& record, const Json& oldRecord)
{
    store.recordChange({QStringLiteral("members"), QString::fromLatin1(type), accountId,
                        record.is_object() ? dumpJson(record) : QByteArray(),
                        oldRecord.is_object() ? dumpJson(oldRecord) : QByteArray(), isoNow()});
}

void recordRevocation(Store& store, qint64 accountId)
{
    // Carries no row data, only the account whose sessions changed.
    store.recordChange({QStringLiteral("owner_sessions"), QStringLiteral("UPDATE"), accountId, {}, {}, isoNow()});
}

void recordDeviceEnd(Store& store, qint64 accountId, const QString& device)
{
    // Unlike `recordRevocation`, names the device whose sessions ended.
    store.recordChange({QStringLiteral("owner_sessions"), QStringLiteral("UPDATE"), accountId,
                        dumpJson(Json{{"device_code", utf8(device)}}), {}, isoNow()});
}

void queueMail(Store& store, const QString& to, const QString& subject, const QString& body, const char* purpose)
{
    store.insertWithNewId(
        QStringLiteral("INSERT INTO mail_outbox (id, to_address, subject, body, created_at) VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT (id) DO NOTHING"),
        {to, subject, body, isoNow()});
    // The log line holds only the masked address; the full address goes only into the outbox row.
    backendlog::line({{QStringLiteral("event"), QStringLiteral("mail_queued")},
                      {QStringLiteral("purpose"), QString::fromLatin1(purpose)},
                      {QStringLiteral("to"), maskEmail(to)}});
}

} // namespace identity
