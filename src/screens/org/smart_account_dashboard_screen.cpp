/*
 * Builds the signed-in organisation dashboard: a title bar with sign-out, the organisation name,
 * guide, notification bell and settings, over a scrolling grid of cards built from the session.
 * The session is read from the application context on the first show; from then on, session
 * changes, provider changes and language or direction changes call rebuild(), which re-themes the
 * bar and recreates the cards. Opening a card can ask for the owner's password and pass an ad gate
 * before the route is shown, with arguments taken from the session. The page also holds the
 * session's callbacks, keeps the bell's unread count up to date through a generation counter, and
 * shows its dialogs through the overlay host. Every coroutine checks, after each await, that the
 * page still exists and is open before it acts.
 */
#include "screens/org/smart_account_dashboard_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVariantMap>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/preferences.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/dashboard_bell.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/settings_button.h"
#include "widgets/common/smart_text_field.h"

namespace {

// The dashboard whose callbacks the session holds: one that closes after a
// newer one opened must not clear the newer one's.
QPointer<SmartAccountDashboardScreen>& callbackHolder()
{
    // There is one holder shared by every dashboard. Being a QPointer, it reads null once its
    // dashboard is destroyed.
    static QPointer<SmartAccountDashboardScreen> holder;
    return holder;
}

// A flat 44×44 bar button with a 24 px icon and a pointing-hand cursor.
QToolButton* dashBarButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(44, 44);
    return button;
}

} // namespace

// m_session is set only in the first showEvent(). The rebuild() at the end of construction
// therefore themes the bar and leaves the grid without cards.
SmartAccountDashboardScreen::SmartAccountDashboardScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SmartAccountDashboardScreen"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar: sign-out in place of the back button, the name, guide, bell, settings.
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setFixedHeight(64);
    // The sign-out button inserted at index 0 of the row takes the back button's place.
    m_bar->backButton()->hide();
    m_bar->row()->setContentsMargins(8, 0, 8, 0);
    m_bar->row()->setSpacing(4);
    m_logout = dashBarButton(QStringLiteral("logoutButton"), m_bar);
    connect(m_logout, &QToolButton::clicked, this, &SmartAccountDashboardScreen::logoutAndClose);
    m_bar->row()->insertWidget(0, m_logout);
    QLabel* title = m_bar->titleLabel();
    title->setObjectName(QStringLiteral("orgName"));
    // The Ignored horizontal policy lets the title shrink below its text width; showTitle() then
    // elides the name to whatever width it gets.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name (often Latin) starts beside the sign-out button in either direction.
    OrgStyle::alignToStart(title);
    m_guide = dashBarButton(QStringLiteral("guideButton"), m_bar);
    connect(m_guide, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushRoute(PageRoutes::proHelp);
    });
    m_bar->addAction(m_guide);
    m_bell = new DashboardBell(m_bar);
    connect(m_bell, &QToolButton::clicked, this, [this] { openNotifications(); });
    m_bar->addAction(m_bell);
    m_bar->addAction(new SettingsButton(m_bar));
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new DashboardGrid();
    scroll->setWidget(m_grid);
    // With no fill on the viewport, the page's own background shows behind the grid.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

SmartAccountDashboardScreen::~SmartAccountDashboardScreen()
{
    // Set first, so isOpen() is false for any callback or coroutine that resumes during teardown.
    m_closing = true;
    clearCallbacks();
    // The notice closes by itself with this page (CustomSnackBar::showNotice ties it to it).
    OverlayHost* host = OverlayHost::of(this);
    // Only the slot-busy and reminder dialogs are closed here, and only those still alive and in
    // an overlay.
    for (QWidget* dialog : {m_slotDialog.data(), m_reminderDialog.data()})
        if (dialog && host)
            host->close(dialog);
}

QString SmartAccountDashboardScreen::codeReminderDonePreference(const QString& orgCode)
{
    return QStringLiteral("code_reminder_done_") + orgCode;
}

// False once destruction has begun; otherwise true only while the navigator's stack holds this
// page. The coroutines check it after each await, so a popped dashboard does nothing with late
// answers.
bool SmartAccountDashboardScreen::isOpen() const
{
    if (m_closing)
        return false;
    Navigator* nav = Navigator::of(this);
    return nav && nav->indexOf(const_cast<SmartAccountDashboardScreen*>(this)) >= 0;
}

void SmartAccountDashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The setup below runs once per page. Even when no session is found, m_started stays true, so
    // later shows do not retry.
    if (m_started)
        return;
    m_started = true;
    AppContext* context = AppContext::of(this);
    m_session = context ? context->session() : nullptr;
    if (!m_session)
        return;
    connect(m_session, &SmartAccountProvider::changed, this, &SmartAccountDashboardScreen::rebuild);
    // After a reconnect the session reads the unread count again: the bell
    // shows it, whatever arrived while the channels were down.
    connect(m_session, &SmartAccountProvider::unreadCountRead, this, [this](qint64 count) {
        // Bumping the generation makes loadUnreadCount() drop any answer still in flight. This
        // count replaces the unseen inserts, so they reset to zero.
        ++m_unreadGeneration;
        m_unseenInserts = 0;
        m_unread = count;
        m_bell->setCount(m_unread);
        Q_EMIT unreadSettled();
    });
    // The notice of a new notification ends with the session.
    connect(m_session, &SmartAccountProvider::changed, this, [this] {
        if (m_session && m_session->step() != AccountAuthStep::loggedIn)
            closeNotice();
    });
    // This call makes this page the callback holder. It runs before rebuild() and the unread load,
    // so session events from then on reach this page.
    installCallbacks();
    if (Navigator* nav = Navigator::of(this))
        connect(nav->observer(), &RouteObserver::didPop, this, &SmartAccountDashboardScreen::onPagePopped);
    rebuild();
    loadUnreadCount();
    // The reminder waits for the first frame.
    QTimer::singleShot(0, this, [this] { maybeShowCodeReminder(); });
}

void SmartAccountDashboardScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_grid is created partway through the constructor, and rebuild() needs it; an event before
    // then is ignored.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_grid)
        rebuild();
}

void SmartAccountDashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The title is re-elided to the label's new width.
    showTitle();
}

// The session holds plain function fields. Each lambda captures a QPointer, so a destroyed
// dashboard is skipped, and checks isOpen(), so a page that has left the stack does nothing.
void SmartAccountDashboardScreen::installCallbacks()
{
    QPointer<SmartAccountDashboardScreen> self(this);
    callbackHolder() = this;
    // The error goes on the navigator when there is one, not on this page, which popToRoot() then
    // takes off the stack.
    const auto toastAndLeave = [self](const char* key) {
        if (!self || !self->isOpen())
            return;
        Navigator* nav = Navigator::of(self);
        CustomSnackBar::showError(nav ? static_cast<QWidget*>(nav) : self.data(), loc(key));
        self->toFirstPage();
    };
    m_session->onKickedOut = [toastAndLeave] { toastAndLeave("kickedOut"); };
    // The session says why the backend ended it, while this runs.
    m_session->onSessionInvalidated = [self, toastAndLeave] {
        if (self && self->m_session)
            toastAndLeave(SmartAccountProvider::endNoticeKey(self->m_session->endReason()));
    };
    // The grid's cards come from the session, so a role change rebuilds them.
    m_session->onRoleChanged = [self] {
        if (!self || !self->isOpen())
            return;
        CustomSnackBar::showSuccess(self, loc("roleUpdatedNotice"));
        self->rebuild();
    };
    m_session->onSlotBusy = [self] {
        if (self && self->isOpen())
            self->showSlotBusyDialog();
    };
    m_session->onMembersChanged = [self] {
        if (self && self->isOpen())
            self->rebuild();
    };
    // The notification's text is not used; only the count and the notice change.
    m_session->onNewNotification = [self](const QString&) {
        if (self && self->isOpen())
            self->onNewNotification();
    };
}

void SmartAccountDashboardScreen::clearCallbacks()
{
    // Only the current holder clears the callbacks. It sets all six to null, so the session calls
    // none of this page's lambdas after it goes.
    if (!m_session || callbackHolder() != this)
        return;
    m_session->onRoleChanged = nullptr;
    m_session->onKickedOut = nullptr;
    m_session->onSessionInvalidated = nullptr;
    m_session->onSlotBusy = nullptr;
    m_session->onMembersChanged = nullptr;
    m_session->onNewNotification = nullptr;
}

void SmartAccountDashboardScreen::toFirstPage()
{
    if (Navigator* nav = Navigator::of(this))
        nav->popToRoot();
}

void SmartAccountDashboardScreen::logoutAndClose()
{
    // Signs out first, then removes only this page from the navigator, leaving the rest of the
    // stack.
    if (m_session)
        m_session->logout();
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this);
}

void SmartAccountDashboardScreen::showTitle()
{
    QLabel* title = m_bar->titleLabel();
    // A null session or an absent name gives an empty title.
    const QString name = m_session ? m_session->orgName().value_or(QString()) : QString();
    // The accessible name always carries the full name, even when the visible text is elided.
    title->setAccessibleName(name);
    const int room = std::max(0, title->width());
    // Before layout the label can be 0 wide; the full name is set then, and the next resize elides
    // it.
    title->setText(room > 0 ? title->fontMetrics().elidedText(name, Qt::ElideRight, room) : name);
}

void SmartAccountDashboardScreen::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    ResponsiveText::headline3(this, cs.onSurface).applyTo(m_bar->titleLabel());
    // The sign-out arrow points out of the page, towards the reading end.
    QPixmap logout = MaterialIcon::pixmap(MaterialIcon::logout, cs.onSurface, 24);
    // In right-to-left layouts the pixmap is flipped horizontally.
    if (layoutDirection() == Qt::RightToLeft)
        logout = QPixmap::fromImage(logout.toImage().mirrored(true, false));
    m_logout->setIcon(QIcon(logout));
    m_logout->setToolTip(loc("logout"));
    m_logout->setAccessibleName(m_logout->toolTip());
    m_guide->setIcon(MaterialIcon::icon(MaterialIcon::menuBook, cs.onSurface, 24));
    m_guide->setToolTip(loc("proHelpTitle"));
    m_guide->setAccessibleName(m_guide->toolTip());
    m_bell->applyTheme(cs.onSurface);
    m_bell->setToolTip(loc("notifications"));
    m_bell->setAccessibleName(m_bell->toolTip());
}

void SmartAccountDashboardScreen::rebuild()
{
    applyTheme();
    showTitle();
    // The guide and bell show only when their routes are registered.
    m_guide->setVisible(PageRoutes::has(PageRoutes::proHelp));
    m_bell->setVisible(PageRoutes::has(PageRoutes::notifications));
    QList<DashboardCard*> cards;
    if (m_session) {
        // Cards come from the session's view, and any card whose route is not registered is left
        // out. Without a session the grid is given an empty list. A new set of cards is created on
        // every call.
        for (const DashCardSpec& spec : DashboardCards::forSession(DashSessionView::of(*m_session))) {
            if (!PageRoutes::has(spec.route))
                continue;
            auto* card = new DashboardCard(spec);
            // The spec is captured by value, so each card opens its own route.
            connect(card, &QPushButton::clicked, this, [this, spec] { openCard(spec); });
            cards << card;
        }
    }
    m_grid->setCards(cards);
}

// Without a session the map is empty. For the codes card the keys match what
// SmartAccountCodesScreen takes: isAdmin comes from actsForOrganisation(), and sessionToken is
// present only when the session has one.
QVariant SmartAccountDashboardScreen::routeArguments(DashCardId id) const
{
    QVariantMap arguments;
    if (!m_session)
        return arguments;
    switch (id) {
    case DashCardId::create:
        arguments.insert(QStringLiteral("mode"), QStringLiteral("smart"));
        arguments.insert(QStringLiteral("session"), QVariant::fromValue<QObject*>(m_session.data()));
        break;
    case DashCardId::orgCodes:
        arguments.insert(QStringLiteral("orgCode"), m_session->orgCode().value_or(QString()));
        arguments.insert(QStringLiteral("deviceCode"), m_session->deviceCode().value_or(QString()));
        arguments.insert(QStringLiteral("isAdmin"), m_session->actsForOrganisation());
        arguments.insert(QStringLiteral("deletesCodes"), m_session->deletesCodes());
        if (m_session->sessionToken())
            arguments.insert(QStringLiteral("sessionToken"), *m_session->sessionToken());
        break;
    case DashCardId::members:
        arguments.insert(QStringLiteral("session"), QVariant::fromValue<QObject*>(m_session.data()));
        break;
    case DashCardId::developer:
        // The developer page opens on its first tab.
        arguments.insert(QStringLiteral("tab"), 0);
        break;
    default:
        break;
    }
    return arguments;
}

// The spec is taken by value because the coroutine outlives the click. The steps run in order: the
// owner's password when needed, then the ad gate when the card has a placement, then the route.
// After each await the page must still exist and be open, and the step must have succeeded.
QCoro::Task<> SmartAccountDashboardScreen::openCard(DashCardSpec card)
{
    QPointer<SmartAccountDashboardScreen> self(this);
    // The members page acts for the organisation, which the backend serves
    // only over the owner's session: a device code alone signs in with the
    // password first.
    if (card.id == DashCardId::members && m_session && m_session->needsOwnerPassword()) {
        QCoro::Task<bool> asking = askOwnerPassword();
        const bool confirmed = co_await std::move(asking);
        if (!self || !self->isOpen() || !confirmed)
            co_return;
    }
    if (card.placement) {
        QCoro::Task<bool> gate = AdGate::watch(this, *card.placement);
        const bool allowed = co_await std::move(gate);
        if (!self || !self->isOpen() || !allowed)
            co_return;
    }
    // The arguments are read only now, after the awaits, so a password just confirmed is reflected
    // in values such as isAdmin.
    if (Navigator* nav = Navigator::of(this))
        nav->showRoute(card.route, routeArguments(card.id));
}

// Runs only while the session is logged in. Each call takes a new generation, and a later call or
// an unreadCountRead bumps it again. For example, call A takes generation 1 and call B takes 2;
// when A's answer arrives, 1 ≠ 2, so it is dropped.
QCoro::Task<> SmartAccountDashboardScreen::loadUnreadCount()
{
    QPointer<SmartAccountDashboardScreen> self(this);
    if (!isOpen() || !m_session || m_session->step() != AccountAuthStep::loggedIn)
        co_return;
    const quint64 generation = ++m_unreadGeneration;
    QCoro::Task<std::optional<qint64>> asking = SmartAccountService::unreadNotificationsCount(
        m_session->deviceCode().value_or(QString()), m_session->orgCode().value_or(QString()),
        m_session->sessionToken());
    const std::optional<qint64> count = co_await std::move(asking);
    if (!self || !self->isOpen() || generation != m_unreadGeneration)
        co_return;
    // A failed count hides the badge, unless notifications arrived since the
    // last answer: those still count on top of it.
    m_unread = count ? std::max<qint64>(0, *count) : (m_unseenInserts > 0 ? m_unread + m_unseenInserts : 0);
    m_unseenInserts = 0;
    m_bell->setCount(m_unread);
    Q_EMIT unreadSettled();
}

void SmartAccountDashboardScreen::onNewNotification()
{
    // The count comes anew from the backend: the row may already be in the
    // count shown (the owner's own sign-in arrives after the first count).
    ++m_unseenInserts;
    // The insert is counted before the reload, so a reload that fails still includes it.
    loadUnreadCount();
    // Without a notifications page, a plain info snackbar with no action is shown.
    if (!PageRoutes::has(PageRoutes::notifications)) {
        CustomSnackBar::showInfo(this, loc("newNotificationReceived"));
        return;
    }
    QPointer<SmartAccountDashboardScreen> self(this);
    // Only a weak reference is kept, so notice() and closeNotice() find nothing once the notice
    // has closed by itself.
    m_notice = CustomSnackBar::showNotice(this, loc("newNotificationReceived"), loc("view"), [self] {
        if (self && self->isOpen())
            self->openNotifications();
    });
}

QWidget* SmartAccountDashboardScreen::notice() const
{
    const std::shared_ptr<UndoBarController> notice = m_notice.lock();
    return notice ? notice->bar() : nullptr;
}

void SmartAccountDashboardScreen::closeNotice()
{
    if (const std::shared_ptr<UndoBarController> notice = m_notice.lock())
        notice->close(SnackBarClosedReason::remove);
}

QCoro::Task<> SmartAccountDashboardScreen::openNotifications()
{
    QPointer<SmartAccountDashboardScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !isOpen() || !m_session)
        co_return;
    QVariantMap arguments;
    arguments.insert(QStringLiteral("session"), QVariant::fromValue<QObject*>(m_session.data()));
    // The notice's View over an open notifications page brings that page back
    // and has it read again; the stack never holds two of them.
    if (nav->pageOfRoute(PageRoutes::notifications)) {
        nav->showRoute(PageRoutes::notifications, arguments);
        co_return;
    }
    QWidget* page = PageRoutes::create(PageRoutes::notifications, arguments);
    if (!page)
        co_return;
    // Tagging the page with its route is what lets pageOfRoute() find it on the next View.
    Navigator::setRouteOf(page, PageRoutes::notifications);
    // The coroutine waits until the page is popped. The unread count is then reloaded, since
    // reading notifications can change it.
    QCoro::Task<QVariant> visiting = nav->push(page);
    co_await std::move(visiting);
    if (!self || !self->isOpen())
        co_return;
    QCoro::Task<> reloading = loadUnreadCount();
    co_await std::move(reloading);
}

void SmartAccountDashboardScreen::onPagePopped(QWidget*, QWidget* uncovered)
{
    // A page pushed right above the dashboard closed: the reminder may be due
    // again. Checked once the pop is over: a navigator that is being torn down
    // uncovers its pages too, and takes them with it before the check runs.
    if (uncovered == this)
        QTimer::singleShot(0, this, [this] { maybeShowCodeReminder(); });
}

// m_slotDialogOpen stays set from showing the dialog until the chosen action finishes. The barrier
// does not dismiss the dialog, so the user must take over or sign out.
QCoro::Task<> SmartAccountDashboardScreen::showSlotBusyDialog()
{
    // One dialog at a time: busy signals while it (or its choice) runs are dropped.
    if (m_slotDialogOpen)
        co_return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_session || !isOpen())
        co_return;
    m_slotDialogOpen = true;
    QPointer<SmartAccountDashboardScreen> self(this);
    QWidget* dialog = buildSlotBusyDialog();
    m_slotDialog = dialog;
    OverlayHost::Options options;
    options.barrierDismissible = false;
    QCoro::Task<QVariant> showing = host->show(dialog, options);
    const QVariant answer = co_await std::move(showing);
    // If the page closed while the dialog was up, the answer is ignored and only the flag is
    // cleared.
    if (!self || !self->isOpen()) {
        if (self)
            self->m_slotDialogOpen = false;
        co_return;
    }
    if (answer.toBool()) {
        if (m_session) {
            // Taking over awaits the claim. If the page is destroyed meanwhile, the coroutine ends
            // without touching its members.
            QCoro::Task<> claiming = m_session->claimAccountSlot(true);
            co_await std::move(claiming);
            if (!self)
                co_return;
        }
    } else {
        if (m_session)
            m_session->logout();
        if (isOpen())
            toFirstPage();
    }
    m_slotDialogOpen = false;
}

QCoro::Task<bool> SmartAccountDashboardScreen::askOwnerPassword()
{
    OverlayHost* host = OverlayHost::of(this);
    // Returns false without asking when there is no host or session, the page is closed, or a
    // password dialog is already shown.
    if (!host || !m_session || !isOpen() || (m_passwordDialog && host->isShown(m_passwordDialog)))
        co_return false;
    QPointer<SmartAccountDashboardScreen> self(this);
    QWidget* dialog = buildOwnerPasswordDialog();
    m_passwordDialog = dialog;
    OverlayHost::Options options;
    // A click on the barrier dismisses this dialog.
    options.barrierDismissible = true;
    QCoro::Task<QVariant> showing = host->show(dialog, options);
    const QVariant answer = co_await std::move(showing);
    if (!self)
        co_return false;
    // Two things are required: the dialog closed with true, which only a successful
    // submitOwnerPassword() does, and the session is now an administrator session.
    co_return answer.toBool() && m_session && m_session->isAdminSession();
}

QCoro::Task<> SmartAccountDashboardScreen::submitOwnerPassword(QPointer<QWidget> dialog)
{
    // The field and button are found by the object names that buildOwnerPasswordDialog() gives
    // them. A disabled submit button means a request is in flight, so Enter pressed during it is
    // ignored.
    auto* field = dialog ? dialog->findChild<SmartTextField*>(QStringLiteral("ownerPasswordField")) : nullptr;
    auto* submit = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("ownerPasswordSubmit")) : nullptr;
    if (!field || !submit || !submit->isEnabled() || !m_session)
        co_return;
    // Trimming means a password of spaces counts as empty, and surrounding spaces are not sent.
    const QString password = field->text().trimmed();
    if (password.isEmpty()) {
        field->setErrorText(loc("fieldRequired"));
        field->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    QPointer<SmartAccountDashboardScreen> self(this);
    field->setErrorText(std::nullopt);
    // The field and button stay disabled until the backend answers.
    field->setFieldEnabled(false);
    submit->setEnabled(false);
    QCoro::Task<QString> confirming = m_session->confirmOwnerPassword(password);
    // An empty string means the password was accepted; any other value names the failure.
    const QString failure = co_await std::move(confirming);
    // The dialog may have been closed by a barrier click while the request ran.
    if (!self || !dialog)
        co_return;
    if (failure.isEmpty()) {
        if (OverlayHost* host = OverlayHost::of(dialog))
            host->close(dialog, true);
        co_return;
    }
    field->setFieldEnabled(true);
    submit->setEnabled(true);
    // Back to the field, so the password can be typed again and sent with Enter.
    field->setFocus(Qt::OtherFocusReason);
    // A wrong password shows on the field itself. Rate limits, a lost connection and any other
    // failure show as snackbars.
    if (failure == QLatin1String("wrong_password"))
        field->setErrorText(loc("wrongCodeOrPassword"));
    else if (failure == QLatin1String("rate_limited"))
        CustomSnackBar::showError(this, loc("tooManyAttempts"));
    else if (failure == QLatin1String("no_internet"))
        CustomSnackBar::showError(this, loc("noInternetConnection"));
    else
        CustomSnackBar::showError(this, loc("networkError"));
}

QCoro::Task<> SmartAccountDashboardScreen::maybeShowCodeReminder()
{
    // The reminder is only for a logged-in administrator session with an organisation code, and
    // only until "Understood" stores the preference. Since this check runs on the first show and
    // after each page above the dashboard closes, the reminder keeps returning until then.
    if (m_reminderOpen || !m_session || m_session->step() != AccountAuthStep::loggedIn)
        co_return;
    const QString code = m_session->orgCode().value_or(QString());
    if (code.isEmpty() || !m_session->isAdminSession())
        co_return;
    if (Preferences::instance().getBool(codeReminderDonePreference(code)).value_or(false))
        co_return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !isOpen() || m_reminderOpen)
        co_return;
    m_reminderOpen = true;
    QPointer<SmartAccountDashboardScreen> self(this);
    QWidget* dialog = buildCodeReminderDialog(code);
    m_reminderDialog = dialog;
    OverlayHost::Options options;
    // The reminder cannot be dismissed from the barrier; one of its two buttons must close it.
    options.barrierDismissible = false;
    QCoro::Task<QVariant> showing = host->show(dialog, options);
    co_await std::move(showing);
    // Cleared once the dialog closes, whichever button closed it, so a later check can show it
    // again.
    if (self)
        self->m_reminderOpen = false;
}
