#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class AuthButton;
class ForgotPasswordForm;
class QLabel;
class QPushButton;
class QStackedWidget;
class ScreenTitleBar;
class SmartAccountProvider;
class SmartTextField;
class ProviderWatcher;

// What the sign-in screen shows.
enum class AuthMode {
    login,
    registerAccount,
    forgotPassword,
};

// What the organisation entry screen is opened for.
enum class SmartAccountEntry {
    // The section's sign-in (route "organisation").
    signIn,
    // A reset link's recovery while a session is signed in (route
    // PageRoutes::passwordRecovery): the recovery form alone, above whatever
    // page is open; the link may be for another organisation than the open
    // one. The session is left as it is, and leaving the recovery (its sign-in
    // and new-account buttons, a new password set) closes the page; a new
    // password for the signed-in owner's own organisation, whose sessions the
    // server ended with it, ends the session too, with a notice, and shows the
    // section's sign-in.
    recoveryOverSession,
};

// The entry of the organisation section on a device without an open
// session: sign-in with this device's code, the owner's sign-in with account
// code and password (a dialog), registration of a new organisation, and
// password recovery. Every sign-in runs through the session object; after
// each redraw of its body the screen looks at the session's step and, once
// a session is open, replaces itself with the dashboard (not when opened for
// the recovery over a session, see SmartAccountEntry).
class SmartAccountScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 420;
    static constexpr int kCrossFadeMs = 300;

    explicit SmartAccountScreen(SmartAccountEntry entry = SmartAccountEntry::signIn, QWidget* parent = nullptr);
    ~SmartAccountScreen() override;

    AuthMode mode() const { return m_mode; }
    SmartAccountEntry entry() const { return m_entry; }
    // The password recovery form (mode forgotPassword), its step and its verification code.
    ForgotPasswordForm* recoveryForm() const { return m_forgotForm; }
    QString recoveryStep() const;
    QString verificationCode() const;
    std::optional<QString> signInCodeError() const { return m_signInCodeError; }
    std::optional<QString> signInPasswordError() const { return m_signInPasswordError; }
    std::optional<QString> nameError() const { return m_nameError; }
    std::optional<QString> regPasswordError() const { return m_regPasswordError; }
    // The form shown for the current mode.
    QWidget* currentForm() const;
    // The open dialogs, or null.
    QWidget* adminDialog() const { return m_adminDialog; }
    QWidget* accountDialog() const { return m_accountDialog; }
    SmartTextField* nameField() const { return m_nameField; }
    SmartTextField* regPasswordField() const { return m_regPasswordField; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Start, frame, step look (smart_account_screen.cpp).
    void buildFrame();
    QWidget* buildLoginForm();
    QWidget* buildRegisterForm();
    ForgotPasswordForm* buildForgotPasswordForm();
    void afterFirstFrame();
    void takeResetCode();
    // Whether this is the entry nearest the top of its page stack (or on no stack).
    bool isNearestEntry() const;
    void redrawBody();
    void scheduleStepLook();
    void handleProviderUpdate();
    void switchMode(AuthMode mode);
    // The recovery form's way out to another mode; over a session, the page closes instead.
    void leaveRecovery(AuthMode mode);
    // Whether a reset of `orgCode` ended this screen's open owner session.
    bool resetEndedTheSession(const QString& orgCode) const;
    void endSessionAfterReset();
    void showMode(bool animate);
    void clearLoginErrors();
    void clearRegErrors();
    void applyTheme();

    // Dialogs (smart_account_dialogs.cpp).
    void showAdminLoginDialog();
    QCoro::Task<> submitAdminDialog(QWidget* dialog);
    void refreshAdminDialog();
    void showMultiAccountDialog();

    // Requests (smart_account_actions.cpp).
    QCoro::Task<> onLogin();
    QCoro::Task<> onDeviceLogin();
    QCoro::Task<> onRegister();

    SmartAccountProvider* m_session = nullptr;
    SmartAccountEntry m_entry = SmartAccountEntry::signIn;
    bool m_started = false;
    bool m_lookPending = false;
    bool m_leaving = false;

    AuthMode m_mode = AuthMode::login;
    QString m_signInCode;
    QString m_signInPassword;
    std::optional<QString> m_signInCodeError;
    std::optional<QString> m_signInPasswordError;
    std::optional<QString> m_nameError;
    std::optional<QString> m_regPasswordError;

    ScreenTitleBar* m_bar = nullptr;
    QStackedWidget* m_forms = nullptr;
    QWidget* m_loginForm = nullptr;
    QWidget* m_registerForm = nullptr;
    // Built once: it keeps its step, its fields and a running request across theme and language changes.
    ForgotPasswordForm* m_forgotForm = nullptr;
    QPushButton* m_deviceButton = nullptr;
    QPushButton* m_ownerButton = nullptr;
    SmartTextField* m_nameField = nullptr;
    SmartTextField* m_regPasswordField = nullptr;
    AuthButton* m_registerButton = nullptr;
    QPointer<QWidget> m_adminDialog;
    bool m_adminBusy = false;
    QPointer<QWidget> m_accountDialog;
    ProviderWatcher* m_watcher = nullptr;
};
