#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "core/json.h"
#include "models/wallet_models.h"
#include "services/backend/developer_service.h"
#include "ui/code_text.h"

// What the wallet page shows, worked out without widgets: the rows of its
// transaction and request tiles, the organisation's request list, the amounts
// typed into the request dialog and the contact links the pending banner offers.
namespace WalletView {

// The colour and sign of a transaction tile: gains are green with a plus,
// losses in the error colour with a minus.
enum class Tone {
    gain,
    loss
};

// One transaction tile, left to right.
struct TxRow {
    QString labelKey; // the type's label key
    Tone tone = Tone::loss;
    QString label; // the type's label, translated
    QString detail; // the translated reason, else the label again
    QList<CodeText::Span> detailCodes; // the codes the reason names, shown in the code face
    QString member; // empty when none
    QString qrText; // "+3 QR", "-1 QR"; empty when the QR delta is 0
    QString scanText; // "+10", "-1"; empty when the scan delta is 0
    QString time; // "MM/dd HH:mm" in local time
};

// The label key and tone of a transaction type.
QString txLabelKey(WalletTxType type);
Tone txTone(WalletTxType type);
TxRow txRow(const WalletTransactionModel& tx);
// The transactions' tiles, in the list's order.
QList<TxRow> txRows(const QList<WalletTransactionModel>& transactions);

// A delta with a leading "+" when positive (a negative one carries its own "-").
QString signedAmount(qint64 value);
// "MM/dd HH:mm" in local time; a time read without an offset is shown as it stands.
QString shortTime(const QDateTime& time);

// The badge of a request's status.
enum class RequestState {
    pending,
    approved,
    rejected
};
RequestState requestState(const QString& status);
QString requestBadgeKey(RequestState state);

// The organisation's requests from the three status lists ("pending",
// "fulfilled", "rejected", in that order): a failed list counts as empty,
// requests of other accounts are dropped, newest first (equal times keep
// the lists' order).
QList<PurchaseRequestModel> assembleRequests(const QList<DeveloperService::RequestsResult>& parts,
                                             const QString& orgCode);

// The list the "request" filter shows: the requests when there are any, else
// the pending request alone when there is one.
QList<PurchaseRequestModel> requestFilterList(const QList<PurchaseRequestModel>& requests,
                                              const std::optional<PurchaseRequestModel>& pending);

// A typed amount: the trimmed text read as a whole number; empty, unreadable,
// out-of-range and negative amounts count as 0.
qint64 readAmount(const QString& text);
// "+", a digit, then at least six digits, blanks or dashes.
bool isContactPhone(const QString& phone);
// One "@", no white space, a dot after the "@" with text on both sides.
bool isContactEmail(const QString& email);

// "$12" (no decimals) and "$12.40" (two decimals).
QString usdWhole(double amount);
QString usdCents(double amount);

// The contact links the pending banner offers; a link missing is a button not shown.
struct BannerOffers {
    std::optional<QUrl> whatsapp;
    std::optional<QUrl> email;
    bool any() const { return whatsapp || email; }
};
// WhatsApp when it is on and `whatsapp_number` holds digits (the per-language
// numbers do not count), with the language's message; e-mail when it is on
// and the language's address is a mail address, with the language's subject
// and body. Both filled for this organisation and request.
BannerOffers bannerOffers(const std::optional<ContactSettings>& settings, const PurchaseRequestModel& request,
                          const QString& lang, const QString& orgCode, const QString& orgName);

// The report's row of a transaction: "type_label", "qr_delta", "scan_delta",
// "who" (member and reason joined by " — ", "—" when neither), "created_at".
ordered_json pdfTransaction(const WalletTransactionModel& tx);

} // namespace WalletView
