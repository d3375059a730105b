#pragma once

#include <QMetaType>
#include <QString>

#include "core/json.h"

struct QrRequestResult;

// What the request-code scanner hands back for a balance request: the account
// to credit and the amounts and note its add-balance sheet starts with. The
// scanner closes its page with it (a QVariant holding this type); any other
// way out leaves the page's result empty.
struct QrRequestBalanceAction {
    QString accountCode;
    qint64 qrAmount = 0;
    qint64 scanAmount = 0;
    QString note;

    // From a redeemed request: "account_code" (empty when absent), the
    // payload's "qr_amount" and "scan_amount", and its "member_name" and
    // "note", each only when present and not empty, joined by " — ".
    static QrRequestBalanceAction fromResult(const QrRequestResult& result);
    // An amount as a request carries it: a number truncated to a whole one,
    // anything else read as the text of a whole number; absent or unreadable
    // gives 0.
    static qint64 readAmount(const ordered_json* value);

    bool operator==(const QrRequestBalanceAction&) const = default;
};
Q_DECLARE_METATYPE(QrRequestBalanceAction)
