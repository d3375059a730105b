/*
 * Builds the organisation section's entry page: a title bar over a scrolling body whose stacked
 * widget holds the sign-in, registration and password recovery forms. The sign-in and registration
 * forms are rebuilt on each theme or language change, while the recovery form is created once and
 * kept. On its first show the page takes the session from the app context and starts listening
 * both for reset codes brought by links and for session changes. Each body redraw asks for a look
 * at the session's step, deferred to the event loop, which replaces the page with the dashboard
 * once signed in or opens the multi-account dialog. Opened for a recovery over a session, the page
 * skips that look and closes itself when the recovery is left.
 */
#include "screens/org/smart_account_screen.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/forgot_password_form.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "services/app/deep_link_service.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/org_section.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/app_logo.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/settings_button.h"
#include "widgets/common/smart_text_field.h"

SmartAccountScreen::SmartAccountScreen(SmartAccountEntry entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("SmartAccountScreen"));
    // However it was opened, the entry is its route's page: a reset link
    // brings this one back instead of stacking another.
    const bool overSession = m_entry == SmartAccountEntry::recoveryOverSession;
    Navigator::setRouteOf(this, overSession ? PageRoutes::passwordRecovery : PageRoutes::organisation);
    // The mode is set before buildFrame because applyTheme ends in showMode, which picks the form
    // for m_mode, so this entry starts on the recovery form.
    if (overSession)
        m_mode = AuthMode::forgotPassword;
    setAutoFillBackground(true);
    buildFrame();
    // Created after buildFrame because applyTheme dereferences m_forms; the callback rebuilds the
    // forms and redraws the body.
    m_watcher = new ProviderWatcher(this, [this] {
        applyTheme();
        redrawBody();
    });
}

SmartAccountScreen::~SmartAccountScreen()
{
    // Dialogs of this screen close with it.
    if (OverlayHost* host = OverlayHost::of(this)) {
        if (m_adminDialog)
            host->close(m_adminDialog);
        if (m_accountDialog)
            host->close(m_accountDialog);
    }
}

void SmartAccountScreen::buildFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setObjectName(QStringLiteral("smartAccountBar"));
    m_bar->setFixedHeight(70);
    m_bar->titleLabel()->hide();
    m_bar->row()->setContentsMargins(12, 0, 12, 0);
    // Stretches on both sides of the logo inserted at index 3 keep it centred between the back
    // button and the trailing actions.
    m_bar->row()->insertStretch(2, 1);
    m_bar->row()->insertWidget(3, new AppLogo(56, true, m_bar));
    m_bar->row()->insertStretch(4, 1);
    m_bar->addAction(new SettingsButton(m_bar));
    OrgPageFrame::closeOnBack(m_bar, this);
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));

    // The forms sit in the middle of the scrolling body, at most a column wide.
    QWidget* content = nullptr;
    QVBoxLayout* outer = nullptr;
    // content and outer are out parameters filled in by this call; both are used right after it.
    OrgPageFrame::addScrollingBody(this, column, QMargins(28, 24, 28, 24), -1, content, outer);
    // Equal stretches above and below centre the forms vertically when the body is taller than
    // them.
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    m_forms = new QStackedWidget(content);
    m_forms->setObjectName(QStringLiteral("authForms"));
    m_forms->setMaximumWidth(kMaxColumnWidth);
    m_forms->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch factor 100 against 1 on each side gives the forms almost all of the row up to
    // kMaxColumnWidth, and the side stretches split the rest; in a 1000 px row the forms stop at
    // 420 and each side takes about 290.
    row->addWidget(m_forms, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // The first call here creates all three forms and shows the one for the current mode.
    applyTheme();
}

QWidget* SmartAccountScreen::currentForm() const { return m_forms->currentWidget(); }

void SmartAccountScreen::applyTheme()
{
    OrgPageFrame::applyTheme(this, m_bar, ScreenContext::theme(this));

    // The sign-in and registration forms are built anew in the current theme
    // and language; the registration fields keep what was typed.
    const QString name = m_nameField ? m_nameField->text() : QString();
    const QString password = m_regPasswordField ? m_regPasswordField->text() : QString();
    // The recovery form restyles itself and keeps its step and fields.
    for (QWidget* old : {m_loginForm, m_registerForm}) {
        if (!old)
            continue;
        m_forms->removeWidget(old);
        // deleteLater defers destruction to the event loop, so a form whose own signal led to this
        // rebuild is not destroyed under its caller.
        old->deleteLater();
    }
    // Building reassigns m_nameField, m_regPasswordField and the buttons to the new widgets, so
    // later code never touches the discarded ones.
    m_loginForm = buildLoginForm();
    m_registerForm = buildRegisterForm();
    m_forms->insertWidget(0, m_loginForm);
    m_forms->insertWidget(1, m_registerForm);
    if (!m_forgotForm) {
        m_forgotForm = buildForgotPasswordForm();
        m_forms->addWidget(m_forgotForm);
    }
    // The captured text is written back into the fresh fields, which is how a theme or language
    // change keeps a half-filled registration.
    m_nameField->setText(name);
    m_regPasswordField->setText(password);
    // Removing the current form lets the stack fall to another page, so the target form is set
    // again here, without the cross-fade.
    showMode(false);
    if (m_adminDialog)
        refreshAdminDialog();
}

void SmartAccountScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The m_forms check skips language events that arrive before buildFrame has made the stack.
    if (event->type() == QEvent::LanguageChange && m_forms) {
        applyTheme();
        redrawBody();
    }
}

// ---- The forms ----------------------------------------------------------------

QWidget* SmartAccountScreen::buildLoginForm()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Built without a parent; the form is reparented when applyTheme inserts it into the stack.
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("login"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeIconTile(MaterialIcon::login, cs.primary, 80, form), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = OrgStyle::label(loc("loginTitle"), ResponsiveText::headlineMedium(this, cs.onSurface, 700), form);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(28);

    m_deviceButton = OrgStyle::filledButton(loc("deviceLoginButton"), MaterialIcon::phoneIphone, cs, form);
    m_deviceButton->setObjectName(QStringLiteral("deviceLoginButton"));
    connect(m_deviceButton, &QPushButton::clicked, this, [this] { onDeviceLogin(); });
    column->addWidget(m_deviceButton);
    column->addSpacing(8);
    auto* hint = OrgStyle::label(loc("deviceLoginHint"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), form);
    hint->setObjectName(QStringLiteral("deviceLoginHint"));
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addSpacing(20);

    m_ownerButton = OrgStyle::outlinedButton(loc("adminLoginTitle"), MaterialIcon::shield, cs, form);
    m_ownerButton->setObjectName(QStringLiteral("adminLoginButton"));
    connect(m_ownerButton, &QPushButton::clicked, this, &SmartAccountScreen::showAdminLoginDialog);
    column->addWidget(m_ownerButton);
    column->addSpacing(20);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    QPushButton* forgot = OrgStyle::outlinedButton(loc("forgotPassword"), 0, cs, form);
    forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    connect(forgot, &QPushButton::clicked, this, [this] { switchMode(AuthMode::forgotPassword); });
    QPushButton* create = OrgStyle::outlinedButton(loc("createAccountBtn"), 0, cs, form);
    create->setObjectName(QStringLiteral("createAccountButton"));
    connect(create, &QPushButton::clicked, this, [this] { switchMode(AuthMode::registerAccount); });
    row->addWidget(forgot, 1);
    row->addWidget(create, 1);
    column->addLayout(row);
    return form;
}

QWidget* SmartAccountScreen::buildRegisterForm()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("register"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeIconTile(MaterialIcon::personAdd, cs.secondary, 80, form), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = OrgStyle::label(loc("registerTitle"), ResponsiveText::headlineMedium(this, cs.onSurface, 700), form);
    title->setObjectName(QStringLiteral("registerTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(28);

    SmartTextField::Options nameOptions;
    nameOptions.label = loc("registerNameHint");
    nameOptions.icon = MaterialIcon::business;
    m_nameField = new SmartTextField(nameOptions, form);
    m_nameField->setObjectName(QStringLiteral("registerNameField"));
    SmartTextField::Options passwordOptions;
    passwordOptions.label = loc("registerPasswordHint");
    passwordOptions.icon = MaterialIcon::lockOutline;
    passwordOptions.obscureText = true;
    passwordOptions.onSubmitted = [this] { onRegister(); };
    m_regPasswordField = new SmartTextField(passwordOptions, form);
    m_regPasswordField->setObjectName(QStringLiteral("registerPasswordField"));
    // Held as a QPointer so that Enter in the name field only moves focus to the password field
    // while that field still exists.
    QPointer<SmartTextField> next(m_regPasswordField);
    connect(m_nameField, &SmartTextField::submitted, this, [next] {
        if (next)
            next->lineEdit()->setFocus();
    });
    // Any edit drops the registration errors; clearRegErrors only redraws when an error was
    // actually set.
    connect(m_nameField, &SmartTextField::textChanged, this, &SmartAccountScreen::clearRegErrors);
    connect(m_regPasswordField, &SmartTextField::textChanged, this, &SmartAccountScreen::clearRegErrors);
    column->addWidget(m_nameField);
    column->addSpacing(16);
    column->addWidget(m_regPasswordField);
    column->addSpacing(24);

    m_registerButton = new AuthButton(form);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setText(loc("registerBtn"));
    m_registerButton->apply(theme, cs.secondary);
    connect(m_registerButton, &QPushButton::clicked, this, [this] { onRegister(); });
    column->addWidget(m_registerButton);
    column->addSpacing(16);
    QPushButton* back = OrgStyle::outlinedButton(loc("loginBtn"), 0, cs, form);
    back->setObjectName(QStringLiteral("backToLoginButton"));
    connect(back, &QPushButton::clicked, this, [this] { switchMode(AuthMode::login); });
    column->addWidget(back);
    return form;
}

ForgotPasswordForm* SmartAccountScreen::buildForgotPasswordForm()
{
    auto* form = new ForgotPasswordForm();
    form->setObjectName(QStringLiteral("forgot"));
    // Both ways out go through leaveRecovery, which switches the form on the normal entry but
    // closes the page over a session.
    connect(form, &ForgotPasswordForm::backToSignInRequested, this, [this] { leaveRecovery(AuthMode::login); });
    connect(form, &ForgotPasswordForm::createAccountRequested, this,
            [this] { leaveRecovery(AuthMode::registerAccount); });
    // The new password is set: back to the sign-in form, where the owner signs in with it.
    connect(form, &ForgotPasswordForm::resetDone, this, [this](const QString& orgCode) {
        // For example, a signed-in owner of "AB12" setting a new password for " ab12 " ends the
        // session; a reset for any other organisation just leaves the recovery.
        if (resetEndedTheSession(orgCode))
            endSessionAfterReset();
        else
            leaveRecovery(AuthMode::login);
    });
    return form;
}

QString SmartAccountScreen::recoveryStep() const { return m_forgotForm->step(); }

QString SmartAccountScreen::verificationCode() const { return m_forgotForm->verificationCode(); }

// ---- Start and the session's step ---------------------------------------------

void SmartAccountScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Everything below runs on the first show only; later shows just repaint.
    if (m_started)
        return;
    AppContext* context = AppContext::of(this);
    // Without an app context there is no session, and the step look then does nothing.
    m_session = context ? context->session() : nullptr;
    m_started = true;
    connect(&DeepLinkService::resetCode(), &ValueNotifierBase::changed, this, &SmartAccountScreen::takeResetCode);
    // Reads the code at once as well, since a link may have set it before this page was shown.
    takeResetCode();
    if (m_session)
        connect(m_session, &SmartAccountProvider::changed, this, &SmartAccountScreen::redrawBody);
    // Deferred to the next event-loop pass so the session is only touched after the page has been
    // laid out and shown.
    QTimer::singleShot(0, this, &SmartAccountScreen::afterFirstFrame);
    redrawBody();
}

void SmartAccountScreen::afterFirstFrame()
{
    // The recovery over a session leaves the session alone.
    if (!m_session || m_entry == SmartAccountEntry::recoveryOverSession)
        return;
    // An already open session goes straight to the step look; otherwise the session restarts from
    // idle.
    if (m_session->step() == AccountAuthStep::loggedIn) {
        handleProviderUpdate();
        return;
    }
    m_session->resetToIdle();
    m_session->init();
}

bool SmartAccountScreen::isNearestEntry() const
{
    // For a stack [entry A, dashboard, entry B], A finds B above it and returns false, while B
    // returns true.
    const Navigator* nav = qobject_cast<const Navigator*>(parentWidget());
    if (!nav)
        return true; // not a page of a stack
    const int index = nav->indexOf(const_cast<SmartAccountScreen*>(this));
    if (index < 0)
        return false; // closed, waiting to be deleted
    for (int i = index + 1; i < nav->count(); ++i)
        if (qobject_cast<SmartAccountScreen*>(nav->widget(i)))
            return false;
    return true;
}

void SmartAccountScreen::takeResetCode()
{
    const std::optional<QString> code = DeepLinkService::resetCode().value();
    if (!code || code->isEmpty())
        return;
    // The entry a reset link brings forward takes the code, never one closed
    // or lying under another.
    if (!isNearestEntry())
        return;
    // The code is copied out before DeepLinkService::consume() is called.
    const QString resetCode = *code;
    DeepLinkService::consume();
    // The owner's sign-in dialog steps aside: the link asks for the recovery step.
    if (m_adminDialog) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(m_adminDialog);
    }
    // The mode is set here rather than through switchMode, whose form reset would empty the code
    // that startWithResetCode has just put in.
    m_mode = AuthMode::forgotPassword;
    m_forgotForm->startWithResetCode(resetCode);
    showMode(true);
    redrawBody();
}

void SmartAccountScreen::redrawBody()
{
    // While the session is loading, the sign-in buttons and the registration inputs are disabled
    // and the register button shows busy.
    const bool loading = m_session && m_session->step() == AccountAuthStep::loading;
    if (m_deviceButton)
        m_deviceButton->setEnabled(!loading);
    if (m_ownerButton)
        m_ownerButton->setEnabled(!loading);
    // The name field stands for the whole register form, whose fields and button are always built
    // together.
    if (m_nameField) {
        m_nameField->setFieldEnabled(!loading);
        m_nameField->setErrorText(m_nameError);
        m_regPasswordField->setFieldEnabled(!loading);
        m_regPasswordField->setErrorText(m_regPasswordError);
        m_registerButton->setBusy(loading);
    }
    scheduleStepLook();
}

void SmartAccountScreen::scheduleStepLook()
{
    // Several redraws in one event-loop pass lead to a single look, and none happens before the
    // first show.
    if (m_lookPending || !m_started)
        return;
    m_lookPending = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the look so that a redraw caused by it can schedule another
        // one.
        m_lookPending = false;
        handleProviderUpdate();
    });
}

void SmartAccountScreen::handleProviderUpdate()
{
    // m_leaving stops a second route replacement once the page is on its way out.
    if (!m_session || m_leaving || m_entry == SmartAccountEntry::recoveryOverSession)
        return;
    switch (m_session->step()) {
    case AccountAuthStep::loggedIn:
        if (Navigator* nav = Navigator::of(this)) {
            // Set before replaceRoute so that session changes emitted while the route is replaced
            // are ignored.
            m_leaving = true;
            nav->replaceRoute(this, PageRoutes::dashboard);
        }
        break;
    case AccountAuthStep::multiAccount:
        showMultiAccountDialog();
        break;
    default:
        break;
    }
}

void SmartAccountScreen::switchMode(AuthMode mode)
{
    m_mode = mode;
    // All field errors of every form are dropped when the mode changes, so none shows up again on
    // a later return.
    m_signInCodeError.reset();
    m_signInPasswordError.reset();
    m_nameError.reset();
    m_regPasswordError.reset();
    // Step "email", codes and passwords emptied; the e-mail and a running request stay.
    m_forgotForm->reset();
    showMode(true);
    redrawBody();
}

bool SmartAccountScreen::resetEndedTheSession(const QString& orgCode) const
{
    // A reset ends the owner sessions of its organisation on the server; a
    // member session is a device code, which no password touches.
    if (m_entry != SmartAccountEntry::recoveryOverSession || !m_session || !m_session->isOwnerSession())
        return false;
    const std::optional<QString>& signedIn = m_session->orgCode();
    // Both codes are trimmed and compared case-insensitively; an absent signed-in code never
    // matches.
    return signedIn && signedIn->trimmed().compare(orgCode.trimmed(), Qt::CaseInsensitive) == 0;
}

void SmartAccountScreen::endSessionAfterReset()
{
    // The session over which the password was reset ended with it: said at
    // once, not left to the next status poll, and the owner signs in again.
    Navigator* nav = Navigator::of(this);
    if (nav)
        CustomSnackBar::showError(nav, loc(SmartAccountProvider::endNoticeKey(QStringLiteral("password_reset"))));
    m_session->logout();
    // The entry here is always recoveryOverSession, so this closes the page rather than switching
    // forms.
    leaveRecovery(AuthMode::login);
    if (nav)
        OrgSection::reopen(nav);
}

void SmartAccountScreen::leaveRecovery(AuthMode mode)
{
    if (m_entry != SmartAccountEntry::recoveryOverSession) {
        switchMode(mode);
        return;
    }
    // No sign-in or registration stands over an open session: back to the page below.
    if (Navigator* nav = Navigator::of(this); nav && !m_leaving) {
        // Set first so that a second way out during the removal does not remove the page twice.
        m_leaving = true;
        nav->removePage(this);
    }
}

void SmartAccountScreen::showMode(bool animate)
{
    QWidget* target = m_mode == AuthMode::login ? m_loginForm
        : m_mode == AuthMode::registerAccount   ? m_registerForm
                                                : m_forgotForm;
    // Nothing to do when the target form is already current, which also skips a fade onto the same
    // form.
    if (m_forms->currentWidget() == target)
        return;
    // The cross-fade needs a visible stack with a form to grab; otherwise the switch is immediate.
    if (animate && m_forms->isVisible() && m_forms->currentWidget()) {
        // The old form fades out over the new one.
        auto* snapshot = new QLabel(m_forms->parentWidget());
        snapshot->setObjectName(QStringLiteral("modeCrossFade"));
        // Mouse events pass through the snapshot, so the new form takes clicks during the fade.
        snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The grab is taken before setCurrentWidget so the snapshot shows the old form.
        snapshot->setPixmap(m_forms->grab());
        // The label is a sibling of the stack with its geometry, so it lies exactly over the new
        // form.
        snapshot->setGeometry(m_forms->geometry());
        auto* effect = new QGraphicsOpacityEffect(snapshot);
        snapshot->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", snapshot);
        fade->setDuration(kCrossFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // The animation is a child of the snapshot, so deleting the snapshot when the fade ends
        // removes the animation and the effect with it.
        connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
        m_forms->setCurrentWidget(target);
        snapshot->show();
        snapshot->raise();
        fade->start();
        return;
    }
    m_forms->setCurrentWidget(target);
}

void SmartAccountScreen::clearLoginErrors()
{
    // Returns early so that typing without a shown error does not refresh the admin dialog on
    // every key.
    if (!m_signInCodeError && !m_signInPasswordError)
        return;
    m_signInCodeError.reset();
    m_signInPasswordError.reset();
    refreshAdminDialog();
}

void SmartAccountScreen::clearRegErrors()
{
    // Without an error to clear, no redraw happens, which keeps each keystroke from scheduling a
    // step look.
    if (!m_nameError && !m_regPasswordError)
        return;
    m_nameError.reset();
    m_regPasswordError.reset();
    redrawBody();
}
