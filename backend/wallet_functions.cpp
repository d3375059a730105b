#include "wallet_functions.h"

#include "dispatcher.h"
#include "identity.h"
#include "request_limits.h"
#include "store.h"
#include "wallet_ledger.h"

#include <QSqlQuery>
#include <algorithm>

using namespace identity;

namespace {

constexpr int kRequestsPerHour = 10;
constexpr int kRequestTokenSeconds = 7 * 24 * 3600;

Json textOrNull(const QVariant& v) { return v.isNull() ? Json(nullptr) : Json(utf8(v.toString())); }

// The caller's member row name, else the organisation's name.
QString callerName(Store& store, const Caller& caller)
{
    if (caller.memberId != 0) {
        QSqlQuery& q =
            store.exec(QStringLiteral("SELECT name FROM members WHERE id = ?"), {qlonglong(caller.memberId)});
        if (q.next()) {
            const QString name = q.value(0).toString();
            q.finish();
            if (!name.isEmpty())
                return name;
        }
    }
    return caller.orgName;
}

Json getBalance(RequestContext& c)
{
    const ledger::Balance b = ledger::balance(c.store, c.caller.accountId);
    return Json{{"success", true}, {"wallet", Json{{"qr_balance", b.qr}, {"scan_balance", b.scans}}}};
}

// The transaction types a wallet chip shows.
QStringList typesOf(const QString& filter)
{
    if (filter == QLatin1String("purchase"))
        return {QStringLiteral("purchase"), QStringLiteral("bonus")};
    if (filter == QLatin1String("consume"))
        return {QStringLiteral("consume"), QStringLiteral("edit_fee"), QStringLiteral("edit_scan_adjust")};
    if (filter == QLatin1String("refund"))
        return {QStringLiteral("refund"), QStringLiteral("system_refund")};
    return {};
}

Json getTransactions(RequestContext& c)
{
    const QString filter = text(c.body, "type_filter");
    QStringList types = typesOf(filter);
    const bool all = types.isEmpty();
    if (all && !filter.isEmpty() && filter != QLatin1String("all"))
        return Json{{"success", true}, {"transactions", Json::array()}};
    while (types.size() < 3)
        types << QString();
    const std::optional<qint64> limit =
        c.body.contains("limit") ? limits::wholeIn(c.body, "limit", 0, limits::kMaxPage) : 100;
    const std::optional<qint64> offset =
        c.body.contains("offset") ? limits::wholeIn(c.body, "offset", 0, limits::kMaxOffset) : 0;
    if (!limit || !offset)
        return fail("invalid_request");
    QSqlQuery& q = c.store.exec(
        QStringLiteral("SELECT id, type, qr_delta, scan_delta, reason, reason_params, member_name, created_at "
                       "FROM wallet_transactions WHERE account_id = ? AND (? = 1 OR type IN (?, ?, ?)) "
                       "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?"),
        {qlonglong(c.caller.accountId), all ? 1 : 0, types.at(0), types.at(1), types.at(2), qlonglong(*limit),
         qlonglong(*offset)});
    Json rows = Json::array();
    while (q.next()) {
        Json params = q.value(5).isNull() ? Json(nullptr) : parseJson(q.value(5).toString().toUtf8());
        if (!params.is_object())
            params = nullptr;
        rows.push_back(Json{{"id", jsonId(q.value(0).toLongLong())},
                            {"type", utf8(q.value(1).toString())},
                            {"qr_delta", q.value(2).toLongLong()},
                            {"scan_delta", q.value(3).toLongLong()},
                            {"reason", textOrNull(q.value(4))},
                            {"reason_params", params},
                            {"member_name", textOrNull(q.value(6))},
                            {"created_at", utf8(q.value(7).toString())}});
    }
    return Json{{"success", true}, {"transactions", rows}};
}

Json getStats(RequestContext& c)
{
    Store& store = c.store;
    const qlonglong account = c.caller.accountId;
    qint64 boughtQr = 0, boughtScans = 0, usedQr = 0, usedScans = 0, refunded = 0;
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT type, SUM(CASE WHEN qr_delta > 0 THEN qr_delta ELSE 0 END), "
                                  "SUM(CASE WHEN scan_delta > 0 THEN scan_delta ELSE 0 END), "
                                  "SUM(CASE WHEN qr_delta < 0 THEN qr_delta ELSE 0 END), "
                                  "SUM(CASE WHEN scan_delta < 0 THEN scan_delta ELSE 0 END), SUM(scan_delta) "
                                  "FROM wallet_transactions WHERE account_id = ? GROUP BY type"),
                   {account});
    while (q.next()) {
        const QString type = q.value(0).toString();
        if (type == QLatin1String("purchase") || type == QLatin1String("bonus")) {
            boughtQr += q.value(1).toLongLong();
            boughtScans += q.value(2).toLongLong();
        } else if (type == QLatin1String("consume") || type == QLatin1String("edit_fee")
                   || type == QLatin1String("edit_scan_adjust")) {
            usedQr -= q.value(3).toLongLong();
            usedScans -= q.value(4).toLongLong();
        } else if (type == QLatin1String("refund") || type == QLatin1String("system_refund")) {
            refunded += q.value(5).toLongLong();
        }
    }
    QSqlQuery& usd = store.exec(QStringLiteral("SELECT COALESCE(SUM(purchase_amount_cents), 0) FROM purchase_requests "
                                               "WHERE account_id = ? AND status = 'fulfilled'"),
                                {account});
    const qint64 cents = usd.next() ? usd.value(0).toLongLong() : 0;
    usd.finish();
    QSqlQuery& top = store.exec(
        QStringLiteral("SELECT member_name, -SUM(qr_delta) FROM wallet_transactions WHERE account_id = ? AND "
                       "qr_delta < 0 AND type IN ('consume', 'edit_fee', 'edit_scan_adjust') AND member_name IS NOT "
                       "NULL GROUP BY member_name ORDER BY 2 DESC, member_name LIMIT 5"),
        {account});
    Json members = Json::array();
    while (top.next())
        members.push_back(Json{{"name", utf8(top.value(0).toString())}, {"qr_consumed", top.value(1).toLongLong()}});
    const Json dollars = cents % 100 == 0 ? Json(cents / 100) : Json(double(cents) / 100.0);
    return Json{{"success", true},
                {"stats",
                 Json{{"total_purchased", Json{{"qr", boughtQr}, {"scans", boughtScans}, {"usd", dollars}}},
                      {"total_consumed", Json{{"qr", usedQr}, {"scans", usedScans}}},
                      {"total_refunded", Json{{"scans", refunded}}},
                      {"top_members", members}}}};
}

Json getPendingRequest(RequestContext& c)
{
    QSqlQuery& q = c.store.exec(
        QStringLiteral("SELECT r.id, a.code, a.name, r.qr_amount, r.scan_amount, r.purchase_amount_cents, r.notes, "
                       "r.status, r.requested_at, r.fulfilled_at FROM purchase_requests r JOIN accounts a ON "
                       "a.id = r.account_id WHERE r.account_id = ? AND r.status = 'pending' "
                       "ORDER BY r.requested_at DESC, r.id DESC LIMIT 1"),
        {qlonglong(c.caller.accountId)});
    if (!q.next())
        return Json{{"success", true}, {"request", nullptr}};
    const Json request{
        {"id", jsonId(q.value(0).toLongLong())},
        {"account_code", utf8(q.value(1).toString())},
        {"account_name", utf8(q.value(2).toString())},
        {"qr_amount", q.value(3).toLongLong()},
        {"scan_amount", q.value(4).toLongLong()},
        {"purchase_amount_usd", q.value(5).isNull() ? Json(nullptr) : Json(double(q.value(5).toLongLong()) / 100.0)},
        {"notes", textOrNull(q.value(6))},
        {"status", utf8(q.value(7).toString())},
        {"requested_at", utf8(q.value(8).toString())},
        {"fulfilled_at", textOrNull(q.value(9))}};
    q.finish();
    return Json{{"success", true}, {"request", request}};
}

Json getContactSettings(RequestContext& c) { return Json{{"success", true}, {"settings", contactSettings(c.store)}}; }

// An amount key: absent = 0; a whole number whose size the product can
// hold (scans up to 100,000,000, QR credits up to 1,000,000), else nothing.
std::optional<qint64> amount(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return 0;
    const qint64 bound = qstrcmp(key, "qr_amount") == 0 ? limits::kMaxQr : limits::kMaxScans;
    return limits::wholeIn(*it, -bound, bound);
}

Json createBalanceRequest(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<qint64> qrGiven = amount(c.body, "qr_amount");
    const std::optional<qint64> scansGiven = amount(c.body, "scan_amount");
    if (!qrGiven || !scansGiven)
        return fail("invalid_amount");
    const qint64 qr = *qrGiven;
    const qint64 scans = *scansGiven;
    if (qr < 0 || scans < 0 || (qr <= 0 && scans <= 0))
        return fail("invalid_amount");
    if (countHit(store, QStringLiteral("balance_request:%1").arg(c.caller.accountId), 3600) > kRequestsPerHour)
        return fail("rate_limited");
    const QString member = callerName(store, c.caller);
    const Json payload{
        {"qr_amount", qr},
        {"scan_amount", scans},
        {"member_name", utf8(member)},
        {"role", c.caller.role.isEmpty() ? Json(c.caller.isOwner() ? "admin" : "") : Json(utf8(c.caller.role))},
        {"note", nullptr}};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString token = QStringLiteral("rq") + randomText(22, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
        QSqlQuery& insert =
            store.exec(QStringLiteral("INSERT INTO qr_requests (token, type, account_id, device_code, payload, lang, "
                                      "created_at, expires_at) VALUES (?, 'balance_request', ?, ?, ?, ?, ?, ?) "
                                      "ON CONFLICT (token) DO NOTHING"),
                       {token, qlonglong(c.caller.accountId), c.caller.device, qstr(payload.dump()),
                        text(c.body, "lang"), isoNow(), serverclock::isoIn(kRequestTokenSeconds)});
        if (insert.numRowsAffected() > 0) {
            insertNotification(store, c.caller.accountId, {}, QStringLiteral("balance_request_sent"),
                               QStringLiteral("notif_balance_request_sent_title"),
                               QStringLiteral("notif_balance_request_sent_body"),
                               Json{{"qr", qr}, {"scans", scans}, {"at", utf8(isoNow())}});
            return Json{{"success", true}, {"token", utf8(token)}};
        }
    }
    throw DbError("no free request token");
}

Json requestPurchase(RequestContext& c)
{
    Store& store = c.store;
    const qlonglong account = c.caller.accountId;
    const Json settings = contactSettings(store);
    if (!settings.is_object() || settings.value("direct_request_enabled", false) != true)
        return fail("direct_request_disabled");
    const bool hasQr = c.body.contains("qr_amount");
    const bool hasScans = c.body.contains("scan_amount");
    const std::optional<qint64> qrGiven = amount(c.body, "qr_amount");
    const std::optional<qint64> scansGiven = amount(c.body, "scan_amount");
    if (!qrGiven || !scansGiven)
        return fail("invalid_amount");
    const qint64 qr = *qrGiven;
    const qint64 scans = *scansGiven;
    if ((hasQr && qr < 1) || (hasScans && scans < 1) || (qr < 1 && scans < 1))
        return fail("invalid_amount");
    if (countHit(store, QStringLiteral("purchase_request:%1").arg(account), 3600) > kRequestsPerHour)
        return fail("rate_limited");

    // The phone fills only an empty account phone; the e-mail is a contact
    // address and never the recovery e-mail, which would hand password
    // recovery to whichever member sent the request.
    const QString phone = text(c.body, "contact_phone").trimmed();
    const QString email = text(c.body, "contact_email").trimmed();
    if (!phone.isEmpty())
        store.exec(QStringLiteral("UPDATE accounts SET phone = ? WHERE id = ? AND (phone IS NULL OR phone = '')"),
                   {phone, account});
    if (!email.isEmpty())
        store.exec(QStringLiteral("UPDATE accounts SET contact_email = ? WHERE id = ?"), {email, account});
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT code, name, phone, recovery_email, contact_email FROM accounts WHERE id = ?"),
                   {account});
    q.next();
    const QString code = q.value(0).toString();
    const QString name = q.value(1).toString();
    const QString accountPhone = q.value(2).toString();
    const QString recovery = q.value(3).toString();
    const QString contact = q.value(4).toString();
    q.finish();
    const QString member = callerName(store, c.caller);
    if (accountPhone.trimmed().isEmpty() || (recovery.trimmed().isEmpty() && contact.trimmed().isEmpty())) {
        insertNotification(store, account, {}, QStringLiteral("contact_missing"),
                           QStringLiteral("notif_contact_missing_title"), QStringLiteral("notif_contact_missing_body"),
                           Json{{"member_name", utf8(member)}});
        return fail("missing_contact");
    }

    const QString now = isoNow();
    store.insertWithNewId(
        QStringLiteral("INSERT INTO purchase_requests (id, account_id, qr_amount, scan_amount, purchase_amount_cents, "
                       "notes, status, contact_phone, contact_email, requested_by_device, requested_at) "
                       "VALUES (?, ?, ?, ?, NULL, NULL, 'pending', ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {account, qlonglong(qr), qlonglong(scans), accountPhone,
         contact.isEmpty() ? QVariant(recovery) : QVariant(contact), c.caller.device, now});
    const QString shownEmail = email.isEmpty() ? (contact.isEmpty() ? recovery : contact) : email;
    QSqlQuery& developers = store.exec(QStringLiteral("SELECT id FROM accounts WHERE is_developer = 1"));
    std::vector<qint64> ids;
    while (developers.next())
        ids.push_back(developers.value(0).toLongLong());
    for (qint64 id : ids) {
        insertNotification(store, id, {}, QStringLiteral("purchase_request"),
                           QStringLiteral("notif_purchase_request_title"),
                           QStringLiteral("notif_purchase_request_body"),
                           Json{{"account_name", utf8(name)},
                                {"account_code", utf8(code)},
                                {"qr", qr},
                                {"scans", scans},
                                {"phone", utf8(accountPhone)},
                                {"email", utf8(shownEmail)}});
    }
    insertNotification(
        store, account, {}, QStringLiteral("balance_request_sent"), QStringLiteral("notif_balance_request_sent_title"),
        QStringLiteral("notif_balance_request_sent_body"), Json{{"qr", qr}, {"scans", scans}, {"at", utf8(now)}});
    return Json{{"success", true}};
}

} // namespace

Json contactSettings(Store& store)
{
    QSqlQuery& q = store.exec(QStringLiteral(
        "SELECT contact_message, whatsapp_number, whatsapp_numbers, whatsapp_enabled, email_address, email_enabled, "
        "email_subject, email_body, recovery_wa_numbers, recovery_wa_message, recovery_wa_enabled, "
        "recovery_email_address, recovery_email_subject, recovery_email_body, recovery_email_enabled, "
        "direct_request_enabled FROM contact_settings WHERE id = 1"));
    if (!q.next())
        return nullptr;
    const auto flag = [&q](int i) { return q.value(i).toInt() == 1; };
    const auto str = [&q](int i) { return utf8(q.value(i).toString()); };
    Json settings{{"contact_message", str(0)},
                  {"whatsapp_number", textOrNull(q.value(1))},
                  {"whatsapp_numbers", str(2)},
                  {"whatsapp_enabled", flag(3)},
                  {"email_address", textOrNull(q.value(4))},
                  {"email_enabled", flag(5)},
                  {"email_subject", str(6)},
                  {"email_body", str(7)},
                  {"recovery_wa_numbers", str(8)},
                  {"recovery_wa_message", str(9)},
                  {"recovery_wa_enabled", flag(10)},
                  {"recovery_email_address", textOrNull(q.value(11))},
                  {"recovery_email_subject", str(12)},
                  {"recovery_email_body", str(13)},
                  {"recovery_email_enabled", flag(14)},
                  {"direct_request_enabled", flag(15)}};
    q.finish();
    return settings;
}

void registerWalletFunctions(Dispatcher& dispatcher)
{
    const KeySpec org{"org_code", KeyType::String};
    const KeySpec device{"device_code", KeyType::String};
    const KeySpec token{"session_token", KeyType::String, false};

    FunctionSpec wallet;
    wallet.name = "wallet";
    auto& w = wallet.actions;
    w["get_balance"] = ActionSpec{{org, device, token}, getBalance};
    w["get_transactions"] = ActionSpec{{org,
                                        device,
                                        {"type_filter", KeyType::String, false},
                                        token,
                                        {"limit", KeyType::Integer, false},
                                        {"offset", KeyType::Integer, false}},
                                       getTransactions};
    w["get_stats"] = ActionSpec{{org, device, token}, getStats};
    w["get_pending_request"] = ActionSpec{{org, device}, getPendingRequest};
    w["get_contact_settings"] =
        ActionSpec{{{"org_code", KeyType::String, false}, {"device_code", KeyType::String, false}}, getContactSettings};
    w["create_balance_request"] = ActionSpec{{org,
                                              device,
                                              {"lang", KeyType::String, false},
                                              {"qr_amount", KeyType::Integer},
                                              {"scan_amount", KeyType::Integer}},
                                             createBalanceRequest};
    w["request_purchase"] = ActionSpec{{org,
                                        device,
                                        {"qr_amount", KeyType::Integer, false},
                                        {"scan_amount", KeyType::Integer, false},
                                        {"contact_phone", KeyType::String, false},
                                        {"contact_email", KeyType::String, false}},
                                       requestPurchase};
    dispatcher.registerFunction(std::move(wallet));
}
