#pragma once
// The "account_auth" function: sign-in, registration, device sign-in,
// password recovery with one-time codes, account settings and the slot.
#include <QString>

class Dispatcher;
class Store;

void registerAccountAuth(Dispatcher& dispatcher);

// Frees the organisation's slot when `device`'s claim holds it, inside the
// current transaction: the device is no longer the organisation's (its
// member row went), so its slot must not keep the others out until it goes
// stale.
void endDeviceSlot(Store& store, qint64 accountId, const QString& device);
