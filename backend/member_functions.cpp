/*
 * Answers the "members" and "notifications" functions and registers them with the dispatcher. Each
 * handler reads the request body and caller from RequestContext, runs SQL through the shared Store
 * and answers a Json object with "success". Member changes follow one order: the target is
 * resolved by memberTarget, rights are checked, memberchanges::allowed is asked, the change is
 * made and written through recordMemberChange, and only then memberchanges::count records it.
 * Every notification query is limited to the caller's visible set by kVisible.
 */
#include "member_functions.h"

#include "account_auth.h"
#include "code_functions.h"
#include "dispatcher.h"
#include "identity.h"
#include "request_limits.h"
#include "store.h"

#include <QSqlQuery>
#include <algorithm>

using namespace identity;

namespace {

// Member rows of one organisation at most. Organisations are free, and every
// member change reaches every realtime subscriber of the organisation, so
// both the rows and their changes are bounded.
constexpr int kMaxMembers = 500;
// Member changes (add, update, remove, rename, console rights) of one
// organisation per minute, counted in the database so that every server
// process counts together.
constexpr int kMemberChangesPerMinute = 60;

// The rate window's key for one organisation, shared by allowed and count so both address the same
// window; account 42 gives "member_changes:42".
QString changeBucket(const RequestContext& c) { return QStringLiteral("member_changes:%1").arg(c.caller.accountId); }

// An integer JSON value is taken as it is; otherwise the value is read as a string and parsed as a
// decimal number. For example, 17 and "17" both give 17, while "abc" gives -1.
qint64 idValue(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    bool ok = false;
    const qint64 id = qstr(value.get<std::string>()).toLongLong(&ok);
    return ok ? id : -1;
}

// Exactly four roles are accepted, compared case-sensitively, so "Admin" is refused as
// invalid_role.
bool knownRole(const QString& role)
{
    return role == QLatin1String("read") || role == QLatin1String("create") || role == QLatin1String("both")
        || role == QLatin1String("admin");
}

// The member row of one device, or id 0.
MemberTarget deviceRow(Store& store, qint64 accountId, const QString& device)
{
    // The device code is trimmed before matching. The result is always marked as named because the
    // request gave a device; id 0 means no row of this organisation has that code.
    QSqlQuery& q = store.exec(
        QStringLiteral("SELECT id, role, device_code FROM members WHERE account_id = ? AND device_code = ?"),
        {qlonglong(accountId), device.trimmed()});
    if (!q.next())
        return {true, 0, {}, {}};
    return {true, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

// In a developer organisation role "admin" holds every console right and
// makes its device the administrator, who alone manages the members: the
// role is neither given to another row nor taken from the administrator's
// own, and that row is not removed. Ordinary organisations keep the owner's
// rules.
bool adminRoleChangeAllowed(const Caller& caller, bool targetIsAdmin, bool grantsAdmin)
{
    // Outside a developer organisation this always passes. Inside one it refuses any change that
    // touches an "admin" row or hands out "admin": (false, true) and (true, false) are both
    // refused there.
    return !caller.isDeveloper || (!targetIsAdmin && !grantsAdmin);
}

// In a developer organisation an operator's rights are its device's member
// row: when the row goes or its role changes, that device's owner sessions
// end at once and it signs in again under what the row now says.
void endOperatorSessions(Store& store, const Caller& caller, const Json& oldRow, const char* reason)
{
    // Only acts in a developer organisation, and only when memberRow gave an object. Tokens are
    // revoked by the old row's device code, so the device's sessions end even if the row is
    // already deleted.
    if (caller.isDeveloper && oldRow.is_object())
        revokeTokens(store, caller.accountId, QString::fromLatin1(reason), {},
                     qstr(oldRow["device_code"].get<std::string>()));
}

// --- members -------------------------------------------------------------------

Json checkStatus(RequestContext& c)
{
    Store& store = c.store;
    const Caller& caller = c.caller;
    // A caller without a member row gets "member": null, and no last-seen times are touched.
    if (caller.memberId == 0)
        return Json{{"success", true}, {"member", nullptr}};
    const QString now = isoNow();
    const qlonglong account = caller.accountId;
    bool kicked = false;
    // slot_id is optional. If the slot's heartbeat update matches no row, kicked_slots decides
    // whether the slot was kicked out; a slot that is neither held nor kicked answers false.
    if (const QString slot = text(c.body, "slot_id"); !slot.isEmpty()) {
        QSqlQuery& holder =
            store.exec(QStringLiteral("UPDATE account_slots SET last_seen_at = ? WHERE account_id = ? AND slot_id = ?"),
                       {now, account, slot});
        if (holder.numRowsAffected() <= 0) {
            QSqlQuery& q = store.exec(QStringLiteral("SELECT 1 FROM kicked_slots WHERE account_id = ? AND slot_id = ?"),
                                      {account, slot});
            kicked = q.next();
        }
    }
    // The member's and the organisation's activity times are both refreshed on every status check.
    store.exec(QStringLiteral("UPDATE members SET last_seen_at = ? WHERE id = ?"), {now, qlonglong(caller.memberId)});
    store.exec(QStringLiteral("UPDATE accounts SET last_activity = ? WHERE id = ?"), {now, account});
    Json member = memberRow(store, caller.memberId);
    // Only these seven fields of the member row are answered to the device.
    Json out{{"id", member["id"]},
             {"device_code", member["device_code"]},
             {"name", member["name"]},
             {"role", member["role"]},
             {"can_view_account", member["can_view_account"]},
             {"developer_permissions", member["developer_permissions"]},
             {"added_at", member["added_at"]}};
    return Json{{"success", true}, {"member", out}, {"slot_kicked", kicked}};
}

Json listMembers(RequestContext& c)
{
    // Ordering by added_at, then id, keeps the list stable for members added at the same moment.
    // All ids are read out before any memberRow call runs its own queries.
    QSqlQuery& q = c.store.exec(QStringLiteral("SELECT id FROM members WHERE account_id = ? ORDER BY added_at, id"),
                                {qlonglong(c.caller.accountId)});
    std::vector<qint64> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    Json members = Json::array();
    for (qint64 id : ids) {
        Json row = memberRow(c.store, id);
        // Each row passes through showRowDevice for this caller before it is answered.
        showRowDevice(row, c.caller);
        members.push_back(std::move(row));
    }
    return Json{{"success", true}, {"members", members}};
}

Json addMember(RequestContext& c)
{
    Store& store = c.store;
    const QString device = text(c.body, "target_device_code").trimmed();
    const QString role = text(c.body, "role");
    // The checks run in this order: empty device, unknown role, admin rights, rate limit, member
    // count. The first one that fails decides the answer.
    if (device.isEmpty())
        return fail("invalid_request");
    if (!knownRole(role))
        return fail("invalid_role");
    // Only the owner may add an "admin" row. In a developer organisation nobody may, because
    // adminRoleChangeAllowed(caller, false, true) is false there.
    if (role == QLatin1String("admin") && (!c.caller.isOwner() || !adminRoleChangeAllowed(c.caller, false, true)))
        return fail("forbidden");
    if (!memberchanges::allowed(c))
        return Json{{"success", false}, {"message", "rate_limited"}, {"member", nullptr}};
    // Counted after the change counter, behind the organisation row's lock
    // that parallel adds of the organisation take in turn.
    QSqlQuery& rows = store.exec(QStringLiteral("SELECT COUNT(*) FROM members WHERE account_id = ?"),
                                 {qlonglong(c.caller.accountId)});
    const qint64 count = rows.next() ? rows.value(0).toLongLong() : 0;
    // finish releases the count query's result before the next statement runs.
    rows.finish();
    // With kMaxMembers at 500, an organisation holding 499 rows may add one more; at 500 the add
    // is refused.
    if (count >= kMaxMembers)
        return Json{{"success", false}, {"message", "member_limit_reached"}, {"member", nullptr}};
    // The unique rules (one row per device, one "admin") are settled by the
    // insert itself; the lookup after it only names the rule that was met.
    const qint64 id = Store::newId();
    QSqlQuery& q = store.exec(
        QStringLiteral("INSERT INTO members (id, account_id, device_code, name, role, can_view_account, "
                       "developer_permissions, added_at) VALUES (?, ?, ?, ?, ?, 0, '[]', ?) ON CONFLICT DO NOTHING"),
        {qlonglong(id), qlonglong(c.caller.accountId), device, text(c.body, "name").trimmed(), role, isoNow()});
    // No row was inserted because of a conflict. If the device already has a row the answer is
    // already_member; otherwise the single-admin rule refused the insert.
    if (q.numRowsAffected() <= 0) {
        if (deviceRow(store, c.caller.accountId, device).id != 0)
            return Json{{"success", false}, {"message", "already_member"}, {"member", nullptr}};
        return Json{{"success", false}, {"message", "forbidden"}, {"member", nullptr}};
    }
    const Json row = memberRow(store, id);
    // The change is recorded with the unmasked row and no old row, and it is counted only after
    // the insert succeeded.
    recordMemberChange(store, "INSERT", c.caller.accountId, row, nullptr);
    memberchanges::count(c);
    // Only the answer's copy is masked for the caller; the recorded row stays whole.
    Json shown = row;
    showRowDevice(shown, c.caller);
    return Json{{"success", true}, {"member", shown}};
}

Json updateMember(RequestContext& c)
{
    Store& store = c.store;
    const Caller& caller = c.caller;
    const QString role = text(c.body, "role");
    // The role is validated before the target is looked up, so a bad role answers invalid_role
    // even for an unknown member.
    if (!knownRole(role))
        return fail("invalid_role");
    const MemberTarget target = memberTarget(c);
    if (!target.named)
        return fail("invalid_request");
    const qint64 id = target.id;
    const QString& oldRole = target.role;
    if (id == 0)
        return fail("not_found");
    const Json old = memberRow(store, id);
    const bool adminTarget = oldRole == QLatin1String("admin");
    std::optional<bool> canView;
    // can_view_account is optional. When it is absent, the update keeps the old value through
    // value_or.
    if (c.body.contains("can_view_account"))
        canView = c.body["can_view_account"].get<bool>();
    // roleMoves is true only when "admin" is gained or lost. A change from "read" to "create" does
    // not move it, so adminRoleChangeAllowed is not asked.
    const bool roleMoves = adminTarget != (role == QLatin1String("admin"));
    if (roleMoves && !adminRoleChangeAllowed(caller, adminTarget, !adminTarget))
        return fail("forbidden");
    // A non-owner may not touch an "admin" row, hand out "admin", change its own row or change
    // can_view_account.
    if (!caller.isOwner()) {
        if (adminTarget || role == QLatin1String("admin") || id == caller.memberId)
            return fail("forbidden");
        if (canView && *canView != old["can_view_account"].get<bool>())
            return fail("forbidden");
    }
    // The rate check comes after every rights check, so a refused request never takes the
    // organisation row's lock for this purpose.
    if (!memberchanges::allowed(c))
        return fail("rate_limited");
    // "admin" goes to one member at most: the condition and the unique index
    // decide in the database.
    QSqlQuery& q = store.exec(
        QStringLiteral(
            "UPDATE members SET role = ?, can_view_account = ? WHERE id = ? AND (? <> 'admin' OR "
            "NOT EXISTS (SELECT 1 FROM members o WHERE o.account_id = ? AND o.role = 'admin' AND o.id <> ?))"),
        {role, int(canView.value_or(old["can_view_account"].get<bool>()) ? 1 : 0), qlonglong(id), role,
         qlonglong(caller.accountId), qlonglong(id)});
    if (q.numRowsAffected() <= 0)
        return fail("forbidden");
    // Sessions end only when the role really changed. A change to can_view_account alone keeps
    // them.
    if (role != oldRole)
        endOperatorSessions(store, caller, old, "member_changed");
    // A device that may no longer create keeps no number it was issued to
    // save: its unsaved numbers and their upload tokens go.
    if (role == QLatin1String("read") && role != oldRole)
        codes::retireIssuedOf(store, caller.accountId, qstr(old["device_code"].get<std::string>()));
    // The row is read again after the update, so the recorded change carries both the new values
    // and the old ones.
    recordMemberChange(store, "UPDATE", caller.accountId, memberRow(store, id), old);
    memberchanges::count(c);
    return Json{{"success", true}};
}

Json removeMember(RequestContext& c)
{
    Store& store = c.store;
    const Caller& caller = c.caller;
    const MemberTarget target = memberTarget(c);
    if (!target.named)
        return fail("invalid_request");
    const qint64 id = target.id;
    const QString& role = target.role;
    if (id == 0)
        return fail("not_found");
    // A non-owner may neither remove an "admin" row nor remove its own row.
    if (!caller.isOwner() && (role == QLatin1String("admin") || id == caller.memberId))
        return fail("forbidden");
    // In a developer organisation the "admin" row is never removed, not even by the owner.
    if (!adminRoleChangeAllowed(caller, role == QLatin1String("admin"), false))
        return fail("forbidden");
    if (!memberchanges::allowed(c))
        return fail("rate_limited");
    // The old row is read before the delete, because its device code and values are needed for the
    // clean-up and the change record.
    const Json old = memberRow(store, id);
    QSqlQuery& q = store.exec(QStringLiteral("DELETE FROM members WHERE id = ?"), {qlonglong(id)});
    // If the row vanished between the lookup and the delete, the answer is not_found and nothing
    // else runs.
    if (q.numRowsAffected() <= 0)
        return fail("not_found");
    // The device's unsaved numbers and their upload tokens go with its row.
    codes::retireIssuedOf(store, caller.accountId, qstr(old["device_code"].get<std::string>()));
    endOperatorSessions(store, caller, old, "member_removed");
    // Its slot goes with it, so that it keeps nobody out until it goes stale.
    endDeviceSlot(store, caller.accountId, qstr(old["device_code"].get<std::string>()));
    recordMemberChange(store, "DELETE", caller.accountId, nullptr, old);
    memberchanges::count(c);
    return Json{{"success", true}};
}

Json renameMember(RequestContext& c)
{
    Store& store = c.store;
    // The trimmed name must not be empty. This is checked before the target is looked up.
    const QString name = text(c.body, "name").trimmed();
    if (name.isEmpty())
        return fail("invalid_request");
    const MemberTarget target = memberTarget(c);
    if (!target.named)
        return fail("invalid_request");
    const qint64 id = target.id;
    if (id == 0)
        return fail("not_found");
    if (!memberchanges::allowed(c))
        return fail("rate_limited");
    const Json old = memberRow(store, id);
    store.exec(QStringLiteral("UPDATE members SET name = ? WHERE id = ?"), {name, qlonglong(id)});
    // The change is recorded with the renamed row and the row as it was before.
    recordMemberChange(store, "UPDATE", c.caller.accountId, memberRow(store, id), old);
    memberchanges::count(c);
    return Json{{"success", true}};
}

Json renameOrg(RequestContext& c)
{
    const QString name = text(c.body, "name").trimmed();
    if (name.isEmpty())
        return fail("invalid_request");
    // name_key makes organisation names unique regardless of case, so "Acme" and "ACME" collide.
    const QString key = name.toLower();
    // The o.id <> ? condition excludes the organisation itself, so renaming it to a different case
    // of its own name succeeds. Renames of the organisation do not pass through memberchanges.
    QSqlQuery& q = c.store.exec(QStringLiteral("UPDATE accounts SET name = ?, name_key = ? WHERE id = ? AND NOT EXISTS "
                                               "(SELECT 1 FROM accounts o WHERE o.name_key = ? AND o.id <> ?)"),
                                {name, key, qlonglong(c.caller.accountId), key, qlonglong(c.caller.accountId)});
    if (q.numRowsAffected() <= 0)
        return fail("org_already_exists");
    return Json{{"success", true}, {"new_name", utf8(name)}};
}

// --- notifications ----------------------------------------------------------
// The visible set: rows of the caller's organisation addressed to every
// device or to the caller's device.

const QString kVisible = QStringLiteral(" account_id = ? AND (device_code IS NULL OR device_code = ?) ");

// Its placeholders bind the account first and then the device, so every query that uses it passes
// those two values in that order.
Json listNotifications(RequestContext& c)
{
    // unread_only defaults to false, limit to 100 and offset to 0. A given limit or offset outside
    // its range answers invalid_request.
    const bool unreadOnly = c.body.value("unread_only", false);
    const std::optional<qint64> limit =
        c.body.contains("limit") ? limits::wholeIn(c.body, "limit", 0, limits::kMaxPage) : 100;
    const std::optional<qint64> offset =
        c.body.contains("offset") ? limits::wholeIn(c.body, "offset", 0, limits::kMaxOffset) : 0;
    if (!limit || !offset)
        return fail("invalid_request");
    QSqlQuery& q = c.store.exec(
        QStringLiteral("SELECT id, type, title, body, params, is_read, full_code, image_code_id, created_at "
                       "FROM notifications WHERE")
            + kVisible
            + QStringLiteral("AND (? = 0 OR is_read = 0) ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?"),
        {qlonglong(c.caller.accountId), c.caller.device, unreadOnly ? 1 : 0, qlonglong(*limit), qlonglong(*offset)});
    Json rows = Json::array();
    while (q.next()) {
        // params that do not parse to a JSON object are answered as an empty object.
        Json params = parseJson(q.value(4).toString().toUtf8());
        if (!params.is_object())
            params = Json::object();
        rows.push_back(Json{{"id", jsonId(q.value(0).toLongLong())},
                            {"type", utf8(q.value(1).toString())},
                            {"title", utf8(q.value(2).toString())},
                            {"body", utf8(q.value(3).toString())},
                            {"params", params},
                            {"is_read", q.value(5).toInt() == 1},
                            {"full_code", q.value(6).isNull() ? Json(nullptr) : Json(utf8(q.value(6).toString()))},
                            {"image_code_id", q.value(7).isNull() ? Json(nullptr) : jsonId(q.value(7).toLongLong())},
                            {"created_at", utf8(q.value(8).toString())}});
    }
    return Json{{"success", true}, {"notifications", rows}};
}

Json unreadCount(RequestContext& c)
{
    QSqlQuery& q = c.store.exec(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE") + kVisible
                                    + QStringLiteral("AND is_read = 0"),
                                {qlonglong(c.caller.accountId), c.caller.device});
    return Json{{"success", true}, {"count", q.next() ? q.value(0).toLongLong() : 0}};
}

Json markRead(RequestContext& c)
{
    // The update matches only a visible row. An unparsable id (-1), a missing row or a row of
    // another device or organisation all answer not_found.
    QSqlQuery& q =
        c.store.exec(QStringLiteral("UPDATE notifications SET is_read = 1 WHERE id = ? AND") + kVisible,
                     {qlonglong(idValue(c.body["notification_id"])), qlonglong(c.caller.accountId), c.caller.device});
    if (q.numRowsAffected() <= 0)
        return fail("not_found");
    return Json{{"success", true}};
}

Json markAll(RequestContext& c)
{
    // The answer is success even when no unread row was visible.
    c.store.exec(QStringLiteral("UPDATE notifications SET is_read = 1 WHERE") + kVisible
                     + QStringLiteral("AND is_read = 0"),
                 {qlonglong(c.caller.accountId), c.caller.device});
    return Json{{"success", true}};
}

Json deleteNotification(RequestContext& c)
{
    const qlonglong id = idValue(c.body["notification_id"]);
    QSqlQuery& q = c.store.exec(QStringLiteral("DELETE FROM notifications WHERE id = ? AND") + kVisible,
                                {id, qlonglong(c.caller.accountId), c.caller.device});
    if (q.numRowsAffected() > 0)
        return Json{{"success", true}};
    // Already gone is a success; a row the caller may not see is not.
    QSqlQuery& exists = c.store.exec(QStringLiteral("SELECT 1 FROM notifications WHERE id = ?"), {id});
    if (exists.next())
        return fail("not_found");
    return Json{{"success", true}};
}

} // namespace

MemberTarget memberTarget(RequestContext& c)
{
    const qint64 accountId = c.caller.accountId;
    // When both keys are given, target_member_id wins. The id must belong to the caller's
    // organisation; otherwise the result is named with id 0.
    if (c.body.contains("target_member_id")) {
        const qint64 id = idValue(c.body["target_member_id"]);
        QSqlQuery& q = c.store.exec(
            QStringLiteral("SELECT id, role, device_code FROM members WHERE id = ? AND account_id = ?"),
            {qlonglong(id), qlonglong(accountId)});
        if (!q.next())
            return {true, 0, {}, {}};
        return {true, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
    }
    if (c.body.contains("target_device_code"))
        return deviceRow(c.store, accountId, text(c.body, "target_device_code"));
    // Neither key was given: named stays false, which the handlers answer as invalid_request.
    return {};
}

namespace memberchanges {

bool allowed(RequestContext& c)
{
    // On PostgreSQL the organisation row is locked FOR UPDATE until the transaction ends, so
    // concurrent changes of one organisation check and count in turn. SQLite has no FOR UPDATE
    // clause, so the lock is not taken there.
    if (!c.store.isSqlite())
        c.store.exec(QStringLiteral("SELECT id FROM accounts WHERE id = ? FOR UPDATE"),
                     {qlonglong(c.caller.accountId)})
            .finish();
    // The change is allowed unless slidingFull reports the organisation's bucket full for a window
    // of 60 at kMemberChangesPerMinute. Nothing is counted here.
    return !slidingFull(c.store, changeBucket(c), 60, kMemberChangesPerMinute);
}

void count(RequestContext& c) { countSlidingHit(c.store, changeBucket(c)); }

} // namespace memberchanges

void registerMemberFunctions(Dispatcher& dispatcher)
{
    const KeySpec org{"org_code", KeyType::String};
    const KeySpec device{"device_code", KeyType::String};
    const KeySpec token{"session_token", KeyType::String, false};
    const KeySpec targetDevice{"target_device_code", KeyType::String};
    // A member already in the list is named by either key.
    const KeySpec targetByDevice{"target_device_code", KeyType::String, false};
    const KeySpec targetById{"target_member_id", KeyType::Id, false};

    FunctionSpec members;
    members.name = "members";
    auto& m = members.actions;
    // check_status carries an optional slot_id and no session token.
    m["check_status"] = ActionSpec{{org, device, {"slot_id", KeyType::String, false}}, checkStatus};
    m["list"] = ActionSpec{{org, device, token}, listMembers};
    m["add"] = ActionSpec{
        {org, device, targetDevice, {"role", KeyType::String}, {"name", KeyType::String, false}, token}, addMember};
    m["update"] = ActionSpec{{org,
                              device,
                              targetByDevice,
                              targetById,
                              {"role", KeyType::String},
                              {"can_view_account", KeyType::Boolean, false},
                              token},
                             updateMember};
    m["remove"] = ActionSpec{{org, device, targetByDevice, targetById, token}, removeMember};
    m["rename_member"] =
        ActionSpec{{org, device, targetByDevice, targetById, {"name", KeyType::String}, token}, renameMember};
    m["rename_org"] = ActionSpec{{org, device, {"name", KeyType::String}, token}, renameOrg};
    dispatcher.registerFunction(std::move(members));

    FunctionSpec notifications;
    notifications.name = "notifications";
    auto& n = notifications.actions;
    n["list"] = ActionSpec{{org,
                            device,
                            {"unread_only", KeyType::Boolean, false},
                            {"limit", KeyType::Integer, false},
                            {"offset", KeyType::Integer, false},
                            token},
                           listNotifications};
    n["unread_count"] = ActionSpec{{org, device, token}, unreadCount};
    // Both mark_read and delete take the notification id as KeyType::Id, which idValue reads as
    // either a number or a string.
    const KeySpec notificationId{"notification_id", KeyType::Id};
    n["mark_read"] = ActionSpec{{org, device, notificationId, token}, markRead};
    n["mark_all"] = ActionSpec{{org, device, token}, markAll};
    n["delete"] = ActionSpec{{org, device, notificationId, token}, deleteNotification};
    dispatcher.registerFunction(std::move(notifications));
}
