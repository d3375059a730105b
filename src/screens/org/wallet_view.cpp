#include "screens/org/wallet_view.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/app_localizations.h"
#include "qr/payload/contact_links.h"

namespace WalletView {

QString txLabelKey(WalletTxType type)
{
    switch (type) {
    case WalletTxType::purchase:
        return QStringLiteral("walletPurchase");
    case WalletTxType::consume:
        return QStringLiteral("walletConsume");
    case WalletTxType::refund:
    case WalletTxType::systemRefund:
        return QStringLiteral("walletRefund");
    case WalletTxType::editFee:
    case WalletTxType::editScanAdjust:
        return QStringLiteral("walletEditFee");
    case WalletTxType::bonus:
        return QStringLiteral("walletBonus");
    }
    return QStringLiteral("walletConsume");
}

Tone txTone(WalletTxType type)
{
    switch (type) {
    case WalletTxType::purchase:
    case WalletTxType::refund:
    case WalletTxType::systemRefund:
    case WalletTxType::bonus:
        return Tone::gain;
    case WalletTxType::consume:
    case WalletTxType::editFee:
    case WalletTxType::editScanAdjust:
        return Tone::loss;
    }
    return Tone::loss;
}

QString signedAmount(qint64 value)
{
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

QString shortTime(const QDateTime& time)
{
    // A UTC or offset time converts; a local time stays as it is.
    return time.toLocalTime().toString(QStringLiteral("MM/dd HH:mm"));
}

namespace {

QString reasonText(const WalletTransactionModel& tx)
{
    if (!tx.reason || tx.reason->isEmpty())
        return {};
    const TranslationParams params =
        tx.reasonParams ? AppLocalizations::paramsFromJson(*tx.reasonParams) : TranslationParams{};
    return AppLocalizations::translateTxReason(*tx.reason, params);
}

} // namespace

TxRow txRow(const WalletTransactionModel& tx)
{
    TxRow row;
    row.labelKey = txLabelKey(tx.type);
    row.tone = txTone(tx.type);
    row.label = AppLocalizations::translate(row.labelKey);
    const QString reason = reasonText(tx);
    row.detail = reason.isEmpty() ? row.label : reason;
    row.member = tx.memberName.value_or(QString());
    if (tx.qrDelta != 0)
        row.qrText = signedAmount(tx.qrDelta) + QStringLiteral(" QR");
    if (tx.scanDelta != 0)
        row.scanText = signedAmount(tx.scanDelta);
    row.time = shortTime(tx.createdAt);
    return row;
}

QList<TxRow> txRows(const QList<WalletTransactionModel>& transactions)
{
    QList<TxRow> rows;
    rows.reserve(transactions.size());
    for (const WalletTransactionModel& tx : transactions)
        rows.append(txRow(tx));
    return rows;
}

RequestState requestState(const QString& status)
{
    if (status == QLatin1String("pending"))
        return RequestState::pending;
    if (status == QLatin1String("fulfilled"))
        return RequestState::approved;
    return RequestState::rejected;
}

QString requestBadgeKey(RequestState state)
{
    switch (state) {
    case RequestState::pending:
        return QStringLiteral("walletRequestPending");
    case RequestState::approved:
        return QStringLiteral("walletRequestApproved");
    case RequestState::rejected:
        return QStringLiteral("walletRequestRejected");
    }
    return QStringLiteral("walletRequestRejected");
}

QList<PurchaseRequestModel> assembleRequests(const QList<DeveloperService::RequestsResult>& parts,
                                             const QString& orgCode)
{
    QList<PurchaseRequestModel> out;
    for (const DeveloperService::RequestsResult& part : parts) {
        if (!part.ok)
            continue;
        for (const PurchaseRequestModel& request : part.rows)
            if (request.accountCode == orgCode)
                out.append(request);
    }
    std::stable_sort(out.begin(), out.end(), [](const PurchaseRequestModel& a, const PurchaseRequestModel& b) {
        return a.requestedAt > b.requestedAt;
    });
    return out;
}

QList<PurchaseRequestModel> requestFilterList(const QList<PurchaseRequestModel>& requests,
                                              const std::optional<PurchaseRequestModel>& pending)
{
    if (!requests.isEmpty())
        return requests;
    if (pending)
        return {*pending};
    return {};
}

qint64 readAmount(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

bool isContactPhone(const QString& phone)
{
    static const QRegularExpression pattern(QStringLiteral("^\\+[0-9][0-9\\s-]{6,}$"));
    return pattern.match(phone).hasMatch();
}

bool isContactEmail(const QString& email) { return ContactLinks::isMailAddress(email); }

QString usdWhole(double amount) { return QStringLiteral("$") + QString::number(amount, 'f', 0); }

QString usdCents(double amount) { return QStringLiteral("$") + QString::number(amount, 'f', 2); }

BannerOffers bannerOffers(const std::optional<ContactSettings>& settings, const PurchaseRequestModel& request,
                          const QString& lang, const QString& orgCode, const QString& orgName)
{
    BannerOffers offers;
    if (!settings)
        return offers;
    const ContactSettings& cs = *settings;
    if (cs.whatsappEnabled && cs.whatsappNumber && !cs.whatsappNumber->trimmed().isEmpty()) {
        const QString message = cs.resolveForLang(lang, orgCode, orgName, request.qrAmount, request.scanAmount);
        offers.whatsapp = ContactLinks::whatsapp(*cs.whatsappNumber, message);
    }
    if (cs.emailEnabled) {
        if (const std::optional<QString> address = cs.getEmailAddressForLang(lang)) {
            const QString subject = ContactSettings::resolve(cs.getEmailSubjectForLang(lang), orgCode, orgName,
                                                             request.qrAmount, request.scanAmount);
            const QString body =
                cs.resolveEmailBodyForLang(lang, orgCode, orgName, request.qrAmount, request.scanAmount);
            offers.email = ContactLinks::mailto(*address, subject, body);
        }
    }
    return offers;
}

ordered_json pdfTransaction(const WalletTransactionModel& tx)
{
    QStringList who;
    if (tx.memberName && !tx.memberName->isEmpty())
        who << *tx.memberName;
    const QString reason = reasonText(tx);
    if (!reason.isEmpty())
        who << reason;
    ordered_json row = ordered_json::object();
    row["type_label"] = json::toStd(AppLocalizations::translate(txLabelKey(tx.type)));
    row["qr_delta"] = tx.qrDelta;
    row["scan_delta"] = tx.scanDelta;
    row["who"] = json::toStd(who.isEmpty() ? QStringLiteral("—") : who.join(QStringLiteral(" — ")));
    row["created_at"] = json::toStd(tx.createdAt.toString(Qt::ISODateWithMs));
    return row;
}

} // namespace WalletView
