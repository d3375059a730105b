// The dashboard's dialogs: the busy account slot, the code reminder and the
// owner's password asked before a page that acts for the organisation.
// Each closes its overlay with its answer; the dashboard awaits it.
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/preferences.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/org_style.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

namespace {

// Every dashboard dialog gets this fixed width in pixels through dashDialog().
constexpr int kDashDialogWidth = 400;

// A dialog card of the dashboard's width with its column and its title.
struct DashDialog {
    OrgDialogCard* card;
    QVBoxLayout* column;
};

// Builds an unparented card filled with surfaceContainerHigh, 24/24/24/20 margins and 12 px
// spacing, with the localized title from `titleKey` as its first row; `titleName` becomes the
// title label's object name. The callers add their body and buttons to the returned column, below
// the title, and the dashboard hands the card to the overlay host.
DashDialog dashDialog(const QWidget* screen, const QString& name, const QString& titleKey, const QString& titleName,
                      const ColorScheme& cs)
{
    auto* dialog = new OrgDialogCard();
    dialog->setObjectName(name);
    dialog->setFill(cs.surfaceContainerHigh);
    dialog->setFixedWidth(kDashDialogWidth);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    QLabel* title = OrgStyle::label(loc(titleKey), ResponsiveText::headlineSmall(screen, cs.onSurface, 700), dialog);
    title->setObjectName(titleName);
    column->addWidget(title);
    return {dialog, column};
}

// Closes the overlay of `dialog` with `answer` when the button is pressed.
void closesWith(QPushButton* button, QWidget* dialog, const QVariant& answer)
{
    // The dialog is the connection's context, so the slot goes away with it. The host is looked up
    // at click time because the dialog sits in an overlay only once it is shown; with no host the
    // click does nothing.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer] {
        if (OverlayHost* host = OverlayHost::of(dialog))
            host->close(dialog, answer);
    });
}

} // namespace

// The answer is true for taking over the account slot and false for signing out;
// showSlotBusyDialog() acts on it.
QWidget* SmartAccountDashboardScreen::buildSlotBusyDialog()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const auto [dialog, column] =
        dashDialog(this, QStringLiteral("slotBusyDialog"), QStringLiteral("accountSlotBusyTitle"),
                   QStringLiteral("slotBusyTitle"), cs);
    // A null session or an empty holder name gives "—", so the body never shows a blank where the
    // device name goes.
    const QString holder =
        m_session && !m_session->slotHolderName().isEmpty() ? m_session->slotHolderName() : QStringLiteral("—");
    QLabel* body = OrgStyle::label(loc("accountSlotBusyBody").replace(QStringLiteral("{device}"), holder),
                                   ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog);
    body->setObjectName(QStringLiteral("slotBusyBody"));
    column->addWidget(body);
    QPushButton* takeover = OrgStyle::filledButton(loc("accountSlotTakeover"), 0, cs, dialog);
    takeover->setObjectName(QStringLiteral("takeoverButton"));
    closesWith(takeover, dialog, true);
    QPushButton* leave = OrgStyle::outlinedButton(loc("logout"), 0, cs, dialog);
    leave->setObjectName(QStringLiteral("slotLogoutButton"));
    closesWith(leave, dialog, false);
    column->addWidget(takeover);
    column->addWidget(leave);
    return dialog;
}

// "Understood" stores the done preference for this organisation and closes with true. "Remind me
// later" closes with false and stores nothing, so maybeShowCodeReminder() shows the dialog again
// at its next check.
QWidget* SmartAccountDashboardScreen::buildCodeReminderDialog(const QString& orgCode)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const auto [dialog, column] =
        dashDialog(this, QStringLiteral("codeReminderDialog"), QStringLiteral("codeReminderTitle"),
                   QStringLiteral("codeReminderTitle"), cs);
    QLabel* desc =
        OrgStyle::label(loc("codeReminderDesc"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog);
    column->addWidget(desc);

    // The code in a tinted box with its copy button.
    auto* box = new QWidget(dialog);
    box->setObjectName(QStringLiteral("codeBox"));
    // Without this attribute, a plain QWidget does not paint the style sheet's background and
    // radius.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#codeBox { background: %1; border-radius: 12px; }")
                           .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.10))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 10, 8, 10);
    auto* code = new QLabel(orgCode, box);
    code->setObjectName(QStringLiteral("reminderCode"));
    // Plain text keeps the code from being read as rich text.
    code->setTextFormat(Qt::PlainText);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A code reads left to right in every language.
    code->setLayoutDirection(Qt::LeftToRight);
    QFont mono = CodeText::font(code->font());
    // The code's pixel size scales from 24 through the responsive text size, so it grows with the
    // screen like the rest of the text.
    mono.setPixelSize(qRound(ResponsiveText::getResponsiveSize(this, 24)));
    mono.setBold(true);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    code->setFont(mono);
    code->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(ControlStyle::cssColor(cs.primary)));
    row->addWidget(code, 1);
    auto* copy = new QToolButton(box);
    copy->setObjectName(QStringLiteral("copyCodeButton"));
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(MaterialIcon::icon(MaterialIcon::contentCopy, cs.primary, 22));
    copy->setIconSize(QSize(22, 22));
    copy->setToolTip(loc("copy"));
    copy->setAccessibleName(copy->toolTip());
    // Copying leaves the dialog open and confirms the copy with a snackbar over it.
    connect(copy, &QToolButton::clicked, dialog, [dialog, orgCode] {
        QGuiApplication::clipboard()->setText(orgCode);
        CustomSnackBar::showSuccess(dialog, loc("profileCodeCopied"));
    });
    row->addWidget(copy);
    column->addWidget(box);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    QPushButton* later = OrgStyle::outlinedButton(loc("remindMeLater"), 0, cs, dialog);
    later->setObjectName(QStringLiteral("remindLaterButton"));
    closesWith(later, dialog, false);
    QPushButton* understood = OrgStyle::filledButton(loc("understood"), 0, cs, dialog);
    understood->setObjectName(QStringLiteral("understoodButton"));
    // The key is the organisation code prefixed with "code_reminder_done_", so each organisation's
    // reminder is dismissed separately.
    const QString key = codeReminderDonePreference(orgCode);
    // Stored before the dialog closes, so the check that follows sees it.
    connect(understood, &QPushButton::clicked, dialog, [key] { Preferences::instance().setBool(key, true); });
    // Qt runs a signal's slots in the order they were connected, so this close runs after the
    // preference slot above. Connecting it first would close the dialog before the value is
    // stored.
    closesWith(understood, dialog, true);
    buttons->addWidget(later);
    buttons->addWidget(understood);
    column->addLayout(buttons);
    return dialog;
}

// Cancel closes with false. Submit and Enter both go to submitOwnerPassword(), which closes with
// true only when the backend accepts the password.
QWidget* SmartAccountDashboardScreen::buildOwnerPasswordDialog()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const auto [dialog, column] =
        dashDialog(this, QStringLiteral("ownerPasswordDialog"), QStringLiteral("adminLoginTitle"),
                   QStringLiteral("ownerPasswordTitle"), cs);
    SmartTextField::Options options;
    options.label = loc("loginPasswordAdminHint");
    options.icon = MaterialIcon::lockOutline;
    options.obscureText = true;
    auto* password = new SmartTextField(options, dialog);
    password->setObjectName(QStringLiteral("ownerPasswordField"));
    column->addWidget(password);
    // Any edit clears the error left by the last attempt.
    connect(password, &SmartTextField::textChanged, password, [password] { password->setErrorText(std::nullopt); });

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    QPushButton* cancel = OrgStyle::outlinedButton(loc("cancel"), 0, cs, dialog);
    cancel->setObjectName(QStringLiteral("ownerPasswordCancel"));
    closesWith(cancel, dialog, false);
    QPushButton* submit = OrgStyle::filledButton(loc("loginBtn"), 0, cs, dialog);
    submit->setObjectName(QStringLiteral("ownerPasswordSubmit"));
    // The dialog can be closed and deleted while a submission awaits the backend; the guard lets
    // submitOwnerPassword() see that.
    QPointer<QWidget> guard(dialog);
    connect(submit, &QPushButton::clicked, this, [this, guard] { submitOwnerPassword(guard); });
    connect(password, &SmartTextField::submitted, this, [this, guard] { submitOwnerPassword(guard); });
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    column->addLayout(buttons);
    // Focus is deferred to the next event-loop pass, after the caller has handed the dialog to the
    // overlay host and it is on screen.
    QTimer::singleShot(0, password, [password] { password->lineEdit()->setFocus(); });
    return dialog;
}
