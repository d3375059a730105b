/*
 * Walks a user through password recovery on one of two roads, showing one step at a time. On the
 * code road the user gives an e-mail, then the account code and the one-time code sent to it, then
 * a new password. On the request road the user gives an account code and e-mail, gets a recovery
 * request token, and shares it through the channels the contact settings allow. build makes every
 * control once, hidden; render shows the current step's controls and sets every text. Each request
 * handler sets busy, awaits SmartAccountService, returns if the form is gone, then moves m_step
 * and calls render.
 */
#include "screens/org/forgot_password_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/org_style.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/common/smart_text_field.h"

namespace {

// Looks up the translation of a fixed key, so texts follow the current language each time they are
// set.
QString recoveryText(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

} // namespace

ForgotPasswordForm::ForgotPasswordForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ForgotPasswordForm"));
    // build must run first: applyTheme and render use the widgets it creates.
    build();
    // When the watched providers change, the callback restyles and resets every text, so a change
    // of theme or language shows without rebuilding the form.
    m_watcher = new ProviderWatcher(this, [this] {
        applyTheme();
        render();
    });
    applyTheme();
    render();
}

// ---- Building ------------------------------------------------------------------

void ForgotPasswordForm::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_iconTile = new QLabel(this);
    m_iconTile->setObjectName(QStringLiteral("recoveryIcon"));
    m_iconTile->setFixedSize(80, 80);
    m_iconTile->setAlignment(Qt::AlignCenter);
    column->addWidget(m_iconTile, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("recoveryTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(24);

    // Holds only the current step's widgets; render empties it and fills it again on every call.
    m_stepLayout = new QVBoxLayout();
    m_stepLayout->setContentsMargins(0, 0, 0, 0);
    m_stepLayout->setSpacing(14);
    column->addLayout(m_stepLayout);
    column->addSpacing(20);

    // These helpers create each control hidden and parented to the form; only render shows them,
    // and only when they belong to the step.
    auto field = [this](const char* name, SmartTextField::Options options) {
        auto* f = new SmartTextField(std::move(options), this);
        f->setObjectName(QLatin1String(name));
        f->hide();
        return f;
    };
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setCursor(Qt::PointingHandCursor);
        b->hide();
        return b;
    };
    auto action = [this](const char* name) {
        auto* b = new AuthButton(this);
        b->setObjectName(QLatin1String(name));
        b->hide();
        return b;
    };
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        l->hide();
        return l;
    };

    // The e-mail field serves both the e-mail step and the identity step of the request road.
    m_email = field("recoveryEmail",
                    {.label = recoveryText("forgotPasswordEmailHint"),
                     .icon = MaterialIcon::email,
                     .keyboardType = Qt::ImhEmailCharactersOnly,
                     .onSubmitted = [this] {
                         // Enter submits whichever step the field is in: the identity in the
                         // identity step, the one-time code request anywhere else.
                         if (m_step == kStepQrIdentity)
                             _onQrIdentitySubmit();
                         else
                             _onForgotSendOtp();
                     }});
    m_otp = field("verificationCode",
                  {.label = recoveryText("resetPasswordOtpHint"),
                   .icon = MaterialIcon::pin,
                   .keyboardType = Qt::ImhDigitsOnly,
                   .onSubmitted = [this] { _onForgotVerify(); }});
    m_orgCode =
        field("recoveryAccountCode",
              {.label = recoveryText("resetPasswordCodeHint"), .icon = MaterialIcon::badge, .onSubmitted = [this] {
                   // In the code step the account code sits above the one-time code field, so
                   // Enter moves on to it rather than submitting.
                   m_otp->lineEdit()->setFocus();
               }});
    m_confirmPassword = field("confirmPassword",
                              {.label = recoveryText("resetPasswordConfirmHint"),
                               .icon = MaterialIcon::lockReset,
                               .onSubmitted = [this] { _onForgotReset(); },
                               .obscureText = true});
    // Enter here moves to the confirm field; Enter in the confirm field submits the reset.
    m_newPassword = field("newPassword",
                          {.label = recoveryText("resetPasswordNewHint"),
                           .icon = MaterialIcon::lock,
                           .onSubmitted = [this] { m_confirmPassword->lineEdit()->setFocus(); },
                           .obscureText = true});
    m_identityCode = field("identityAccountCode",
                           {.label = recoveryText("loginCodeHint"), .icon = MaterialIcon::badge, .onSubmitted = [this] {
                                // In the identity step the e-mail field follows the account code,
                                // so Enter moves to it.
                                m_email->lineEdit()->setFocus();
                            }});

    // Account codes are read and typed again: their fields show them in the code face.
    for (SmartTextField* f : {m_orgCode, m_identityCode})
        CodeText::apply(f->lineEdit());

    // Created here in any order; render sets the order in which a step shows them.
    m_sendButton = action("sendButton");
    m_qrLink = button("qrRecoveryLink");
    m_sentNote = label("sentNote");
    m_verifyButton = action("verifyButton");
    m_resendButton = button("resendButton");
    m_setTitle = label("setPasswordTitle");
    m_resetButton = action("resetButton");
    m_identityDesc = label("identityDescription");
    m_identityButton = action("identityButton");
    m_backButton = button("backButton");
    m_contactDesc = label("contactDescription");
    m_noneLabel = label("contactNone");
    m_contactLogin = button("contactLoginButton");

    connect(m_sendButton, &QPushButton::clicked, this, &ForgotPasswordForm::_onForgotSendOtp);
    // Resend repeats the send request with the e-mail still in the field, and is open to the same
    // blank and busy checks.
    connect(m_resendButton, &QPushButton::clicked, this, &ForgotPasswordForm::_onForgotSendOtp);
    connect(m_qrLink, &QPushButton::clicked, this, &ForgotPasswordForm::_switchToQrRecovery);
    connect(m_verifyButton, &QPushButton::clicked, this, &ForgotPasswordForm::_onForgotVerify);
    connect(m_resetButton, &QPushButton::clicked, this, &ForgotPasswordForm::_onForgotReset);
    connect(m_identityButton, &QPushButton::clicked, this, &ForgotPasswordForm::_onQrIdentitySubmit);
    // Going back keeps the typed e-mail; the identity errors stay set but render only shows the
    // e-mail one in the identity step.
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        m_step = kStepEmail;
        render();
    });
    // Both sign-in buttons go through leaveTo, which clears the form before signalling.
    connect(m_contactLogin, &QPushButton::clicked, this, [this] { leaveTo(false); });

    // The sign-in and create-account row; render hides it on the request road, where the contact
    // step has its own sign-in button.
    m_bottomRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_bottomRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_loginButton = new QPushButton(m_bottomRow);
    m_loginButton->setObjectName(QStringLiteral("recoveryLoginButton"));
    m_createButton = new QPushButton(m_bottomRow);
    m_createButton->setObjectName(QStringLiteral("recoveryCreateButton"));
    for (QPushButton* b : {m_loginButton, m_createButton}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(44);
        row->addWidget(b, 1);
    }
    connect(m_loginButton, &QPushButton::clicked, this, [this] { leaveTo(false); });
    connect(m_createButton, &QPushButton::clicked, this, [this] { leaveTo(true); });
    column->addWidget(m_bottomRow);
    column->addStretch(1);
}

void ForgotPasswordForm::applyTheme()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    using ControlStyle::cssColor;
    m_iconTile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 20px;").arg(cssColor(atOpacity(cs.primary, 0.12))));
    m_title->setFont(ScreenContext::font(font(), 22, 700));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));
    for (QLabel* l : {m_identityDesc, m_contactDesc, m_noneLabel}) {
        l->setFont(ScreenContext::font(font(), 14));
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurfaceVariant)));
    }
    m_setTitle->setFont(ScreenContext::font(font(), 16, 600));
    m_setTitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));
    m_sentNote->setFont(ScreenContext::font(font(), 13));
    m_sentNote->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 12px;")
            .arg(cssColor(cs.onSurface), cssColor(atOpacity(cs.primary, 0.08)), cssColor(atOpacity(cs.primary, 0.20))));
    for (AuthButton* b : {m_sendButton, m_verifyButton, m_resetButton, m_identityButton}) {
        b->setFont(ScreenContext::font(font(), 15, 600));
        b->apply(ScreenContext::theme(this));
    }
    const QString textButton =
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 12px;"
                       " border-radius: 16px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:disabled { color: %3; }")
            .arg(cssColor(cs.primary), cssColor(atOpacity(cs.primary, 0.08)), cssColor(atOpacity(cs.onSurface, 0.38)));
    for (QPushButton* b : {m_qrLink, m_resendButton, m_backButton, m_contactLogin}) {
        b->setFont(ScreenContext::font(font(), 14, 600));
        b->setStyleSheet(textButton);
    }
    const QString outlined =
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; padding: 10px;"
                       " border-radius: 14px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { color: %4; border-color: %4; }")
            .arg(cssColor(cs.primary), cssColor(cs.outline), cssColor(atOpacity(cs.primary, 0.08)),
                 cssColor(atOpacity(cs.onSurface, 0.38)));
    for (QPushButton* b : {m_loginButton, m_createButton}) {
        b->setFont(ScreenContext::font(font(), 14, 600));
        b->setStyleSheet(outlined);
    }

    // The channel buttons lay out their icon and label themselves (so they stay
    // centred right to left) and are made anew in the current colours and language.
    const bool channelsEnabled = m_whatsappButton ? m_whatsappButton->isEnabled() : false;
    // On the first call both pointers are still null, so these deletes do nothing. Later calls
    // remove the old buttons; render, which the watcher calls next, places the new ones if the
    // contact step is shown.
    delete m_whatsappButton;
    delete m_emailButton;
    m_whatsappButton = OrgStyle::filledButton(recoveryText("contactViaWhatsapp"), MaterialIcon::chat, cs, this);
    m_whatsappButton->setObjectName(QStringLiteral("whatsappButton"));
    m_emailButton = OrgStyle::outlinedButton(recoveryText("contactViaEmail"), MaterialIcon::email, cs, this);
    m_emailButton->setObjectName(QStringLiteral("emailButton"));
    for (QPushButton* b : {m_whatsappButton, m_emailButton}) {
        b->hide();
        b->setEnabled(channelsEnabled);
    }
    // Each new button gets its own connection; the tasks shareVia returns are not kept.
    connect(m_whatsappButton, &QPushButton::clicked, this, [this] { shareVia(true); });
    connect(m_emailButton, &QPushButton::clicked, this, [this] { shareVia(false); });
}

// ---- Showing a step ----------------------------------------------------------

void ForgotPasswordForm::render()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Both request-road steps share the QR icon and title and hide the bottom row.
    const bool qrRoad = m_step == kStepQrIdentity || m_step == kStepQrContact;
    // The defaults cover the one-time code step and the password step; only the e-mail step and
    // the request road change them.
    char32_t icon = MaterialIcon::drafts;
    const char* title = "resetPasswordTitle";
    if (qrRoad) {
        icon = MaterialIcon::qrCode;
        title = "qrRecoveryTitle";
    } else if (m_step == kStepEmail) {
        icon = MaterialIcon::lockReset;
        title = "forgotPasswordTitle";
    }
    m_iconTile->setPixmap(MaterialIcon::pixmap(icon, cs.primary, 42, devicePixelRatioF()));
    m_title->setText(recoveryText(title));

    // Texts of every control, in the current language.
    m_email->setLabel(recoveryText("forgotPasswordEmailHint"));
    // Every label and button text is set again on each render, so a language change reaches hidden
    // controls as well.
    m_orgCode->setLabel(recoveryText("resetPasswordCodeHint"));
    m_otp->setLabel(recoveryText("resetPasswordOtpHint"));
    m_newPassword->setLabel(recoveryText("resetPasswordNewHint"));
    m_confirmPassword->setLabel(recoveryText("resetPasswordConfirmHint"));
    m_identityCode->setLabel(recoveryText("loginCodeHint"));
    m_sendButton->setText(recoveryText("forgotPasswordSendBtn"));
    m_resendButton->setText(recoveryText("forgotPasswordSendBtn"));
    m_qrLink->setText(recoveryText("qrRecoveryLink"));
    m_sentNote->setText(recoveryText("resetPasswordSentDesc"));
    m_verifyButton->setText(recoveryText("resetPasswordVerifyBtn"));
    m_setTitle->setText(recoveryText("resetPasswordSetTitle"));
    m_resetButton->setText(recoveryText("resetPasswordBtn"));
    m_identityDesc->setText(recoveryText("qrRecoveryIdentityDesc"));
    m_identityButton->setText(recoveryText("qrRecoveryVerifyBtn"));
    m_backButton->setText(recoveryText("back"));
    m_contactDesc->setText(recoveryText("qrRecoveryContactDesc"));
    m_noneLabel->setText(recoveryText("contactNoneAvailable"));
    m_contactLogin->setText(recoveryText("loginBtn"));
    m_loginButton->setText(recoveryText("loginBtn"));
    m_createButton->setText(recoveryText("createAccountBtn"));

    // The step's widgets, in order.
    QList<QWidget*> shown;
    // Widgets listed here are centred in the step layout; all others fill its width.
    QList<QWidget*> centred;
    if (m_step == kStepEmail) {
        shown = {m_email, m_sendButton, m_qrLink};
        centred = {m_qrLink};
    } else if (m_step == kStepOtp) {
        shown = {m_sentNote, m_orgCode, m_otp, m_verifyButton, m_resendButton};
        centred = {m_resendButton};
    } else if (m_step == kStepPassword) {
        shown = {m_setTitle, m_newPassword, m_confirmPassword, m_resetButton};
    } else if (m_step == kStepQrIdentity) {
        shown = {m_identityDesc, m_identityCode, m_email, m_identityButton, m_backButton};
        centred = {m_backButton};
    } else {
        // The contact step offers WhatsApp and e-mail only where the settings enable them; with no
        // settings (a failed fetch) or neither channel, it shows the no-contact text instead. The
        // sign-in button shows either way.
        const bool anyChannel =
            m_contactSettings && (m_contactSettings->recoveryWaEnabled || m_contactSettings->recoveryEmailEnabled);
        if (anyChannel) {
            shown << m_contactDesc;
            if (m_contactSettings->recoveryWaEnabled)
                shown << m_whatsappButton;
            if (m_contactSettings->recoveryEmailEnabled)
                shown << m_emailButton;
        } else {
            shown << m_noneLabel;
        }
        shown << m_contactLogin;
        centred = {m_contactLogin};
    }
    // Only the layout items are deleted; the widgets stay owned by the form and are added again
    // below.
    while (m_stepLayout->count() > 0)
        delete m_stepLayout->takeAt(0);
    const QList<QWidget*> all = {m_email,        m_orgCode,         m_otp,
                                 m_newPassword,  m_confirmPassword, m_identityCode,
                                 m_sendButton,   m_qrLink,          m_sentNote,
                                 m_verifyButton, m_resendButton,    m_setTitle,
                                 m_resetButton,  m_identityDesc,    m_identityButton,
                                 m_backButton,   m_contactDesc,     m_whatsappButton,
                                 m_emailButton,  m_noneLabel,       m_contactLogin};
    // Every control not in the step is hidden, so a control shared by two steps, such as the
    // e-mail field, stays visible when it is in both.
    for (QWidget* w : all)
        if (!shown.contains(w))
            w->hide();
    for (QWidget* w : shown) {
        m_stepLayout->addWidget(w, 0, centred.contains(w) ? Qt::Alignment(Qt::AlignHCenter) : Qt::Alignment());
        w->show();
    }
    // The bottom row is shown on the e-mail, code and password steps only.
    m_bottomRow->setVisible(!qrRoad);

    // Field labels and the identity errors.
    m_email->setErrorText(m_step == kStepQrIdentity ? m_identityEmailError : std::nullopt);
    // The account code error always shows on its field, but the e-mail error only shows in the
    // identity step, so a required-field error never follows the shared e-mail field back to the
    // e-mail step.
    m_identityCode->setErrorText(m_identityCodeError);
    // Reapplies the busy state so controls shown just now match it.
    setBusy(m_busy);
    Q_EMIT stateChanged();
}

void ForgotPasswordForm::setBusy(bool busy)
{
    m_busy = busy;
    for (SmartTextField* f : {m_email, m_orgCode, m_otp, m_newPassword, m_confirmPassword, m_identityCode})
        f->setFieldEnabled(!busy);
    for (AuthButton* b : {m_sendButton, m_verifyButton, m_resetButton, m_identityButton})
        b->setBusy(busy);
    for (QPushButton* b : {m_qrLink, m_resendButton, m_backButton})
        b->setEnabled(!busy);
    // The channel buttons follow whether a request token is held, not the busy flag: they stay
    // disabled until the identity request returns a token.
    const bool held = m_requestCode.has_value();
    m_whatsappButton->setEnabled(held);
    m_emailButton->setEnabled(held);
}

// ---- Entry and exit ---------------------------------------------------------------

void ForgotPasswordForm::clearCodesAndPasswords()
{
    // The e-mail field is left as typed; only codes, passwords, the token, the contact settings
    // and the identity errors are cleared.
    for (SmartTextField* f : {m_otp, m_orgCode, m_newPassword, m_confirmPassword, m_identityCode})
        f->clear();
    m_requestCode.reset();
    m_contactSettings.reset();
    m_identityCodeError.reset();
    m_identityEmailError.reset();
    m_step = kStepEmail;
}

QString ForgotPasswordForm::verificationCode() const { return m_otp->text(); }

void ForgotPasswordForm::reset()
{
    clearCodesAndPasswords();
    render();
}

// Opens straight on the one-time code step with the code filled in; the user still types the
// account code, and the e-mail may be blank.
void ForgotPasswordForm::startWithResetCode(const QString& code)
{
    m_step = kStepOtp;
    m_otp->setText(code);
    render();
}

void ForgotPasswordForm::leaveTo(bool toRegister)
{
    // Clears the form first so it opens on a clean e-mail step the next time it is shown.
    reset();
    if (toRegister)
        Q_EMIT createAccountRequested();
    else
        Q_EMIT backToSignInRequested();
}

// The override wins; otherwise the code comes from the session of the app context, and none when
// either is missing.
std::optional<QString> ForgotPasswordForm::deviceCode() const
{
    if (m_deviceCodeOverride)
        return m_deviceCodeOverride;
    if (AppContext* app = AppContext::of(this))
        if (SmartAccountProvider* session = app->session())
            return session->deviceCode();
    return std::nullopt;
}

QString ForgotPasswordForm::languageCode() const { return ScreenContext::language(this); }

// ---- Error texts ---------------------------------------------------------------------

QString ForgotPasswordForm::resetErrKey(const std::optional<QString>& code)
{
    // Maps error codes from the backend to translation keys; "banned" shows the same text as
    // "expired".
    static const std::pair<const char*, const char*> table[] = {
        {"not_found", "forgotPasswordNotFound"},
        {"no_internet", "noInternetConnection"},
        // A failed or timed-out request is not a wrong account.
        {"network_error", "networkError"},
        {"wrong_otp", "resetPasswordWrongOtp"},
        {"wrong_code", "resetPasswordWrongCode"},
        {"rate_limited", "tooManyAttempts"},
        {"expired", "resetPasswordExpired"},
        {"banned", "resetPasswordExpired"},
        {"weak_password", "resetPasswordWeak"},
        {"email_send_failed", "resetPasswordEmailFailed"},
    };
    // With no code or an unknown one, the not-found text is used: "rate_limited" gives
    // "tooManyAttempts", while "timeout" or none gives "forgotPasswordNotFound".
    if (code)
        for (const auto& [c, key] : table)
            if (*code == QLatin1String(c))
                return QLatin1String(key);
    return QStringLiteral("forgotPasswordNotFound");
}

QString ForgotPasswordForm::_resetErr(const std::optional<QString>& code)
{
    return AppLocalizations::translate(resetErrKey(code));
}

// ---- The one-time-code road --------------------------------------------------------

void ForgotPasswordForm::_onForgotSendOtp()
{
    // A blank e-mail or a request already running is ignored; sendOtp then runs on its own, and
    // its task is not awaited here.
    if (m_email->text().trimmed().isEmpty() || m_busy)
        return;
    sendOtp();
}

QCoro::Task<> ForgotPasswordForm::sendOtp()
{
    // The form can be deleted while the request is pending; self becomes null then, and nothing
    // after the await touches members.
    QPointer<ForgotPasswordForm> self(this);
    const QString email = m_email->text().trimmed();
    setBusy(true);
    // The device code may be none; it is passed on as it is.
    QCoro::Task<MessageResult> calling = SmartAccountService::sendPasswordResetOtp(deviceCode(), email, languageCode());
    const MessageResult result = co_await std::move(calling);
    if (!self)
        co_return;
    // Busy is cleared before the step changes, so render below shows the new step's controls
    // enabled.
    setBusy(false);
    if (result.success) {
        m_step = kStepOtp;
        render();
        CustomSnackBar::showSuccess(this, recoveryText("resetPasswordSentDesc"));
    } else {
        CustomSnackBar::showError(this, _resetErr(result.message));
    }
}

void ForgotPasswordForm::_onForgotVerify()
{
    // Both the one-time code and the account code are needed; a blank in either, or a running
    // request, does nothing.
    if (m_otp->text().trimmed().isEmpty() || m_orgCode->text().trimmed().isEmpty() || m_busy)
        return;
    verifyOtp();
}

QCoro::Task<> ForgotPasswordForm::verifyOtp()
{
    QPointer<ForgotPasswordForm> self(this);
    // An empty e-mail is sent as it is (after a reset link there may be none).
    const QString email = m_email->text().trimmed();
    const QString otp = m_otp->text().trimmed();
    const QString orgCode = m_orgCode->text().trimmed();
    setBusy(true);
    // The account code goes before the one-time code in this call.
    QCoro::Task<MessageResult> calling = SmartAccountService::verifyResetOtp(deviceCode(), email, orgCode, otp);
    const MessageResult result = co_await std::move(calling);
    if (!self)
        co_return;
    setBusy(false);
    if (result.success) {
        m_step = kStepPassword;
        render();
    } else {
        CustomSnackBar::showError(this, _resetErr(result.message));
    }
}

void ForgotPasswordForm::_onForgotReset()
{
    // Both entries are trimmed before comparing, so "abc " and "abc" match, and the trimmed
    // password is the one sent.
    const QString password = m_newPassword->text().trimmed();
    const QString confirm = m_confirmPassword->text().trimmed();
    if (password.isEmpty() || confirm.isEmpty() || m_busy)
        return;
    // A mismatch is reported here, with no request sent.
    if (password != confirm) {
        CustomSnackBar::showError(this, recoveryText("resetPasswordMismatch"));
        return;
    }
    resetPasswordRequest();
}

QCoro::Task<> ForgotPasswordForm::resetPasswordRequest()
{
    QPointer<ForgotPasswordForm> self(this);
    const QString email = m_email->text().trimmed();
    const QString otp = m_otp->text().trimmed();
    // The account code is read before the request because reset clears its field, and resetDone
    // still needs it.
    const QString orgCode = m_orgCode->text().trimmed();
    const QString password = m_newPassword->text().trimmed();
    setBusy(true);
    QCoro::Task<MessageResult> calling =
        SmartAccountService::resetPassword(deviceCode(), email, password, orgCode, otp);
    const MessageResult result = co_await std::move(calling);
    if (!self)
        co_return;
    setBusy(false);
    if (result.success) {
        CustomSnackBar::showSuccess(this, recoveryText("resetPasswordSuccess"));
        // The form is cleared before resetDone, so the listener receives the account code while
        // the form is already back on the e-mail step.
        reset();
        Q_EMIT resetDone(orgCode);
    } else {
        CustomSnackBar::showError(this, _resetErr(result.message));
    }
}

// ---- The recovery request road --------------------------------------------------------

void ForgotPasswordForm::_switchToQrRecovery()
{
    // The e-mail text is kept, so an address typed in the e-mail step carries into the identity
    // step.
    m_step = kStepQrIdentity;
    m_identityCodeError.reset();
    m_identityEmailError.reset();
    render();
}

void ForgotPasswordForm::_onQrIdentitySubmit()
{
    if (m_busy)
        return;
    // Both fields are checked before returning, so both errors can show at once: with a code typed
    // and the e-mail blank, only the e-mail error is set.
    const bool noCode = m_identityCode->text().trimmed().isEmpty();
    const bool noEmail = m_email->text().trimmed().isEmpty();
    if (noCode || noEmail) {
        m_identityCodeError = noCode ? std::optional<QString>(recoveryText("fieldRequired")) : std::nullopt;
        m_identityEmailError = noEmail ? std::optional<QString>(recoveryText("fieldRequired")) : std::nullopt;
        render();
        return;
    }
    submitIdentity();
}

QCoro::Task<> ForgotPasswordForm::submitIdentity()
{
    QPointer<ForgotPasswordForm> self(this);
    const QString orgCode = m_identityCode->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString device = deviceCode().value_or(QString());
    // Busy is set directly; render then applies it to the controls through setBusy.
    m_busy = true;
    m_identityCodeError.reset();
    m_identityEmailError.reset();
    render();
    QCoro::Task<TokenResult> requesting =
        SmartAccountService::createRecoveryRequest(device, email, languageCode(), orgCode);
    const TokenResult result = co_await std::move(requesting);
    if (!self)
        co_return;
    // A success without a token, or with an empty one, counts as a failure.
    if (!result.success || !result.token || result.token->isEmpty()) {
        m_busy = false;
        // A request lost to the network is not a wrong account: a toast, no field error.
        const QString code = result.message.value_or(QString());
        // Only lost-connection codes give a toast; any other failure, a success without a token
        // included, marks the account code as not found.
        if (!result.success && (code == QLatin1String("no_internet") || code == QLatin1String("network_error"))) {
            render();
            CustomSnackBar::showError(this, _resetErr(code));
            co_return;
        }
        m_identityCodeError = recoveryText("forgotPasswordNotFound");
        render();
        co_return;
    }
    // Contact settings are fetched with the same device and account code; the form moves to the
    // contact step even if this returns none.
    QCoro::Task<std::optional<ContactSettings>> fetching = SmartAccountService::getContactSettings(device, orgCode);
    std::optional<ContactSettings> settings = co_await std::move(fetching);
    if (!self)
        co_return;
    m_busy = false;
    // Holding the token is what enables the channel buttons when render calls setBusy.
    m_requestCode = result.token;
    m_contactSettings = std::move(settings);
    m_step = kStepQrContact;
    render();
}

QCoro::Task<> ForgotPasswordForm::shareVia(bool whatsapp)
{
    // With no token or no contact settings there is nothing to share.
    if (!m_requestCode || !m_contactSettings)
        co_return;
    const QString token = *m_requestCode;
    // The language picks which WhatsApp number, address and subject the settings give.
    const QString lang = ScreenContext::language(this);
    if (whatsapp) {
        const std::optional<QString> number = m_contactSettings->getRecoveryWaNumberForLang(lang);
        // With no number for the language, the token is shared in the generic way, without a
        // target.
        if (number) {
            QCoro::Task<> sharing = QrRequestShareService::shareTokenToWhatsApp(this, token, *number);
            co_await std::move(sharing);
        } else {
            QCoro::Task<> sharing = QrRequestShareService::shareToken(this, token);
            co_await std::move(sharing);
        }
        co_return;
    }
    const std::optional<QString> address = m_contactSettings->getRecoveryEmailForLang(lang);
    const QString subject = m_contactSettings->getEmailSubjectForLang(lang);
    // With no address for the language, the token is shared in the generic way; the subject is
    // only used when an address exists.
    if (address) {
        QCoro::Task<> sharing = QrRequestShareService::shareTokenToEmail(this, token, *address, subject);
        co_await std::move(sharing);
    } else {
        QCoro::Task<> sharing = QrRequestShareService::shareToken(this, token);
        co_await std::move(sharing);
    }
}
