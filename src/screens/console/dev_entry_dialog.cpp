/*
 * Shows a modal overlay that signs an operator in with an organisation code and password, then
 * opens the organisation section. A developer who is already signed in skips the dialog. The
 * widgets are gathered into a shared DevEntryParts, which the Enter button, the password's Return
 * key and the submit coroutine all share. devEntrySubmit may first ask to sign out another
 * organisation's session. It then calls loginAsAdmin and accepts only a developer session; any
 * other result is signed out and reported in the error line. Every pointer to a widget is guarded,
 * so a coroutine resuming after the dialog has closed stops quietly.
 */
#include "screens/console/dev_entry_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "ui/app_context.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/org_section.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// The entry dialog's panel: Escape closes it unless a sign-in is under way
// (a tap outside never does).
class DevEntryPanel : public QFrame {
public:
    using QFrame::QFrame;

    std::function<bool()> isBusy;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // If isBusy was never set, Escape is passed on like any other key. Other keys and Escape
        // with modifiers also go to QFrame.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isBusy && !isBusy()) {
            if (onEscape)
                onEscape();
            event->accept();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// What a submit works on; the widgets are gone once the dialog has closed.
struct DevEntryParts {
    // The only raw pointer besides enterStack, which is owned by the enter button and is touched
    // only after checking that the dialog still exists.
    OverlayHost* host = nullptr;
    QPointer<QFrame> dialog;
    QPointer<QWidget> opener;
    QPointer<SmartAccountProvider> session;
    QPointer<UnifiedQRTextField> code;
    QPointer<UnifiedQRTextField> password;
    QPointer<QLabel> error;
    QPointer<QPushButton> cancel;
    QPointer<QPushButton> enter;
    QStackedLayout* enterStack = nullptr;
    // Guards against a second submit and against Cancel or Escape while a sign-in is running.
    bool busy = false;
    // Another organisation's session was signed out for this entry: its pages go.
    bool replacedSession = false;

    void setBusy(bool on)
    {
        // The flag is updated even after the dialog is gone, so later submits still see the true
        // state.
        busy = on;
        if (!dialog)
            return;
        code->setEnabled(!on);
        password->setEnabled(!on);
        cancel->setEnabled(!on);
        enter->setEnabled(!on);
        // Page 1 is the progress ring and page 0 is the "Enter" label.
        enterStack->setCurrentIndex(on ? 1 : 0);
    }
    void showError(const std::optional<QString>& text)
    {
        if (!dialog)
            return;
        // nullopt both clears and hides the line; any other value shows it, even when empty.
        error->setText(text.value_or(QString()));
        error->setVisible(text.has_value());
        relayoutSoon();
    }
    // Asks the window to place the dialog again by its size hint once it has
    // been polished or has grown by the error line.
    void relayoutSoon()
    {
        QPointer<QFrame> panel = dialog;
        // The timer uses the panel as its context, so it is dropped if the panel is deleted first.
        // The posted LayoutRequest makes the window re-read the panel's size hint.
        QTimer::singleShot(0, panel, [panel] {
            if (!panel)
                return;
            panel->updateGeometry();
            if (QWidget* w = panel->window())
                QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
        });
    }
    // Closes the dialog and opens the organisation section over the opener:
    // an open section comes forward; one that belonged to the session signed
    // out for this entry is opened anew.
    void accept()
    {
        if (dialog)
            host->close(dialog);
        if (opener) {
            Navigator* nav = Navigator::of(opener);
            // reopen is used because the section open before belonged to the session that was just
            // signed out.
            if (replacedSession)
                OrgSection::reopen(nav);
            else
                OrgSection::open(nav);
        }
    }
};

QCoro::Task<> devEntrySubmit(std::shared_ptr<DevEntryParts> parts)
{
    // The shared parts object is kept alive for the whole coroutine. Only the widgets and session
    // inside it can disappear.
    if (parts->busy || !parts->dialog || !parts->session)
        co_return;
    const QString accountCode = parts->code->text().trimmed();
    const QString secret = parts->password->text(); // sent as typed
    // An empty code or password does nothing and shows no error. The code is trimmed, but the
    // password is not.
    if (accountCode.isEmpty() || secret.isEmpty())
        co_return;
    // Another organisation is signed in: it is signed out only when the
    // operator says so, before anything is sent.
    if (parts->session->step() == AccountAuthStep::loggedIn) {
        QCoro::Task<bool> asking =
            AppDialogs::showConfirm(parts->dialog, loc("devEntrySignOutTitle"), loc("devEntrySignOutBody"),
                                    loc("logout"), loc("cancel"), false);
        const bool signOut = co_await std::move(asking);
        // Waiting for the confirm suspends the coroutine, so the dialog and session are checked
        // again. Declining leaves the other session untouched.
        if (!parts->dialog || !parts->session || !signOut)
            co_return;
        if (parts->session->step() == AccountAuthStep::loggedIn && parts->session->isDeveloper()) {
            // An operator's session opened meanwhile: nothing to replace.
            parts->accept();
            co_return;
        }
        // The sign-out happens before any credentials are sent, and replacedSession makes accept()
        // reopen the section.
        parts->session->logout();
        parts->replacedSession = true;
    }
    // Setting busy first disables Cancel, Escape and repeat submits before the stale error
    // disappears.
    parts->setBusy(true);
    parts->showError(std::nullopt);
    QCoro::Task<void> signingIn = parts->session->loginAsAdmin(accountCode, secret, AuthOrigin::devEntry);
    co_await std::move(signingIn);
    // The dialog may have closed during sign-in; then the result is not shown anywhere.
    if (!parts->dialog || !parts->session)
        co_return;
    if (parts->session->step() == AccountAuthStep::loggedIn && parts->session->isDeveloper()) {
        parts->accept();
        co_return;
    }
    // Valid credentials of an account that is not a developer's do not survive.
    if (parts->session->step() == AccountAuthStep::loggedIn)
        parts->session->logout();
    parts->setBusy(false);
    // Only this exact error string gets its own message. Every other failure, including a
    // non-developer account that was just signed out, shows the generic one.
    const bool notOperator = parts->session->step() == AccountAuthStep::error
        && parts->session->error() == QStringLiteral("not_an_operator_device");
    parts->showError(loc(notOperator ? "notAnOperatorDevice" : "devEntryFailed"));
}

} // namespace

QCoro::Task<> showDevEntryDialog(QWidget* context)
{
    // Without an overlay host there is nothing to show in, and the task ends immediately.
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    QPointer<QWidget> opener(context);
    AppContext* app = AppContext::of(context);
    QPointer<SmartAccountProvider> session(app ? app->session() : nullptr);

    // An operator already signed in goes straight to the organisation
    // section: the open one comes forward, never a second one.
    if (session && session->step() == AccountAuthStep::loggedIn && session->isDeveloper()) {
        OrgSection::open(Navigator::of(context));
        co_return;
    }

    const ThemeData& theme = ScreenContext::theme(context);
    // Created without a parent, so it copies the opener's layout direction below. The overlay host
    // takes the panel when it shows it.
    auto* dialog = new DevEntryPanel();
    dialog->setObjectName(QStringLiteral("devEntryDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setMinimumWidth(400);
    dialog->setMaximumWidth(480);
    dialog->setLayoutDirection(context->layoutDirection());
    // The fields' editors stay see-through: a field paints its resting label
    // behind its editor, which the panel's style would otherwise fill.
    dialog->setStyleSheet(QStringLiteral("#devEntryDialog { background: %1; border-radius: 20px; }"
                                         " #devEntryDialog QLabel { color: %2; background: transparent; }"
                                         " #devEntryDialog QLineEdit { background: transparent; }")
                              .arg(ControlStyle::cssColor(theme.canvasColor), ControlStyle::cssColor(theme.textColor)));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::security, theme.colorScheme.primary, 26));
    auto* title = new QLabel(loc("devEntryTitle"), dialog);
    title->setObjectName(QStringLiteral("devEntryTitle"));
    title->setFont(ScreenContext::font(dialog->font(), 20, 700));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    auto* desc = new QLabel(loc("devEntryDesc"), dialog);
    desc->setObjectName(QStringLiteral("devEntryDesc"));
    desc->setWordWrap(true);
    column->addWidget(desc);

    UnifiedQRTextField::Options codeOptions;
    codeOptions.label = loc("orgCode");
    codeOptions.icon = MaterialIcon::badge;
    codeOptions.autofocus = true;
    auto* code = new UnifiedQRTextField(codeOptions, dialog);
    code->setObjectName(QStringLiteral("devEntryCode"));
    // Only the code field receives CodeText's treatment; the password field does not.
    CodeText::apply(code->lineEdit());
    column->addWidget(code);

    UnifiedQRTextField::Options passwordOptions;
    passwordOptions.label = loc("password");
    passwordOptions.icon = MaterialIcon::lock;
    passwordOptions.obscureText = true;
    auto* password = new UnifiedQRTextField(passwordOptions, dialog);
    password->setObjectName(QStringLiteral("devEntryPassword"));
    column->addWidget(password);

    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("devEntryError"));
    error->setWordWrap(true);
    error->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(ControlStyle::cssColor(theme.colorScheme.error)));
    error->hide();
    column->addWidget(error);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new QPushButton(loc("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("devEntryCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setMinimumHeight(40);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                       " padding: 0 14px; font-weight: 600; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(ControlStyle::cssColor(theme.colorScheme.primary), ControlStyle::cssColor(QColor(128, 128, 128))));
    auto* enter = new QPushButton(dialog);
    enter->setObjectName(QStringLiteral("devEntryEnter"));
    enter->setCursor(Qt::PointingHandCursor);
    enter->setMinimumSize(96, 40);
    enter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                        " padding: 0 18px; font-weight: 600; }"
                                        " QPushButton:disabled { background: %3; }")
                             .arg(ControlStyle::cssColor(ControlStyle::filledButtonFill(theme)),
                                  ControlStyle::cssColor(theme.colorScheme.onPrimary),
                                  ControlStyle::cssColor(QColor(128, 128, 128, 120))));
    // The button shows its label, or a small progress ring while busy.
    auto* enterStack = new QStackedLayout(enter);
    enterStack->setStackingMode(QStackedLayout::StackOne);
    // The label ignores the mouse, so clicks over it reach the button underneath; the ring holder
    // does the same.
    auto* enterLabel = new QLabel(loc("enter"), enter);
    enterLabel->setAlignment(Qt::AlignCenter);
    enterLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    enterLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; background: transparent; }")
                                  .arg(ControlStyle::cssColor(theme.colorScheme.onPrimary)));
    auto* ringHolder = new QWidget(enter);
    ringHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* ringRow = new QHBoxLayout(ringHolder);
    ringRow->setContentsMargins(0, 0, 0, 0);
    auto* ring = new BusySpinner(theme.colorScheme.onPrimary, 16, ringHolder);
    ring->setObjectName(QStringLiteral("devEntryBusy"));
    ring->setFixedSize(16, 16);
    ringRow->addWidget(ring, 0, Qt::AlignCenter);
    enterStack->addWidget(enterLabel);
    enterStack->addWidget(ringHolder);
    actions->addWidget(cancel);
    actions->addWidget(enter);
    column->addLayout(actions);

    auto parts = std::make_shared<DevEntryParts>();
    parts->host = host;
    parts->dialog = dialog;
    parts->opener = opener;
    parts->session = session;
    parts->code = code;
    parts->password = password;
    parts->error = error;
    parts->cancel = cancel;
    parts->enter = enter;
    parts->enterStack = enterStack;
    // All handlers share the same parts object, so a submit started with Enter also blocks Escape
    // and Cancel.
    dialog->isBusy = [parts] { return parts->busy; };
    dialog->onEscape = [host, dialog] { host->close(dialog); };
    // A Return in the password field submits just like clicking Enter. Both connections use the
    // dialog as context and end when it does.
    const auto submit = [parts] { devEntrySubmit(parts); };
    QObject::connect(enter, &QPushButton::clicked, dialog, [submit] { submit(); });
    QObject::connect(password->lineEdit(), &QLineEdit::returnPressed, dialog, [submit] { submit(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [host, dialog, parts] {
        if (!parts->busy)
            host->close(dialog);
    });
    // Focusing is delayed until the event loop runs, after the field is shown; focusing an editor
    // that is not yet visible would not take effect.
    QTimer::singleShot(0, code, [code] { code->editor()->setFocus(); });

    parts->relayoutSoon();
    OverlayHost::Options options;
    // A tap outside the panel never closes it. Only Cancel, Escape or a successful entry do.
    options.barrierDismissible = false;
    QCoro::Task<QVariant> showing = host->show(dialog, options);
    // Waits until the host reports the overlay closed; the returned value is ignored.
    co_await std::move(showing);
}
