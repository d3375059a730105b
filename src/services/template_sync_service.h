#pragma once

#include <QList>
#include <QString>
#include <QCoroTask>
#include <chrono>

#include "models/qr_template.h"
#include "models/sync_offer.h"

class QHostAddress;

enum class SyncPushStatus { ok, wrongDevice, unreachable, refused };

// The outcome of sending templates to a sync offer; n is the number of
// templates the other device accepted (0 unless ok).
struct SyncPushResult {
    SyncPushStatus status = SyncPushStatus::refused;
    int n = 0;

    bool operator==(const SyncPushResult&) const = default;
};

// Template exchange with another device on the local network.
class TemplateSyncService {
public:
    // Time limits of a push: reaching the other device, then its answer.
    static inline std::chrono::milliseconds connectTimeout{6000};
    static inline std::chrono::milliseconds replyTimeout{30000};

    // Sends the templates, each as its template file in base64, to the device
    // that shows the offer: one plain HTTP POST to "/sync" on the offer's host
    // and port with {"k": key, "d": deviceCode, "items": [...]}.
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
