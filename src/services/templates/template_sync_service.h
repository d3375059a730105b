#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/value_notifier.h"

#include "models/qr_template.h"
#include "models/sync_offer.h"

class QHostAddress;

enum class SyncPushStatus {
    ok,
    wrongDevice,
    unreachable,
    refused
};

// The outcome of sending templates to a sync offer; n is the number of
// templates the other device accepted (0 unless ok).
struct SyncPushResult {
    SyncPushStatus status = SyncPushStatus::refused;
    int n = 0;

    bool operator==(const SyncPushResult&) const = default;
};

// Template exchange with another device on the local network: the host that
// receives templates (one per process, static state on the UI thread) and the
// push that sends them.
class TemplateSyncService {
public:
    // ---- Host -------------------------------------------------------------

    // Lifetime of a host, interval of its key rotation, and how long the
    // previous key is still accepted after a rotation.
    static inline std::chrono::milliseconds hostLifetime{180000};
    static inline std::chrono::milliseconds keyRotationInterval{10000};
    static inline std::chrono::milliseconds previousKeyGrace{8000};
    // Largest request body the host reads; larger requests are refused from
    // their headers, before the body is read.
    static qsizetype maxRequestBodyBytes();
    // Connections the host keeps open at once. A key named in a request's head
    // (header X-Lumora-Sync-Key, sent by our push) is checked before any of its
    // body is read; without it the body, within maxRequestBodyBytes, carries the key.
    static constexpr int kMaxConnections = 8;
    // Connections open now (reading a request or finishing a reply).
    static int openConnectionCount();

    // Monotonic clock in milliseconds used for the key grace period (tests
    // replace it); unset: a steady clock.
    static inline std::function<qint64()> clock;
    // The address the host binds and offers (tests replace it); unset: the
    // first private address of the network interfaces (localIpFrom).
    static inline std::function<std::optional<QString>()> localAddressProvider;

    using ReceivedCallback = std::function<void(int count, QString deviceCode)>;
    using RotationCallback = std::function<void(SyncOffer offer)>;

    // Stops any running host, then listens on the local network address with
    // a port the system picks. Serves POST "/sync" {"k", "d", "items"}: the
    // items (template files in base64) are read as session-only templates,
    // prepended to received(), `onReceived` gets their count and the sender's
    // device code, and the host stops. `acceptedDeviceCode` empty: any sender.
    // The key changes every keyRotationInterval (`onRotated` gets the new
    // offer); the host stops by itself after hostLifetime. Returns the first
    // offer, or nothing when there is no local address or the server cannot
    // listen.
    static std::optional<SyncOffer> startHost(QString acceptedDeviceCode, ReceivedCallback onReceived = {},
                                              RotationCallback onRotated = {});
    // Stops the host and drops its open connections; safe at any time.
    static void stopHost();
    static bool isHostRunning();
    // The offer of the running host, with its current key.
    static std::optional<SyncOffer> currentOffer();
    // One key rotation, as the rotation timer does it on each tick.
    static void rotateKey();

    // Templates received in this run of the program, newest push first. They
    // are never stored; their pictures are session files.
    static ValueNotifier<QList<QRTemplate>>& received();

    // A new access key: 24 characters from A-Z without I and O, a-z without l,
    // and 2-9, drawn by the system's secure random generator.
    static QString makeKey();
    // The address to offer from the IPv4 addresses of each interface in
    // system order (loopback and link-local already left out): the first one
    // starting "192.168." or "10.", else the first one; none for an empty list.
    static std::optional<QString> localIpFrom(const QList<QList<QHostAddress>>& interfaces);

    // ---- Push -------------------------------------------------------------

    // Time limits of a push: reaching the other device, then its answer.
    static inline std::chrono::milliseconds connectTimeout{6000};
    static inline std::chrono::milliseconds replyTimeout{30000};

    // Sends the templates, each as its template file in base64, to the device
    // that shows the offer: one plain HTTP POST to "/sync" on the offer's host
    // and port with {"k": key, "d": deviceCode, "items": [...]}, the key also
    // in the head. A reply is read as it arrives and refused past 1 MiB.
    //   - the offer names another device code: wrongDevice, nothing is sent;
    //   - the host is not an address of the local network: unreachable, no
    //     connection is made (the templates never leave the local network);
    //   - 200: ok with the reply's "n"; 403 {"e": "device"}: wrongDevice;
    //     any other status or an unreadable reply: refused;
    //   - no connection, a broken connection or a time limit: unreachable.
    // Never throws.
    static QCoro::Task<SyncPushResult> push(QString deviceCode, SyncOffer offer, QList<QRTemplate> templates);

    // True for loopback, private (10/8, 172.16/12, 192.168/16), link-local
    // (169.254/16, fe80::/10) and unique-local (fc00::/7) addresses.
    static bool isLocalNetworkAddress(const QHostAddress& address);
};
