/*
 * Shows an organisation's notifications as day groups of tiles, with a bar holding the unread
 * count, mark-all-read and refresh, and a row of All/Unread filter pills. The page state lives in
 * m_list plus the flags m_loading, m_failed, m_unreadOnly and m_ownsCacheEntry, and rebuild()
 * redraws the bar and every row from them. Loading starts on the first show: a cached list is
 * shown at once, and the backend is asked when there is no entry or it is stale. Opening, deleting
 * and marking read are coroutines that call the backend and, after each await, check through a
 * QPointer and isOpen() that the page still exists and is open before touching it. A tile opens a
 * bottom sheet in the OverlayHost, and the page tracks that sheet in m_sheet.
 */
#include "screens/org/notifications_screen.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/notification_view.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/clamped_label.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/reader/qr_result_links.h"

namespace {

// Key of the shared cache entry. Only a list loaded without the unread filter is put there.
const QString kNotificationsCacheKey = QStringLiteral("notifications");

// One notification: activated by a click, Enter or Space; deleted from its
// context menu, the Menu key or the Delete key.
class NotifTile : public QWidget {
public:
    // Set by buildTile. Each is checked before it is called, so an unset callback makes the input
    // do nothing.
    std::function<void()> onActivate;
    std::function<void()> onDelete;
    std::function<void(const QPoint&)> onMenu;

    explicit NotifTile(QWidget* parent)
        : QWidget(parent)
    {
        // Strong focus lets Tab and clicks give the tile keyboard focus, so the Delete, Menu,
        // Enter and Space keys reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Without WA_StyledBackground a plain QWidget subclass does not paint the background and
        // border that buildTile sets through the #notifTile style sheet.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tile activates on release only while the pointer is still over it. A press dragged
        // off the tile before release opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onActivate)
            onActivate();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Delete:
            if (onDelete)
                onDelete();
            return;
        case Qt::Key_Menu:
            if (onMenu)
                onMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (onActivate)
                onActivate();
            return;
        default:
            // QWidget's handler ignores the event, so it travels on to the parent widgets. That is
            // how F5 pressed on a focused tile still reaches NotificationsScreen::keyPressEvent.
            QWidget::keyPressEvent(event);
        }
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (onMenu)
            onMenu(event->globalPos());
    }
};

// A rounded count badge. With a fixed height of 20 and a radius of 10, a one-digit count stays
// near round at the 22 minimum width, and longer counts stretch into a pill.
QLabel* countPill(qint64 count, const QColor& fill, QWidget* parent)
{
    auto* pill = new QLabel(QString::number(count), parent);
    pill->setAlignment(Qt::AlignCenter);
    pill->setMinimumWidth(22);
    pill->setFixedHeight(20);
    pill->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 10px; padding: 1px 7px;"
                                       " font-weight: 700; }")
                            .arg(ControlStyle::cssColor(fill)));
    return pill;
}

// A flat text button styled as a link. An icon value of 0 leaves the button without an icon.
QPushButton* linkButton(const QString& text, char32_t icon, const QColor& color, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    if (icon)
        link->setIcon(MaterialIcon::icon(icon, color, 16));
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; font-weight: 600;"
                                       " text-align: left; }")
                            .arg(ControlStyle::cssColor(color)));
    return link;
}

} // namespace

// Builds the fixed frame once: the bar, the filter row and the scrolling body whose m_rows layout
// rebuild() refills. No data is asked for here; that starts at the first show.
NotificationsScreen::NotificationsScreen(SmartAccountProvider* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("NotificationsScreen"));
    setAutoFillBackground(true);
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    m_filters = new QWidget(this);
    m_filters->setObjectName(QStringLiteral("filterRow"));
    auto* filterRow = new QHBoxLayout(m_filters);
    filterRow->setContentsMargins(16, 4, 16, 4);
    filterRow->setSpacing(8);
    column->addWidget(m_filters);
    OrgPageFrame::addScrollingBody(this, column, QMargins(16, 8, 16, 24), 8, m_list_body, m_rows);
    // The watcher lives as long as the page and redraws it whenever it fires.
    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
    // Shown again from below (a new notification's View while this page is
    // open): it reads the list again instead of a second page being stacked.
    Navigator::setRevisitHandler(this, [this](const QVariant&) { load(true); });
}

NotificationsScreen::~NotificationsScreen()
{
    // Set first, so isOpen() turns false and a load that resumes during teardown returns early.
    // The sheet sits in the overlay host rather than inside this page, so it is closed through the
    // host.
    m_closing = true;
    if (m_sheet)
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(m_sheet);
}

bool NotificationsScreen::isOpen() const
{
    // Once destruction has begun the page counts as closed. Otherwise it is open while it is on
    // the navigator's stack, and only without a navigator does visibility decide.
    if (m_closing)
        return false;
    Navigator* nav = Navigator::of(this);
    return nav ? nav->indexOf(const_cast<NotificationsScreen*>(this)) >= 0 : isVisible();
}

void NotificationsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show starts loading. Later shows keep the current list, and the revisit
    // handler covers a return from below.
    if (m_started)
        return;
    m_started = true;
    // A page built without a session takes the one from its AppContext here, before start() needs
    // it.
    if (!m_session)
        if (AppContext* context = AppContext::of(this))
            m_session = context->session();
    start();
}

void NotificationsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Both a language change and a direction change alter the texts and layout. The m_rows check
    // skips an event that arrives before the constructor has created the rows layout.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_rows)
        rebuild();
}

void NotificationsScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 reloads with the spinner, and a failure shows the error view and a snackbar.
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NotificationsScreen::start()
{
    // A cached list is shown without waiting. When the entry is stale, a silent load replaces the
    // list in the background, and the old rows stay until it succeeds.
    if (const auto cached = ProCache::get<QList<OrgNotificationModel>>(kNotificationsCacheKey)) {
        // A copy: this page's changes stay out of an entry it did not load.
        m_list = *cached;
        // The list shown came from someone else's entry, so writeBack leaves the cache alone until
        // this page loads a full list itself.
        m_ownsCacheEntry = false;
        m_loading = false;
        rebuild();
        if (!ProCache::isFresh(kNotificationsCacheKey))
            load(true);
        return;
    }
    load();
}

// The local list is pushed to the cache only when that entry came from this page's own full load.
// An unread-only list or a copy of someone else's entry never overwrites it.
void NotificationsScreen::writeBack()
{
    if (m_ownsCacheEntry)
        ProCache::replace(kNotificationsCacheKey, m_list);
}

// A silent load keeps the current rows. It shows no spinner, and on failure it shows no error view
// or snackbar. Without a logged-in session nothing changes, including m_loading.
QCoro::Task<> NotificationsScreen::load(bool silent)
{
    QPointer<NotificationsScreen> self(this);
    if (!m_session || m_session->step() != AccountAuthStep::loggedIn)
        co_return;
    if (!silent) {
        m_loading = true;
        m_failed = false;
        rebuild();
    }
    // The filter is read before the await, so the result is cached or kept according to the filter
    // it was asked with, even if the pills changed meanwhile.
    const bool unreadOnly = m_unreadOnly;
    QCoro::Task<std::optional<QList<OrgNotificationModel>>> asking = SmartAccountService::getNotifications(
        m_session->deviceCode().value_or(QString()), m_session->orgCode().value_or(QString()),
        m_session->sessionToken(), unreadOnly);
    const std::optional<QList<OrgNotificationModel>> list = co_await std::move(asking);
    // The page may have been deleted or may be closing while the request ran. self is tested first
    // because m_closing is a member.
    if (!self || m_closing)
        co_return;
    // A silent failure returns here with the old list and flags unchanged.
    if (!list) {
        if (!silent) {
            m_loading = false;
            m_failed = true;
            rebuild();
            CustomSnackBar::showError(this, loc("loadFailedNetwork"));
        }
        co_return;
    }
    // Only an unfiltered list goes into the cache. Ownership follows the same rule, so a later
    // writeBack never stores an unread-only list as the full one.
    if (!unreadOnly)
        ProCache::put(kNotificationsCacheKey, *list);
    m_ownsCacheEntry = !unreadOnly;
    m_list = *list;
    m_loading = false;
    m_failed = false;
    rebuild();
}

// The filter is applied by the backend, not locally, so every pill click reloads with the spinner,
// even on the pill already selected.
void NotificationsScreen::setUnreadOnly(bool unreadOnly)
{
    m_unreadOnly = unreadOnly;
    load();
}

// The id is taken by value, so the coroutine keeps its own copy across both awaits.
QCoro::Task<> NotificationsScreen::open(QString id)
{
    QPointer<NotificationsScreen> self(this);
    // The lookup is repeated after each await because a load or remove may have replaced or shrunk
    // m_list meanwhile. A pointer from before an await is never reused.
    auto find = [this, &id]() -> OrgNotificationModel* {
        for (OrgNotificationModel& n : m_list)
            if (n.id == id)
                return &n;
        return nullptr;
    };
    const OrgNotificationModel* found = find();
    if (!found || !m_session)
        co_return;
    // An unread entry is marked on the backend first. Whether or not the mark succeeds, the sheet
    // opens afterwards, provided the page is still open.
    if (!found->isRead) {
        QCoro::Task<bool> marking = SmartAccountService::markNotificationRead(
            m_session->deviceCode().value_or(QString()), id, m_session->orgCode().value_or(QString()),
            m_session->sessionToken());
        const bool marked = co_await std::move(marking);
        // If the page was popped while the mark was pending, no sheet opens.
        if (!self || !self->isOpen())
            co_return;
        // A refused mark leaves the entry unread, as the backend still holds it.
        if (marked) {
            if (OrgNotificationModel* entry = find()) {
                entry->isRead = true;
                writeBack();
            }
            rebuild();
        }
    }
    const OrgNotificationModel* shown = find();
    OverlayHost* host = OverlayHost::of(this);
    if (!shown || !host)
        co_return;
    // Only one sheet is shown at a time: an earlier one is closed before the new one opens.
    if (m_sheet)
        host->close(m_sheet);
    QWidget* sheet = OrgPageFrame::centredSheet(buildSheet(*shown));
    // The wrapped sheet is remembered so that the destructor and the sheet's View requests button
    // can close it through the host.
    m_sheet = sheet;
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.fullWidth = true;
    options.margins = QMargins(0, 16, 0, 0);
    // The awaited value is the result the sheet was closed with. buildSheet's View requests button
    // closes it with "viewRequests".
    QCoro::Task<QVariant> showing = host->show(sheet, options);
    const QVariant result = co_await std::move(showing);
    if (!self || !self->isOpen())
        co_return;
    // The developer route opens only if the route is registered. It is given the map argument tab
    // = 1.
    if (result.toString() == QLatin1String("viewRequests") && PageRoutes::has(PageRoutes::developer))
        if (Navigator* nav = Navigator::of(this))
            nav->showRoute(PageRoutes::developer, QVariantMap{{QStringLiteral("tab"), 1}});
}

// The deletion is optimistic. The entry leaves the list and the owned cache entry before the
// backend call, so its tile disappears at once.
QCoro::Task<> NotificationsScreen::remove(QString id)
{
    QPointer<NotificationsScreen> self(this);
    if (!m_session)
        co_return;
    // The position is remembered so that a refused deletion can put the entry back where it was.
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_list.size(); ++i)
        if (m_list[i].id == id) {
            index = i;
            break;
        }
    if (index < 0)
        co_return;
    const OrgNotificationModel removed = m_list.takeAt(index);
    writeBack();
    rebuild();
    QCoro::Task<bool> deleting =
        SmartAccountService::deleteNotification(m_session->deviceCode().value_or(QString()), id,
                                                m_session->orgCode().value_or(QString()), m_session->sessionToken());
    const bool deleted = co_await std::move(deleting);
    // The page is gone or closed. A successful deletion needs nothing more, but a refused one
    // would leave the cache without an entry the backend still holds.
    if (!self || !self->isOpen()) {
        if (deleted)
            co_return;
        // The backend kept it, and this page can no longer put it back: the
        // cache entry, written without it, goes, so the next opening loads it.
        ProCache::remove(kNotificationsCacheKey);
        if (self)
            CustomSnackBar::showError(self, loc("networkError"));
        co_return;
    }
    if (deleted) {
        // The entry is removed by id, not by index, because a load that finished during the call
        // may have brought it back at any position.
        m_list.removeIf([&](const OrgNotificationModel& n) { return n.id == id; });
    } else {
        // The backend kept it: it comes back where it was.
        m_list.insert(std::min(index, m_list.size()), removed);
        CustomSnackBar::showError(this, loc("networkError"));
    }
    writeBack();
    rebuild();
}

// The whole list is marked on the backend behind a blocking loading dialog. Then, on success or
// failure, the list is reloaded with the spinner so it reflects what the backend now holds.
QCoro::Task<> NotificationsScreen::markAllRead()
{
    QPointer<NotificationsScreen> self(this);
    if (!m_session)
        co_return;
    AppDialogs::showLoading(this, loc("loading"));
    QCoro::Task<bool> marking = SmartAccountService::markAllNotificationsRead(
        m_session->deviceCode().value_or(QString()), m_session->orgCode().value_or(QString()),
        m_session->sessionToken());
    const bool marked = co_await std::move(marking);
    if (!self)
        co_return;
    // The dialog is hidden whenever the page still exists, even if it was closed meanwhile, so the
    // dialog is not left on screen.
    AppDialogs::hideLoading(this);
    if (!self->isOpen())
        co_return;
    if (!marked)
        CustomSnackBar::showError(this, loc("networkError"));
    load();
}

void NotificationsScreen::showContextMenu(const QString& id, const QPoint& globalPos)
{
    // The menu deletes itself on close, and popup() does not block. The id is copied into the
    // action's handler, so it outlives the caller's string.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("notificationMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* del = menu->addAction(
        MaterialIcon::icon(MaterialIcon::deleteOutline, ScreenContext::theme(this).colorScheme.error, 18),
        loc("delete"));
    connect(del, &QAction::triggered, this, [this, id] { remove(id); });
    menu->popup(globalPos);
}

// The unread count is taken from m_list. Under the unread filter, that is the loaded unread-only
// list.
void NotificationsScreen::rebuildBar()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const int unread = NotificationView::unreadCount(m_list);
    // The bar's own widgets after the title are rebuilt whole.
    for (QWidget* old : m_bar->findChildren<QWidget*>(QStringLiteral("barExtra"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    m_bar->titleLabel()->setText(loc("notificationsTitle"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    if (unread > 0) {
        QLabel* pill = countPill(unread, cs.error, m_bar);
        pill->setObjectName(QStringLiteral("barExtra"));
        pill->setProperty("role", QStringLiteral("titleCount"));
        // The count pill goes directly after the title label in the bar's row. The mark-all button
        // appears only while something is unread.
        m_bar->row()->insertWidget(m_bar->row()->indexOf(m_bar->titleLabel()) + 1, pill, 0, Qt::AlignVCenter);
        pill->show();
        auto* markAll = new QToolButton(m_bar);
        markAll->setObjectName(QStringLiteral("barExtra"));
        markAll->setProperty("role", QStringLiteral("markAllRead"));
        markAll->setAutoRaise(true);
        markAll->setCursor(Qt::PointingHandCursor);
        markAll->setIcon(MaterialIcon::icon(MaterialIcon::doneAll, cs.primary, 22));
        markAll->setIconSize(QSize(22, 22));
        markAll->setToolTip(loc("notifMarkAllRead"));
        markAll->setAccessibleName(markAll->toolTip());
        connect(markAll, &QToolButton::clicked, this, [this] { markAllRead(); });
        m_bar->addAction(markAll);
        markAll->show();
    }
    // The refresh button is always present and reloads with the spinner.
    auto* refresh = new QToolButton(m_bar);
    refresh->setObjectName(QStringLiteral("barExtra"));
    refresh->setProperty("role", QStringLiteral("refresh"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.onSurface, 22));
    refresh->setIconSize(QSize(22, 22));
    refresh->setToolTip(loc("refresh"));
    refresh->setAccessibleName(refresh->toolTip());
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    m_bar->addAction(refresh);
    refresh->show();

    // The two filter pills.
    auto* row = static_cast<QHBoxLayout*>(m_filters->layout());
    // The filter row is emptied completely. Items without a widget, such as the trailing stretch,
    // are deleted as layout items.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Colours and weight follow the selected state. A click asks for unreadPill as the filter, so
    // the All pill sets false and the Unread pill sets true.
    const auto pill = [&](const QString& name, const QString& text, bool selected, bool unreadPill) {
        auto* button = new QPushButton(text, m_filters);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                             " border-radius: 16px; padding: 6px 14px; font-weight: %4; }")
                                  .arg(ControlStyle::cssColor(selected ? cs.onPrimaryContainer : cs.onSurfaceVariant),
                                       ControlStyle::cssColor(selected ? cs.primaryContainer : cs.surface),
                                       ControlStyle::cssColor(selected ? cs.primary : cs.outlineVariant),
                                       selected ? QStringLiteral("700") : QStringLiteral("400")));
        connect(button, &QPushButton::clicked, this, [this, unreadPill] { setUnreadOnly(unreadPill); });
        row->addWidget(button);
        // A red count sits beside the Unread pill only while the list holds unread entries.
        if (unreadPill && unread > 0) {
            QLabel* count = countPill(unread, cs.error, m_filters);
            count->setObjectName(QStringLiteral("unreadFilterCount"));
            row->addWidget(count);
        }
    };
    pill(QStringLiteral("filterAll"), loc("filterAll"), !m_unreadOnly, false);
    pill(QStringLiteral("filterUnread"), loc("notifUnread"), m_unreadOnly, true);
    row->addStretch(1);
}

// The theme and bar are redrawn first, then the body shows exactly one state. A loading flag wins
// over a failed flag, a failure wins over an empty list, and only then are the groups drawn.
void NotificationsScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    rebuildBar();
    OrgPageFrame::clearRows(m_rows);
    if (m_loading) {
        auto* ring = new ProgressRing(36, 3, m_list_body);
        ring->setObjectName(QStringLiteral("loadingRing"));
        ring->setColor(cs.primary);
        m_rows->addStretch(1);
        m_rows->addWidget(ring, 0, Qt::AlignCenter);
        m_rows->addStretch(1);
        return;
    }
    if (m_failed) {
        auto* error = new EmptyStateWidget(
            MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt, [this] { load(); }, 72, m_list_body);
        error->setObjectName(QStringLiteral("errorView"));
        m_rows->addWidget(error, 1);
        return;
    }
    if (m_list.isEmpty()) {
        auto* empty = new EmptyStateWidget(
            MaterialIcon::notifications, loc("notifEmpty"), std::nullopt, [this] { load(); }, 64, m_list_body);
        empty->setObjectName(QStringLiteral("emptyView"));
        m_rows->addWidget(empty, 1);
        return;
    }
    // Days, the "today" and "yesterday" labels and the tiles' relative times are all measured
    // against the UTC time at this rebuild. They stay as they are until the next rebuild.
    for (const NotificationView::Group& group : NotificationView::grouped(m_list, QDateTime::currentDateTimeUtc())) {
        auto* header = new QWidget(m_list_body);
        header->setObjectName(QStringLiteral("dateHeader"));
        // Each header carries its "yyyy-MM-dd" key as a property.
        header->setProperty("dayKey", group.dayKey);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(4, 10, 4, 2);
        headerRow->setSpacing(10);
        QLabel* label = OrgStyle::label(NotificationView::headerLabel(group.labelCode),
                                        ResponsiveText::bodySmall(this, cs.onSurfaceVariant, 700), header);
        label->setObjectName(QStringLiteral("dateLabel"));
        label->setWordWrap(false);
        headerRow->addWidget(label);
        auto* line = new QFrame(header);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(ControlStyle::cssColor(cs.outlineVariant)));
        headerRow->addWidget(line, 1);
        m_rows->addWidget(header);
        for (const OrgNotificationModel& n : group.items)
            m_rows->addWidget(buildTile(n));
    }
    m_rows->addStretch(1);
}

QWidget* NotificationsScreen::buildTile(const OrgNotificationModel& n)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const NotificationView::TypeLook look = NotificationView::look(n.type);
    const QColor accent = NotificationView::accentColor(look.accent, cs);
    auto* tile = new NotifTile(m_list_body);
    tile->setObjectName(QStringLiteral("notifTile"));
    tile->setProperty("notificationId", n.id);
    // The texts are read once and serve both the accessible name and the two labels.
    const NotificationView::TileTexts shown = NotificationView::tileTexts(n);
    tile->setAccessibleName(shown.title);
    // A read tile gets a neutral fill and border. An unread tile gets a 7% tint of its type's
    // accent, a 35% accent border and a solid 3px accent bar on the left.
    tile->setStyleSheet(
        n.isRead ? QStringLiteral("#notifTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
                       .arg(ControlStyle::cssColor(cs.surfaceContainerLow),
                            ControlStyle::cssColor(atOpacity(cs.outlineVariant, 0.6)))
                 : QStringLiteral("#notifTile { background: %1; border: 1.5px solid %2; border-left: 3px solid %3;"
                                  " border-radius: 12px; }")
                       .arg(ControlStyle::cssColor(atOpacity(accent, 0.07)),
                            ControlStyle::cssColor(atOpacity(accent, 0.35)), ControlStyle::cssColor(accent)));
    // The callbacks copy the id and hold a guarded pointer rather than referring to n. n belongs
    // to the group list that rebuild discards when it returns, and the page may be gone by the
    // time a callback runs.
    const QString id = n.id;
    QPointer<NotificationsScreen> self(this);
    tile->onActivate = [self, id] {
        if (self)
            self->open(id);
    };
    tile->onDelete = [self, id] {
        if (self)
            self->remove(id);
    };
    tile->onMenu = [self, id](const QPoint& at) {
        if (self)
            self->showContextMenu(id, at);
    };

    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(tile);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcon::pixmap(look.icon, accent, 22));
    icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(ControlStyle::cssColor(atOpacity(accent, 0.14))));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    // Title and body take two lines at most; a longer text ends with an ellipsis.
    // Codes in the texts are shown in the code face.
    auto* title = new ClampedLabel(shown.title, 2, tile);
    title->setCodeSpans(shown.titleCodes);
    ResponsiveText::bodyMedium(this, cs.onSurface, n.isRead ? 600 : 700).applyTo(title);
    title->setObjectName(QStringLiteral("notifTitle"));
    titleRow->addWidget(title, 1);
    // The time label is computed once here, for example "45m", and does not change until the tile
    // is rebuilt.
    QLabel* time = OrgStyle::label(NotificationView::formatTime(n.createdAt, QDateTime::currentDateTimeUtc()),
                                   ResponsiveText::bodySmall(this, cs.onSurfaceVariant), tile);
    time->setObjectName(QStringLiteral("notifTime"));
    time->setWordWrap(false);
    titleRow->addWidget(time, 0, Qt::AlignTop);
    texts->addLayout(titleRow);
    auto* body = new ClampedLabel(shown.body, 2, tile);
    body->setCodeSpans(shown.bodyCodes);
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(body);
    body->setObjectName(QStringLiteral("notifBody"));
    texts->addWidget(body);

    // A purchase request gets the View requests hint plus contact buttons for whichever of the
    // phone and email the parameters hold.
    if (n.type == OrgNotificationType::purchaseRequest) {
        const QColor orange = NotificationView::accentColor(NotificationView::Accent::orange, cs);
        QLabel* hint = OrgStyle::label(loc("viewRequests"), ResponsiveText::bodySmall(this, orange, 600), tile);
        hint->setObjectName(QStringLiteral("viewRequestsHint"));
        texts->addWidget(hint);
        const NotificationView::Contact contact = NotificationView::contactOf(n);
        if (!contact.phone.isEmpty() || !contact.email.isEmpty()) {
            auto* links = new QHBoxLayout();
            links->setSpacing(6);
            if (!contact.phone.isEmpty()) {
                QPushButton* wa =
                    linkButton(loc("contactViaWhatsapp"), MaterialIcon::chat, QColor(0x25, 0xD3, 0x66), tile);
                wa->setObjectName(QStringLiteral("whatsappLink"));
                // The contact is copied into the handler, and the link is built only on click. An
                // address that yields no link makes the button do nothing. The tile is the
                // connection's context, so the connection ends with the tile.
                connect(wa, &QPushButton::clicked, tile, [contact] {
                    if (const std::optional<QUrl> url = NotificationView::whatsappLink(contact))
                        QRResultLinks::open(*url);
                });
                links->addWidget(wa);
            }
            if (!contact.email.isEmpty()) {
                QPushButton* mail = linkButton(loc("contactViaEmail"), MaterialIcon::email, cs.primary, tile);
                mail->setObjectName(QStringLiteral("emailLink"));
                connect(mail, &QPushButton::clicked, tile, [contact] {
                    if (const std::optional<QUrl> url = NotificationView::emailLink(contact))
                        QRResultLinks::open(*url);
                });
                links->addWidget(mail);
            }
            links->addStretch(1);
            texts->addLayout(links);
        }
    } else if (n.type == OrgNotificationType::contactMissing) {
        const QColor orange = NotificationView::accentColor(NotificationView::Accent::orange, cs);
        QPushButton* add = linkButton(loc("missingContactAddBtn"), MaterialIcon::settings, orange, tile);
        add->setObjectName(QStringLiteral("addContactLink"));
        connect(add, &QPushButton::clicked, this, [self] {
            if (self)
                if (Navigator* nav = Navigator::of(self))
                    nav->pushRoute(PageRoutes::orgSettings);
        });
        texts->addWidget(add, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    return tile;
}

// The sheet is sized from the window. Its width is clamped to 280–640, so a 1000-wide window gives
// 640 and a 200-wide one gives 280. Its height is at most 80% of the window and at least the
// smaller of 360 and that 80%, so a 400-tall window gives exactly 320.
QWidget* NotificationsScreen::buildSheet(const OrgNotificationModel& n)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const NotificationView::TypeLook look = NotificationView::look(n.type);
    const QColor accent = NotificationView::accentColor(look.accent, cs);
    QWidget* window = this->window();
    // The card is created without a parent. open() passes it to OrgPageFrame::centredSheet and
    // shows the result in the overlay host.
    auto* sheet = new OrgDialogCard();
    sheet->setObjectName(QStringLiteral("notificationSheet"));
    sheet->setFill(cs.surface);
    sheet->setFixedWidth(std::min(640, std::max(280, window->width())));
    sheet->setMinimumHeight(std::min(360, int(window->height() * 0.8)));
    sheet->setMaximumHeight(int(window->height() * 0.8));
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 10, 0, 0);
    auto* handle = new QWidget(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(ControlStyle::cssColor(atOpacity(cs.onSurfaceVariant, 0.4))));
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is created without a parent and is handed to the scroll area by setWidget, which
    // takes ownership of it.
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    auto* icon = new QLabel(content);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcon::pixmap(look.icon, accent, 24));
    icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(ControlStyle::cssColor(atOpacity(accent, 0.14))));
    head->addWidget(icon);
    // The sheet uses the parameters as received, unlike the tile, which uses the localized
    // parameters.
    const NotificationView::TileTexts texts = NotificationView::sheetTexts(n);
    // The texts' codes in the code face: rich text wherever a text holds one.
    const auto showCodes = [](QLabel* label, const QString& text, const QList<CodeText::Span>& codes) {
        if (codes.isEmpty())
            return;
        label->setTextFormat(Qt::RichText);
        label->setText(CodeText::richText(text, codes));
    };
    QLabel* title = OrgStyle::label(texts.title, ResponsiveText::headlineSmall(this, cs.onSurface, 700), content);
    showCodes(title, texts.title, texts.titleCodes);
    title->setObjectName(QStringLiteral("sheetTitle"));
    head->addWidget(title, 1);
    column->addLayout(head);
    QLabel* time = OrgStyle::label(NotificationView::sheetTime(n.createdAt),
                                   ResponsiveText::bodySmall(this, cs.onSurfaceVariant), content);
    time->setObjectName(QStringLiteral("sheetTime"));
    column->addWidget(time);
    auto* line = new QFrame(content);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(ControlStyle::cssColor(cs.outlineVariant)));
    column->addWidget(line);
    QLabel* body = OrgStyle::label(texts.body, ResponsiveText::bodyLarge(this, cs.onSurface), content);
    showCodes(body, texts.body, texts.bodyCodes);
    body->setObjectName(QStringLiteral("sheetBody"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body);
    // The console serves only an owner session: a member session of a
    // developer account is not offered it.
    const bool developer = m_session && m_session->isDeveloper() && m_session->isAdminSession();
    if (n.type == OrgNotificationType::purchaseRequest && developer && PageRoutes::has(PageRoutes::developer)) {
        QPushButton* view = OrgStyle::filledButton(loc("viewRequests"), MaterialIcon::openInNew, cs, content);
        view->setObjectName(QStringLiteral("viewRequestsButton"));
        // The button closes the sheet with "viewRequests" instead of navigating itself. open()
        // reads that result after its await and shows the developer route.
        connect(view, &QPushButton::clicked, this, [this] {
            if (m_sheet)
                if (OverlayHost* host = OverlayHost::of(this))
                    host->close(m_sheet, QStringLiteral("viewRequests"));
        });
        column->addWidget(view);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    // The viewport does not paint its own background, so the card's fill set by setFill shows
    // behind the content.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    return sheet;
}
