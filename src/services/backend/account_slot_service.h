#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

#include "core/json.h"

enum class AccountSlotResult {
    ok,
    busy,
};

// The session a slot request speaks for: this installation's device code and,
// for an owner session, its token.
struct SlotCredential {
    QString deviceCode;
    std::optional<QString> sessionToken;
};

// One device at a time holds an organisation's slot. This installation's slot
// id ("account_slot_id", a UUID made at first use) claims the slot when a
// session opens and releases it when it ends. Requests go to "account_auth"
// on a routine of their own: 12 seconds, only an HTTP 200 object answer is
// read, nothing raises. A claim that fails counts as granted. Each request
// carries the session's credential (the device code, and the owner session's
// token when there is one): the organisation code alone is printed on every
// tracked code, so the server takes no slot request on it.
class AccountSlotService {
public:
    // The device name every slot request gives. The backend shows it to the
    // other holder as it stands, so it is the same on every platform.
    static inline const QString kSlotName = QStringLiteral("Windows");
    static inline const QString kSlotIdKey = QStringLiteral("account_slot_id");
    static inline std::chrono::milliseconds timeLimit{std::chrono::seconds(12)};

    // The stored slot id; a new UUID v4 is stored first when none (or "") is.
    static QString slotId();

    // busy when the answer's "status" is "slot_busy" (lastHolderName is set
    // first); ok in every other case, no answer included.
    static QCoro::Task<AccountSlotResult> claim(QString identifier, SlotCredential credential,
                                                bool takeover = false);
    // Gives the slot back; the answer is not read.
    static QCoro::Task<void> release(QString identifier, SlotCredential credential);

    // The slot id of the latest slot request of this run; null before the first.
    static std::optional<QString> lastSlotId() { return s_lastSlotId; }
    // The holder's name from the latest busy answer ("" when it had none).
    static QString lastHolderName() { return s_lastHolderName; }

    static void resetForTesting();

private:
    static QCoro::Task<std::optional<ordered_json>> call(const char* action, QString identifier,
                                                         SlotCredential credential, bool takeover);

    static inline std::optional<QString> s_lastSlotId;
    static inline QString s_lastHolderName;
};
