#include "developer_functions.h"

#include "dispatcher.h"
#include "identity.h"
#include "media_store.h"
#include "member_functions.h"
#include "request_limits.h"
#include "store.h"
#include "wallet_functions.h"
#include "wallet_ledger.h"

#include <QSqlQuery>
#include <vector>

using namespace identity;

namespace developerwallet {
namespace {

const QStringList kConsoleRights{QStringLiteral("balance"), QStringLiteral("delete"), QStringLiteral("contact")};
// Generated passwords avoid characters that read alike (0/O, 1/l/I).
constexpr const char* kPasswordAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
constexpr int kGeneratedPasswordLength = 12;
constexpr int kMinPasswordLength = 4;
// Entries of a "set_member_permissions" list; the known names are far fewer.
constexpr size_t kMaxPermissionEntries = 16;

Json textOrNull(const QVariant& v) { return v.isNull() ? Json(nullptr) : Json(utf8(v.toString())); }

// Every text of a request was held to its bound (request_limits) by the
// dispatcher before a handler here runs; numbers are checked here.

// A target organisation named by "target_account_code".
std::optional<Org> targetOrg(const RequestContext& c)
{
    const QString code = text(c.body, "target_account_code").trimmed();
    if (code.isEmpty())
        return std::nullopt;
    return findOrg(c.store, code);
}

// "limit" (1 … the page bound) and "offset" of a list; nullopt when out of range.
std::optional<std::pair<qint64, qint64>> page(const Json& body, qint64 defaultLimit)
{
    const auto limit = body.contains("limit") ? limits::wholeIn(body, "limit", 1, limits::kMaxPage) : defaultLimit;
    const auto offset = body.contains("offset") ? limits::wholeIn(body, "offset", 0, limits::kMaxOffset) : 0;
    if (!limit || !offset)
        return std::nullopt;
    return std::make_pair(*limit, *offset);
}

// "%", "_" and "\" taken literally in a LIKE pattern with ESCAPE '\'.
QString likeContains(const QString& text)
{
    QString escaped;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// --- accounts --------------------------------------------------------------------

Json listAccounts(RequestContext& c)
{
    const QString search = text(c.body, "search").trimmed();
    const auto range = page(c.body, 50);
    if (!range)
        return fail("invalid_request");
    const bool all = search.isEmpty();
    QSqlQuery& q = c.store.exec(
        QStringLiteral("SELECT a.id, a.code, a.name, a.created_at, a.is_developer, w.qr_balance, w.scan_balance, "
                       "(SELECT COUNT(*) FROM members m WHERE m.account_id = a.id), a.last_activity "
                       "FROM accounts a LEFT JOIN wallets w ON w.account_id = a.id "
                       "WHERE ? = 1 OR a.name_key LIKE ? ESCAPE '\\' OR a.code LIKE ? ESCAPE '\\' "
                       "ORDER BY a.is_developer DESC, a.name_key, a.id LIMIT ? OFFSET ?"),
        {all ? 1 : 0, likeContains(search.toLower()), likeContains(search.toUpper()), range->first, range->second});
    Json accounts = Json::array();
    while (q.next()) {
        const Json wallets{{"qr_balance", q.value(5).toLongLong()}, {"scan_balance", q.value(6).toLongLong()}};
        accounts.push_back(Json{{"id", jsonId(q.value(0).toLongLong())},
                                {"code", utf8(q.value(1).toString())},
                                {"name", utf8(q.value(2).toString())},
                                {"created_at", utf8(q.value(3).toString())},
                                {"is_developer", q.value(4).toInt() == 1},
                                {"wallets", wallets},
                                {"member_count", q.value(7).toLongLong()},
                                {"last_activity", textOrNull(q.value(8))}});
    }
    return Json{{"success", true}, {"accounts", accounts}};
}

Json getAccountDetails(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<Org> org = targetOrg(c);
    if (!org)
        return fail("account_not_found");
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT id, device_code, name, role, added_at FROM members WHERE account_id = ? "
                                  "ORDER BY added_at, id"),
                   {qlonglong(org->id)});
    Json members = Json::array();
    while (q.next()) {
        members.push_back(Json{{"id", jsonId(q.value(0).toLongLong())},
                               {"device_code", utf8(shownDevice(c.caller, q.value(1).toString()))},
                               {"name", utf8(q.value(2).toString())},
                               {"role", utf8(q.value(3).toString())},
                               {"added_at", utf8(q.value(4).toString())}});
    }
    // The phone and e-mail to call the account back on (a direct request
    // fills them), and the balances as they are now.
    QSqlQuery& counts = store.exec(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM image_codes WHERE account_id = a.id), a.last_activity, "
                       "a.contact_email, w.qr_balance, w.scan_balance FROM accounts a "
                       "LEFT JOIN wallets w ON w.account_id = a.id WHERE a.id = ?"),
        {qlonglong(org->id)});
    qint64 codes = 0;
    Json lastActivity = nullptr;
    Json contactEmail = nullptr;
    qint64 qrBalance = 0;
    qint64 scanBalance = 0;
    if (counts.next()) {
        codes = counts.value(0).toLongLong();
        lastActivity = textOrNull(counts.value(1));
        contactEmail = nullableText(counts.value(2).toString());
        qrBalance = counts.value(3).toLongLong();
        scanBalance = counts.value(4).toLongLong();
    }
    counts.finish();
    return Json{{"success", true},
                {"account",
                 Json{{"code", utf8(org->code)},
                      {"name", utf8(org->name)},
                      {"members", members},
                      {"qr_count", codes},
                      {"last_activity", lastActivity},
                      {"recovery_email", nullableText(org->recoveryEmail)},
                      {"phone", nullableText(org->phone)},
                      {"contact_email", contactEmail},
                      {"qr_balance", qrBalance},
                      {"scan_balance", scanBalance},
                      {"has_password", !org->passwordHash.isEmpty()}}}};
}

Json getMyPermissions(RequestContext& c)
{
    Json permissions = Json::array();
    for (const QString& right : kConsoleRights) {
        if (c.caller.holdsConsoleRight(right))
            permissions.push_back(utf8(right));
    }
    return Json{{"success", true}, {"is_admin", c.caller.consoleAdmin}, {"permissions", permissions}};
}

// --- balance requests ----------------------------------------------------------

Json listRequests(RequestContext& c)
{
    const QString status = text(c.body, "status_filter");
    const auto range = page(c.body, 100);
    if (!range
        || (status != QLatin1String("pending") && status != QLatin1String("fulfilled")
            && status != QLatin1String("rejected")))
        return fail("invalid_request");
    // The guard let through operators holding "balance" (every organisation)
    // and owners of ordinary organisations (their own requests only).
    const bool everyOrganisation = c.caller.isDeveloper;
    QSqlQuery& q = c.store.exec(
        QStringLiteral("SELECT r.id, a.code, a.name, r.qr_amount, r.scan_amount, r.purchase_amount_cents, r.notes, "
                       "r.status, r.requested_at, r.fulfilled_at, r.rejected_at, r.rejection_reason, "
                       "r.contact_phone, r.contact_email FROM purchase_requests r JOIN accounts a ON "
                       "a.id = r.account_id WHERE r.status = ? AND (? = 1 OR r.account_id = ?) "
                       "ORDER BY r.requested_at DESC, r.id DESC LIMIT ? OFFSET ?"),
        {status, everyOrganisation ? 1 : 0, qlonglong(c.caller.accountId), range->first, range->second});
    Json requests = Json::array();
    while (q.next()) {
        const QVariant cents = q.value(5);
        requests.push_back(
            Json{{"id", jsonId(q.value(0).toLongLong())},
                 {"account_code", utf8(q.value(1).toString())},
                 {"account_name", utf8(q.value(2).toString())},
                 {"qr_amount", q.value(3).toLongLong()},
                 {"scan_amount", q.value(4).toLongLong()},
                 {"purchase_amount_usd", cents.isNull() ? Json(nullptr) : Json(double(cents.toLongLong()) / 100.0)},
                 {"notes", textOrNull(q.value(6))},
                 {"status", utf8(q.value(7).toString())},
                 {"requested_at", utf8(q.value(8).toString())},
                 {"fulfilled_at", textOrNull(q.value(9))},
                 {"rejected_at", textOrNull(q.value(10))},
                 {"rejection_reason", textOrNull(q.value(11))},
                 {"contact_phone", textOrNull(q.value(12))},
                 {"contact_email", textOrNull(q.value(13))}});
    }
    return Json{{"success", true}, {"requests", requests}};
}

// The two amounts of a credit or debit: each absent = 0, else 0 … the
// product's bound of one operation (QR credits, scan credits); at least one
// above 0.
std::optional<std::pair<qint64, qint64>> amounts(const Json& body)
{
    const auto qr = body.contains("qr_amount") ? limits::wholeIn(body, "qr_amount", 0, limits::kMaxQr) : 0;
    const auto scans = body.contains("scan_amount") ? limits::wholeIn(body, "scan_amount", 0, limits::kMaxScans) : 0;
    if (!qr || !scans || (*qr == 0 && *scans == 0))
        return std::nullopt;
    return std::make_pair(*qr, *scans);
}

// The ledger entry of an operator's credit or debit: its notes, the
// operator's member name and its masked device (a name can be renamed) go
// with the row, so every console move of money says who made it and why.
ledger::Entry operatorEntry(const RequestContext& c, const char* type, qint64 qr, qint64 scans)
{
    ledger::Entry entry;
    entry.type = QString::fromLatin1(type);
    entry.qrDelta = qr;
    entry.scanDelta = scans;
    entry.notes = text(c.body, "notes").trimmed();
    entry.operatorName = c.caller.memberName;
    entry.operatorDevice = maskDevice(c.caller.device);
    return entry;
}

// The operator's own copy of a credit or debit.
void notifyOperator(RequestContext& c, const char* type, const Org& target, qint64 qr, qint64 scans)
{
    const QString kind = QString::fromLatin1(type);
    insertNotification(c.store, c.caller.accountId, {}, kind, QStringLiteral("notif_%1_title").arg(kind),
                       QStringLiteral("notif_%1_body").arg(kind),
                       Json{{"account_name", utf8(target.name)},
                            {"account_code", utf8(target.code)},
                            {"qr", qr},
                            {"scans", scans},
                            {"at", utf8(isoNow())}});
}

// Credits a purchase ("tx_reason_purchase") and tells every device of the
// organisation that its balance grew.
void creditPurchase(const RequestContext& c, qint64 accountId, qint64 qr, qint64 scans)
{
    Store& store = c.store;
    ledger::Entry entry = operatorEntry(c, "purchase", qr, scans);
    entry.reason = QStringLiteral("tx_reason_purchase");
    entry.reasonParams = Json{{"qr", qr}, {"scans", scans}};
    ledger::apply(store, accountId, entry);
    insertNotification(store, accountId, {}, QStringLiteral("balance_added"),
                       QStringLiteral("notif_balance_request_title"), QStringLiteral("notif_balance_request_body"),
                       Json{{"qr", qr}, {"scans", scans}});
}

Json addBalance(RequestContext& c)
{
    const QString kind = text(c.body, "balance_kind");
    if (kind != QLatin1String("gift") && kind != QLatin1String("request"))
        return fail("invalid_request");
    const auto amount = amounts(c.body);
    if (!amount)
        return fail("invalid_amount");
    const std::optional<Org> target = targetOrg(c);
    if (!target)
        return fail("account_not_found");
    const auto [qr, scans] = *amount;
    if (kind == QLatin1String("request")) {
        creditPurchase(c, target->id, qr, scans);
    } else {
        ledger::apply(c.store, target->id, operatorEntry(c, "bonus", qr, scans));
        insertNotification(c.store, target->id, {}, QStringLiteral("balance_added"),
                           QStringLiteral("notif_balance_gift_title"), QStringLiteral("notif_balance_gift_body"),
                           Json{{"qr", qr}, {"scans", scans}});
    }
    notifyOperator(c, "dev_balance_added", *target, qr, scans);
    return Json{{"success", true}};
}

Json deductBalance(RequestContext& c)
{
    const auto amount = amounts(c.body);
    if (!amount)
        return fail("invalid_amount");
    const std::optional<Org> target = targetOrg(c);
    if (!target)
        return fail("account_not_found");
    const auto [qr, scans] = *amount;
    // One conditional UPDATE: a debit below 0 changes nothing.
    if (ledger::apply(c.store, target->id, operatorEntry(c, "consume", -qr, -scans)) != ledger::Outcome::Done)
        return fail("insufficient_balance");
    insertNotification(c.store, target->id, {}, QStringLiteral("balance_deducted"),
                       QStringLiteral("notif_balance_deducted_title"), QStringLiteral("notif_balance_deducted_body"),
                       Json{{"qr", qr}, {"scans", scans}});
    notifyOperator(c, "dev_balance_deducted", *target, qr, scans);
    return Json{{"success", true}};
}

// The answer for a request that the conditional UPDATE did not change.
Json requestNotChanged(Store& store, qint64 id)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT 1 FROM purchase_requests WHERE id = ?"), {qlonglong(id)});
    const bool exists = q.next();
    q.finish();
    return fail(exists ? "request_not_pending" : "not_found");
}

Json fulfillRequest(RequestContext& c)
{
    const std::optional<qint64> id = limits::idOf(c.body.at("request_id"));
    if (!id)
        return fail("not_found");
    // Only a pending row changes, so a request is never credited twice.
    QSqlQuery& q = c.store.exec(
        QStringLiteral("UPDATE purchase_requests SET status = 'fulfilled', fulfilled_at = ? WHERE id = ? AND "
                       "status = 'pending' RETURNING account_id, qr_amount, scan_amount"),
        {isoNow(), qlonglong(*id)});
    if (!q.next())
        return requestNotChanged(c.store, *id);
    const qint64 account = q.value(0).toLongLong();
    const qint64 qr = q.value(1).toLongLong();
    const qint64 scans = q.value(2).toLongLong();
    q.finish();
    creditPurchase(c, account, qr, scans);
    return Json{{"success", true}};
}

Json rejectRequest(RequestContext& c)
{
    const QString reason = text(c.body, "rejection_reason").trimmed();
    const std::optional<qint64> id = limits::idOf(c.body.at("request_id"));
    if (!id)
        return fail("not_found");
    QSqlQuery& q = c.store.exec(
        QStringLiteral("UPDATE purchase_requests SET status = 'rejected', rejected_at = ?, rejection_reason = ? "
                       "WHERE id = ? AND status = 'pending' RETURNING account_id"),
        {isoNow(), reason.isEmpty() ? Store::nullText() : QVariant(reason), qlonglong(*id)});
    if (!q.next())
        return requestNotChanged(c.store, *id);
    const qint64 account = q.value(0).toLongLong();
    q.finish();
    insertNotification(c.store, account, {}, QStringLiteral("purchase_rejected"),
                       QStringLiteral("notif_purchase_rejected_title"), QStringLiteral("notif_purchase_rejected_body"),
                       Json{{"reason", utf8(reason)}});
    return Json{{"success", true}};
}

// --- accounts: deletion and password -------------------------------------------

Json deleteAccount(RequestContext& c, MediaStore& media)
{
    Store& store = c.store;
    const std::optional<Org> target = targetOrg(c);
    if (!target)
        return fail("account_not_found");
    if (text(c.body, "confirm_code").trimmed().toUpper() != target->code)
        return fail("code_mismatch");
    if (target->isDeveloper)
        return fail("cannot_delete_developer");
    const qlonglong account = target->id;

    // Member rows first: each one's realtime DELETE ends its session at once.
    std::vector<qint64> memberIds;
    QSqlQuery& members = store.exec(QStringLiteral("SELECT id FROM members WHERE account_id = ?"), {account});
    while (members.next())
        memberIds.push_back(members.value(0).toLongLong());
    std::vector<Json> oldRows;
    for (qint64 id : memberIds)
        oldRows.push_back(memberRow(store, id));

    // Its stored images: index rows go with the account, files after commit.
    std::vector<std::pair<QString, QString>> files;
    QSqlQuery& stored = store.exec(QStringLiteral("SELECT bucket, name FROM media WHERE account_id = ?"), {account});
    while (stored.next())
        files.emplace_back(stored.value(0).toString(), stored.value(1).toString());
    for (const auto& [bucket, name] : files)
        media.remove(bucket, name);

    // Everything else of the account (owner tokens included) goes by cascade;
    // the record of who deleted it, and when, stays.
    store.insertWithNewId(
        QStringLiteral("INSERT INTO account_deletions (id, account_code, account_name, deleted_at, operator_org, "
                       "operator_name, operator_device) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {target->code, target->name, isoNow(), c.caller.orgCode, c.caller.memberName, maskDevice(c.caller.device)});
    store.exec(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {account});
    for (const Json& old : oldRows)
        recordMemberChange(store, "DELETE", account, nullptr, old);
    recordRevocation(store, account);
    return Json{{"success", true}};
}

// The organisation a reset may change: an ordinary one, or a developer
// organisation when the caller holds every right (its password opens the
// console's member management).
const char* resetRefusal(const std::optional<Org>& target, const Caller& caller)
{
    if (!target)
        return "account_not_found";
    if (target->isDeveloper && !caller.consoleAdmin)
        return "forbidden";
    return nullptr;
}

Json resetAccountPassword(RequestContext& c)
{
    const std::optional<Org> target = targetOrg(c);
    if (const char* refusal = resetRefusal(target, c.caller))
        return fail(refusal);
    QString password;
    if (c.body.contains("new_password")) {
        // Stored as sent: the console trims what the operator typed.
        password = text(c.body, "new_password");
        if (password.size() < kMinPasswordLength)
            return fail("weak_password");
    } else {
        password = randomText(kGeneratedPasswordLength, kPasswordAlphabet);
    }
    // The hash is made on the password pool, never on the event loop; the
    // account is read again when it is stored.
    c.defer([password] { return QVariant(hashPassword(password)); },
            [accountId = target->id, password](RequestContext& c, const QVariant& hash) -> Json {
                if (const char* refusal = resetRefusal(findOrgById(c.store, accountId), c.caller))
                    return fail(refusal);
                c.store.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"),
                             {hash.toString(), qlonglong(accountId)});
                revokeTokens(c.store, accountId, QStringLiteral("console_reset"));
                return Json{{"success", true}, {"new_password", utf8(password)}};
            });
    return Json::object();
}

// --- contact record ------------------------------------------------------------

Json getContactSettings(RequestContext& c) { return Json{{"success", true}, {"settings", contactSettings(c.store)}}; }

struct ContactKey {
    const char* name;
    bool flag; // a boolean, else a text
    bool nullable; // a text column that may hold null
};

// The 16 keys in the order the console sends them; also the column names.
constexpr ContactKey kContactKeys[] = {
    {"whatsapp_number", false, true},         {"whatsapp_numbers", false, false},
    {"whatsapp_enabled", true, false},        {"email_address", false, true},
    {"email_enabled", true, false},           {"contact_message", false, false},
    {"email_subject", false, false},          {"email_body", false, false},
    {"recovery_wa_numbers", false, false},    {"recovery_wa_message", false, false},
    {"recovery_wa_enabled", true, false},     {"recovery_email_address", false, true},
    {"recovery_email_subject", false, false}, {"recovery_email_body", false, false},
    {"recovery_email_enabled", true, false},  {"direct_request_enabled", true, false},
};

// One fixed statement: each column is set when its flag is 1, else kept.
const QString& contactUpdateSql()
{
    static const QString sql = [] {
        QStringList sets;
        for (const ContactKey& key : kContactKeys)
            sets << QStringLiteral("%1 = CASE WHEN ? = 1 THEN ? ELSE %1 END").arg(QLatin1String(key.name));
        return QStringLiteral("UPDATE contact_settings SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE id = 1");
    }();
    return sql;
}

Json updateContactSettings(RequestContext& c)
{
    QVariantList values;
    for (const ContactKey& key : kContactKeys) {
        const auto it = c.body.find(key.name);
        const bool given = it != c.body.end();
        values << (given ? 1 : 0);
        if (key.flag) {
            // The dispatcher has checked the type of a given flag.
            values << ((given && it->get<bool>()) ? 1 : 0);
        } else if (!given || it->is_null()) {
            values << (key.nullable ? Store::nullText() : QVariant(QString()));
        } else {
            values << qstr(it->get<std::string>());
        }
    }
    c.store.exec(QStringLiteral("INSERT INTO contact_settings (id) VALUES (1) ON CONFLICT (id) DO NOTHING"));
    c.store.exec(contactUpdateSql(), values);
    return Json{{"success", true}};
}

// --- members of a developer organisation -----------------------------------------

Json setMemberPermissions(RequestContext& c)
{
    Store& store = c.store;
    const Json& sent = c.body.at("permissions");
    if (sent.size() > kMaxPermissionEntries)
        return fail("invalid_request");
    QStringList kept;
    for (const Json& name : sent) {
        // Only the known names are kept; anything else is dropped.
        const QString right = name.is_string() ? qstr(name.get<std::string>()) : QString();
        if (kConsoleRights.contains(right) && !kept.contains(right))
            kept << right;
    }
    const MemberTarget target = memberTarget(c);
    if (!target.named)
        return fail("invalid_request");
    // No device changes its own rights, nor the administrator's.
    if (target.id == 0 || target.device == c.caller.device || target.role == QLatin1String("admin"))
        return fail("forbidden");
    // A rights change is a member change: limited and counted with the others.
    if (!memberchanges::allowed(c))
        return fail("rate_limited");
    const qint64 id = target.id;
    const QString& device = target.device;
    Json list = Json::array();
    for (const QString& right : std::as_const(kept))
        list.push_back(utf8(right));
    const Json old = memberRow(store, id);
    store.exec(QStringLiteral("UPDATE members SET developer_permissions = ? WHERE id = ?"),
               {qstr(list.dump()), qlonglong(id)});
    // New rights end that device's sessions at once: it signs in again under them.
    if (old.is_object() && old["developer_permissions"] != list)
        revokeTokens(store, c.caller.accountId, QStringLiteral("member_changed"), {}, device);
    recordMemberChange(store, "UPDATE", c.caller.accountId, memberRow(store, id), old);
    memberchanges::count(c);
    return Json{{"success", true}};
}

// --- request codes ---------------------------------------------------------------

// What a request code holds, as "redeem_qr_request" and "read_qr_request"
// answer it, from a row of (type, account_id, device_code, payload, lang,
// created_at); the query is finished before the account is read.
Json requestCodeReply(Store& store, QSqlQuery& q, const Caller& caller)
{
    const QString type = q.value(0).toString();
    const qint64 account = q.value(1).toLongLong();
    const QVariant device = q.value(2);
    Json payload = parseJson(q.value(3).toString().toUtf8());
    const QVariant lang = q.value(4);
    const QString createdAt = q.value(5).toString();
    q.finish();
    if (!payload.is_object())
        payload = Json::object();
    const std::optional<Org> org = findOrgById(store, account);
    return Json{{"success", true},
                {"type", utf8(type)},
                {"account_code", org ? utf8(org->code) : std::string()},
                {"account_name", org ? utf8(org->name) : std::string()},
                {"device_code", utf8(shownDevice(caller, device.toString()))},
                {"payload", payload},
                {"lang", textOrNull(lang)},
                {"created_at", utf8(createdAt)}};
}

// The refusal of a token that no conditional statement matched at `now`.
Json requestCodeRefusal(Store& store, const QString& token, const QString& now)
{
    QSqlQuery& known =
        store.exec(QStringLiteral("SELECT redeemed_at, expires_at FROM qr_requests WHERE token = ?"), {token});
    if (!known.next())
        return fail("not_found");
    const bool redeemed = !known.value(0).isNull();
    const bool expired = known.value(1).toString() <= now;
    known.finish();
    if (redeemed)
        return fail("already_redeemed");
    if (expired)
        return fail("expired");
    // Unspent and live: a balance request this operator may not spend.
    return fail("forbidden");
}

Json redeemQrRequest(RequestContext& c)
{
    Store& store = c.store;
    const QString token = text(c.body, "token").trimmed();
    if (token.isEmpty())
        return fail("not_found");
    const QString now = isoNow();
    // Accepted once, and only before it expires. A recovery request is the
    // contact right's (checked by the guard); a balance request is spent only
    // by an operator who can also add the balance it asks for, else it stays
    // unspent for one who can. The operator is recorded by member name and
    // masked device beside its organisation.
    const bool mayCredit = c.caller.holdsConsoleRight(QStringLiteral("balance"));
    QSqlQuery& q = store.exec(
        QStringLiteral("UPDATE qr_requests SET redeemed_at = ?, redeemed_by = ?, redeemed_by_name = ?, "
                       "redeemed_by_device = ? WHERE token = ? AND redeemed_at IS NULL AND expires_at > ? AND "
                       "(type = 'password_recovery' OR ? = 1) RETURNING type, account_id, device_code, payload, "
                       "lang, created_at"),
        {now, c.caller.orgCode, c.caller.memberName, maskDevice(c.caller.device), token, now, mayCredit ? 1 : 0});
    if (!q.next())
        return requestCodeRefusal(store, token, now);
    return requestCodeReply(store, q, c.caller);
}

// What a request code holds, without spending it: an operator without the
// balance right sees a balance request that another operator must redeem.
// Refused as redeeming would refuse it.
Json readQrRequest(RequestContext& c)
{
    Store& store = c.store;
    const QString token = text(c.body, "token").trimmed();
    if (token.isEmpty())
        return fail("not_found");
    const QString now = isoNow();
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT type, account_id, device_code, payload, lang, created_at FROM qr_requests "
                                  "WHERE token = ? AND redeemed_at IS NULL AND expires_at > ?"),
                   {token, now});
    if (!q.next())
        return requestCodeRefusal(store, token, now);
    return requestCodeReply(store, q, c.caller);
}

} // namespace
} // namespace developerwallet

using namespace developerwallet;

void registerDeveloperFunctions(Dispatcher& dispatcher, MediaStore& media)
{
    const KeySpec org{"org_code", KeyType::String};
    const KeySpec device{"device_code", KeyType::String};
    const KeySpec token{"session_token", KeyType::String, false};
    const KeySpec target{"target_account_code", KeyType::String};
    const auto keys = [&](std::vector<KeySpec> own) {
        std::vector<KeySpec> all{org, device, token};
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    const KeySpec limit{"limit", KeyType::Integer, false};
    const KeySpec offset{"offset", KeyType::Integer, false};
    const KeySpec qr{"qr_amount", KeyType::Integer, false};
    const KeySpec scans{"scan_amount", KeyType::Integer, false};
    const KeySpec notes{"notes", KeyType::String, false};

    FunctionSpec spec;
    spec.name = "developer_wallet";
    auto& a = spec.actions;
    a["list_accounts"] = ActionSpec{keys({{"search", KeyType::String, false}, limit, offset}), listAccounts};
    a["get_account_details"] = ActionSpec{keys({target}), getAccountDetails};
    a["get_my_permissions"] = ActionSpec{keys({}), getMyPermissions};
    a["list_requests"] = ActionSpec{keys({{"status_filter", KeyType::String}, limit, offset}), listRequests};
    a["add_balance"] = ActionSpec{keys({target, qr, scans, notes, {"balance_kind", KeyType::String}}), addBalance};
    a["deduct_balance"] = ActionSpec{keys({target, qr, scans, notes}), deductBalance};
    a["fulfill_request"] = ActionSpec{keys({{"request_id", KeyType::Id}}), fulfillRequest};
    a["reject_request"] =
        ActionSpec{keys({{"request_id", KeyType::Id}, {"rejection_reason", KeyType::String, false}}), rejectRequest};
    a["delete_account"] = ActionSpec{keys({target, {"confirm_code", KeyType::String}}),
                                     [&media](RequestContext& c) { return deleteAccount(c, media); }};
    a["reset_account_password"] =
        ActionSpec{keys({target, {"new_password", KeyType::String, false}}), resetAccountPassword};
    a["get_contact_settings"] = ActionSpec{keys({}), developerwallet::getContactSettings};
    std::vector<KeySpec> contactKeys;
    for (const ContactKey& key : kContactKeys)
        contactKeys.push_back({key.name, key.flag ? KeyType::Boolean : KeyType::String, false, key.nullable});
    a["update_contact_settings"] = ActionSpec{keys(contactKeys), updateContactSettings};
    a["set_member_permissions"] = ActionSpec{keys({{"target_device_code", KeyType::String, false},
                                                   {"target_member_id", KeyType::Id, false},
                                                   {"permissions", KeyType::Array}}),
                                             setMemberPermissions};
    a["redeem_qr_request"] = ActionSpec{keys({{"token", KeyType::String}}), redeemQrRequest};
    a["read_qr_request"] = ActionSpec{keys({{"token", KeyType::String}}), readQrRequest};
    dispatcher.registerFunction(std::move(spec));
}
