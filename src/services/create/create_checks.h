#pragma once

#include <QString>
#include <optional>

// What the create button checks before any code is made, as a pure function
// of the settings step's values.
//
// The count of codes is the one that will be created: the typed number clamped
// to 1..500. The balance checks use that count, so a "Max allowed" shown after
// pressing create says the same as the line under the field.

// An error shown under a number field: "This field is required", or
// "Max allowed: <limit>".
struct CreateFieldError {
    enum class Kind {
        required,
        maxAllowed
    };
    Kind kind = Kind::required;
    qint64 limit = 0;

    static CreateFieldError required() { return {Kind::required, 0}; }
    static CreateFieldError maxAllowed(qint64 limit) { return {Kind::maxAllowed, limit}; }
    // The localized text.
    QString text() const;

    bool operator==(const CreateFieldError&) const = default;
};

struct CreateCheckInput {
    bool organisation = false;
    // The chosen visibility id; none when no option is chosen.
    std::optional<QString> visibility;
    QString batchText; // number of codes, as typed
    QString maxTotalScansText; // maximum total scans per code, as typed
    // Wallet balances; none while unknown. 0 or less counts as no known limit.
    std::optional<qint64> qrBalance;
    std::optional<qint64> scanBalance;
};

struct CreateCheckResult {
    // Creation may start.
    bool proceed = false;
    // Organisation mode without a chosen visibility (nothing else is checked).
    bool visibilityMissing = false;
    std::optional<CreateFieldError> batchError;
    std::optional<CreateFieldError> maxScansError;
    // How many codes will be created.
    int count = 1;

    bool operator==(const CreateCheckResult&) const = default;
};

namespace CreateChecks {

inline constexpr int kMaxBatch = 500;

// The trimmed text as an integer; none when it is not one. A string of digits
// too long for an integer reads as the largest integer (above any limit).
std::optional<qint64> readInteger(const QString& text);
// The number of codes that will be created: 1..500, 1 when the text is not a number.
int batchCount(const QString& text);
// A positive limit, or none when the text is not a number or below 1.
std::optional<qint64> positiveLimit(const QString& text);
// Scans each code may carry with this balance: balance / count, rounded down.
std::optional<qint64> perCodeScanLimit(std::optional<qint64> scanBalance, int count);
// a × b, held at the largest integer instead of overflowing (both at least 0).
qint64 saturatingProduct(qint64 a, qint64 b);

CreateCheckResult check(const CreateCheckInput& input);

} // namespace CreateChecks
