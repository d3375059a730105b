#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "screens/create/steps/creator_settings_values.h"
#include "services/create/create_checks.h"

class CreatorCreateButton;
class CreatorTextField;
class ProviderWatcher;
class QCheckBox;
class QProgressBar;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SmartAccountProvider;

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
// ad gate let the action through). The wallet balances come from the creator,
// which loads them; the strip's refresh asks for that (walletRefreshRequested).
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

    // Chooses an open option, as a tap on it does; a locked one opens its preview.
    void tapVisibility(const QString& id);
    // The dialogs, shown as overlays of the window.
    QCoro::Task<> showLockedOptionPreview(QString title, QString description);
    QCoro::Task<> showPrivacyInfoDialog(QString id);
    // Opens the date picker; a chosen day becomes the expiry.
    QCoro::Task<> pickExpiryDate();

    // Parts, for the creator and tests.
    CreatorTextField* labelField() const { return m_labelField; }
    CreatorTextField* batchField() const { return m_batchField; }
    CreatorTextField* totalScansField() const { return m_totalField; }
    CreatorTextField* perDeviceField() const { return m_perDeviceField; }
    CreatorCreateButton* createButton() const { return m_createButton; }
    QWidget* visibilityRow(const QString& id) const;

Q_SIGNALS:
    void valuesChanged();
    void createRequested();
    // The wallet strip's refresh: the creator loads the balance again.
    void walletRefreshRequested();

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
    CreatorTextField* m_labelField = nullptr;
    CreatorTextField* m_batchField = nullptr;
    CreatorTextField* m_totalField = nullptr;
    CreatorTextField* m_perDeviceField = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_summaryBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    CreatorCreateButton* m_createButton = nullptr;
    QList<QWidget*> m_visibilityRows;
    ProviderWatcher* m_watcher;
};
