#pragma once
// Identity and rights of the organisation functions: the action → right
// table, caller resolution, owner tokens, passwords, rate limits and bans, the
// section switch, and the one insert of server notifications.
#include "dispatcher.h"
#include "json_out.h"

#include <QString>
#include <optional>

class Store;

namespace identity {

using Right = ::Right;

// The right of a function's action; nullopt for an action not in the table.
std::optional<Right> rightOf(const std::string& function, const std::string& action);

struct Org {
    qint64 id = 0;
    QString code;
    QString name;
    QString orgKey;
    QString passwordHash;
    QString recoveryEmail;
    QString phone;
    bool isDeveloper = false;
};
std::optional<Org> findOrg(Store& store, const QString& code);
std::optional<Org> findOrgById(Store& store, qint64 id);

// The guard the dispatcher runs before every handler.
std::optional<Json> guard(RequestContext& context, const ActionSpec& spec);

// The caller a credential names outside a function call (a realtime join): an
// owner session (a live token of the organisation bound to `device`) or, with
// no token, the device's member row. Nothing when the organisation is unknown,
// a given token is not live, or a token-less device has no row.
std::optional<Caller> sessionCaller(Store& store, const QString& orgCode, const QString& device, const QString& token);

// True unless "pro_section" holds "enabled" exactly false.
bool sectionOpen(Store& store);

// Owner tokens: 32 random bytes, base64url; only the SHA-256 is stored.
QString sha256Hex(const QString& text);
QString issueOwnerToken(Store& store, qint64 accountId, const QString& device, const QString& deviceName);
// The hash of a live owner token of the organisation bound to `device`
// (any device when `device` is empty); moves its sliding expiry forward (at
// most once a minute).
std::optional<QString> liveToken(Store& store, qint64 accountId, const QString& token, const QString& device);
// Revokes the organisation's live owner tokens, all but `exceptHash`, or only
// those bound to `device` when one is given (the sessions of one operator
// device whose member row was removed or changed).
void revokeTokens(Store& store, qint64 accountId, const QString& reason, const QString& exceptHash = {},
                  const std::optional<QString>& device = std::nullopt);
// Why the organisation's owner session of `token` was ended, as the replies
// name it: "password_changed", "password_reset" (the owner's reset or the
// console's), "member_removed", "rights_changed" (the device's role or
// console rights), "slot_taken", "signed_out", "admin_seated" (the
// administrator moved to another device); empty for a token that is
// live, expired or unknown.
QString endReason(Store& store, qint64 accountId, const QString& token);

// Passwords: "pbkdf2-sha256$rounds$salt$hash", compared in constant time.
QString hashPassword(const QString& password);
bool checkPassword(const QString& password, const QString& stored);

// A random text of `length` characters from `alphabet`.
QString randomText(int length, const char* alphabet);

// Fixed-window counter: adds `delta` and returns the new count.
int countHit(Store& store, const QString& bucket, int windowSeconds, int delta = 1);
// Sliding-window counter kept per second, for a caller that counts only what
// it went on to do: whether the last `windowSeconds` hold `limit` hits or more
// (counting nothing), and one hit counted in the current second. Parallel
// callers of one bucket must hold a common lock from the check to the count.
bool slidingFull(Store& store, const QString& bucket, int windowSeconds, int limit);
void countSlidingHit(Store& store, const QString& bucket);
bool banned(Store& store, const QString& bucket);
void ban(Store& store, const QString& bucket, int seconds);

// Masks. A device code: its first characters (8, at most half of it), "…"
// and 4 hex digits of its SHA-256, so that devices whose codes begin alike
// still read apart. An e-mail address: the first character + "…@" + domain.
QString maskDevice(const QString& device);
QString maskEmail(const QString& email);

// How a device is shown to a caller, in every reply and realtime row: the
// caller's own device whole, any other masked. A device code is a bearer
// credential (it signs its device in as a member of every organisation it
// belongs to), so it never reaches another device, whatever the caller's
// role or organisation. An empty code stays empty.
QString shownDevice(const Caller& viewer, const QString& device);
// The same for a row's "device_code" (a row without a text there is left).
void showRowDevice(Json& row, const Caller& viewer);

// A member row as the functions and the realtime channel write it.
Json memberRow(Store& store, qint64 memberId);

// Inserts a notification row and records its realtime INSERT. `device`
// empty = every device of the organisation.
qint64 insertNotification(Store& store, qint64 accountId, const QString& device, const QString& type,
                          const QString& title, const QString& body, const Json& params, const QString& fullCode = {},
                          qint64 imageCodeId = 0);

// Records a realtime change of a member row.
void recordMemberChange(Store& store, const char* type, qint64 accountId, const Json& record, const Json& oldRecord);

// Records that owner tokens of the organisation were ended (revoked, or
// deleted with it): after commit, every server checks its realtime
// subscriptions of the organisation's owner sessions at once.
void recordRevocation(Store& store, qint64 accountId);
// The same, for a device that is no longer the organisation's: every realtime
// subscription of the device (its device-code ones too) is checked at once.
void recordDeviceEnd(Store& store, qint64 accountId, const QString& device);

// Queues a mail in the outbox and logs one line naming the masked address.
void queueMail(Store& store, const QString& to, const QString& subject, const QString& body, const char* purpose);

} // namespace identity
