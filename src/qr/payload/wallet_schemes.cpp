/*
 * Holds the fixed table of wallet coin ids and their URI schemes, and derives from it the list of
 * scheme prefixes used to recognise wallet links. Both lists are built once, in function-local
 * statics on first call, and returned by reference. The prefix list depends on the order of the
 * coin table.
 */
#include "qr/payload/wallet_schemes.h"

#include <algorithm>

const QList<QPair<QString, QString>>& walletCoinSchemes()
{
    // Several coins may share one scheme, as "tether" does with "ethereum". An empty scheme means
    // the coin has no URI form.
    static const QList<QPair<QString, QString>> schemes = {
        {QStringLiteral("bitcoin"), QStringLiteral("bitcoin")},
        {QStringLiteral("ethereum"), QStringLiteral("ethereum")},
        {QStringLiteral("tether"), QStringLiteral("ethereum")},
        {QStringLiteral("litecoin"), QStringLiteral("litecoin")},
        {QStringLiteral("dogecoin"), QStringLiteral("dogecoin")},
        {QStringLiteral("bitcoincash"), QStringLiteral("bitcoincash")},
        {QStringLiteral("dash"), QStringLiteral("dash")},
        {QStringLiteral("monero"), QStringLiteral("monero")},
        {QStringLiteral("zcash"), QStringLiteral("zcash")},
        {QStringLiteral("ripple"), QStringLiteral("ripple")},
        {QStringLiteral("solana"), QStringLiteral("solana")},
        {QStringLiteral("tron"), QStringLiteral("tron")},
        {QStringLiteral("ton"), QStringLiteral("ton")},
        {QStringLiteral("cardano"), QStringLiteral("web+cardano")},
        {QStringLiteral("stellar"), QStringLiteral("web+stellar")},
        {QStringLiteral("custom"), QString()},
        {QStringLiteral("other"), QString()},
    };
    return schemes;
}

const QStringList& walletUriPrefixes()
{
    static const QStringList prefixes = [] {
        QStringList out;
        for (const auto& [coin, scheme] : walletCoinSchemes()) {
            Q_UNUSED(coin);
            const QString prefix = scheme + QLatin1Char(':');
            // Empty schemes are left out, and a shared scheme such as "ethereum:" enters the list
            // only once.
            if (!scheme.isEmpty() && !out.contains(prefix))
                out << prefix;
        }
        // stable_sort keeps table order among equal lengths. "bitcoincash:", "web+cardano:" and
        // "web+stellar:" are all 12 characters, so they stay in that order ahead of shorter
        // prefixes such as "ton:".
        std::stable_sort(out.begin(), out.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return out;
    }();
    return prefixes;
}
