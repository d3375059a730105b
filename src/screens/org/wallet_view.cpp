/*
 * Turns wallet transactions and purchase requests into ready-to-show values without widgets. A
 * transaction becomes a label key, a tone, signed amount texts and a local "MM/dd HH:mm" time. For
 * the time, txRows shares one LocalOffsets cache across the whole list, so each day's zone offset
 * is looked up once. Requests from several status lists are filtered to one organisation and
 * sorted newest first on keys worked out once. Also reads typed amounts, checks contact details,
 * builds the banner's contact links and produces the report's JSON row for each transaction.
 */
#include "screens/org/wallet_view.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/app_localizations.h"
#include "qr/payload/contact_links.h"
#include "screens/org/notification_view.h"

namespace WalletView {

// Two pairs of types share a key: refund and systemRefund, and editFee and editScanAdjust.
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
    // Reached only for a value outside the listed enumerators, which then reads as a consume.
    return QStringLiteral("walletConsume");
}

// Purchases, refunds and bonuses add to the wallet; consumes and both edit kinds take from it.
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

namespace {

// The signed decimal text of a value followed by `suffix`, in one allocation.
QString signedText(qint64 value, QLatin1StringView suffix)
{
    // Twenty digits cover the largest 64-bit magnitude. Digits are written least significant first
    // and copied back in reverse below.
    char digits[24];
    int n = 0;
    // The magnitude as unsigned, so the smallest value has one too.
    quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    // A do-while, so zero still writes one digit "0".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // Room for a sign is always reserved. Zero has no sign, so the truncate below trims the unused
    // slot. For -42 with " QR": two digits, size 2+1+3=6, giving "-42 QR". For 0 only 4 of 5 slots
    // are used.
    QString out(n + 1 + suffix.size(), Qt::Uninitialized);
    QChar* at = out.data();
    // Zero gets no sign at all.
    if (value > 0)
        *at++ = QLatin1Char('+');
    else if (value < 0)
        *at++ = QLatin1Char('-');
    while (n)
        *at++ = QLatin1Char(digits[--n]);
    for (const char c : suffix)
        *at++ = QLatin1Char(c);
    out.truncate(at - out.constData());
    return out;
}

} // namespace

// The same text with no suffix: 10 gives "+10", -1 gives "-1" and 0 gives "0".
QString signedAmount(qint64 value) { return signedText(value, QLatin1StringView()); }

namespace {

// The zone's offsets of the instants of one list, looked up once per day
// where the day's first and last minute share their offset (a day changes its
// offset at most once), else for the instant itself: each look-up of the
// system's zone reads its zone file again, and a list holds thousands.
class LocalOffsets {
public:
    // The date and time on the local clock of an instant, as fields.
    QDateTime wallClock(const QDateTime& time)
    {
        // A local time already holds wall-clock fields, so no zone look-up is needed.
        if (time.timeSpec() == Qt::LocalTime)
            return time;
        constexpr qint64 kDay = 86400000;
        const qint64 ms = time.toMSecsSinceEpoch();
        // Floor division, so instants before the epoch fall on the earlier UTC day: ms = -1 gives
        // day -1, not 0.
        const qint64 day = ms >= 0 ? ms / kDay : (ms - kDay + 1) / kDay;
        auto it = m_offsets.constFind(day);
        if (it == m_offsets.cend()) {
            // The offsets at the first and last millisecond of the UTC day. If they are equal, the
            // day is cached with that offset; otherwise it is cached as nullopt.
            const int first = QDateTime::fromMSecsSinceEpoch(day * kDay).offsetFromUtc();
            const int last = QDateTime::fromMSecsSinceEpoch(day * kDay + kDay - 1).offsetFromUtc();
            // A nullopt is cached too, so a day with a change is not probed again.
            it = m_offsets.insert(day, first == last ? std::optional<int>(first) : std::nullopt);
        }
        // On a day whose offset changes, each instant gets the full conversion.
        if (!*it)
            return time.toLocalTime();
        // The result carries UTC spec with fields shifted by the offset, so only its date() and
        // time() are meant to be read. With +3600 s, 12:00 UTC reads 13:00.
        return QDateTime::fromMSecsSinceEpoch(ms + qint64(**it) * 1000, Qt::UTC);
    }

private:
    QHash<qint64, std::optional<int>> m_offsets;
};

// Eleven characters: four two-digit fields plus three separators. March 5 at 09:07 gives "03/05
// 09:07". The /10%10 keeps each place to one digit.
QString clockText(const QDateTime& local)
{
    const QDate date = local.date();
    const QTime clock = local.time();
    const int parts[4] = {date.month(), date.day(), clock.hour(), clock.minute()};
    QChar out[11];
    int at = 0;
    for (int i = 0; i < 4; ++i) {
        out[at++] = QLatin1Char(char('0' + parts[i] / 10 % 10));
        out[at++] = QLatin1Char(char('0' + parts[i] % 10));
        if (i < 3)
            out[at++] = QLatin1Char(i == 0 ? '/' : i == 1 ? ' ' : ':');
    }
    return QString(out, at);
}

} // namespace

// Unlike txRows, each call converts on its own, with no shared offset cache.
QString shortTime(const QDateTime& time)
{
    // A UTC or offset time converts; a local time stays as it is.
    return clockText(time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime());
}

namespace {

// The translated reason with the places of the codes it names.
NotificationView::CodedText reasonText(const WalletTransactionModel& tx)
{
    // A missing or empty reason gives empty text and no codes; makeTxRow then falls back to the
    // label.
    if (!tx.reason || tx.reason->isEmpty())
        return {};
    const TranslationParams params =
        tx.reasonParams ? AppLocalizations::paramsFromJson(*tx.reasonParams) : TranslationParams{};
    // Without parameters the reason is translated directly and carries no code spans.
    if (params.isEmpty())
        return {AppLocalizations::translateTxReason(*tx.reason, params), {}};
    return NotificationView::codedText(*tx.reason, params);
}

} // namespace

namespace {

// detail falls back to the label, and member is empty when the model has no name. A qrDelta of -1
// gives "-1 QR", isolated left to right. A zero delta leaves its text empty.
TxRow makeTxRow(const WalletTransactionModel& tx, LocalOffsets& offsets)
{
    TxRow row;
    row.labelKey = txLabelKey(tx.type);
    row.tone = txTone(tx.type);
    row.label = AppLocalizations::translate(row.labelKey);
    NotificationView::CodedText reason = reasonText(tx);
    row.detail = reason.text.isEmpty() ? row.label : std::move(reason.text);
    row.detailCodes = std::move(reason.codes);
    row.member = tx.memberName.value_or(QString());
    // A signed amount reads left to right on every page ("-1 QR", never "QR 1-").
    if (tx.qrDelta != 0)
        row.qrText = AppLocalizations::isolateLeftToRight(signedText(tx.qrDelta, QLatin1StringView(" QR")));
    if (tx.scanDelta != 0)
        row.scanText = AppLocalizations::isolateLeftToRight(signedAmount(tx.scanDelta));
    row.time = clockText(offsets.wallClock(tx.createdAt));
    return row;
}

} // namespace

// A fresh cache for one row, so nothing is shared with other calls.
TxRow txRow(const WalletTransactionModel& tx)
{
    LocalOffsets offsets;
    return makeTxRow(tx, offsets);
}

// One LocalOffsets across the whole list, so rows on the same day reuse one zone look-up. Rows
// keep the input order.
QList<TxRow> txRows(const QList<WalletTransactionModel>& transactions)
{
    QList<TxRow> rows;
    rows.reserve(transactions.size());
    LocalOffsets offsets;
    for (const WalletTransactionModel& tx : transactions)
        rows.append(makeTxRow(tx, offsets));
    return rows;
}

// Any other status, including empty or unknown ones, maps to rejected.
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
    // Reached only for a value outside the enumerators.
    return QStringLiteral("walletRequestRejected");
}

namespace {

// An order key of a time on the local clock; a local time is read as it
// stands, without a look-up of the zone.
qint64 wallClockKey(const QDateTime& time)
{
    const QDateTime local = time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime();
    // Julian day times milliseconds per day plus milliseconds into the day. Larger keys are later
    // on the local clock.
    return local.date().toJulianDay() * 86400000 + local.time().msecsSinceStartOfDay();
}

} // namespace

QList<PurchaseRequestModel> assembleRequests(const QList<DeveloperService::RequestsResult>& parts,
                                             const QString& orgCode)
{
    // Sorted by keys worked out once: comparing date-times converts them on every comparison.
    std::vector<std::pair<qint64, const PurchaseRequestModel*>> kept;
    for (const DeveloperService::RequestsResult& part : parts) {
        // A failed part contributes nothing, just like an empty one.
        if (!part.ok)
            continue;
        for (const PurchaseRequestModel& request : part.rows)
            if (request.accountCode == orgCode)
                kept.emplace_back(wallClockKey(request.requestedAt), &request);
    }
    // Descending by key; stable_sort keeps equal times in the order the parts were passed.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<PurchaseRequestModel> out;
    out.reserve(qsizetype(kept.size()));
    for (const auto& [key, request] : kept)
        out.append(*request);
    return out;
}

QList<PurchaseRequestModel> requestFilterList(const QList<PurchaseRequestModel>& requests,
                                              const std::optional<PurchaseRequestModel>& pending)
{
    // When there are requests, pending is ignored even if it is not among them.
    if (!requests.isEmpty())
        return requests;
    if (pending)
        return {*pending};
    return {};
}

qint64 readAmount(const QString& text)
{
    bool ok = false;
    // " 7 " gives 7; "-3", "1.5", "abc" and "" all give 0 through the ok or positive test.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

bool isContactPhone(const QString& phone)
{
    // Compiled once. At least 8 characters, for example "+1234567".
    static const QRegularExpression pattern(QStringLiteral("^\\+[0-9][0-9\\s-]{6,}$"));
    return pattern.match(phone).hasMatch();
}

bool isContactEmail(const QString& email) { return ContactLinks::isMailAddress(email); }

// 12.4 gives "$12"; usdCents gives "$12.40".
QString usdWhole(double amount) { return QStringLiteral("$") + QString::number(amount, 'f', 0); }

QString usdCents(double amount) { return QStringLiteral("$") + QString::number(amount, 'f', 2); }

BannerOffers bannerOffers(const std::optional<ContactSettings>& settings, const PurchaseRequestModel& request,
                          const QString& lang, const QString& orgCode, const QString& orgName)
{
    BannerOffers offers;
    // With no settings both links stay empty and any() is false.
    if (!settings)
        return offers;
    const ContactSettings& cs = *settings;
    // A number made only of blanks counts as absent.
    if (cs.whatsappEnabled && cs.whatsappNumber && !cs.whatsappNumber->trimmed().isEmpty()) {
        const QString message = cs.resolveForLang(lang, orgCode, orgName, request.qrAmount, request.scanAmount);
        offers.whatsapp = ContactLinks::whatsapp(*cs.whatsappNumber, message);
    }
    if (cs.emailEnabled) {
        // E-mail is offered only when the language yields an address. The subject and body are
        // both filled with the organisation and the request amounts.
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
    // Only the reason's text is used here, with no fallback to the label as makeTxRow has.
    const QString reason = reasonText(tx).text;
    if (!reason.isEmpty())
        who << reason;
    ordered_json row = ordered_json::object();
    row["type_label"] = json::toStd(AppLocalizations::translate(txLabelKey(tx.type)));
    row["qr_delta"] = tx.qrDelta;
    row["scan_delta"] = tx.scanDelta;
    // Member and reason are joined with " — "; when there is neither, the cell holds "—".
    row["who"] =
        json::toStd(who.isEmpty() ? QStringLiteral("—") : AppLocalizations::joinIsolated(who, QStringLiteral(" — ")));
    // ISO 8601 with milliseconds, in the time's own spec, not the local clock.
    row["created_at"] = json::toStd(tx.createdAt.toString(Qt::ISODateWithMs));
    return row;
}

} // namespace WalletView
