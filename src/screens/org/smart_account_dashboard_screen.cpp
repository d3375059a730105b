#include "screens/org/smart_account_dashboard_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariantMap>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/app_logo.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/settings_button.h"

namespace {
// The dashboard whose callbacks the session holds: one that closes after a
// newer one opened must not clear the newer one's.
QPointer<SmartAccountDashboardScreen>& callbackHolder()
{
    static QPointer<SmartAccountDashboardScreen> holder;
    return holder;
}
} // namespace

SmartAccountDashboardScreen::SmartAccountDashboardScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SmartAccountDashboardScreen"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setFixedHeight(70);
    m_bar->titleLabel()->hide();
    m_bar->row()->setContentsMargins(12, 0, 12, 0);
    m_bar->row()->insertStretch(2, 1);
    m_bar->row()->insertWidget(3, new AppLogo(56, true, m_bar));
    m_bar->row()->insertStretch(4, 1);
    m_bar->addAction(new SettingsButton(m_bar));
    OrgPageFrame::closeOnBack(m_bar, this);
    column->addWidget(m_bar);
    column->addWidget(new AppBarDivider(this));
    OrgPageFrame::addScrollingBody(this, column, QMargins(28, 24, 28, 24), 16, m_body, m_column);
    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

SmartAccountDashboardScreen::~SmartAccountDashboardScreen()
{
    clearCallbacks();
    if (m_slotDialog) {
        if (OverlayHost* host = OverlayHost::of(m_slotDialog))
            host->close(m_slotDialog);
    }
}

void SmartAccountDashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    AppContext* context = AppContext::of(this);
    m_session = context ? context->session() : nullptr;
    if (!m_session)
        return;
    connect(m_session, &SmartAccountProvider::changed, this, &SmartAccountDashboardScreen::rebuild);
    installCallbacks();
    rebuild();
}

void SmartAccountDashboardScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_column)
        rebuild();
}

void SmartAccountDashboardScreen::installCallbacks()
{
    QPointer<SmartAccountDashboardScreen> self(this);
    callbackHolder() = this;
    const auto toastAndLeave = [self](const char* key) {
        if (!self)
            return;
        Navigator* nav = Navigator::of(self);
        CustomSnackBar::showError(nav ? static_cast<QWidget*>(nav) : self.data(), loc(key));
        self->toFirstPage();
    };
    m_session->onKickedOut = [toastAndLeave] { toastAndLeave("kickedOut"); };
    m_session->onSessionInvalidated = [toastAndLeave] { toastAndLeave("sessionInvalidated"); };
    m_session->onRoleChanged = [self] {
        if (!self)
            return;
        CustomSnackBar::showInfo(self, loc("roleUpdatedNotice"));
        self->rebuild();
    };
    m_session->onSlotBusy = [self] {
        if (self)
            self->showSlotBusyDialog();
    };
    m_session->onMembersChanged = [self] {
        if (self)
            self->rebuild();
    };
    m_session->onNewNotification = [self](const QString&) {
        if (self)
            self->rebuild();
    };
}

void SmartAccountDashboardScreen::clearCallbacks()
{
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

void SmartAccountDashboardScreen::signOut()
{
    if (m_session)
        m_session->logout();
    toFirstPage();
}

void SmartAccountDashboardScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    OrgPageFrame::clearRows(m_column);

    const bool owner = m_session && m_session->isAdminSession();
    auto* card = new QWidget(m_body);
    card->setObjectName(QStringLiteral("orgCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#orgCard { background: %1; border-radius: 20px; }")
                            .arg(ControlStyle::cssColor(cs.surfaceContainerLow)));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 24, 24, 24);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(makeIconTile(MaterialIcon::business, cs.primary, 64, card), 0, Qt::AlignHCenter);
    const QString name = m_session ? m_session->orgName().value_or(QString()) : QString();
    QLabel* nameLabel = OrgStyle::label(name, ResponsiveText::headlineMedium(this, cs.onSurface, 700), card);
    nameLabel->setObjectName(QStringLiteral("orgName"));
    nameLabel->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(nameLabel);
    const QString code = m_session ? m_session->orgCode().value_or(QString()) : QString();
    QLabel* codeLabel =
        OrgStyle::label(loc("orgCode") + QStringLiteral(": ") + code, ResponsiveText::bodyLarge(this, cs.primary, 600),
                        card);
    codeLabel->setObjectName(QStringLiteral("orgCode"));
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardColumn->addWidget(codeLabel);
    QString who;
    if (owner) {
        who = loc("dashboardOwner");
    } else {
        const QString role = m_session ? m_session->role().value_or(QString()) : QString();
        who = loc("multiAccountMember") + QStringLiteral(" · ") + loc(QStringLiteral("smartInviteRole_") + role);
    }
    QLabel* whoLabel = OrgStyle::label(who, ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), card);
    whoLabel->setObjectName(QStringLiteral("sessionKind"));
    whoLabel->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(whoLabel);
    m_column->addWidget(card);

    // Code creation for members with the right to create.
    if (m_session && m_session->canCreate()) {
        QPushButton* create = actionCard(QStringLiteral("createCodeCard"), MaterialIcon::qrCode2, cs.primary,
                                         loc("smartInviteCreateCode"), loc("smartInviteCreateDesc"));
        connect(create, &QPushButton::clicked, this, &SmartAccountDashboardScreen::openCreator);
        m_column->addWidget(create);
    }

    // The account details for members with the right; owners reach them through their settings.
    if (m_session && !owner && m_session->canViewAccount()) {
        QPushButton* info = actionCard(QStringLiteral("accountInfoCard"), MaterialIcon::infoOutline, cs.secondary,
                                       loc("accountInfo"), loc("accountInfoDesc"));
        connect(info, &QPushButton::clicked, this, [this] {
            if (Navigator* nav = Navigator::of(this))
                nav->pushRoute(PageRoutes::accountInfo);
        });
        m_column->addWidget(info);
    }

    QPushButton* logout = OrgStyle::outlinedButton(loc("logout"), MaterialIcon::logout, cs, m_body);
    logout->setObjectName(QStringLiteral("logoutButton"));
    connect(logout, &QPushButton::clicked, this, &SmartAccountDashboardScreen::signOut);
    m_column->addWidget(logout);
    m_column->addStretch(1);
}

QPushButton* SmartAccountDashboardScreen::actionCard(const QString& name, char32_t icon, const QColor& accent,
                                                     const QString& titleText, const QString& descText)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* card = new QPushButton(m_body);
    card->setObjectName(name);
    card->setAccessibleName(titleText);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumHeight(72);
    card->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 16px; }"
                                       "QPushButton:hover, QPushButton:focus { background: %2; }")
                            .arg(ControlStyle::cssColor(cs.surfaceContainerLow),
                                 ControlStyle::cssColor(cs.surfaceContainer)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    QWidget* tile = makeIconTile(icon, accent, 44, card);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(tile);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* title = OrgStyle::label(titleText, ResponsiveText::bodyLarge(this, cs.onSurface, 700), card);
    QLabel* desc = OrgStyle::label(descText, ResponsiveText::bodySmall(this, cs.onSurfaceVariant), card);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    desc->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(desc);
    row->addLayout(texts, 1);
    return card;
}

void SmartAccountDashboardScreen::openCreator()
{
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_session)
        return;
    QVariantMap arguments;
    arguments.insert(QStringLiteral("mode"), QStringLiteral("smart"));
    arguments.insert(QStringLiteral("session"), QVariant::fromValue<QObject*>(m_session.data()));
    nav->pushRoute(PageRoutes::creator, arguments);
}

void SmartAccountDashboardScreen::showSlotBusyDialog()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_session || (m_slotDialog && host->isShown(m_slotDialog)))
        return;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* dialog = new OrgDialogCard();
    dialog->setObjectName(QStringLiteral("slotBusyDialog"));
    dialog->setFill(cs.surfaceContainerHigh);
    dialog->setFixedWidth(380);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    QLabel* title =
        OrgStyle::label(loc("accountSlotBusyTitle"), ResponsiveText::headlineSmall(this, cs.onSurface, 700), dialog);
    title->setObjectName(QStringLiteral("slotBusyTitle"));
    column->addWidget(title);
    const QString holder = m_session->slotHolderName().isEmpty() ? QStringLiteral("—") : m_session->slotHolderName();
    QLabel* body = OrgStyle::label(loc("accountSlotBusyBody").replace(QStringLiteral("{device}"), holder),
                                   ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), dialog);
    body->setObjectName(QStringLiteral("slotBusyBody"));
    column->addWidget(body);
    QPointer<QWidget> guard(dialog);
    QPushButton* takeover = OrgStyle::filledButton(loc("accountSlotTakeover"), 0, cs, dialog);
    takeover->setObjectName(QStringLiteral("takeoverButton"));
    connect(takeover, &QPushButton::clicked, this, [this, host, guard] {
        if (guard)
            host->close(guard);
        if (m_session)
            m_session->claimAccountSlot(true);
    });
    QPushButton* leave = OrgStyle::outlinedButton(loc("logout"), 0, cs, dialog);
    leave->setObjectName(QStringLiteral("slotLogoutButton"));
    connect(leave, &QPushButton::clicked, this, [this, host, guard] {
        if (guard)
            host->close(guard);
        signOut();
    });
    column->addWidget(takeover);
    column->addWidget(leave);
    m_slotDialog = dialog;
    OverlayHost::Options options;
    options.barrierDismissible = false;
    host->showAndForget(dialog, options);
}
