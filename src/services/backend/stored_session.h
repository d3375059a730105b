#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/json.h"

// The organisation session kept between runs, in the preference
// "smart_account_session_v1": one JSON object of eleven keys in a fixed order.
// An owner's session token rests in the system keyring (an entry named like
// the preference) and the preference holds "" in its place; a member session
// holds null. Only where no keyring answers does the token stay in the
// preference file, which is readable by its owner alone.
struct StoredSession {
    std::optional<QString> orgCode;
    std::optional<QString> orgName;
    std::optional<QString> role;
    std::optional<QString> memberId;
    std::optional<QString> memberName;
    std::optional<QString> orgId;
    std::optional<QString> orgKey;
    std::optional<QString> sessionToken; // null for a member session
    std::optional<QString> recoveryEmail;
    std::optional<QString> phone;
    bool isDeveloper = false;

    bool isOwnerSession() const { return sessionToken && !sessionToken->isEmpty(); }
    // The eleven keys in order, nulls written.
    ordered_json toJson() const;
    // The strict reading: an object whose ten text keys hold a string or null
    // (or are absent) and whose "isDeveloper" holds a boolean or null (or is
    // absent; both mean false). Null for anything else.
    static std::optional<StoredSession> fromJson(const ordered_json& obj);

    bool operator==(const StoredSession&) const = default;
};

// Writes, reads and removes the stored session. Operations run one after the
// other in the order they were started, whatever the keyring's speed.
class StoredSessionStore {
public:
    static inline const QString kKey = QStringLiteral("smart_account_session_v1");

    // Stores the session; an owner's token goes to the keyring when one answers.
    static QCoro::Task<void> write(StoredSession session);
    // The stored session with its token; null when none is stored, when it is
    // unreadable, or when its token should be in the keyring and is not there
    // (missing entry or no keyring): in those cases the stored session is removed.
    static QCoro::Task<std::optional<StoredSession>> read();
    // Removes the preference and the keyring entry.
    static QCoro::Task<void> remove();
};
