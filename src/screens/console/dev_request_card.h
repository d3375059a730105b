#pragma once

#include <QDateTime>
#include <QFrame>
#include <functional>

#include "models/wallet_models.h"

// One balance request of the console's requests section: the account's name
// (its code when it has none) and code, the status label in the status colour
// (green fulfilled, the error colour rejected, orange otherwise), the amounts
// and price, the notes and the request time; a pending request ends with
// Reject and Fulfill.
class DevRequestCard : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void(const PurchaseRequestModel&)>;

    DevRequestCard(PurchaseRequestModel request, Action fulfill, Action reject, QWidget* parent = nullptr);

    const PurchaseRequestModel& request() const { return m_request; }
    // The label key of a status: anything but "fulfilled" and "rejected" reads as pending.
    static QString localizedStatusKey(const QString& status);
    // The price as shown: "$" and the amount rounded to a whole number.
    static QString priceText(double usd);
    // The request time as shown: month and day in the program's language, local clock time.
    static QString timeText(const QDateTime& requestedAt);

private:
    PurchaseRequestModel m_request;
};
