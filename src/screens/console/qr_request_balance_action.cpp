/*
 * Turns a redeemed request's result into the balance hand-off that the scanner page returns. It
 * takes the account code, reads the two amounts from the payload through readAmount, and joins the
 * member name and the note into one line. readAmount accepts integers, floats and digit text, and
 * answers 0 for anything it cannot read.
 */
#include "screens/console/qr_request_balance_action.h"

#include <cmath>
#include <limits>

#include "models/developer_models.h"

namespace {

// A payload text that is present and not empty.
std::optional<QString> balanceActionText(const ordered_json& payload, const char* key)
{
    const ordered_json* value = json::member(payload, key);
    if (!value || !value->is_string())
        return std::nullopt;
    QString text = json::toQString(value->get_ref<const std::string&>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

qint64 QrRequestBalanceAction::readAmount(const ordered_json* value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_unsigned()) {
        const auto n = value->get<quint64>();
        // An unsigned value above the qint64 maximum gives 0 instead of wrapping to a negative
        // amount, so 2^63 reads as 0.
        return n > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(n);
    }
    if (value->is_number_float()) {
        // Truncation runs before the range check: 12.9 reads as 12 and -3.7 reads as -3.
        const double d = std::trunc(value->get<double>());
        // A figure no whole number can hold reads as unreadable.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        return qint64(d);
    }
    // Any non-number that is not text, such as a flag, array or object, is read from its JSON
    // dump. For example, true dumps as "true", which toLongLong rejects, so it gives 0. The string
    // "150" reads as 150.
    const QString text =
        value->is_string() ? json::toQString(value->get_ref<const std::string&>()) : json::toQString(value->dump());
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : 0;
}

QrRequestBalanceAction QrRequestBalanceAction::fromResult(const QrRequestResult& result)
{
    QrRequestBalanceAction action;
    action.accountCode = result.accountCode.value_or(QString());
    action.qrAmount = readAmount(json::member(result.payload, "qr_amount"));
    action.scanAmount = readAmount(json::member(result.payload, "scan_amount"));
    QStringList parts;
    if (const std::optional<QString> member = balanceActionText(result.payload, "member_name"))
        parts << *member;
    if (const std::optional<QString> note = balanceActionText(result.payload, "note"))
        parts << *note;
    // With a member "Ana" and a note "cash" this gives "Ana — cash". With only one of them the
    // result is that text alone, with no separator, and with neither it is empty.
    action.note = parts.join(QStringLiteral(" — "));
    return action;
}
