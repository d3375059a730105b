#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Coin ids offered for wallet payloads and the URI scheme wallet applications
// use for each, in display order. "custom" and "other" have no scheme.
const QList<QPair<QString, QString>>& walletCoinSchemes();

// The distinct non-empty schemes followed by ":", longest first (coin order
// among equal lengths), so that "bitcoincash:" is tested before "bitcoin:".
const QStringList& walletUriPrefixes();
