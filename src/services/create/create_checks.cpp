/*
 * Checks the create form: text fields become integers that saturate rather than fail on long digit
 * strings, the batch count is clamped, and check compares that count and the scan limit against
 * the wallet balances.
 */
#include "services/create/create_checks.h"

#include <algorithm>
#include <limits>

#include "core/app_localizations.h"

QString CreateFieldError::text() const
{
    if (kind == Kind::required)
        return loc("fieldRequired");
    return loc("maxAllowed") + QStringLiteral(": ") + QString::number(limit);
}

namespace CreateChecks {

std::optional<qint64> readInteger(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (ok)
        return value;
    // For example "99999999999999999999" fails toLongLong but is all digits, so it reads as the
    // largest qint64 and exceeds any limit; a sign or inner space gives none.
    const bool digitsOnly =
        !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digitsOnly)
        return std::numeric_limits<qint64>::max();
    return std::nullopt;
}

int batchCount(const QString& text)
{
    // "abc" gives 1, "0" gives 1, "900" gives 500.
    const qint64 value = readInteger(text).value_or(1);
    return int(std::clamp<qint64>(value, 1, kMaxBatch));
}

std::optional<qint64> positiveLimit(const QString& text)
{
    const std::optional<qint64> value = readInteger(text);
    if (!value || *value < 1)
        return std::nullopt;
    return value;
}

std::optional<qint64> perCodeScanLimit(std::optional<qint64> scanBalance, int count)
{
    if (!scanBalance)
        return std::nullopt;
    // A count below 1 counts as 1, so there is no division by zero.
    return *scanBalance / std::max(count, 1);
}

qint64 saturatingProduct(qint64 a, qint64 b)
{
    if (a == 0 || b == 0)
        return 0;
    if (a > std::numeric_limits<qint64>::max() / b)
        return std::numeric_limits<qint64>::max();
    return a * b;
}

CreateCheckResult check(const CreateCheckInput& input)
{
    CreateCheckResult out;
    out.count = batchCount(input.batchText);
    if (!input.organisation) {
        out.proceed = true;
        return out;
    }
    if (!input.visibility) {
        out.visibilityMissing = true;
        return out;
    }

    const qint64 qrBalance = input.qrBalance.value_or(0);
    // The typed value decides "required", not the clamped count: "0" gives count 1 yet still an
    // error.
    const qint64 typed = readInteger(input.batchText).value_or(0);
    if (typed < 1)
        out.batchError = CreateFieldError::required();
    else if (qrBalance > 0 && qrBalance < out.count)
        out.batchError = CreateFieldError::maxAllowed(qrBalance);

    const qint64 scanBalance = input.scanBalance.value_or(0);
    const qint64 maxScans = readInteger(input.maxTotalScansText).value_or(0);
    if (maxScans < 1) {
        out.maxScansError = CreateFieldError::required();
        return out;
    }
    // count × maxScans > balance, without forming the product.
    const qint64 perCode = scanBalance / out.count;
    if (scanBalance > 0 && maxScans > perCode) {
        out.maxScansError = CreateFieldError::maxAllowed(perCode);
        return out;
    }
    // Reached only without a scans error; a batch error alone still blocks.
    out.proceed = !out.batchError;
    return out;
}

} // namespace CreateChecks
