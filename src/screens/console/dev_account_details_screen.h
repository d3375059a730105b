#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/developer_models.h"

class QLabel;
class QToolButton;
class QVBoxLayout;
class ScreenTitleBar;

// The console page of one organisation account: its information, balances and
// members from "get_account_details", the password reset whose new password
// is shown once in a dialog (never logged, stored or kept after the dialog),
// and the hub's add, deduct and delete actions. It stores nothing.
//
// The hub passes each action only when the operator's rights allow it; an
// empty function hides its button. `onDelete` returns when the hub's delete
// flow (its confirmations included) has ended; the page then calls
// `onChanged` and closes, whether or not the account was deleted.
class DevAccountDetailsScreen : public QWidget {
    Q_OBJECT
public:
    using AccountAction = std::function<void(const DevAccountModel&)>;
    using DeleteAction = std::function<QCoro::Task<>(DevAccountModel)>;

    DevAccountDetailsScreen(DevAccountModel account, QString orgCode, QString deviceCode, QString sessionToken,
                            bool canResetPassword, AccountAction onAddBalance, AccountAction onDeductBalance,
                            DeleteAction onDelete, std::function<void()> onChanged, QWidget* parent = nullptr);
    ~DevAccountDetailsScreen() override;

    const DevAccountModel& account() const { return m_account; }
    bool isLoading() const { return m_loading; }
    // The details of the last load that was applied; none after a failed load.
    const std::optional<DevAccountDetails>& details() const { return m_details; }

    // Loads the details again; returns once its reply has been applied, or
    // once a newer load has taken its place (whose reply then wins).
    QCoro::Task<> load();
    // The reset flow: confirmation with an optional custom password, the
    // request, a reload, and the dialog with the new password.
    QCoro::Task<> resetPassword();
    // Runs the hub's delete flow, then closes the page.
    QCoro::Task<> deleteAccount();

    // A date as shown: "—" for none or empty text, an ISO date and time as
    // local "yyyy/MM/dd  HH:mm", anything else unchanged.
    static QString formatDate(const std::optional<QString>& text);
    // The text of a member role: "admin", "both", "create"; any other word reads.
    static QString roleLabel(const QString& role);
    // A device code of more than 12 characters cut to its first 12 and "...".
    static QString shownDeviceCode(const QString& deviceCode);

Q_SIGNALS:
    // A load's reply has been applied (the page shows it).
    void loaded();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::optional<QString> token() const;
    void buildUi();
    void restyle();
    void rebuild();
    QWidget* infoCard();
    QWidget* balanceCard();
    QWidget* membersCard();
    QCoro::Task<std::optional<QString>> askNewPassword();
    QCoro::Task<> revealPassword(QString password);

    DevAccountModel m_account;
    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    bool m_canResetPassword = false;
    AccountAction m_onAddBalance;
    AccountAction m_onDeductBalance;
    DeleteAction m_onDelete;
    std::function<void()> m_onChanged;

    std::optional<DevAccountDetails> m_details;
    bool m_loading = true;
    quint64 m_loadGeneration = 0;

    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_deductButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_failedView = nullptr;
    QLabel* m_failedIcon = nullptr;
    QLabel* m_failedText = nullptr;
    QWidget* m_retryButton = nullptr;
    QWidget* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
