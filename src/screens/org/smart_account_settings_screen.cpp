/*
 * Shows an organisation's settings as collapsible cards: an info card always, plus recovery email,
 * phone and password cards only when the session acts for the organisation. All screen state lives
 * in members (typed texts, error keys, saving flags, expanded and revealed flags, the email form
 * state), and rebuild() throws the rows away and recreates every widget from those members, so
 * each handler changes members and then calls rebuild(). Actions are QCoro coroutines that
 * validate input, sometimes pass an ad gate, call SmartAccountService, and after every await check
 * through a QPointer and isOpen() that the screen is still there before touching state. The
 * recovery email change is a state machine: idle, sending, otpEntry and verifying, with a
 * countdown and an attempt counter that can end it in banned.
 */
#include "screens/org/smart_account_settings_screen.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <utility>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/language_provider.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "screens/org/settings_view.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/smart_text_field.h"

namespace {

// Builds a flat tool button with a 20 px Material icon. The tip is used as both tooltip and
// accessible name, so hover text and screen readers say the same thing. The parent may be nullptr:
// infoContent passes nullptr for trailing buttons, and revealRow reparents them into its row.
QToolButton* settingsIconButton(const QString& name, char32_t icon, const QColor& color, const QString& tip,
                                QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MaterialIcon::icon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// Builds a 46 px high AuthButton themed from the context widget. Callers pass their matching
// saving flag as loading, so after each rebuild the button reflects whether a request is still in
// flight.
AuthButton* actionButton(const QString& name, const QString& label, bool loading, QWidget* context, QWidget* parent)
{
    auto* button = new AuthButton(parent);
    button->setObjectName(name);
    button->setText(label);
    button->setFixedHeight(46);
    button->apply(ScreenContext::theme(context));
    button->setBusy(loading);
    return button;
}

// Errors are stored as localisation keys and translated only while a field is being built. A later
// rebuild after a language change therefore shows them in the new language. An empty optional
// passes through as no error.
std::optional<QString> translated(const std::optional<QString>& key)
{
    return key ? std::optional<QString>(loc(*key)) : std::nullopt;
}

} // namespace

// Builds the fixed frame once: the title bar, a scrolling body and the row layout that rebuild()
// later refills. rebuild() uses m_bar, m_body and m_rows, so these frame calls must come before
// the first rebuild(). The countdown timer is owned by this widget, and the ProviderWatcher calls
// rebuild() from its callback each time it fires.
SmartAccountSettingsScreen::SmartAccountSettingsScreen(SmartAccountProvider* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("SmartAccountSettingsScreen"));
    setAutoFillBackground(true);
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    OrgPageFrame::addScrollingBody(this, column, QMargins(16, 12, 16, 24), 16, m_body, m_rows);
    // Created before any rebuild, because the email card and the tick handler both depend on this
    // timer existing.
    m_otpTimer = new QTimer(this);
    connect(m_otpTimer, &QTimer::timeout, this, &SmartAccountSettingsScreen::onOtpTick);
    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

// Sets m_closing first, so isOpen() answers false to anything that runs during teardown. Then it
// stops the countdown so no further tick can arrive.
SmartAccountSettingsScreen::~SmartAccountSettingsScreen()
{
    m_closing = true;
    stopOtpTimer();
}

// Coroutines call this after each await so that a screen the user has left does not change state
// or show snackbars. Inside a Navigator, the screen counts as open while it is still on the
// navigator's stack. With no navigator, it falls back to plain visibility.
bool SmartAccountSettingsScreen::isOpen() const
{
    if (m_closing)
        return false;
    Navigator* nav = Navigator::of(this);
    return nav ? nav->indexOf(const_cast<SmartAccountSettingsScreen*>(this)) >= 0 : isVisible();
}

bool SmartAccountSettingsScreen::otpTimerRunning() const { return m_otpTimer->isActive(); }

// Runs setup only on the first show. The m_started guard keeps the changed connection from being
// made twice when the widget is hidden and shown again.
void SmartAccountSettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // A screen built without a provider takes the session from the AppContext found for this
    // widget. Nothing is done if neither exists.
    if (!m_session)
        if (AppContext* context = AppContext::of(this))
            m_session = context->session();
    if (m_session) {
        connect(m_session, &SmartAccountProvider::changed, this, &SmartAccountSettingsScreen::rebuild);
        // The name and phone fields are seeded from the session only once, here. Later rebuilds
        // reuse m_nameText and m_phoneText, so typed but unsaved text survives them.
        m_nameText = m_session->orgName().value_or(QString());
        m_phoneText = m_session->phone().value_or(QString());
    }
    rebuild();
}

// Language and layout direction changes rebuild the screen so every loc() string and the row order
// are recreated. The m_rows check skips such events if they arrive before the frame exists.
void SmartAccountSettingsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_rows)
        rebuild();
}

// Recreates the whole screen from member state. clearRows empties m_rows, so no widget from an
// earlier build may be held across a rebuild. The lambdas here capture only this, values or
// members for that reason.
void SmartAccountSettingsScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    m_bar->titleLabel()->setText(loc("orgSettings"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    OrgPageFrame::clearRows(m_rows);
    // Non-admin sessions, and a missing session, see only the info card.
    const bool admin = m_session && m_session->actsForOrganisation();
    m_rows->addWidget(card(info, MaterialIcon::infoOutline, QStringLiteral("orgInfo"), infoContent()));
    if (admin) {
        m_rows->addWidget(card(email, MaterialIcon::email, QStringLiteral("recoveryEmail"), emailContent()));
        m_rows->addWidget(card(phone, MaterialIcon::phone, QStringLiteral("accountPhone"), phoneContent()));
        m_rows->addWidget(
            card(password, MaterialIcon::lockOutline, QStringLiteral("changePasswordTitle"), passwordContent()));
    }
    // The stretch keeps the cards packed at the top of the scrolling body.
    m_rows->addStretch(1);
}

// Builds one card: a flat header button holding icon, title and chevron, with the content below
// it. m_expanded[which] keeps open or closed across rebuilds. Opening flips the flag, records
// m_openedCard and rebuilds, and the new card then animates itself in. Closing animates the
// existing widgets first and rebuilds only when the fold ends.
QWidget* SmartAccountSettingsScreen::card(Card which, char32_t icon, const QString& titleKey, QWidget* content)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Painted, not style-sheeted: a style sheet on the card would restyle its text fields.
    auto* box = new OrgDialogCard(m_body);
    box->setObjectName(titleKey + QStringLiteral("Card"));
    box->setFill(cs.surfaceContainerLow);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 6, 16, 6);
    column->setSpacing(8);
    auto* header = new QPushButton(box);
    header->setObjectName(QStringLiteral("cardHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setAccessibleName(loc(titleKey));
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 8, 0, 8);
    headerRow->setSpacing(12);
    auto* glyph = new QLabel(header);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.primary, 22));
    headerRow->addWidget(glyph);
    QLabel* title = OrgStyle::label(loc(titleKey), ResponsiveText::bodyLarge(this, cs.onSurface, 700), header);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(title, 1);
    auto* chevron = new QLabel(header);
    chevron->setObjectName(QStringLiteral("cardChevron"));
    const QPixmap down = MaterialIcon::pixmap(MaterialIcon::expandMore, cs.onSurfaceVariant, 22);
    // Half a turn from "down" to "up", animated from where it stands.
    const auto turnTo = [chevron, down](double from, double to) {
        auto* turn = new QVariantAnimation(chevron);
        turn->setDuration(kChevronMs);
        turn->setStartValue(from);
        turn->setEndValue(to);
        turn->setEasingCurve(QEasingCurve::InOutCubic);
        connect(turn, &QVariantAnimation::valueChanged, chevron, [chevron, down](const QVariant& angle) {
            chevron->setPixmap(down.transformed(QTransform().rotate(angle.toDouble()), Qt::SmoothTransformation));
        });
        turn->start(QAbstractAnimation::DeleteWhenStopped);
    };
    // Fixes the label to the unrotated icon size. Midway through a turn the rotated pixmap's
    // bounding box is larger than the icon, and without the fixed size the header row would grow
    // and shrink as it turns.
    chevron->setFixedSize(down.deviceIndependentSize().toSize());
    chevron->setAlignment(Qt::AlignCenter);
    // The static orientation: expanded cards show the arrow turned half a turn, collapsed cards
    // show it pointing down.
    chevron->setPixmap(m_expanded[which] ? down.transformed(QTransform().rotate(180)) : down);
    headerRow->addWidget(chevron);
    header->setMinimumHeight(44);
    // The content widgets are built without a parent and only adopted here, so each is owned by
    // the card that shows it.
    content->setParent(box);
    connect(header, &QPushButton::clicked, this, [this, which, content, turnTo] {
        // Opening does not animate in place. It rebuilds, and m_openedCard tells the freshly built
        // card to play the turn and the fade.
        m_expanded[which] = !m_expanded[which];
        if (m_expanded[which]) {
            m_openedCard = which;
            rebuild();
            return;
        }
        // Folds the shown content away, then builds the closed card.
        turnTo(180.0, 0.0);
        // Shrinks maximumHeight from the content's current height to 0. The animation is parented
        // to the content, so a rebuild that destroys the content mid-fold also destroys the
        // animation.
        auto* fold = new QPropertyAnimation(content, "maximumHeight", content);
        fold->setDuration(kCardMs);
        fold->setStartValue(content->height());
        fold->setEndValue(0);
        fold->setEasingCurve(QEasingCurve::InOutCubic);
        // Queued because rebuild() destroys the content, which owns the animation that emits
        // finished. Deferring the rebuild keeps the animation from being deleted inside its own
        // signal. The flag check skips the rebuild if the card was opened again before the queued
        // call ran.
        connect(
            fold, &QPropertyAnimation::finished, this,
            [this, which] {
                if (!m_expanded[which])
                    rebuild();
            },
            Qt::QueuedConnection);
        fold->start();
    });
    column->addWidget(header);
    // Collapsed cards keep their content in the layout but hidden, so the fold always starts from
    // a built widget.
    content->setVisible(m_expanded[which]);
    column->addWidget(content);
    // Resetting to -1 makes the open animation play only in the first build after a click, not on
    // later rebuilds.
    if (m_openedCard == which) {
        m_openedCard = -1;
        turnTo(0.0, 180.0);
        OrgStyle::fadeIn(content, kCardMs);
    }
    return box;
}

// Binds a text field to a member string and its error. Every keystroke writes the member, so the
// next rebuild recreates the field with what the user typed. The first edit after an error clears
// both the stored key and the shown text. The references are members of this screen, so they
// outlive the field.
SmartTextField* SmartAccountSettingsScreen::boundField(const SmartTextField::Options& options, const QString& name,
                                                       QString& text, std::optional<QString>& error, QWidget* parent)
{
    auto* field = new SmartTextField(options, parent);
    field->setObjectName(name);
    // setText runs before the connection exists, so seeding the field cannot reach the lambda and
    // wipe an error that was just stored.
    field->setText(text);
    connect(field, &SmartTextField::textChanged, this, [&text, &error, field](const QString& changed) {
        text = changed;
        if (error) {
            error.reset();
            field->setErrorText(std::nullopt);
        }
    });
    return field;
}

// Builds one labelled value row. The value is replaced by SettingsView::bullets unless revealed is
// set. The eye button appears only when canReveal is set, and a trailing widget, if given, is
// reparented into the row at the end.
QWidget* SmartAccountSettingsScreen::revealRow(const QString& name, const QString& labelKey, const QString& value,
                                               char32_t icon, bool revealed, bool canReveal, QWidget* trailing,
                                               QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.onSurfaceVariant, 22));
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(OrgStyle::label(loc(labelKey), ResponsiveText::bodySmall(this, cs.onSurfaceVariant), row));
    QLabel* shown = OrgStyle::label(revealed ? value : SettingsView::bullets(value),
                                    ResponsiveText::bodyLarge(this, cs.onSurface, 600), row);
    shown->setObjectName(QStringLiteral("value"));
    // Only the organisation code row gets the code text styling; the row name is the only thing
    // that selects it.
    if (name == QLatin1String("codeRow"))
        CodeText::apply(shown);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    if (canReveal) {
        QToolButton* eye = settingsIconButton(QStringLiteral("revealButton"),
                                              revealed ? MaterialIcon::visibilityOff : MaterialIcon::visibility,
                                              cs.onSurfaceVariant, loc(labelKey), row);
        connect(eye, &QToolButton::clicked, this, [this, name] {
            // The row is identified by its name: "nameRow" toggles the name flag, and every other
            // name toggles the code flag.
            bool& flag = name == QLatin1String("nameRow") ? m_nameRevealed : m_codeRevealed;
            flag = !flag;
            rebuild();
        });
        layout->addWidget(eye);
    }
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

// Fills the info card with the organisation name row and the organisation code row. For non-admins
// the name stays masked, because revealed is admin && m_nameRevealed, and it cannot be revealed or
// edited. The code is always revealable and copyable.
QWidget* SmartAccountSettingsScreen::infoContent()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const bool admin = m_session && m_session->actsForOrganisation();
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(6);
    // Stays nullptr for non-admins, and revealRow then adds no trailing widget to the name row.
    QToolButton* edit = nullptr;
    if (admin) {
        edit = settingsIconButton(QStringLiteral("editNameButton"),
                                  m_nameEditorOpen ? MaterialIcon::close : MaterialIcon::edit, cs.primary,
                                  loc("editOrgName"), nullptr);
        // The same button opens and closes the editor and swaps between edit and close icons.
        // m_nameEditorOpened is a one-shot flag that asks the next build to fade the editor in.
        connect(edit, &QToolButton::clicked, this, [this] {
            m_nameEditorOpen = !m_nameEditorOpen;
            m_nameEditorOpened = m_nameEditorOpen;
            rebuild();
        });
    }
    // Shows the saved name from the session, not m_nameText, so the row keeps the stored value
    // while the user is still typing.
    const QString name = m_session ? m_session->orgName().value_or(QString()) : QString();
    column->addWidget(revealRow(QStringLiteral("nameRow"), QStringLiteral("editOrgName"), name, MaterialIcon::business,
                                admin && m_nameRevealed, admin, edit, content));
    if (admin && m_nameEditorOpen) {
        auto* editorBox = new QWidget(content);
        editorBox->setObjectName(QStringLiteral("nameEditor"));
        auto* editor = new QHBoxLayout(editorBox);
        editor->setContentsMargins(0, 0, 0, 0);
        editor->setSpacing(8);
        SmartTextField::Options options;
        options.label = loc("orgNameHint");
        options.icon = MaterialIcon::business;
        options.errorText = translated(m_nameError);
        // The field is disabled while a rename is in flight, so the text being saved cannot change
        // under it.
        options.enabled = !m_nameSaving;
        SmartTextField* field = boundField(options, QStringLiteral("nameField"), m_nameText, m_nameError, content);
        connect(field, &SmartTextField::submitted, this, [this] { saveName(); });
        editor->addWidget(field, 1);
        // While saving, a progress ring replaces the save button, removing the second way to
        // submit. saveName also returns early when m_nameSaving is set, which covers the field's
        // submitted signal.
        if (m_nameSaving) {
            auto* ring = new ProgressRing(20, 2, content);
            ring->setColor(cs.primary);
            editor->addWidget(ring, 0, Qt::AlignTop);
        } else {
            QToolButton* check = settingsIconButton(QStringLiteral("saveNameButton"), MaterialIcon::check, cs.primary,
                                                    loc("save"), content);
            connect(check, &QToolButton::clicked, this, [this] { saveName(); });
            editor->addWidget(check, 0, Qt::AlignTop);
        }
        column->addWidget(editorBox);
        // std::exchange reads the flag and clears it in one step, so the fade plays only in the
        // build right after opening, not on every rebuild while the editor stays open.
        if (std::exchange(m_nameEditorOpened, false))
            OrgStyle::fadeIn(editorBox, kNameEditorMs);
    }
    // The lambda captures the code by value, so a copy copies the code shown in this build.
    const QString code = m_session ? m_session->orgCode().value_or(QString()) : QString();
    QToolButton* copy = settingsIconButton(QStringLiteral("copyCodeButton"), MaterialIcon::contentCopy, cs.primary,
                                           loc("copy"), nullptr);
    connect(copy, &QToolButton::clicked, this, [this, code] {
        QGuiApplication::clipboard()->setText(code);
        CustomSnackBar::showSuccess(this, loc("profileCodeCopied"));
    });
    column->addWidget(revealRow(QStringLiteral("codeRow"), QStringLiteral("orgCodeLabel"), code, MaterialIcon::badge,
                                m_codeRevealed, true, copy, content));
    return content;
}

// Builds the phone card: a description, a phone field bound to m_phoneText and m_phoneError, and a
// save button. Submitting the field and clicking the button both call savePhone, and m_phoneSaving
// disables the field and marks the button busy.
QWidget* SmartAccountSettingsScreen::phoneContent()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    column->addWidget(
        OrgStyle::label(loc("accountPhoneDesc"), ResponsiveText::bodySmall(this, cs.onSurfaceVariant), content));
    SmartTextField::Options options;
    options.label = loc("accountPhoneHint");
    options.icon = MaterialIcon::phone;
    // Only an input method hint: it asks virtual keyboards for dialable characters and does not
    // validate the text. Validation happens in savePhone.
    options.keyboardType = Qt::ImhDialableCharactersOnly;
    options.errorText = translated(m_phoneError);
    options.enabled = !m_phoneSaving;
    SmartTextField* field = boundField(options, QStringLiteral("phoneField"), m_phoneText, m_phoneError, content);
    connect(field, &SmartTextField::submitted, this, [this] { savePhone(); });
    column->addWidget(field);
    AuthButton* save = actionButton(QStringLiteral("savePhoneButton"), loc("save"), m_phoneSaving, this, content);
    connect(save, &QPushButton::clicked, this, [this] { savePhone(); });
    column->addWidget(save);
    return content;
}

// Builds the password card with two obscured fields bound to the current and new password members,
// plus a change button. The lambda captures content and column by reference; that holds because it
// only runs inside this function.
QWidget* SmartAccountSettingsScreen::passwordContent()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    const auto passwordField = [&](const QString& name, const char* label, char32_t icon, QString& text,
                                   std::optional<QString>& error) {
        SmartTextField::Options options;
        options.label = loc(label);
        options.icon = icon;
        options.obscureText = true;
        options.errorText = translated(error);
        options.enabled = !m_passwordSaving;
        SmartTextField* field = boundField(options, name, text, error, content);
        column->addWidget(field);
        return field;
    };
    SmartTextField* current = passwordField(QStringLiteral("currentPasswordField"), "currentPasswordHint",
                                            MaterialIcon::lockOutline, m_currentPassword, m_currentError);
    SmartTextField* next = passwordField(QStringLiteral("newPasswordField"), "newPasswordHint", MaterialIcon::lockReset,
                                         m_newPassword, m_newError);
    // Pressing enter in the current password field moves focus to the new one. The connection's
    // context is next, so it goes away with that field.
    connect(current, &SmartTextField::submitted, next, [next] { next->lineEdit()->setFocus(); });
    // Submitting the new password field runs changePassword, the same as clicking the button.
    connect(next, &SmartTextField::submitted, this, [this] { changePassword(); });
    AuthButton* change =
        actionButton(QStringLiteral("changePasswordButton"), loc("changePasswordBtn"), m_passwordSaving, this, content);
    connect(change, &QPushButton::clicked, this, [this] { changePassword(); });
    column->addWidget(change);
    return content;
}

// Chooses one of three layouts from the email state, copied once so the whole build uses one
// value. Idle and sending show the current address row and an optional edit form. otpEntry and
// verifying show the code entry panel. Every other state shows the banned banner.
QWidget* SmartAccountSettingsScreen::emailContent()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    column->addWidget(
        OrgStyle::label(loc("recoveryEmailDesc"), ResponsiveText::bodySmall(this, cs.onSurfaceVariant), content));
    const EmailFormState state = m_emailState;
    if (state == EmailFormState::idle || state == EmailFormState::sending) {
        const QString current = m_session ? m_session->recoveryEmail().value_or(QString()) : QString();
        auto* row = new QPushButton(content);
        row->setObjectName(QStringLiteral("emailRow"));
        row->setMinimumHeight(48);
        row->setCursor(Qt::PointingHandCursor);
        // The row is disabled while sending, so the form cannot be toggled during a request.
        row->setEnabled(state == EmailFormState::idle);
        // With no address on record, the row offers to set one instead of showing an empty label.
        row->setAccessibleName(current.isEmpty() ? loc("setRecoveryEmail") : current);
        row->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; background: transparent; }")
                .arg(ControlStyle::cssColor(cs.outlineVariant)));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 10, 12, 10);
        auto* pencil = new QLabel(row);
        pencil->setPixmap(MaterialIcon::pixmap(MaterialIcon::edit, cs.primary, 18));
        rowLayout->addWidget(pencil);
        QLabel* text = OrgStyle::label(current.isEmpty() ? loc("setRecoveryEmail") : current,
                                       ResponsiveText::bodyMedium(this, cs.onSurface, 600), row);
        text->setObjectName(QStringLiteral("currentEmail"));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(text, 1);
        if (state == EmailFormState::sending) {
            auto* ring = new ProgressRing(18, 2, row);
            ring->setColor(cs.primary);
            rowLayout->addWidget(ring);
        } else {
            auto* arrow = new QLabel(row);
            arrow->setPixmap(MaterialIcon::pixmap(m_emailFormOpen ? MaterialIcon::expandLess : MaterialIcon::expandMore,
                                                  cs.onSurfaceVariant, 20));
            rowLayout->addWidget(arrow);
        }
        // Toggles the form and, like the name editor, sets a one-shot flag so the rebuilt form
        // fades in once.
        connect(row, &QPushButton::clicked, this, [this] {
            m_emailFormOpen = !m_emailFormOpen;
            m_emailFormOpened = m_emailFormOpen;
            rebuild();
        });
        column->addWidget(row);
        if (m_emailFormOpen) {
            auto* form = new QWidget(content);
            form->setObjectName(QStringLiteral("emailForm"));
            auto* formColumn = new QVBoxLayout(form);
            formColumn->setContentsMargins(0, 0, 0, 0);
            formColumn->setSpacing(column->spacing());
            SmartTextField::Options options;
            options.label = loc("emailHint");
            options.icon = MaterialIcon::email;
            options.keyboardType = Qt::ImhEmailCharactersOnly;
            options.errorText = translated(m_emailError);
            // The field is enabled only in idle, so the typed address cannot change while it is
            // being sent.
            options.enabled = state == EmailFormState::idle;
            SmartTextField* field =
                boundField(options, QStringLiteral("emailField"), m_emailText, m_emailError, content);
            connect(field, &SmartTextField::submitted, this, [this] { saveEmail(); });
            formColumn->addWidget(field);
            AuthButton* save = actionButton(QStringLiteral("saveEmailButton"), loc("save"),
                                            state == EmailFormState::sending, this, form);
            connect(save, &QPushButton::clicked, this, [this] { saveEmail(); });
            formColumn->addWidget(save);
            column->addWidget(form);
            if (std::exchange(m_emailFormOpened, false))
                OrgStyle::fadeIn(form, kEmailFormMs);
        }
    } else if (state == EmailFormState::otpEntry || state == EmailFormState::verifying) {
        auto* panel = new QWidget(content);
        panel->setObjectName(QStringLiteral("otpEntry"));
        auto* p = new QVBoxLayout(panel);
        p->setContentsMargins(0, 0, 0, 0);
        p->setSpacing(8);
        auto* sent = new QHBoxLayout();
        auto* mail = new QLabel(panel);
        mail->setPixmap(MaterialIcon::pixmap(MaterialIcon::email, cs.primary, 18));
        sent->addWidget(mail);
        sent->addWidget(OrgStyle::label(loc("otpSent"), ResponsiveText::bodyMedium(this, cs.onSurface), panel), 1);
        p->addLayout(sent);
        auto* timing = new QHBoxLayout();
        auto* clock = new QLabel(panel);
        clock->setPixmap(MaterialIcon::pixmap(MaterialIcon::timer, cs.onSurfaceVariant, 18));
        timing->addWidget(clock);
        // Named so onOtpTick can find this label and update its text in place each tick without a
        // rebuild.
        QLabel* timer =
            OrgStyle::label(loc("otpTimerLabel") + QStringLiteral(": ") + SettingsView::timerText(m_secondsLeft),
                            ResponsiveText::bodySmall(this, cs.onSurfaceVariant, 600), panel);
        timer->setObjectName(QStringLiteral("otpTimer"));
        timing->addWidget(timer, 1);
        // Shows attempts left out of 3, for example 2/3 after one wrong code. At one attempt left
        // the count turns to the error colour.
        QLabel* attempts = OrgStyle::label(
            QString::number(m_attemptsLeft) + QStringLiteral("/3"),
            ResponsiveText::bodySmall(this, m_attemptsLeft == 1 ? cs.error : cs.onSurfaceVariant, 700), panel);
        attempts->setObjectName(QStringLiteral("otpAttempts"));
        attempts->setWordWrap(false);
        timing->addWidget(attempts);
        p->addLayout(timing);
        SmartTextField::Options options;
        options.label = loc("otpEnterCode");
        options.icon = MaterialIcon::pin;
        options.keyboardType = Qt::ImhDigitsOnly;
        // The six-character limit matches the length check in verifyOtp.
        options.maxLength = 6;
        // Passed without translated(), because verifyOtp stores m_codeError as already translated
        // text, not as a key.
        options.errorText = m_codeError;
        // Disabled while verifying, so the code being checked cannot change.
        options.enabled = state == EmailFormState::otpEntry;
        SmartTextField* field = boundField(options, QStringLiteral("otpField"), m_codeText, m_codeError, panel);
        connect(field, &SmartTextField::submitted, this, [this] { verifyOtp(); });
        p->addWidget(field);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        QPushButton* cancel = OrgStyle::outlinedButton(loc("cancel"), 0, cs, panel);
        cancel->setObjectName(QStringLiteral("otpCancelButton"));
        // Cancel is enabled only in otpEntry, matching the state cancelOtp requires.
        cancel->setEnabled(state == EmailFormState::otpEntry);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelOtp(); });
        buttons->addWidget(cancel, 1);
        AuthButton* confirm = actionButton(QStringLiteral("otpConfirmButton"), loc("otpConfirm"),
                                           state == EmailFormState::verifying, this, panel);
        connect(confirm, &QPushButton::clicked, this, [this] { verifyOtp(); });
        buttons->addWidget(confirm, 2);
        p->addLayout(buttons);
        column->addWidget(panel);
        // Focus is set one event loop pass later, after the rebuilt panel is laid out and shown.
        // The field is the context object, so the call is dropped if a rebuild destroys the field
        // first.
        QTimer::singleShot(0, field, [field] { field->lineEdit()->setFocus(); });
    } else {
        // Once banned, the email card shows only this banner. saveEmail needs idle, and verifyOtp
        // and cancelOtp need otpEntry, so none of them acts any longer.
        auto* banner = new QWidget(content);
        banner->setObjectName(QStringLiteral("bannedBanner"));
        // A plain QWidget paints a style sheet background only with WA_StyledBackground. Selecting
        // by object name keeps the rule from reaching the label inside.
        banner->setAttribute(Qt::WA_StyledBackground);
        banner->setStyleSheet(QStringLiteral("#bannedBanner { background: %1; border-radius: 12px; }")
                                  .arg(ControlStyle::cssColor(atOpacity(cs.error, 0.1))));
        auto* b = new QHBoxLayout(banner);
        b->setContentsMargins(12, 12, 12, 12);
        b->setSpacing(10);
        auto* block = new QLabel(banner);
        block->setPixmap(MaterialIcon::pixmap(MaterialIcon::block, cs.error, 22));
        b->addWidget(block, 0, Qt::AlignTop);
        b->addWidget(OrgStyle::label(loc("otpBanned"), ResponsiveText::bodyMedium(this, cs.error, 600), banner), 1);
        column->addWidget(banner);
    }
    return content;
}

// ---- Actions ------------------------------------------------------------------

QCoro::Task<> SmartAccountSettingsScreen::saveName()
{
    // Renames the organisation. An empty name stores an error key and closes the editor. An
    // unchanged name just closes it. Otherwise the ad gate must allow it, and then the rename
    // request is sent. The QPointer is taken before any await, because the widget may be deleted
    // while suspended and members must not be touched unless self is still valid.
    QPointer<SmartAccountSettingsScreen> self(this);
    // A second submit while a rename is in flight does nothing.
    if (!m_session || m_nameSaving)
        co_return;
    const QString name = m_nameText.trimmed();
    if (name.isEmpty()) {
        // The editor closes with the error stored, so the error shows the next time the editor is
        // opened. The first edit in the field then clears it.
        m_nameError = QStringLiteral("fieldRequired");
        m_nameEditorOpen = false;
        rebuild();
        co_return;
    }
    if (name == m_session->orgName().value_or(QString())) {
        m_nameEditorOpen = false;
        rebuild();
        co_return;
    }
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::editName);
    const bool allowed = co_await std::move(gate);
    // After the gate, the screen may have closed or lost its session; in either case nothing more
    // is done.
    if (!self || !self->isOpen() || !m_session)
        co_return;
    // A refused gate closes the editor and leaves the typed name in m_nameText.
    if (!allowed) {
        m_nameEditorOpen = false;
        rebuild();
        co_return;
    }
    m_nameSaving = true;
    m_nameError.reset();
    rebuild();
    QCoro::Task<std::optional<QString>> renaming =
        SmartAccountService::renameOrg(m_session->deviceCode().value_or(QString()), name,
                                       m_session->orgCode().value_or(QString()), m_session->sessionToken());
    // An empty result means the request failed. Otherwise the result is the name as stored.
    const std::optional<QString> stored = co_await std::move(renaming);
    if (!self || !self->isOpen())
        co_return;
    m_nameSaving = false;
    m_nameEditorOpen = false;
    if (!stored) {
        rebuild();
        CustomSnackBar::showError(this, loc("networkError"));
        co_return;
    }
    // Takes the returned name rather than the local trimmed input, so the field and the session
    // both hold the stored value.
    m_nameText = *stored;
    if (m_session)
        m_session->updateOrgName(*stored);
    rebuild();
    CustomSnackBar::showSuccess(this, loc("renameSuccess"));
}

QCoro::Task<> SmartAccountSettingsScreen::savePhone()
{
    // Validates the trimmed phone with SettingsView::phoneAccepted, sends it, and on success
    // writes it into the session. A failed request is shown as a field error under the phone field
    // rather than as a snackbar.
    QPointer<SmartAccountSettingsScreen> self(this);
    if (!m_session || m_phoneSaving)
        co_return;
    const QString phone = m_phoneText.trimmed();
    if (!SettingsView::phoneAccepted(phone)) {
        // Stored as a key and shown under the field; nothing is sent.
        m_phoneError = QStringLiteral("phoneInvalid");
        rebuild();
        co_return;
    }
    m_phoneSaving = true;
    m_phoneError.reset();
    rebuild();
    QCoro::Task<bool> saving =
        SmartAccountService::updateOrgPhone(m_session->deviceCode().value_or(QString()),
                                            m_session->orgCode().value_or(QString()), phone, m_session->sessionToken());
    const bool ok = co_await std::move(saving);
    if (!self || !self->isOpen())
        co_return;
    m_phoneSaving = false;
    if (ok) {
        if (m_session)
            m_session->updatePhone(phone);
        rebuild();
        CustomSnackBar::showSuccess(this, loc("phoneSaved"));
    } else {
        m_phoneError = QStringLiteral("networkError");
        rebuild();
    }
}

QCoro::Task<> SmartAccountSettingsScreen::changePassword()
{
    // Changes the password. SettingsView::checkPasswords validates the trimmed pair and sets both
    // field errors before any request, which replaces stale errors from an earlier try. An empty
    // result from the service means success. A returned string is a server code that is mapped
    // onto a field error when it is recognised.
    QPointer<SmartAccountSettingsScreen> self(this);
    if (!m_session || m_passwordSaving)
        co_return;
    const QString current = m_currentPassword.trimmed();
    const QString next = m_newPassword.trimmed();
    const SettingsView::PasswordCheck check = SettingsView::checkPasswords(current, next);
    m_currentError = check.currentError;
    m_newError = check.newError;
    // The request is sent only when the check allows it; otherwise only the new field errors are
    // shown.
    if (!check.send) {
        rebuild();
        co_return;
    }
    m_passwordSaving = true;
    rebuild();
    QCoro::Task<std::optional<QString>> changing =
        SmartAccountService::changePassword(current, m_session->deviceCode().value_or(QString()), next,
                                            m_session->orgCode().value_or(QString()), m_session->sessionToken());
    const std::optional<QString> message = co_await std::move(changing);
    if (!self || !self->isOpen())
        co_return;
    m_passwordSaving = false;
    if (!message) {
        // On success both typed passwords are cleared, so the rebuilt fields come back empty.
        m_currentPassword.clear();
        m_newPassword.clear();
        rebuild();
        CustomSnackBar::showSuccess(this, loc("passwordChangedSuccess"));
        co_return;
    }
    if (*message == QLatin1String("wrong_current_password"))
        m_currentError = QStringLiteral("wrongCurrentPassword");
    else if (*message == QLatin1String("rate_limited"))
        m_currentError = QStringLiteral("tooManyAttempts"); // the server counts each guess of the current password
    else if (*message == QLatin1String("weak_password"))
        m_newError = QStringLiteral("weakPassword");
    rebuild();
    // A snackbar appears only when no field error explains the failure, for example for a server
    // code not mapped above.
    if (!m_currentError && !m_newError)
        CustomSnackBar::showError(this, loc("networkError"));
}

QCoro::Task<> SmartAccountSettingsScreen::saveEmail()
{
    // Starts the recovery email save from idle only. With a non-empty address already on record,
    // changing it needs a code sent to the new address (sendOtp). Otherwise the address is saved
    // directly. An empty input stores an error key and sends nothing.
    if (!m_session || m_emailState != EmailFormState::idle)
        co_return;
    const QString address = m_emailText.trimmed();
    if (address.isEmpty()) {
        m_emailError = QStringLiteral("fieldRequired");
        rebuild();
        co_return;
    }
    const std::optional<QString> onRecord = m_session->recoveryEmail();
    QCoro::Task<> step = onRecord && !onRecord->isEmpty() ? sendOtp(address) : saveEmailDirectly(address);
    co_await std::move(step);
}

QCoro::Task<> SmartAccountSettingsScreen::saveEmailDirectly(QString address)
{
    // Saves a first recovery email after the ad gate allows it. address is taken by value, so it
    // is copied into the coroutine frame and stays valid across the awaits. A refused gate returns
    // without touching state, leaving the form open with the typed text.
    QPointer<SmartAccountSettingsScreen> self(this);
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::editEmail);
    const bool allowed = co_await std::move(gate);
    if (!self || !self->isOpen() || !allowed || !m_session)
        co_return;
    // sending disables the row, the field and the save button until the result arrives.
    m_emailState = EmailFormState::sending;
    m_emailError.reset();
    rebuild();
    QCoro::Task<EmailSaveResult> saving =
        SmartAccountService::saveOrgEmail(m_session->deviceCode().value_or(QString()), address,
                                          m_session->orgCode().value_or(QString()), m_session->sessionToken());
    const EmailSaveResult result = co_await std::move(saving);
    if (!self || !self->isOpen())
        co_return;
    // Any result ends the sending state before it is inspected.
    m_emailState = EmailFormState::idle;
    if (result.success) {
        if (m_session)
            m_session->updateRecoveryEmail(address);
        m_emailFormOpen = false;
        m_emailText.clear();
        rebuild();
        CustomSnackBar::showSuccess(this, loc("emailSaved"));
        co_return;
    }
    if (result.message == QLatin1String("email_already_set")) {
        // Set meanwhile from another session: this session takes the address on
        // record, and a change of it needs the code sent to the new address.
        const QString onRecord = result.recoveryEmail.value_or(QString()).trimmed();
        if (m_session && !onRecord.isEmpty())
            m_session->updateRecoveryEmail(onRecord);
        if (!onRecord.isEmpty() && onRecord.compare(address, Qt::CaseInsensitive) == 0) {
            m_emailFormOpen = false;
            m_emailText.clear();
            rebuild();
            CustomSnackBar::showSuccess(this, loc("emailSaved"));
            co_return;
        }
        // A different address on record turns this into a change, so a code is requested for the
        // typed address.
        QCoro::Task<> requesting = requestCode(address);
        co_await std::move(requesting);
        co_return;
    }
    // Other refusals become a field error key chosen by SettingsView::emailRefusalKey.
    m_emailError = SettingsView::emailRefusalKey(result.message);
    rebuild();
}

QCoro::Task<> SmartAccountSettingsScreen::sendOtp(QString address)
{
    // Runs the ad gate for an email change and, only if it allows it and the screen is still open,
    // requests the code.
    QPointer<SmartAccountSettingsScreen> self(this);
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::editEmail);
    const bool allowed = co_await std::move(gate);
    if (!self || !self->isOpen() || !allowed || !m_session)
        co_return;
    QCoro::Task<> requesting = requestCode(address);
    co_await std::move(requesting);
}

QCoro::Task<> SmartAccountSettingsScreen::requestCode(QString address)
{
    // Asks the service to email a code to address, in the language chosen by the language
    // provider, or in the current localisation table when there is none. Success resets the code
    // field and the attempt count and starts the countdown. A "banned" answer ends in the banned
    // state. Any other refusal goes back to idle with a field error.
    QPointer<SmartAccountSettingsScreen> self(this);
    if (!m_session)
        co_return;
    m_emailState = EmailFormState::sending;
    m_emailError.reset();
    rebuild();
    AppContext* context = AppContext::of(this);
    const QString lang =
        context && context->language() ? context->language()->currentLanguage() : AppLocalizations::currentTableCode();
    QCoro::Task<MessageResult> requesting =
        SmartAccountService::requestEmailOtp(m_session->deviceCode().value_or(QString()), address, lang,
                                             m_session->orgCode().value_or(QString()), m_session->sessionToken());
    const MessageResult result = co_await std::move(requesting);
    if (!self || !self->isOpen())
        co_return;
    if (result.success) {
        m_codeText.clear();
        // Each new code starts with the full attempt count, so the counter and the error from an
        // earlier code do not carry over.
        m_attemptsLeft = kOtpAttempts;
        m_codeError.reset();
        m_emailState = EmailFormState::otpEntry;
        startOtpTimer();
    } else if (result.message == QStringLiteral("banned")) {
        toBanned();
    } else {
        m_emailState = EmailFormState::idle;
        m_emailError = SettingsView::emailRefusalKey(result.message);
    }
    rebuild();
}

void SmartAccountSettingsScreen::startOtpTimer()
{
    // Stopping first makes a restart reset the countdown to the full time, not continue the old
    // one.
    m_otpTimer->stop();
    m_secondsLeft = kOtpSeconds;
    // Each tick takes one from m_secondsLeft, so the countdown assumes otpTick is the length of
    // one second.
    m_otpTimer->start(otpTick);
}

void SmartAccountSettingsScreen::stopOtpTimer()
{
    // Checks for a null timer before stopping it.
    if (m_otpTimer)
        m_otpTimer->stop();
}

void SmartAccountSettingsScreen::onOtpTick()
{
    // A tick after the screen has left the navigator stops the timer instead of updating a screen
    // that is gone.
    if (!isOpen()) {
        stopOtpTimer();
        return;
    }
    // Clamped at zero. For example, from 1 the tick gives 0 and ends the entry; from 30 it gives
    // 29 and only the label changes.
    m_secondsLeft = std::max(0, m_secondsLeft - 1);
    // Running out of time is treated like running out of attempts: the code entry ends in the
    // banned state.
    if (m_secondsLeft == 0) {
        m_codeError.reset();
        toBanned();
        rebuild();
        return;
    }
    // Updates the countdown label in place instead of rebuilding. A rebuild every tick would
    // recreate the code field each second and refocus it. If no such label exists, nothing is
    // updated.
    if (auto* timer = findChild<QLabel*>(QStringLiteral("otpTimer")))
        timer->setText(loc("otpTimerLabel") + QStringLiteral(": ") + SettingsView::timerText(m_secondsLeft));
}

void SmartAccountSettingsScreen::toBanned()
{
    // Stops the countdown and marks the entry as banned, but does not rebuild; every caller
    // rebuilds afterwards.
    stopOtpTimer();
    m_emailState = EmailFormState::banned;
}

QCoro::Task<> SmartAccountSettingsScreen::verifyOtp()
{
    // Checks the typed code from otpEntry only. A code that is not six characters after trimming
    // gets an error and is not sent. The address is read again from m_emailText, which still holds
    // the address the code was sent to, because the email field is not built in the code entry
    // states and so cannot be edited.
    QPointer<SmartAccountSettingsScreen> self(this);
    if (!m_session || m_emailState != EmailFormState::otpEntry)
        co_return;
    const QString code = m_codeText.trimmed();
    if (code.size() != 6) {
        // Stored already translated, unlike the other field errors, so a language change does not
        // retranslate it.
        m_codeError = loc("otpEnterCode");
        rebuild();
        co_return;
    }
    m_emailState = EmailFormState::verifying;
    m_codeError.reset();
    rebuild();
    const QString address = m_emailText.trimmed();
    QCoro::Task<MessageResult> checking =
        SmartAccountService::verifyEmailOtp(m_session->deviceCode().value_or(QString()), address,
                                            m_session->orgCode().value_or(QString()), code, m_session->sessionToken());
    const MessageResult result = co_await std::move(checking);
    if (!self || !self->isOpen())
        co_return;
    if (result.success) {
        // Success stops the countdown, stores the address in the session and returns to idle with
        // the form closed and both texts cleared.
        stopOtpTimer();
        if (m_session)
            m_session->updateRecoveryEmail(address);
        m_emailState = EmailFormState::idle;
        m_emailFormOpen = false;
        m_emailText.clear();
        m_codeText.clear();
        rebuild();
        CustomSnackBar::showSuccess(this, loc("emailSaved"));
        co_return;
    }
    // The countdown may have ended the entry while the check ran.
    if (m_emailState == EmailFormState::banned) {
        rebuild();
        co_return;
    }
    if (result.message == QStringLiteral("wrong_otp")) {
        // Each wrong code uses one attempt. For example, with 3 left, a wrong code leaves 2 and
        // shows the message with "(2)". When the count reaches 0 the entry ends as banned.
        --m_attemptsLeft;
        if (m_attemptsLeft > 0) {
            m_emailState = EmailFormState::otpEntry;
            m_codeError =
                loc("otpWrongCode") + QStringLiteral(" (") + QString::number(m_attemptsLeft) + QLatin1Char(')');
        } else {
            toBanned();
        }
    } else if (result.message == QStringLiteral("expired") || result.message == QStringLiteral("banned")) {
        toBanned();
    } else {
        // Any other refusal keeps the entry open with a translated error and does not use an
        // attempt.
        m_emailState = EmailFormState::otpEntry;
        m_codeError = loc(SettingsView::emailRefusalKey(result.message));
    }
    rebuild();
}

void SmartAccountSettingsScreen::cancelOtp()
{
    // Cancel works only in otpEntry, not while a check is in flight. It stops the countdown and
    // returns to idle with the code cleared. m_emailText and m_emailFormOpen are left as they
    // were, so the form can come back with the typed address.
    if (m_emailState != EmailFormState::otpEntry)
        return;
    stopOtpTimer();
    m_emailState = EmailFormState::idle;
    m_codeError.reset();
    m_codeText.clear();
    rebuild();
}
