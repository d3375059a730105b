#include "account_auth.h"

#include "admin_content.h"
#include "dispatcher.h"
#include "identity.h"
#include "rate_limiter.h"
#include "request_limits.h"
#include "store.h"
#include "wallet_ledger.h"

#include <QRegularExpression>
#include <QSqlQuery>

using namespace identity;

namespace {

constexpr int kAuthWindow = 15 * 60;
constexpr int kAuthLimit = 5; // wrong passwords per organisation + device
constexpr int kAddressWrongLimit = 20; // wrong passwords per client address
constexpr int kOrgWrongFree = 20; // wrong passwords per organisation before the delay
constexpr qint64 kOrgDelayMaxSeconds = 30;
constexpr int kFailureTimes = 10; // times a "login_failed" notification lists
constexpr int kSignUpsPerAddress = 10; // "create_org" per client address and hour
constexpr int kEmailCodesPerAddress = 10; // "request_email_otp" per client address and hour
constexpr int kEmailCodesPerOrg = 5; // "request_email_otp" per organisation and 10 minutes
constexpr int kResetCodeSeconds = 15 * 60;
constexpr int kEmailCodeSeconds = 180;
constexpr int kBanSeconds = 3600;
constexpr int kSlotStaleSeconds = 120;
constexpr int kReleaseGraceSeconds = 60; // a release after its session ended

Json step(const char* message) { return Json{{"step", "error"}, {"message", message}}; }

// The calling device's member row of the organisation: its id and name (or
// nulls) and its role (empty without a row).
struct MemberOf {
    Json id = nullptr;
    Json name = nullptr;
    QString role;
};
MemberOf memberOf(Store& store, qint64 accountId, const QString& device)
{
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT id, name, role FROM members WHERE account_id = ? AND device_code = ?"),
                   {qlonglong(accountId), device});
    if (!q.next())
        return {};
    return {jsonId(q.value(0).toLongLong()), utf8(q.value(1).toString()), q.value(2).toString()};
}

// The owner session's answer. The role is what the session may do: the owner
// of an ordinary organisation holds every role ("admin"); a developer
// organisation's operators all hold its password, so there the session acts
// with its device's member row, and answers that row's role.
Json ownerResult(const char* stepName, const Org& org, const MemberOf& member, const QString& token)
{
    const QString role = org.isDeveloper ? member.role : QStringLiteral("admin");
    return Json{{"step", stepName},
                {"org_code", utf8(org.code)},
                {"org_name", utf8(org.name)},
                {"role", utf8(role)},
                {"member_id", member.id},
                {"member_name", member.name},
                {"org_id", jsonId(org.id)},
                {"org_key", utf8(org.orgKey)},
                {"session_token", utf8(token)},
                {"recovery_email", nullableText(org.recoveryEmail)},
                {"phone", nullableText(org.phone)},
                {"is_developer", org.isDeveloper},
                {"can_view_account", true}};
}

void touchActivity(Store& store, qint64 accountId)
{
    store.exec(QStringLiteral("UPDATE accounts SET last_activity = ? WHERE id = ?"), {isoNow(), qlonglong(accountId)});
}

bool closedFor(Store& store, const Org& org) { return !org.isDeveloper && !sectionOpen(store); }

// --- sign-in ---------------------------------------------------------------

// The outcome of a password comparison made on the pool.
QVariant passwordMatches(const QString& password, const QString& stored)
{
    return !stored.isEmpty() && checkPassword(password, stored);
}

// One "login_failed" row per organisation and hour: a new failure replaces
// it (delete, then insert unread), so the bell and the realtime insert still
// announce each failure while the list and the row stay small.
void noteLoginFailure(Store& store, qint64 accountId, const QString& device)
{
    const QString now = isoNow();
    const QString hourAgo = serverclock::isoIn(-3600);
    store.insertWithNewId(
        QStringLiteral("INSERT INTO login_failures (id, account_id, device_code, at) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT (id) DO NOTHING"),
        {qlonglong(accountId), device, now});
    store.exec(QStringLiteral("DELETE FROM login_failures WHERE account_id = ? AND at <= ?"),
               {qlonglong(accountId), hourAgo});
    QSqlQuery& counted =
        store.exec(QStringLiteral("SELECT COUNT(*) FROM login_failures WHERE account_id = ?"), {qlonglong(accountId)});
    const qint64 count = counted.next() ? counted.value(0).toLongLong() : 1;
    counted.finish();
    Json times = Json::array();
    QSqlQuery& q =
        store.exec(QStringLiteral("SELECT at FROM login_failures WHERE account_id = ? ORDER BY at DESC, id LIMIT %1")
                       .arg(kFailureTimes),
                   {qlonglong(accountId)});
    while (q.next())
        times.insert(times.begin(), utf8(q.value(0).toString()));
    store.exec(
        QStringLiteral("DELETE FROM notifications WHERE account_id = ? AND type = 'login_failed' AND created_at > ?"),
        {qlonglong(accountId), hourAgo});
    const Json params{{"count", count}, {"times", times}, {"device", utf8(maskDevice(device))}};
    insertNotification(store, accountId, {}, QStringLiteral("login_failed"), QStringLiteral("notif_login_failed_title"),
                       QStringLiteral("notif_login_failed_body"), params);
}

QString orgDelayBucket(qint64 accountId) { return QStringLiteral("auth_delay:%1").arg(accountId); }
QString orgWrongBucket(qint64 accountId) { return QStringLiteral("auth_org:%1").arg(accountId); }
QString addressWrongBucket(const QString& address) { return QStringLiteral("auth_address:") + address; }
QString deviceWrongBucket(qint64 accountId, const QString& device)
{
    return QStringLiteral("auth:%1:%2").arg(accountId).arg(device);
}

// Password guesses are limited per client address, per organisation + device
// and per organisation (a short delay that grows with the failures and ends
// with a success). Each attempt is counted against all three before its
// password is hashed, inside the request's first transaction: the counter
// rows are updated in place, so parallel attempts, in this process or
// another, each see the ones before them and none passes a limit. An attempt
// that meets a limit counts nowhere; a right password gives its attempt back
// and ends the organisation's delay and count.
bool countAttempt(RequestContext& c, qint64 accountId, const QString& device)
{
    Store& store = c.store;
    const QString address = addressWrongBucket(c.clientAddress);
    if (c.limiter && !c.limiter->allow(address, kAddressWrongLimit, kAuthWindow)) {
        c.limiter->add(address, kAuthWindow, -1);
        return false;
    }
    const QString deviceBucket = deviceWrongBucket(accountId, device);
    const QString orgBucket = orgWrongBucket(accountId);
    const int deviceHits = countHit(store, deviceBucket, kAuthWindow);
    // Read after the organisation's counter: a parallel attempt that set the
    // delay has committed by then.
    const int orgHits = countHit(store, orgBucket, kAuthWindow);
    if (deviceHits > kAuthLimit || banned(store, orgDelayBucket(accountId))) {
        if (c.limiter)
            c.limiter->add(address, kAuthWindow, -1);
        countHit(store, deviceBucket, kAuthWindow, -1);
        countHit(store, orgBucket, kAuthWindow, -1);
        return false;
    }
    // From the free failures on, each attempt sets the delay before it is
    // checked, so the attempts behind it wait; a right one ends it again.
    if (orgHits >= kOrgWrongFree)
        ban(store, orgDelayBucket(accountId),
            int(std::min<qint64>(qint64(1) << std::min(orgHits - kOrgWrongFree, 16), kOrgDelayMaxSeconds)));
    return true;
}

// A right password: its attempt counts no more, and the organisation's delay
// and count end.
void clearAttempts(RequestContext& c, qint64 accountId, const QString& device)
{
    Store& store = c.store;
    if (c.limiter)
        c.limiter->add(addressWrongBucket(c.clientAddress), kAuthWindow, -1);
    countHit(store, deviceWrongBucket(accountId, device), kAuthWindow, -1);
    store.exec(QStringLiteral("DELETE FROM bans WHERE bucket = ?"), {orgDelayBucket(accountId)});
    store.exec(QStringLiteral("DELETE FROM rate_counters WHERE bucket = ?"), {orgWrongBucket(accountId)});
}

// Sign-in runs in three steps: the limits and the account's hash in one
// transaction, the comparison on the password pool, then the outcome
// (counters, token, notifications) in a second transaction.
Json signIn(RequestContext& c)
{
    Store& store = c.store;
    const QString device = text(c.body, "device_code");
    const QString password = text(c.body, "password");
    // An address at its limit is refused before any lookup (the attempt
    // itself is counted below, once the organisation is known).
    if (c.limiter && c.limiter->count(addressWrongBucket(c.clientAddress), kAuthWindow) >= kAddressWrongLimit)
        return step("rate_limited");
    const std::optional<Org> org = findOrg(store, text(c.body, "identifier"));
    if (!org)
        return step("account_not_found");
    if (closedFor(store, *org))
        return step("pro_closed");
    if (password.isEmpty()) {
        // Nothing to check, so nothing is counted; a caller at a limit is
        // still told so first.
        if (banned(store, orgDelayBucket(org->id))
            || countHit(store, deviceWrongBucket(org->id, device), kAuthWindow, 0) >= kAuthLimit)
            return step("rate_limited");
        return Json{{"step", "need_password"}};
    }
    if (!countAttempt(c, org->id, device))
        return step("rate_limited");
    const QString stored = org->passwordHash;
    c.defer([password, stored] { return passwordMatches(password, stored); },
            [org = *org, device, stored](RequestContext& c, const QVariant& matches) -> Json {
                Store& store = c.store;
                // A password changed meanwhile: the comparison no longer counts.
                const std::optional<Org> now = findOrgById(store, org.id);
                if (!now)
                    return step("account_not_found");
                if (!matches.toBool() || now->passwordHash != stored) {
                    // Counted already, before the hash.
                    noteLoginFailure(store, org.id, device);
                    return Json{{"step", "wrong_password"}};
                }
                clearAttempts(c, org.id, device);
                // A developer organisation's operators are its member devices:
                // the password is right, but a session on another device would
                // hold nothing, so none is given and the reply says why.
                const MemberOf member = memberOf(store, org.id, device);
                if (now->isDeveloper && member.id.is_null())
                    return step("not_an_operator_device");
                const QString token = issueOwnerToken(store, org.id, device, text(c.body, "device_name"));
                insertNotification(store, org.id, {}, QStringLiteral("admin_login"),
                                   QStringLiteral("notif_admin_login_title"), QStringLiteral("notif_admin_login_body"),
                                   Json::object());
                touchActivity(store, org.id);
                return ownerResult("admin_login", *now, member, token);
            });
    return Json::object();
}

// Whether the owner session of this token hash is bound to a device with a
// member row of the organisation.
bool onMemberDevice(Store& store, qint64 accountId, const QString& tokenHash)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT 1 FROM owner_sessions s JOIN members m ON m.account_id = "
                                             "s.account_id AND m.device_code = s.device_code "
                                             "WHERE s.token_hash = ? AND s.account_id = ?"),
                              {tokenHash, qlonglong(accountId)});
    const bool found = q.next();
    q.finish();
    return found;
}

Json verifySession(RequestContext& c)
{
    Store& store = c.store;
    const Json invalid{{"valid", false}, {"message", "invalid_session"}};
    const std::optional<Org> org = findOrg(store, text(c.body, "identifier"));
    if (!org)
        return invalid;
    if (closedFor(store, *org))
        return Json{{"valid", false}, {"message", "pro_closed"}};
    // The poll sends the fixed text "session_check" as its device code: the
    // token alone is checked against the organisation.
    const QString device = text(c.body, "device_code");
    const std::optional<QString> hash = liveToken(store, org->id, text(c.body, "session_token"),
                                                  device == QLatin1String("session_check") ? QString() : device);
    if (!hash) {
        // A revoked session says why it ended, for the client's notice.
        const QString reason = endReason(store, org->id, text(c.body, "session_token"));
        if (reason.isEmpty())
            return invalid;
        Json ended = invalid;
        ended["reason"] = utf8(reason);
        return ended;
    }
    // A developer organisation's session holds something only on a member
    // device (sessions given before that rule, or on a device whose row went).
    if (org->isDeveloper && !onMemberDevice(store, org->id, *hash))
        return Json{{"valid", false}, {"message", "not_an_operator_device"}};
    store.exec(QStringLiteral("UPDATE account_slots SET last_seen_at = ? WHERE account_id = ? AND slot_id = "
                              "(SELECT slot_id FROM owner_sessions WHERE token_hash = ?)"),
               {isoNow(), qlonglong(org->id), *hash});
    return Json{{"valid", true}};
}

// Ends an owner session at the owner's sign-out: the token is revoked, so a
// later use of it is "invalid_session". The token is the credential; a token
// that is not live (already revoked, expired, another organisation's) is
// answered as such.
Json signOut(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<Org> org = findOrg(store, text(c.body, "identifier"));
    if (!org)
        return fail("invalid_session");
    QSqlQuery& q = store.exec(
        QStringLiteral("UPDATE owner_sessions SET revoked_at = ?, revoke_reason = 'sign_out' WHERE token_hash = ? "
                       "AND account_id = ? AND revoked_at IS NULL AND expires_at > ?"),
        {isoNow(), sha256Hex(text(c.body, "session_token")), qlonglong(org->id), isoNow()});
    if (q.numRowsAffected() <= 0)
        return fail("invalid_session");
    recordRevocation(store, org->id);
    return Json{{"success", true}};
}

// The organisation itself, once the password's hash is made on the pool.
Json createOrgWithHash(RequestContext& c, const QString& passwordHash)
{
    Store& store = c.store;
    if (!sectionOpen(store))
        return step("pro_closed");
    const QString name = text(c.body, "identifier").trimmed();
    const QString device = text(c.body, "device_code");

    const QString now = isoNow();
    const QString nameKey = name.toLower();
    Org org;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 8)
            throw DbError("no free organisation code");
        org.id = Store::newId();
        org.code = randomText(8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        org.name = name;
        org.orgKey = randomText(32, "abcdefghijklmnopqrstuvwxyz0123456789");
        // One insert settles every uniqueness rule; the name decides the answer.
        QSqlQuery& q = store.exec(
            QStringLiteral("INSERT INTO accounts (id, code, name, name_key, org_key, password_hash, is_developer, "
                           "next_seq, created_at, last_activity) VALUES (?, ?, ?, ?, ?, ?, 0, 1, ?, ?) "
                           "ON CONFLICT DO NOTHING"),
            {qlonglong(org.id), org.code, name, nameKey, org.orgKey, passwordHash, now, now});
        if (q.numRowsAffected() > 0)
            break;
        QSqlQuery& taken = store.exec(QStringLiteral("SELECT 1 FROM accounts WHERE name_key = ?"), {nameKey});
        if (taken.next())
            return step("org_already_exists");
    }

    const qint64 memberId =
        store.insertWithNewId(QStringLiteral("INSERT INTO members (id, account_id, device_code, name, role, "
                                             "can_view_account, developer_permissions, added_at) "
                                             "VALUES (?, ?, ?, ?, 'admin', 1, '[]', ?) ON CONFLICT (id) DO NOTHING"),
                              {qlonglong(org.id), device, name, now});
    recordMemberChange(store, "INSERT", org.id, memberRow(store, memberId), nullptr);

    qint64 giftQr = 1;
    qint64 giftScans = 10;
    QSqlQuery& gift =
        store.exec(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {QStringLiteral("welcome_gift")});
    if (gift.next()) {
        // Read as it was written; a row that does not read (stored before
        // writes were checked) leaves the defaults.
        if (const std::optional<admincontent::Gift> stored =
                admincontent::readGift(parseJson(gift.value(0).toString().toUtf8()))) {
            giftQr = stored->qr;
            giftScans = stored->scans;
        }
    }
    store.exec(QStringLiteral("INSERT INTO wallets (account_id, qr_balance, scan_balance) VALUES (?, 0, 0)"),
               {qlonglong(org.id)});
    ledger::apply(store, org.id, {QStringLiteral("bonus"), giftQr, giftScans, {}, nullptr, name, device, {}});
    insertNotification(store, org.id, {}, QStringLiteral("balance_added"), QStringLiteral("notif_balance_added_title"),
                       QStringLiteral("notif_balance_added_body"), Json{{"qr", giftQr}, {"scans", giftScans}});

    const QString token = issueOwnerToken(store, org.id, device, text(c.body, "device_name"));
    return ownerResult("created", org, {jsonId(memberId), utf8(name), QStringLiteral("admin")}, token);
}

Json createOrg(RequestContext& c)
{
    if (!sectionOpen(c.store))
        return step("pro_closed");
    if (c.limiter && !c.limiter->allow(QStringLiteral("create_org:") + c.clientAddress, kSignUpsPerAddress, 3600))
        return step("rate_limited");
    const QString name = text(c.body, "identifier").trimmed();
    const QString device = text(c.body, "device_code");
    const QString password = text(c.body, "password");
    if (name.isEmpty() || device.isEmpty())
        return step("invalid_request");
    if (password.size() < 4)
        return step("weak_password");
    c.defer([password] { return QVariant(hashPassword(password)); },
            [](RequestContext& c, const QVariant& hash) { return createOrgWithHash(c, hash.toString()); });
    return Json::object();
}

Json checkDeviceAccounts(RequestContext& c)
{
    Store& store = c.store;
    const QString device = text(c.body, "device_code");
    if (countHit(store, QStringLiteral("devacc:") + device, 60) > 10)
        return step("rate_limited");
    // Read before the list: on PostgreSQL a forward-only result streams, and
    // another statement would cut it short.
    const bool open = sectionOpen(store);
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT a.code, a.name, m.role, m.id, m.name, a.id, a.org_key, a.recovery_email, a.phone, "
                       "a.is_developer, m.can_view_account FROM members m JOIN accounts a ON a.id = m.account_id "
                       "WHERE m.device_code = ? ORDER BY a.name_key, a.id"),
        {device});
    Json accounts = Json::array();
    bool anyClosed = false;
    while (q.next()) {
        const bool developer = q.value(9).toInt() == 1;
        if (!open && !developer) {
            anyClosed = true;
            continue;
        }
        accounts.push_back(Json{{"code", utf8(q.value(0).toString())},
                                {"name", utf8(q.value(1).toString())},
                                {"role", utf8(q.value(2).toString())},
                                {"member_id", jsonId(q.value(3).toLongLong())},
                                {"member_name", utf8(q.value(4).toString())},
                                {"org_id", jsonId(q.value(5).toLongLong())},
                                {"org_key", utf8(q.value(6).toString())},
                                {"recovery_email", nullableText(q.value(7).toString())},
                                {"phone", nullableText(q.value(8).toString())},
                                {"is_developer", developer},
                                {"can_view_account", q.value(10).toInt() == 1}});
    }
    if (accounts.empty())
        return anyClosed ? step("pro_closed") : Json{{"step", "no_accounts"}};
    if (accounts.size() > 1)
        return Json{{"step", "multi_account"}, {"accounts", accounts}};
    const Json& one = accounts.front();
    return Json{{"step", "direct_login"},
                {"org_code", one["code"]},
                {"org_name", one["name"]},
                {"role", one["role"]},
                {"member_id", one["member_id"]},
                {"member_name", one["member_name"]},
                {"org_id", one["org_id"]},
                {"org_key", one["org_key"]},
                {"recovery_email", one["recovery_email"]},
                {"phone", one["phone"]},
                {"is_developer", one["is_developer"]},
                {"can_view_account", one["can_view_account"]}};
}

// --- recovery ----------------------------------------------------------------

bool sameEmail(const QString& a, const QString& b)
{
    return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

Json createRecoveryRequest(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<Org> org = findOrg(store, text(c.body, "identifier"));
    if (org && closedFor(store, *org))
        return fail("pro_closed");
    if (!org || !sameEmail(org->recoveryEmail, text(c.body, "email")))
        return fail("not_found");
    if (countHit(store, QStringLiteral("recovery:%1").arg(org->id), 3600) > 5)
        return fail("rate_limited");
    const QString device = text(c.body, "device_code");
    Json role = nullptr;
    QSqlQuery& q = store.exec(QStringLiteral("SELECT role FROM members WHERE account_id = ? AND device_code = ?"),
                              {qlonglong(org->id), device});
    if (q.next())
        role = utf8(q.value(0).toString());
    const Json payload{{"email", utf8(org->recoveryEmail)}, {"role", role}};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString token = QStringLiteral("rq") + randomText(22, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
        QSqlQuery& insert =
            store.exec(QStringLiteral("INSERT INTO qr_requests (token, type, account_id, device_code, payload, lang, "
                                      "created_at, expires_at) VALUES (?, 'password_recovery', ?, ?, ?, ?, ?, ?) "
                                      "ON CONFLICT (token) DO NOTHING"),
                       {token, qlonglong(org->id), device, qstr(payload.dump()), text(c.body, "lang"), isoNow(),
                        serverclock::isoIn(7 * 24 * 3600)});
        if (insert.numRowsAffected() > 0)
            return Json{{"success", true}, {"token", utf8(token)}};
    }
    throw DbError("no free request token");
}

QString otpHash(qint64 id, const QString& code) { return sha256Hex(QString::number(id) + QLatin1Char(':') + code); }

// Replaces the organisation's code of this purpose with a new one.
QString newOtp(Store& store, qint64 accountId, const char* purpose, const QString& email, int lifetimeSeconds)
{
    store.exec(QStringLiteral("DELETE FROM otp_codes WHERE account_id = ? AND purpose = ?"),
               {qlonglong(accountId), QString::fromLatin1(purpose)});
    const QString code = randomText(6, "0123456789");
    const qint64 id = Store::newId();
    store.exec(
        QStringLiteral(
            "INSERT INTO otp_codes (id, purpose, account_id, email, code_hash, created_at, expires_at, attempts) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
        {qlonglong(id), QString::fromLatin1(purpose), qlonglong(accountId), email, otpHash(id, code), isoNow(),
         serverclock::isoIn(lifetimeSeconds)});
    return code;
}

QString mailText(const QString& lang, const char* en, const char* ar)
{
    return lang.startsWith(QLatin1String("ar")) ? QString::fromUtf8(ar) : QString::fromUtf8(en);
}

Json forgotPasswordSendOtp(RequestContext& c)
{
    Store& store = c.store;
    const QString email = text(c.body, "email").trimmed();
    const QString lang = text(c.body, "lang");
    std::vector<Org> orgs;
    if (!email.isEmpty()) {
        QSqlQuery& q = store.exec(QStringLiteral("SELECT id FROM accounts WHERE lower(recovery_email) = ? ORDER BY id"),
                                  {email.toLower()});
        std::vector<qint64> ids;
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
        for (qint64 id : ids) {
            if (auto org = findOrgById(store, id))
                orgs.push_back(*org);
        }
    }
    if (!orgs.empty() && !sectionOpen(store)) {
        std::erase_if(orgs, [](const Org& org) { return !org.isDeveloper; });
        if (orgs.empty())
            return fail("pro_closed");
    }
    if (orgs.empty())
        return fail("not_found");
    if (countHit(store, QStringLiteral("otpsend:") + email.toLower(), 600) > 3)
        return fail("rate_limited");
    for (const Org& org : orgs) {
        if (banned(store, QStringLiteral("reset:%1").arg(org.id)))
            return fail("banned");
    }
    for (const Org& org : orgs) {
        const QString code = newOtp(store, org.id, "password_reset", org.recoveryEmail, kResetCodeSeconds);
        const QString subject = mailText(lang, "Your password reset code", "رمز إعادة تعيين كلمة المرور");
        const QString body =
            mailText(lang, "Account %1: your reset code is %2. It is valid for 15 minutes.\nlumora://reset/%2\n",
                     "الحساب %1: رمز إعادة التعيين هو %2، صالح لمدة 15 دقيقة.\nlumora://reset/%2\n")
                .arg(org.code, code);
        queueMail(store, org.recoveryEmail, subject, body, "password_reset");
    }
    return Json{{"success", true}};
}

// The checks shared by "reset_password_verify" and "reset_password". Writes
// that must stay (attempt counts, bans) are made here and the refusal is
// returned, not thrown, so the request commits them.
std::optional<Json> checkResetCode(Store& store, const Json& body, Org* orgOut, qint64* codeId)
{
    const std::optional<Org> org = findOrg(store, text(body, "org_code"));
    if (!org)
        return fail("wrong_code");
    if (closedFor(store, *org))
        return fail("pro_closed");
    const QString banBucket = QStringLiteral("reset:%1").arg(org->id);
    if (banned(store, banBucket))
        return fail("banned");
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT id, code_hash FROM otp_codes WHERE account_id = ? AND purpose = 'password_reset' "
                       "AND consumed_at IS NULL AND attempts < 3 AND expires_at > ?"),
        {qlonglong(org->id), isoNow()});
    if (!q.next())
        return fail("expired");
    const qint64 id = q.value(0).toLongLong();
    const QString stored = q.value(1).toString();
    const QString email = text(body, "email").trimmed();
    if (!email.isEmpty() && !sameEmail(org->recoveryEmail, email))
        return fail("not_found");
    if (otpHash(id, text(body, "otp").trimmed()) != stored) {
        QSqlQuery& counted =
            store.exec(QStringLiteral("UPDATE otp_codes SET attempts = attempts + 1 WHERE id = ? AND attempts < 3 "
                                      "AND consumed_at IS NULL RETURNING attempts"),
                       {qlonglong(id)});
        if (counted.next() && counted.value(0).toInt() >= 3) {
            store.exec(QStringLiteral("UPDATE otp_codes SET consumed_at = ? WHERE id = ?"), {isoNow(), qlonglong(id)});
            ban(store, banBucket, kBanSeconds);
        }
        return fail("wrong_otp");
    }
    *orgOut = *org;
    *codeId = id;
    return std::nullopt;
}

Json resetPasswordVerify(RequestContext& c)
{
    Org org;
    qint64 id = 0;
    if (auto refusal = checkResetCode(c.store, c.body, &org, &id))
        return *refusal;
    return Json{{"success", true}};
}

Json resetPassword(RequestContext& c)
{
    Org org;
    qint64 id = 0;
    if (auto refusal = checkResetCode(c.store, c.body, &org, &id))
        return *refusal;
    const QString password = text(c.body, "new_password");
    if (password.size() < 4)
        return fail("weak_password");
    c.defer([password] { return QVariant(hashPassword(password)); },
            [accountId = org.id, id](RequestContext& c, const QVariant& hash) -> Json {
                // The code is consumed once: a reset that raced this one finds it gone.
                QSqlQuery& consumed = c.store.exec(
                    QStringLiteral("UPDATE otp_codes SET consumed_at = ? WHERE id = ? AND consumed_at IS NULL"),
                    {isoNow(), qlonglong(id)});
                if (consumed.numRowsAffected() <= 0)
                    return fail("expired");
                c.store.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"),
                             {hash.toString(), qlonglong(accountId)});
                revokeTokens(c.store, accountId, QStringLiteral("password_reset"));
                return Json{{"success", true}};
            });
    return Json::object();
}

bool plausibleEmail(const QString& email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && email.count(QLatin1Char('@')) == 1 && email.indexOf(QLatin1Char('.'), at + 2) > at + 1
        && !email.endsWith(QLatin1Char('.')) && !email.contains(QRegularExpression(QStringLiteral("\\s")));
}

// --- account settings (right ADMIN, checked by the guard) --------------------

Json requestEmailOtp(RequestContext& c)
{
    Store& store = c.store;
    const qint64 account = c.caller.accountId;
    if (banned(store, QStringLiteral("email:%1").arg(account)))
        return fail("banned");
    const QString email = text(c.body, "email").trimmed();
    if (!plausibleEmail(email))
        return fail("invalid_email");
    // Each call mails a stranger's address: limited per client address and
    // per organisation.
    if (c.limiter && !c.limiter->allow(QStringLiteral("email_otp:") + c.clientAddress, kEmailCodesPerAddress, 3600))
        return fail("rate_limited");
    if (countHit(store, QStringLiteral("email_otp:%1").arg(account), 600) > kEmailCodesPerOrg)
        return fail("rate_limited");
    const QString code = newOtp(store, account, "email_change", email.toLower(), kEmailCodeSeconds);
    const QString lang = text(c.body, "lang");
    queueMail(store, email, mailText(lang, "Confirm your recovery e-mail", "تأكيد بريد الاسترداد"),
              mailText(lang, "Your confirmation code is %1. It is valid for 3 minutes.\n",
                       "رمز التأكيد هو %1، صالح لمدة 3 دقائق.\n")
                  .arg(code),
              "email_change");
    return Json{{"success", true}};
}

Json verifyEmailOtp(RequestContext& c)
{
    Store& store = c.store;
    const qint64 account = c.caller.accountId;
    const QString banBucket = QStringLiteral("email:%1").arg(account);
    if (banned(store, banBucket))
        return fail("banned");
    const QString email = text(c.body, "email").trimmed();
    QSqlQuery& q = store.exec(
        QStringLiteral(
            "SELECT id, code_hash, expires_at FROM otp_codes WHERE account_id = ? AND purpose = 'email_change' "
            "AND email = ? AND consumed_at IS NULL AND attempts < 3"),
        {qlonglong(account), email.toLower()});
    if (!q.next())
        return fail("expired");
    const qint64 id = q.value(0).toLongLong();
    const QString stored = q.value(1).toString();
    if (q.value(2).toString() <= isoNow()) {
        // An expired code starts the ban, as the page does.
        store.exec(QStringLiteral("UPDATE otp_codes SET consumed_at = ? WHERE id = ?"), {isoNow(), qlonglong(id)});
        ban(store, banBucket, kBanSeconds);
        return fail("expired");
    }
    if (otpHash(id, text(c.body, "otp").trimmed()) != stored) {
        QSqlQuery& counted =
            store.exec(QStringLiteral("UPDATE otp_codes SET attempts = attempts + 1 WHERE id = ? AND attempts < 3 "
                                      "AND consumed_at IS NULL RETURNING attempts"),
                       {qlonglong(id)});
        if (counted.next() && counted.value(0).toInt() >= 3) {
            store.exec(QStringLiteral("UPDATE otp_codes SET consumed_at = ? WHERE id = ?"), {isoNow(), qlonglong(id)});
            ban(store, banBucket, kBanSeconds);
        }
        return fail("wrong_otp");
    }
    store.exec(QStringLiteral("UPDATE otp_codes SET consumed_at = ? WHERE id = ?"), {isoNow(), qlonglong(id)});
    store.exec(QStringLiteral("UPDATE accounts SET recovery_email = ? WHERE id = ?"), {email, qlonglong(account)});
    return Json{{"success", true}};
}

Json changePassword(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<Org> org = findOrgById(store, c.caller.accountId);
    if (!org)
        return fail("account_not_found");
    const QString current = text(c.body, "current_password");
    const QString password = text(c.body, "new_password");
    const QString stored = org->passwordHash;
    // The current password is a guess like a sign-in's, counted before it is
    // checked against the same limits.
    const QString device = text(c.body, "device_code");
    if (!countAttempt(c, org->id, device))
        return fail("rate_limited");
    // The current password is checked first, as the page expects.
    c.defer(
        [current, password, stored]() -> QVariant {
            if (!passwordMatches(current, stored).toBool())
                return QVariant();
            return password.size() < 4 ? QVariant(QString()) : QVariant(hashPassword(password));
        },
        [accountId = org->id, stored, device](RequestContext& c, const QVariant& outcome) -> Json {
            if (!outcome.isValid())
                return fail("wrong_current_password");
            clearAttempts(c, accountId, device);
            if (outcome.toString().isEmpty())
                return fail("weak_password");
            // Only over the hash that was checked: a change made meanwhile wins.
            QSqlQuery& q =
                c.store.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ? AND password_hash = ?"),
                             {outcome.toString(), qlonglong(accountId), stored});
            if (q.numRowsAffected() <= 0)
                return fail("wrong_current_password");
            revokeTokens(c.store, accountId, QStringLiteral("password_changed"), c.caller.tokenHash);
            return Json{{"success", true}};
        });
    return Json::object();
}

Json updatePhone(RequestContext& c)
{
    const QString phone = text(c.body, "phone").trimmed();
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9\\s\\-()]{6,20}$"));
    if (!phone.isEmpty() && !pattern.match(phone).hasMatch())
        return step("invalid_phone");
    c.store.exec(QStringLiteral("UPDATE accounts SET phone = ? WHERE id = ?"),
                 {phone.isEmpty() ? Store::nullText() : QVariant(phone), qlonglong(c.caller.accountId)});
    return Json{{"step", "success"}};
}

Json updateEmail(RequestContext& c)
{
    const QString email = text(c.body, "email").trimmed();
    if (!plausibleEmail(email))
        return step("invalid_email");
    // Only the first address is set here; a change needs the one-time code.
    QSqlQuery& q = c.store.exec(QStringLiteral("UPDATE accounts SET recovery_email = ? WHERE id = ? "
                                               "AND (recovery_email IS NULL OR recovery_email = '')"),
                                {email, qlonglong(c.caller.accountId)});
    if (q.numRowsAffected() <= 0) {
        // Set meanwhile (from another session): the answer carries the address
        // on record, so the page can show it and go on to the code step.
        QSqlQuery& current = c.store.exec(QStringLiteral("SELECT recovery_email FROM accounts WHERE id = ?"),
                                          {qlonglong(c.caller.accountId)});
        const QString onRecord = current.next() ? current.value(0).toString() : QString();
        current.finish();
        Json refused = step("email_already_set");
        refused["recovery_email"] = nullableText(onRecord);
        return refused;
    }
    return Json{{"step", "success"}};
}

// --- slot ----------------------------------------------------------------------

// The session a slot claim speaks for: a live owner session bound to the
// calling device (its token's hash), or that device's member row (in an
// ordinary organisation; a developer organisation's device codes are shown
// in its lists, so its operators claim over their sessions only). Nothing
// when the request carries neither.
struct SlotClaimer {
    QString device;
    QString tokenHash; // empty for a member session
};
std::optional<SlotClaimer> slotClaimer(Store& store, const Org& org, const QString& device, const QString& token)
{
    if (device.isEmpty())
        return std::nullopt;
    const std::optional<Caller> who = sessionCaller(store, org.code, device, token);
    if (!who || (!who->isOwner() && org.isDeveloper))
        return std::nullopt;
    return SlotClaimer{device, who->isOwner() ? who->tokenHash : QString()};
}

// Without a credential of the organisation a slot request changes nothing:
// the organisation code alone is printed on every tracked code.
Json unauthorizedSlot() { return Json{{"status", "unauthorized"}}; }

Json claimSlot(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<Org> org = findOrg(store, text(c.body, "identifier"));
    if (!org)
        return fail("account_not_found");
    const std::optional<SlotClaimer> claimer =
        slotClaimer(store, *org, text(c.body, "device_code"), text(c.body, "session_token"));
    if (!claimer)
        return unauthorizedSlot();
    const QString slot = text(c.body, "slot_id");
    const QString name = text(c.body, "slot_name");
    const bool takeover = c.body.value("takeover", false);
    if (slot.isEmpty())
        return fail("invalid_request");
    const qlonglong account = org->id;
    const QString now = isoNow();
    const QString stale = serverclock::isoIn(-kSlotStaleSeconds);

    // Whatever the answer, this slot id belongs to a session that has just
    // been told the slot's state: its polls must not see it as kicked.
    store.exec(QStringLiteral("DELETE FROM kicked_slots WHERE account_id = ? AND slot_id = ?"), {account, slot});

    QString displaced;
    QSqlQuery& holder = store.exec(QStringLiteral("SELECT slot_id FROM account_slots WHERE account_id = ?"), {account});
    const bool held = holder.next();
    const QString previous = held ? holder.value(0).toString() : QString();

    QString status = QStringLiteral("ok");
    bool claimed = false;
    if (takeover) {
        QSqlQuery& q = store.exec(
            QStringLiteral(
                "INSERT INTO account_slots (account_id, slot_id, slot_name, claimed_at, last_seen_at, device_code) "
                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id) DO UPDATE SET slot_id = excluded.slot_id, "
                "slot_name = excluded.slot_name, claimed_at = excluded.claimed_at, "
                "last_seen_at = excluded.last_seen_at, device_code = excluded.device_code"),
            {account, slot, name, now, now, claimer->device});
        claimed = q.numRowsAffected() > 0;
        status = QStringLiteral("taken_over");
        if (held && previous != slot)
            displaced = previous;
    } else {
        QSqlQuery& insert = store.exec(
            QStringLiteral(
                "INSERT INTO account_slots (account_id, slot_id, slot_name, claimed_at, last_seen_at, device_code) "
                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id) DO NOTHING"),
            {account, slot, name, now, now, claimer->device});
        claimed = insert.numRowsAffected() > 0;
        if (!claimed) {
            QSqlQuery& update = store.exec(
                QStringLiteral(
                    "UPDATE account_slots SET slot_id = ?, slot_name = ?, last_seen_at = ?, device_code = ?, "
                    "claimed_at = CASE WHEN slot_id = ? THEN claimed_at ELSE ? END "
                    "WHERE account_id = ? AND (slot_id = ? OR last_seen_at < ?)"),
                {slot, name, now, claimer->device, slot, now, account, slot, stale});
            claimed = update.numRowsAffected() > 0;
            if (claimed && held && previous != slot)
                displaced = previous; // a stale holder replaced
        }
        if (!claimed) {
            QSqlQuery& busy =
                store.exec(QStringLiteral("SELECT slot_name FROM account_slots WHERE account_id = ?"), {account});
            const QString other = busy.next() ? busy.value(0).toString() : QString();
            return Json{{"status", "slot_busy"}, {"other_name", utf8(other)}};
        }
    }

    // The claimer's own owner session, and only it, belongs to this slot:
    // bound before a displaced slot's sessions end, so that a session that
    // was bound elsewhere is never ended by its own claim. A sign-in of
    // another device stays its own (a member claiming again and again takes
    // nobody's session with it).
    if (!claimer->tokenHash.isEmpty()) {
        store.exec(QStringLiteral("UPDATE owner_sessions SET slot_id = ? WHERE token_hash = ? AND account_id = ? AND "
                                  "device_code = ? AND revoked_at IS NULL"),
                   {slot, claimer->tokenHash, account, claimer->device});
    }
    if (!displaced.isEmpty()) {
        store.exec(QStringLiteral("INSERT INTO kicked_slots (account_id, slot_id, kicked_at) VALUES (?, ?, ?) "
                                  "ON CONFLICT (account_id, slot_id) DO UPDATE SET kicked_at = excluded.kicked_at"),
                   {account, displaced, now});
        if (takeover) {
            store.exec(
                QStringLiteral(
                    "UPDATE owner_sessions SET revoked_at = ?, revoke_reason = 'slot_takeover' WHERE account_id = ? "
                    "AND slot_id = ? AND revoked_at IS NULL"),
                {now, account, displaced});
            recordRevocation(store, account);
        }
    }
    return Json{{"status", utf8(status)}};
}

// A release speaks for the slot its session holds, and for no other:
// - with a session token, the slot that token was bound to by its claim; the
//   token live, or ended within the last minute (the app signs out and
//   releases without waiting for either, so they may arrive in any order);
// - without one, a member session's (its device code, in an ordinary
//   organisation): the slot that device's claim holds.
Json releaseSlot(RequestContext& c)
{
    Store& store = c.store;
    const std::optional<Org> org = findOrg(store, text(c.body, "identifier"));
    if (!org)
        return fail("account_not_found");
    const QString device = text(c.body, "device_code");
    const QString token = text(c.body, "session_token");
    const QString slot = text(c.body, "slot_id");
    const qlonglong account = org->id;
    if (device.isEmpty() || slot.isEmpty())
        return unauthorizedSlot();
    if (!token.isEmpty()) {
        const QString cutoff = serverclock::isoIn(-kReleaseGraceSeconds);
        QSqlQuery& q = store.exec(
            QStringLiteral("SELECT slot_id FROM owner_sessions WHERE token_hash = ? AND account_id = ? AND "
                           "device_code = ? AND expires_at >= ? AND (revoked_at IS NULL OR revoked_at >= ?)"),
            {sha256Hex(token), account, device, cutoff, cutoff});
        const bool found = q.next();
        const QString bound = found ? q.value(0).toString() : QString();
        q.finish();
        if (!found || bound != slot)
            return unauthorizedSlot();
        QSqlQuery& gone = store.exec(QStringLiteral("DELETE FROM account_slots WHERE account_id = ? AND slot_id = ?"),
                                     {account, slot});
        return Json{{"status", gone.numRowsAffected() > 0 ? "released" : "not_holder"}};
    }
    const std::optional<SlotClaimer> member = slotClaimer(store, *org, device, {});
    if (!member)
        return unauthorizedSlot();
    QSqlQuery& gone =
        store.exec(QStringLiteral("DELETE FROM account_slots WHERE account_id = ? AND slot_id = ? AND device_code = ?"),
                   {account, slot, device});
    return Json{{"status", gone.numRowsAffected() > 0 ? "released" : "not_holder"}};
}

} // namespace

void endDeviceSlot(Store& store, qint64 accountId, const QString& device)
{
    // A slot held over an owner session of that device that is still live
    // (an ordinary organisation's owner signed in on a member device) stays
    // with that session.
    store.exec(QStringLiteral("DELETE FROM account_slots WHERE account_id = ? AND device_code = ? AND NOT EXISTS "
                              "(SELECT 1 FROM owner_sessions o WHERE o.account_id = account_slots.account_id AND "
                              "o.slot_id = account_slots.slot_id AND o.device_code = account_slots.device_code AND "
                              "o.revoked_at IS NULL AND o.expires_at > ?)"),
               {qlonglong(accountId), device, isoNow()});
}

void registerAccountAuth(Dispatcher& dispatcher)
{
    const KeySpec identifier{"identifier", KeyType::String};
    const KeySpec device{"device_code", KeyType::String};
    const KeySpec optionalDevice{"device_code", KeyType::String, false};
    const KeySpec token{"session_token", KeyType::String, false};
    FunctionSpec spec;
    spec.name = "account_auth";
    spec.withoutAction = ActionSpec{{identifier,
                                     device,
                                     {"device_name", KeyType::String, false},
                                     {"password", KeyType::String},
                                     {"admin_only", KeyType::Boolean, false}},
                                    signIn,
                                    true};
    auto& a = spec.actions;
    a["verify_session"] = ActionSpec{{identifier, optionalDevice, {"session_token", KeyType::String}}, verifySession};
    a["sign_out"] = ActionSpec{{identifier, optionalDevice, {"session_token", KeyType::String}}, signOut};
    a["create_org"] = ActionSpec{
        {identifier, device, {"device_name", KeyType::String, false}, {"password", KeyType::String}}, createOrg, true};
    a["check_device_accounts"] = ActionSpec{{device}, checkDeviceAccounts, true};
    a["create_recovery_request"] =
        ActionSpec{{identifier, {"email", KeyType::String}, optionalDevice, {"lang", KeyType::String, false}},
                   createRecoveryRequest};
    a["forgot_password_send_otp"] = ActionSpec{
        {{"email", KeyType::String}, {"lang", KeyType::String, false}, optionalDevice}, forgotPasswordSendOtp};
    const std::vector<KeySpec> resetKeys{
        {"email", KeyType::String, false}, {"org_code", KeyType::String}, {"otp", KeyType::String}, optionalDevice};
    a["reset_password_verify"] = ActionSpec{resetKeys, resetPasswordVerify};
    std::vector<KeySpec> resetWithPassword = resetKeys;
    resetWithPassword.push_back({"new_password", KeyType::String});
    a["reset_password"] = ActionSpec{resetWithPassword, resetPassword};
    a["request_email_otp"] = ActionSpec{
        {identifier, device, {"email", KeyType::String}, {"lang", KeyType::String, false}, token}, requestEmailOtp};
    a["verify_email_otp"] =
        ActionSpec{{identifier, device, {"email", KeyType::String}, {"otp", KeyType::String}, token}, verifyEmailOtp};
    a["change_password"] = ActionSpec{
        {identifier, device, {"current_password", KeyType::String}, {"new_password", KeyType::String}, token},
        changePassword};
    a["update_phone"] = ActionSpec{{identifier, device, {"phone", KeyType::String}, token}, updatePhone, true};
    a["update_email"] = ActionSpec{{identifier, device, {"email", KeyType::String}, token}, updateEmail, true};
    const std::vector<KeySpec> slotKeys{identifier,
                                        optionalDevice,
                                        token,
                                        {"slot_id", KeyType::String},
                                        {"slot_name", KeyType::String, false},
                                        {"takeover", KeyType::Boolean, false}};
    a["claim_slot"] = ActionSpec{slotKeys, claimSlot};
    a["release_slot"] = ActionSpec{slotKeys, releaseSlot};
    dispatcher.registerFunction(std::move(spec));
}
