#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "services/create/create_checks.h"

class CreatorCreateButton;
class CreatorNumberField;
class ProviderWatcher;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SmartAccountProvider;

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

// The days the expiry picker offers: from tomorrow to 1825 days ahead, counted
// from the current local time in whole seconds; it opens on the chosen date,
// or 30 days ahead.
struct ExpiryDateLimits {
    QDate first;
    QDate initial;
    QDate last;
    static ExpiryDateLimits at(const QDateTime& now, const std::optional<QDateTime>& chosen);
};

// Step 3 of the creator: the label (with the template's thumbnail), the
// visibility options and, in organisation mode, the wallet strip, the count
// and scan-limit fields, the expiry card, the batch progress and the create
// button. In regular mode only "public_direct" can be chosen: the tracked and
// private options are locked and open a preview of what an organisation gets.
//
// The step edits a CreatorSettingsValues; the creator reads it back with
// values(), runs the create checks (createCheckInput, showCheckResult) and is
// told to create through createRequested (in organisation mode only after the
// ad gate let the action through).
class CreatorSettingsStep : public QWidget {
    Q_OBJECT
public:
    // `session` is the organisation session (organisation mode; may be null).
    CreatorSettingsStep(bool organisationMode, SmartAccountProvider* session, QWidget* parent = nullptr);

    static QList<QString> visibilityOptions(bool organisationMode);

    bool organisationMode() const { return m_organisation; }
    // Organisation mode with a session: the tracked and private options are open.
    bool inOrg() const { return m_organisation && m_session; }
    bool isLocked(const QString& visibility) const;

    CreatorSettingsValues values() const { return m_values; }
    void setValues(const CreatorSettingsValues& values);
    void setCreating(bool creating);
    void setBatchProgress(bool running, int done);

    CreateCheckInput createCheckInput() const;
    // Shows the checks' field errors (a missing visibility is the creator's toast).
    void showCheckResult(const CreateCheckResult& result);

    // Asks the backend for the wallet balance of the session (nothing without one).
    QCoro::Task<> loadWalletBalance();

    // Chooses an open option, as a tap on it does; a locked one opens its preview.
    void tapVisibility(const QString& id);
    // The dialogs, shown as overlays of the window.
    QCoro::Task<> showLockedOptionPreview(QString title, QString description);
    QCoro::Task<> showPrivacyInfoDialog(QString id);
    // Opens the date picker; a chosen day becomes the expiry.
    QCoro::Task<> pickExpiryDate();

    // Parts, for the creator and tests.
    QLineEdit* labelInput() const { return m_labelInput; }
    CreatorNumberField* batchField() const { return m_batchField; }
    CreatorNumberField* totalScansField() const { return m_totalField; }
    CreatorNumberField* perDeviceField() const { return m_perDeviceField; }
    CreatorCreateButton* createButton() const { return m_createButton; }
    QWidget* visibilityRow(const QString& id) const;

Q_SIGNALS:
    void valuesChanged();
    void createRequested();

private:
    void rebuild();
    void refreshDerived();
    void buildLabel(QVBoxLayout* column);
    void buildWalletStrip(QVBoxLayout* column);
    void buildVisibility(QVBoxLayout* column);
    void buildScanSettings(QVBoxLayout* column);
    void buildExpiry(QVBoxLayout* column);
    void buildProgress(QVBoxLayout* column);
    QCoro::Task<> pressCreate();

    bool m_organisation;
    QPointer<SmartAccountProvider> m_session;
    CreatorSettingsValues m_values;
    QScrollArea* m_scroll;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLineEdit* m_labelInput = nullptr;
    CreatorNumberField* m_batchField = nullptr;
    CreatorNumberField* m_totalField = nullptr;
    CreatorNumberField* m_perDeviceField = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_summaryBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    CreatorCreateButton* m_createButton = nullptr;
    QList<QWidget*> m_visibilityRows;
    ProviderWatcher* m_watcher;
};
