// The sign-in screen's two dialogs: the owner's sign-in and the account choice.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/org_style.h"
#include "screens/org/smart_account_screen.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/smart_text_field.h"

namespace {

// Fixed width of the owner's sign-in card; the fields and buttons lay out inside it.
constexpr int kAdminDialogWidth = 400;
// Shared width of the prompt and the account list. A name is cut to 250 px (340 - 90) so it fits
// beside the 40 px avatar, the spacing and the row margins.
constexpr int kChoiceWidth = 340;
// Cap on the list's height; a longer list scrolls inside this height instead of growing the
// dialog.
constexpr int kChoiceListMaxHeight = 320;

// Builds a title row with a 24 px icon tinted in the primary colour and a bold headline that takes
// the stretch. The text style is sized from context, the screen, while the row belongs to parent,
// the dialog.
QWidget* dialogTitle(char32_t icon, const QString& text, const ColorScheme& cs, QWidget* context, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.primary, 24));
    layout->addWidget(glyph);
    QLabel* title = OrgStyle::label(text, ResponsiveText::headlineSmall(context, cs.onSurface, 700), row);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title, 1);
    return row;
}

// The circle with the first letter of an account's name.
class InitialAvatar : public QWidget {
public:
    // Takes a fixed 40×40 size. It ignores the mouse so that clicks on it reach the row button it
    // sits in, and its accessible name is the letter.
    InitialAvatar(QString letter, QColor fill, QColor ink, QWidget* parent)
        : QWidget(parent)
        , m_letter(std::move(letter))
        , m_fill(std::move(fill))
        , m_ink(std::move(ink))
    {
        setObjectName(QStringLiteral("accountInitial"));
        setAccessibleName(m_letter);
        setFixedSize(40, 40);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Fills the whole square as an antialiased circle, then centres the letter in a bold 18 px
    // font in the ink colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(rect());
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(m_ink);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    QColor m_fill;
    QColor m_ink;
};

} // namespace

// ---- Owner's sign-in ---------------------------------------------------------------

void SmartAccountScreen::showAdminLoginDialog()
{
    // Does nothing without an overlay host or while this dialog is already shown, so repeated
    // calls never stack a second copy.
    OverlayHost* host = OverlayHost::of(this);
    if (!host || (m_adminDialog && host->isShown(m_adminDialog)))
        return;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* dialog = new OrgDialogCard();
    dialog->setObjectName(QStringLiteral("adminLoginDialog"));
    dialog->setFill(cs.surfaceContainerHigh);
    dialog->setFixedWidth(kAdminDialogWidth);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(dialogTitle(MaterialIcon::shield, loc("adminLoginTitle"), cs, this, dialog));
    column->addSpacing(20);

    SmartTextField::Options codeOptions;
    codeOptions.label = loc("loginCodeHint");
    codeOptions.icon = MaterialIcon::badge;
    // The fields start with the screen's stored values and errors, so a reopened dialog shows what
    // was typed and any error still standing.
    codeOptions.errorText = m_signInCodeError;
    auto* code = new SmartTextField(codeOptions, dialog);
    code->setObjectName(QStringLiteral("signInCodeField"));
    CodeText::apply(code->lineEdit());
    code->setText(m_signInCode);
    SmartTextField::Options passwordOptions;
    passwordOptions.label = loc("loginPasswordAdminHint");
    passwordOptions.icon = MaterialIcon::lockOutline;
    passwordOptions.obscureText = true;
    passwordOptions.errorText = m_signInPasswordError;
    auto* password = new SmartTextField(passwordOptions, dialog);
    password->setObjectName(QStringLiteral("signInPasswordField"));
    password->setText(m_signInPassword);
    column->addWidget(code);
    column->addSpacing(14);
    column->addWidget(password);
    column->addSpacing(20);

    // Each edit is written back to the screen's members and clears the errors. That is how a
    // reopened dialog keeps the typed values.
    connect(code, &SmartTextField::textChanged, this, [this](const QString& text) {
        m_signInCode = text;
        clearLoginErrors();
    });
    connect(password, &SmartTextField::textChanged, this, [this](const QString& text) {
        m_signInPassword = text;
        clearLoginErrors();
    });
    // Enter in the code field moves focus to the password. Enter in the password field submits,
    // the same as the button does.
    connect(code, &SmartTextField::submitted, password, [password] { password->lineEdit()->setFocus(); });
    // The guard turns null once the dialog is destroyed. Each handler checks it, so a signal that
    // arrives late does nothing.
    QPointer<QWidget> guard(dialog);
    connect(password, &SmartTextField::submitted, this, [this, guard] {
        if (guard)
            submitAdminDialog(guard);
    });

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new QPushButton(loc("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 10px 14px; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(ControlStyle::cssColor(cs.primary),
                                   ControlStyle::cssColor(atOpacity(cs.onSurface, 0.38))));
    connect(cancel, &QPushButton::clicked, this, [host, guard] {
        if (guard)
            host->close(guard);
    });
    QPushButton* submit = OrgStyle::filledButton(loc("loginBtn"), 0, cs, dialog);
    submit->setObjectName(QStringLiteral("submitButton"));
    submit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    submit->setMinimumWidth(110);
    // The ring is a hidden child of the submit button. refreshAdminDialog centres it and shows it
    // while a sign-in runs.
    auto* ring = new ProgressRing(16, 2, submit);
    ring->setColor(cs.onPrimary);
    ring->hide();
    connect(submit, &QPushButton::clicked, this, [this, guard] {
        if (guard)
            submitAdminDialog(guard);
    });
    actions->addWidget(cancel);
    actions->addWidget(submit);
    column->addLayout(actions);

    // Cleared for every new dialog. submitAdminDialog returns without clearing it when its dialog
    // was closed or replaced, and a leftover true would disable this dialog.
    m_adminBusy = false;
    m_adminDialog = dialog;
    OverlayHost::Options options;
    // A click outside the card closes it, just as cancel does.
    options.barrierDismissible = true;
    host->showAndForget(dialog, options);
    // Runs after showing, so the errors and busy state are applied and the ring is placed using
    // the button's laid-out size.
    refreshAdminDialog();
    code->lineEdit()->setFocus();
}

// Finds the controls by the object names set in showAdminLoginDialog. If any one is missing it
// changes nothing, so renaming a control there silently stops these updates.
void SmartAccountScreen::refreshAdminDialog()
{
    if (!m_adminDialog)
        return;
    auto* code = m_adminDialog->findChild<SmartTextField*>(QStringLiteral("signInCodeField"));
    auto* password = m_adminDialog->findChild<SmartTextField*>(QStringLiteral("signInPasswordField"));
    auto* cancel = m_adminDialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* submit = m_adminDialog->findChild<QPushButton*>(QStringLiteral("submitButton"));
    auto* ring = submit ? submit->findChild<ProgressRing*>() : nullptr;
    if (!code || !password || !cancel || !submit || !ring)
        return;
    code->setErrorText(m_signInCodeError);
    password->setErrorText(m_signInPasswordError);
    code->setFieldEnabled(!m_adminBusy);
    password->setFieldEnabled(!m_adminBusy);
    cancel->setEnabled(!m_adminBusy);
    submit->setEnabled(!m_adminBusy);
    // While busy the button text is emptied, so only the spinning ring shows on it.
    submit->setText(m_adminBusy ? QString() : loc("loginBtn"));
    ring->move((submit->width() - ring->width()) / 2, (submit->height() - ring->height()) / 2);
    ring->setVisible(m_adminBusy);
    // The error texts can add or remove lines, so the card is resized to fit them.
    m_adminDialog->adjustSize();
}

// The busy flag drops a second submit, for example Enter and a click together, while the first
// sign-in is still running.
QCoro::Task<> SmartAccountScreen::submitAdminDialog(QWidget* dialog)
{
    if (m_adminBusy)
        co_return;
    // The screen and the dialog may both be gone once the await resumes; these guards are checked
    // before any member is touched.
    QPointer<SmartAccountScreen> self(this);
    QPointer<QWidget> open(dialog);
    m_adminBusy = true;
    refreshAdminDialog();
    QCoro::Task<> signingIn = onLogin();
    co_await std::move(signingIn);
    // A dialog that was closed or replaced during the sign-in is left alone, and so is the busy
    // state.
    if (!self || !open || open != m_adminDialog)
        co_return;
    // With no session the step counts as idle. A signed-in or multi-account step closes this
    // dialog, and the account choice takes over in the latter case. Any other step keeps the
    // dialog open with the errors and turns the controls back on.
    const AccountAuthStep step = m_session ? m_session->step() : AccountAuthStep::idle;
    if (step == AccountAuthStep::loggedIn || step == AccountAuthStep::multiAccount) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(open);
        co_return;
    }
    m_adminBusy = false;
    refreshAdminDialog();
}

// ---- Account choice ------------------------------------------------------------------

void SmartAccountScreen::showMultiAccountDialog()
{
    // Needs a session, because the rows come from its account list.
    OverlayHost* host = OverlayHost::of(this);
    // One choice at a time: a redraw while it is open does not stack another.
    if (!host || !m_session || (m_accountDialog && host->isShown(m_accountDialog)))
        return;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* dialog = new OrgDialogCard();
    dialog->setObjectName(QStringLiteral("accountChoiceDialog"));
    dialog->setFill(cs.surfaceContainerHigh);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(dialogTitle(MaterialIcon::switchAccount, loc("multiAccountTitle"), cs, this, dialog));
    column->addSpacing(12);
    QLabel* prompt =
        OrgStyle::label(loc("multiAccountPrompt"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog);
    prompt->setFixedWidth(kChoiceWidth);
    column->addWidget(prompt);
    column->addSpacing(12);

    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("accountList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kChoiceWidth);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    QPointer<QWidget> guard(dialog);
    // With no account list the loop adds nothing, and the dialog shows only the prompt and cancel.
    const QList<ordered_json> accounts = m_session->accounts().value_or(QList<ordered_json>());
    for (const ordered_json& entry : accounts) {
        const QString name = json::optString(entry, "name").value_or(QString());
        // Only a role equal to "admin" gets the manager badge; a missing or other role reads as
        // member.
        const bool manager = json::optString(entry, "role") == QStringLiteral("admin");
        auto* row = new QPushButton(list);
        row->setObjectName(QStringLiteral("accountRow"));
        row->setCursor(Qt::PointingHandCursor);
        row->setFixedHeight(64);
        row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; background: transparent; }"
                                          "QPushButton:hover, QPushButton:focus { background: %1; }")
                               .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.08))));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(12);
        // For example "maria" gives "M". An empty name gives "?", so the avatar is never blank.
        const QString letter = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
        layout->addWidget(new InitialAvatar(letter, cs.primaryContainer, cs.onPrimaryContainer, row));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* nameLabel = new QLabel(row);
        nameLabel->setObjectName(QStringLiteral("accountName"));
        nameLabel->setTextFormat(Qt::PlainText);
        // A label aligns plain text by the text's own direction; a Latin name
        // in a right-to-left layout would start at the left edge, away from
        // its avatar and badge, so the side follows the layout instead.
        nameLabel->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter
                                | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
        ResponsiveText::bodyLarge(this, cs.onSurface, 700).applyTo(nameLabel);
        // The name is cut with an ellipsis at 250 px, for example a very long name ends in "…"
        // before the row's edge.
        nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, kChoiceWidth - 90));
        nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* badge = new QLabel(loc(manager ? "multiAccountManager" : "multiAccountMember"), row);
        badge->setObjectName(QStringLiteral("accountBadge"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QColor tint = manager ? cs.tertiary : cs.secondary;
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 1px 8px;"
                                            " font-size: 11px; font-weight: 600; }")
                                 .arg(ControlStyle::cssColor(tint), ControlStyle::cssColor(atOpacity(tint, 0.14))));
        texts->addWidget(nameLabel);
        // The leading alignment keeps the badge at its own width on the start side, instead of
        // stretched across the row.
        texts->addWidget(badge, 0, Qt::AlignLeading);
        layout->addLayout(texts, 1);
        // Each row keeps its own copy of the account entry. The dialog is closed first, then the
        // session signs in with that entry.
        connect(row, &QPushButton::clicked, this, [this, host, guard, entry] {
            if (guard)
                host->close(guard);
            if (m_session)
                m_session->loginWithChosenAccount(entry);
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    // For example, 3 rows take 3×64 + 2×4 = 200 px and show in full. 6 rows take 404 px and are
    // capped at 320 px with scrolling.
    scroll->setFixedHeight(std::min(kChoiceListMaxHeight, list->sizeHint().height()));
    // The viewport and the list stay unfilled, so the card's fill shows behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll);
    column->addSpacing(8);

    auto* cancel = new QPushButton(loc("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 10px 14px; }")
                              .arg(ControlStyle::cssColor(cs.primary)));
    // Cancelling closes the dialog and returns the session to idle.
    connect(cancel, &QPushButton::clicked, this, [this, host, guard] {
        if (guard)
            host->close(guard);
        if (m_session)
            m_session->resetToIdle();
    });
    column->addWidget(cancel, 0, Qt::AlignTrailing);

    m_accountDialog = dialog;
    OverlayHost::Options options;
    // A click outside does not close it. The only ways out are a row or cancel, and each one tells
    // the session what to do next.
    options.barrierDismissible = false;
    host->showAndForget(dialog, options);
}
