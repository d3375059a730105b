#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "services/create/create_checks.h"

// What the settings step shows and edits; the creator keeps it between visits.
struct CreatorSettingsValues {
    static inline const QString kPublicDirect = QStringLiteral("public_direct");
    static inline const QString kPublicTracked = QStringLiteral("public_tracked");
    static inline const QString kPrivateOrg = QStringLiteral("private_org");

    QString label;
    // None until an option is chosen (regular mode starts with "public_direct").
    std::optional<QString> visibility;
    QString batchText = QStringLiteral("1");
    QString maxTotalScansText;
    QString maxScansPerDeviceText;
    std::optional<QString> batchError;
    std::optional<QString> maxScansError;
    std::optional<QDateTime> expiresAt;
    bool notifyOnScan = false;
    // Organisation wallet; none while not loaded.
    std::optional<qint64> qrBalance;
    std::optional<qint64> scanBalance;
    bool loadingBalance = false;
    bool isCreating = false;
    bool isBatchRunning = false;
    int batchDone = 0;
    // The number of codes of the running batch, fixed when it started.
    int batchTotal = 0;
    // The preview file of the template in use; `hasTemplate` shows the thumbnail.
    bool hasTemplate = false;
    std::optional<QString> templatePreviewPath;

    // Codes that will be created: 1..500, 1 when the text is not a number.
    int batchCount() const { return CreateChecks::batchCount(batchText); }
    std::optional<qint64> maxTotalScans() const { return CreateChecks::positiveLimit(maxTotalScansText); }
    std::optional<qint64> maxScansPerDevice() const { return CreateChecks::positiveLimit(maxScansPerDeviceText); }
    // Scans per code the wallet allows; none while the balance is not loaded.
    std::optional<qint64> perCodeScanLimit() const { return CreateChecks::perCodeScanLimit(scanBalance, batchCount()); }
    // No choice counts as "public_direct".
    bool isPublic() const { return visibility.value_or(kPublicDirect).startsWith(QStringLiteral("public")); }
    // The number-of-codes field is shown for tracked and private codes only.
    bool showsBatchField() const { return visibility == kPublicTracked || visibility == kPrivateOrg; }
};
