// The sign-in screen's requests: the owner's sign-in, the device sign-in and
// the registration, each mapping the session's outcome to a field error or a toast.
#include "core/app_localizations.h"
#include "providers/smart_account_provider.h"
#include "screens/org/smart_account_screen.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

// Checks both fields locally first, then asks the session to sign in; only an error or
// needPassword step afterwards is turned into a message, and any other step leaves the dialog as
// it is.
QCoro::Task<> SmartAccountScreen::onLogin()
{
    if (!m_session)
        co_return;
    // The screen may be destroyed while the request is awaited, so the guard is checked before any
    // member is touched again.
    QPointer<SmartAccountScreen> self(this);
    const QString code = m_signInCode.trimmed();
    const QString password = m_signInPassword.trimmed();
    m_signInCodeError = code.isEmpty() ? std::optional<QString>(loc("fieldRequired")) : std::nullopt;
    m_signInPasswordError = password.isEmpty() ? std::optional<QString>(loc("fieldRequired")) : std::nullopt;
    if (code.isEmpty() || password.isEmpty()) {
        refreshAdminDialog();
        co_return;
    }
    // Both fields passed, so earlier field errors are cleared and the dialog is redrawn before the
    // request runs.
    m_signInCodeError.reset();
    m_signInPasswordError.reset();
    refreshAdminDialog();
    QCoro::Task<void> signingIn = m_session->loginAsAdmin(code, password);
    co_await std::move(signingIn);
    if (!self || !m_session)
        co_return;
    const AccountAuthStep step = m_session->step();
    // Both steps are treated as a refused attempt; the need_password reason below then goes to the
    // password field.
    if (step != AccountAuthStep::error && step != AccountAuthStep::needPassword)
        co_return;
    const QString error = m_session->error().value_or(QString());
    if (error == QLatin1String("no_internet")) {
        CustomSnackBar::showError(this, loc("noInternetConnection"));
    } else if (error == QLatin1String("account_not_found")) {
        m_signInCodeError = loc("orgNotFound");
    } else if (error == QLatin1String("rate_limited")) {
        CustomSnackBar::showError(this, loc("tooManyAttempts"));
    } else if (error == QLatin1String("pro_closed")) {
        CustomSnackBar::showInfo(this, loc("proComingSoon"));
    } else if (error == QLatin1String("not_an_operator_device")) {
        // The password was right, but the operators' organisation serves only
        // its member devices.
        CustomSnackBar::showError(this, loc("notAnOperatorDevice"));
    } else if (error.isEmpty() || error == QLatin1String("wrong_password") || error == QLatin1String("need_password")) {
        // An empty reason also lands here: when no reason is given, the failure shows as a wrong
        // code or password under the password field.
        m_signInPasswordError = loc("wrongCodeOrPassword");
    } else {
        // A time-out or another failure's own text: the request failed, not the password.
        CustomSnackBar::showError(this, loc("networkError"));
    }
    refreshAdminDialog();
}

// Asks whether this device has accounts. An idle step afterwards means none were found and an
// error step gets a toast; any other step shows nothing here.
QCoro::Task<> SmartAccountScreen::onDeviceLogin()
{
    if (!m_session)
        co_return;
    QPointer<SmartAccountScreen> self(this);
    clearLoginErrors();
    QCoro::Task<void> asking = m_session->checkDeviceAccounts();
    co_await std::move(asking);
    if (!self || !m_session)
        co_return;
    const AccountAuthStep step = m_session->step();
    if (step == AccountAuthStep::idle) {
        CustomSnackBar::showInfo(this, loc("deviceHasNoAccounts"));
    } else if (step == AccountAuthStep::error) {
        const QString error = m_session->error().value_or(QString());
        if (error == QLatin1String("no_internet"))
            CustomSnackBar::showError(this, loc("noInternetConnection"));
        else if (error == QLatin1String("rate_limited"))
            CustomSnackBar::showError(this, loc("tooManyAttempts"));
        else
            CustomSnackBar::showError(this, loc("networkError"));
    }
}

// Uses the same local check as sign-in, but on the registration fields, and redraws the whole body
// instead of the dialog.
QCoro::Task<> SmartAccountScreen::onRegister()
{
    if (!m_session || !m_nameField)
        co_return;
    QPointer<SmartAccountScreen> self(this);
    const QString name = m_nameField->text().trimmed();
    const QString password = m_regPasswordField->text().trimmed();
    m_nameError = name.isEmpty() ? std::optional<QString>(loc("fieldRequired")) : std::nullopt;
    m_regPasswordError = password.isEmpty() ? std::optional<QString>(loc("fieldRequired")) : std::nullopt;
    if (name.isEmpty() || password.isEmpty()) {
        redrawBody();
        co_return;
    }
    m_nameError.reset();
    m_regPasswordError.reset();
    redrawBody();
    QCoro::Task<void> creating = m_session->createOrg(name, password);
    co_await std::move(creating);
    // Only an error step is reported; every other outcome is left to the session's own state.
    if (!self || !m_session || m_session->step() != AccountAuthStep::error)
        co_return;
    const QString error = m_session->error().value_or(QString());
    if (error == QLatin1String("no_internet")) {
        CustomSnackBar::showError(this, loc("noInternetConnection"));
    } else if (error == QLatin1String("org_already_exists") || error == QLatin1String("org_exists")
               || error.contains(QLatin1String("duplicate")) || error.contains(QLatin1String("unique"))) {
        // Besides the two named codes, any reason containing "duplicate" or "unique" counts as a
        // taken name and shows under the name field instead of as a toast.
        m_nameError = loc("orgAlreadyExists");
        redrawBody();
    } else if (error == QLatin1String("rate_limited")) {
        CustomSnackBar::showError(this, loc("tooManyAttempts"));
    } else {
        CustomSnackBar::showError(this, loc("networkError"));
    }
}
