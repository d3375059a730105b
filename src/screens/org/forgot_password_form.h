#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/wallet_models.h"

class AuthButton;
class QBoxLayout;
class QLabel;
class QPushButton;
class SmartTextField;
class ProviderWatcher;

// The password recovery form of the sign-in screen. Two roads:
// - by e-mail: a one-time code goes to the account's recovery e-mail; the
//   owner enters the account code and that code, then a new password twice;
// - by recovery request: the owner proves account code and recovery e-mail,
//   receives a request code and shares it as a QR image with the operators
//   through the channel they switched on.
//
// Steps: "email", "otp", "password", "qrIdentity", "qrContact". The recovery
// e-mail field serves both roads. While a request runs the fields, the step's
// action and its text button are disabled; the bottom row ("Sign In",
// "Create Account") stays enabled, so the user can leave meanwhile. Requests
// never change the organisation session.
class ForgotPasswordForm : public QWidget {
    Q_OBJECT
public:
    static inline const QString kStepEmail = QStringLiteral("email");
    static inline const QString kStepOtp = QStringLiteral("otp");
    static inline const QString kStepPassword = QStringLiteral("password");
    static inline const QString kStepQrIdentity = QStringLiteral("qrIdentity");
    static inline const QString kStepQrContact = QStringLiteral("qrContact");

    explicit ForgotPasswordForm(QWidget* parent = nullptr);

    QString step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& requestCode() const { return m_requestCode; }
    QString verificationCode() const;

    // Entering the form: step "email"; codes and passwords emptied, the request
    // code and the contact settings dropped. The e-mail is kept.
    void reset();
    // A reset link's code: step "otp" with the code in the verification field.
    void startWithResetCode(const QString& code);

    // The device code sent with the requests: this one when set, else the
    // organisation session's.
    void setDeviceCode(std::optional<QString> deviceCode) { m_deviceCodeOverride = std::move(deviceCode); }

    // The localization key of a one-time-code error code.
    static QString resetErrKey(const std::optional<QString>& code);
    // Its text in the current language.
    static QString _resetErr(const std::optional<QString>& code);

    // Actions, also run by the buttons and the keyboard.
    void _onForgotSendOtp();
    void _onForgotVerify();
    void _onForgotReset();
    void _switchToQrRecovery();
    void _onQrIdentitySubmit();

Q_SIGNALS:
    void backToSignInRequested();
    void createAccountRequested();
    // The new password of the organisation `orgCode` was set; the form is
    // back at step "email".
    void resetDone(const QString& orgCode);
    // Emitted after every change of what the form shows.
    void stateChanged();

private:
    void build();
    void render();
    void applyTheme();
    void setBusy(bool busy);
    void clearCodesAndPasswords();
    void leaveTo(bool toRegister);
    std::optional<QString> deviceCode() const;
    QString languageCode() const;
    QCoro::Task<> sendOtp();
    QCoro::Task<> verifyOtp();
    QCoro::Task<> resetPasswordRequest();
    QCoro::Task<> submitIdentity();
    QCoro::Task<> shareVia(bool whatsapp);

    QString m_step = kStepEmail;
    bool m_busy = false;
    std::optional<QString> m_requestCode;
    std::optional<ContactSettings> m_contactSettings;
    std::optional<QString> m_identityCodeError;
    std::optional<QString> m_identityEmailError;
    std::optional<QString> m_deviceCodeOverride;

    QLabel* m_iconTile = nullptr;
    QLabel* m_title = nullptr;
    QBoxLayout* m_stepLayout = nullptr;
    QWidget* m_bottomRow = nullptr;

    SmartTextField* m_email = nullptr;
    SmartTextField* m_orgCode = nullptr;
    SmartTextField* m_otp = nullptr;
    SmartTextField* m_newPassword = nullptr;
    SmartTextField* m_confirmPassword = nullptr;
    SmartTextField* m_identityCode = nullptr;

    AuthButton* m_sendButton = nullptr;
    QPushButton* m_qrLink = nullptr;
    QLabel* m_sentNote = nullptr;
    AuthButton* m_verifyButton = nullptr;
    QPushButton* m_resendButton = nullptr;
    QLabel* m_setTitle = nullptr;
    AuthButton* m_resetButton = nullptr;
    QLabel* m_identityDesc = nullptr;
    AuthButton* m_identityButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QLabel* m_contactDesc = nullptr;
    QPushButton* m_whatsappButton = nullptr;
    QPushButton* m_emailButton = nullptr;
    QLabel* m_noneLabel = nullptr;
    QPushButton* m_contactLogin = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_createButton = nullptr;
    ProviderWatcher* m_watcher = nullptr;
};
