/*
 * Shows an organisation's smart-account members as cards and lets the user rename, re-role or
 * remove members, switch account viewing, set developer permissions and add members from a bottom
 * sheet. On first show a cached list is drawn at once, and the backend is asked only when nothing
 * is cached or the cache is stale. Every result lands in m_members, and rebuild() then redraws the
 * whole body from m_loading, m_error and m_members. Each action waits on a dialog, ad gate or
 * confirm, calls the backend, patches m_members through setEntry and rebuilds, often followed by a
 * silent reload. While open, the page chains itself into the session's onMembersChanged slot and
 * puts the earlier callback back when it is destroyed.
 */
#include "screens/org/smart_account_members_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/auth_controls.h"
#include "screens/org/members_view.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/settings/colored_background_option.h"

namespace {

// One key for both reading in start() and writing in load(), so each successful fetch replaces the
// list the next page opening shows first.
const QString kMembersCacheKey = QStringLiteral("members");

// A round avatar with a person glyph in the role's colour.
class MemberAvatar : public QWidget {
public:
    // The avatar is purely decorative, so it passes mouse events through to the tile beneath it.
    MemberAvatar(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(40, 40);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // A 15% tint of the role colour fills the circle, and the glyph is drawn over it at full
    // strength so it stays readable on any card colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(atOpacity(m_color, 0.15));
        p.drawEllipse(rect());
        MaterialIcon::paint(p, QRectF(rect()), MaterialIcon::person, m_color, 22);
    }

private:
    QColor m_color;
};

// A rounded label with coloured text on a 14% tint of the same colour; used for the "you" badge
// and for read-only role badges.
QLabel* membersPill(const QString& text, const QColor& color, QWidget* parent)
{
    auto* pill = new QLabel(text, parent);
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px;"
                                       " font-weight: 600; }")
                            .arg(ControlStyle::cssColor(color), ControlStyle::cssColor(atOpacity(color, 0.14))));
    return pill;
}

// The tip also becomes the accessible name, so screen readers can announce these icon-only
// buttons.
QToolButton* membersIconButton(char32_t icon, const QColor& color, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MaterialIcon::icon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The callback the page installs in the session's members slot: the one it
// found first, then a silent reload while the page is open. The tag tells the
// page, when it closes, whether the slot still holds this very callback.
struct SmartAccountMembersScreen::ChainedCallback {
    // Whatever the slot held before installation; it may be empty, which operator() tolerates.
    std::function<void()> found;
    // Compared by pointer identity in restoreMembersCallback; the stored int value is never read.
    std::shared_ptr<int> tag;
    // Goes null when the page is destroyed, so a copy left in the slot after that only forwards to
    // found.
    QPointer<SmartAccountMembersScreen> page;

    // The earlier owner's callback runs first, so chaining never removes existing behaviour; the
    // reload is silent so it adds no spinner or error snack bar.
    void operator()() const
    {
        if (found)
            found();
        if (page && page->isOpen())
            page->load(true);
    }
};

// The body layouts m_list and m_rows exist after addScrollingBody, which rebuild() needs; data is
// fetched only from showEvent, not here.
SmartAccountMembersScreen::SmartAccountMembersScreen(SmartAccountProvider* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("SmartAccountMembersScreen"));
    setAutoFillBackground(true);
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    OrgPageFrame::addScrollingBody(this, column, QMargins(16, 12, 16, 24), 12, m_list, m_rows);
    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

// m_closing is set first so isOpen() reports false for the rest of teardown, including any
// callback reached while the slot is being restored.
SmartAccountMembersScreen::~SmartAccountMembersScreen()
{
    m_closing = true;
    restoreMembersCallback();
    if (m_addSheet)
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(m_addSheet);
}

// With a Navigator, "open" means still on its stack, even when hidden beneath another pushed page;
// without one, plain visibility decides.
bool SmartAccountMembersScreen::isOpen() const
{
    if (m_closing)
        return false;
    Navigator* nav = Navigator::of(this);
    return nav ? nav->indexOf(const_cast<SmartAccountMembersScreen*>(this)) >= 0 : isVisible();
}

// start() runs on the first show only, so returning from a page pushed above does not reload or
// connect the session signal a second time.
void SmartAccountMembersScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    start();
}

// Retranslates and mirrors the whole page; the m_rows check skips events that arrive before the
// body layout exists.
void SmartAccountMembersScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_rows)
        rebuild();
}

void SmartAccountMembersScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 does the same non-silent reload as the refresh button.
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SmartAccountMembersScreen::start()
{
    // A session change redraws the cards, since roles and admin rights feed flags().
    if (m_session)
        connect(m_session, &SmartAccountProvider::changed, this, &SmartAccountMembersScreen::rebuild);
    // With a cached list the page skips the spinner; a stale cache is refreshed silently behind
    // the shown rows, and with no cache a visible load runs.
    if (const std::optional<QList<MemberModel>> cached = ProCache::get<QList<MemberModel>>(kMembersCacheKey)) {
        m_members = *cached;
        m_loading = false;
        rebuild();
        if (!ProCache::isFresh(kMembersCacheKey))
            load(true);
    } else {
        load();
    }
    QPointer<SmartAccountMembersScreen> self(this);
    // Installation waits one event-loop turn and only happens if the page is still open, so a page
    // closed straight after opening never touches the session slot.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isOpen())
            self->installMembersCallback();
    });
}

void SmartAccountMembersScreen::installMembersCallback()
{
    // A non-null tag means the chain is already installed; installing again would capture this
    // page's own ChainedCallback as found and chain it to itself.
    if (!m_session || m_callbackTag)
        return;
    m_foundCallback = m_session->onMembersChanged;
    m_callbackTag = std::make_shared<int>(0);
    m_session->onMembersChanged = ChainedCallback{m_foundCallback, m_callbackTag, this};
}

void SmartAccountMembersScreen::restoreMembersCallback()
{
    if (!m_session || !m_callbackTag)
        return;
    // target<ChainedCallback>() is null when the slot is empty or holds any other callable type.
    const ChainedCallback* held = m_session->onMembersChanged.target<ChainedCallback>();
    // A slot that another owner has taken or cleared since is left alone.
    if (held && held->tag == m_callbackTag)
        m_session->onMembersChanged = m_foundCallback;
    // Both are cleared in every case, so a later installMembersCallback() can run again.
    m_callbackTag.reset();
    m_foundCallback = nullptr;
}

// silent skips the spinner, the error reset and the failure snack bar. A non-silent load shows the
// spinner only when no members are shown yet: with three rows on screen, F5 keeps them visible
// while the request runs.
QCoro::Task<> SmartAccountMembersScreen::load(bool silent)
{
    QPointer<SmartAccountMembersScreen> self(this);
    if (!m_session)
        co_return;
    if (!silent) {
        m_loading = m_members.isEmpty();
        m_error = false;
        rebuild();
    }
    // A missing device or organisation code is sent as an empty string.
    QCoro::Task<std::optional<QList<MemberModel>>> asking =
        SmartAccountService::listMembers(m_session->deviceCode().value_or(QString()),
                                         m_session->orgCode().value_or(QString()), m_session->sessionToken());
    const std::optional<QList<MemberModel>> list = co_await std::move(asking);
    // self is tested first: when the page has been destroyed, reading m_closing would touch freed
    // memory, and the short-circuit prevents that.
    if (!self || m_closing)
        co_return;
    // Even a silent failure sets m_error, so rebuild swaps the list for the error view; silent
    // only suppresses the snack bar.
    if (!list) {
        m_loading = false;
        m_error = true;
        rebuild();
        if (!silent)
            CustomSnackBar::showError(this, loc("loadFailedNetwork"));
        co_return;
    }
    ProCache::put(kMembersCacheKey, *list);
    m_members = *list;
    m_loading = false;
    m_error = false;
    // A reload shows the stored permissions unless a save of them is running.
    for (const MemberModel& m : m_members)
        if (!m_permSaving.contains(MembersView::keyOf(m)))
            m_selected.remove(MembersView::keyOf(m));
    rebuild();
}

// Linear search by MembersView::keyOf; the pointer aims into m_members and is used only before
// m_members is changed again.
MemberModel* SmartAccountMembersScreen::entryOf(const QString& key)
{
    for (MemberModel& m : m_members)
        if (MembersView::keyOf(m) == key)
            return &m;
    return nullptr;
}

// Does nothing when the key is gone, for example after a reload dropped the member while a request
// was awaited; copyWith replaces only the fields set in changes.
void SmartAccountMembersScreen::setEntry(const QString& key, const MemberModel::Changes& changes)
{
    if (MemberModel* entry = entryOf(key))
        *entry = entry->copyWith(changes);
}

// Redraws everything from state: the bar buttons are created once and only restyled afterwards,
// then the body is emptied and filled with the first matching state among loading, error, empty
// and member tiles.
void SmartAccountMembersScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    m_bar->titleLabel()->setText(loc("smartInviteMembers"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    // The add button's presence marks that both bar buttons exist, because they are always created
    // together; the else branch relies on refreshButton being found.
    auto* add = m_bar->findChild<QToolButton*>(QStringLiteral("addMemberButton"));
    if (!add) {
        QToolButton* refresh = membersIconButton(MaterialIcon::refresh, cs.onSurface, loc("refresh"), m_bar);
        refresh->setObjectName(QStringLiteral("refreshButton"));
        connect(refresh, &QToolButton::clicked, this, [this] { load(); });
        m_bar->addAction(refresh);
        add = membersIconButton(MaterialIcon::personAdd, cs.primary, loc("membersAdd"), m_bar);
        add->setObjectName(QStringLiteral("addMemberButton"));
        connect(add, &QToolButton::clicked, this, [this] { showAddSheet(); });
        m_bar->addAction(add);
    } else {
        auto* refresh = m_bar->findChild<QToolButton*>(QStringLiteral("refreshButton"));
        refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.onSurface, 20));
        refresh->setToolTip(loc("refresh"));
        add->setIcon(MaterialIcon::icon(MaterialIcon::personAdd, cs.primary, 20));
        add->setToolTip(loc("membersAdd"));
    }
    // The add button can appear or disappear on any rebuild, because flags() is computed from the
    // current session and member list.
    add->setVisible(MembersView::offersAdd(flags()));

    // Every earlier tile is dropped; the new tiles' lambdas each hold their own copy of a
    // MemberModel.
    OrgPageFrame::clearRows(m_rows);
    if (m_loading) {
        // Stretches above and below keep the ring centred vertically in the scroll body.
        auto* ring = new ProgressRing(36, 3, m_list);
        ring->setObjectName(QStringLiteral("loadingRing"));
        ring->setColor(cs.primary);
        m_rows->addStretch(1);
        m_rows->addWidget(ring, 0, Qt::AlignCenter);
        m_rows->addStretch(1);
        return;
    }
    if (m_error) {
        // The retry action runs a non-silent load, which clears m_error and shows the spinner
        // while the list is still empty.
        auto* error = new EmptyStateWidget(
            MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt, [this] { load(); }, 64, m_list);
        error->setObjectName(QStringLiteral("errorView"));
        m_rows->addWidget(error, 1);
        return;
    }
    if (m_members.isEmpty()) {
        // The empty view has no action; the bar's add and refresh buttons cover that case.
        auto* empty =
            new EmptyStateWidget(MaterialIcon::group, loc("membersEmpty"), loc("membersEmptyHint"), {}, 64, m_list);
        empty->setObjectName(QStringLiteral("emptyView"));
        m_rows->addWidget(empty, 1);
        return;
    }
    for (const MemberModel& member : m_members)
        m_rows->addWidget(buildTile(member));
    m_rows->addStretch(1);
}

MembersView::CardFlags SmartAccountMembersScreen::flags() const
{
    // Without a session every flag that depends on it is false; adminRole compares the exact
    // string "admin", and adminSession needs only a session token to be present.
    MembersView::CardFlags flags;
    flags.adminRole = m_session && m_session->role() == QStringLiteral("admin");
    flags.adminSession = m_session && m_session->sessionToken().has_value();
    // Tells the view whether the organisation already has an admin, checked over the whole member
    // list.
    flags.orgHasAdmin = MembersView::anyAdmin(m_members);
    flags.developer = m_session && m_session->isDeveloper();
    flags.ownRowAdmin = m_session && MembersView::rowIsAdmin(m_members, m_session->deviceCode().value_or(QString()));
    return flags;
}

// Each tile gets the shared flags plus thisDevice, and MembersView::partsFor decides which
// controls appear. The lambdas capture member by value, so each action works on the member as it
// was when the tile was built, even after a rebuild deletes the tile.
QWidget* SmartAccountMembersScreen::buildTile(const MemberModel& member)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    MembersView::CardFlags flags = this->flags();
    flags.thisDevice = m_session && member.deviceCode == m_session->deviceCode().value_or(QString());
    const MembersView::CardParts parts = MembersView::partsFor(member, flags);
    const QColor roleColor = MembersView::roleColor(member.role, cs);

    auto* tile = new QWidget(m_list);
    tile->setObjectName(QStringLiteral("memberTile"));
    tile->setProperty("deviceCode", member.deviceCode);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#memberTile { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(ControlStyle::cssColor(cs.surfaceContainerLow),
                                 ControlStyle::cssColor(atOpacity(cs.outlineVariant, 0.6))));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 12, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    top->addWidget(new MemberAvatar(roleColor, tile), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    auto* name = new QLabel(tile);
    name->setObjectName(QStringLiteral("memberName"));
    name->setText(member.name);
    // The Ignored horizontal policy lets a long name shrink instead of widening the card; 40 px is
    // the least it gets.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(40);
    ResponsiveText::bodyLarge(this, cs.onSurface, 700).applyTo(name);
    // Names and codes start at the avatar's side in either direction.
    OrgStyle::alignToStart(name);
    nameRow->addWidget(name, 1);
    if (parts.renamePencil) {
        QToolButton* pencil = membersIconButton(MaterialIcon::edit, cs.onSurfaceVariant, loc("renameMember"), tile);
        pencil->setObjectName(QStringLiteral("renameButton"));
        connect(pencil, &QToolButton::clicked, this, [this, member] { renameMember(member); });
        nameRow->addWidget(pencil);
    }
    if (parts.youBadge) {
        QLabel* you = membersPill(loc("membersYou"), cs.primary, tile);
        you->setObjectName(QStringLiteral("youBadge"));
        nameRow->addWidget(you);
    }
    texts->addLayout(nameRow);
    QLabel* code = OrgStyle::label(MembersView::shortCode(member.deviceCode),
                                   ResponsiveText::bodySmall(this, cs.onSurfaceVariant), tile);
    code->setObjectName(QStringLiteral("memberCode"));
    CodeText::apply(code);
    OrgStyle::alignToStart(code, Qt::AlignTop);
    // A code the backend withheld is not shown as an empty "...".
    code->setVisible(!member.deviceCode.isEmpty());
    texts->addWidget(code);
    top->addLayout(texts, 1);

    if (parts.rolePicker) {
        auto* picker = new QComboBox(tile);
        picker->setObjectName(QStringLiteral("rolePicker"));
        picker->setCursor(Qt::PointingHandCursor);
        // A field on the card's surface in either theme: the window's button
        // colours come out as a pale box with dim text on a dark card.
        QPalette look = picker->palette();
        look.setColor(QPalette::Button, cs.surfaceContainerHigh);
        look.setColor(QPalette::ButtonText, cs.onSurface);
        look.setColor(QPalette::Base, cs.surfaceContainer);
        look.setColor(QPalette::Text, cs.onSurface);
        look.setColor(QPalette::Highlight, cs.secondaryContainer);
        look.setColor(QPalette::HighlightedText, cs.onSecondaryContainer);
        picker->setPalette(look);
        // If the member's role is not among the entries, indexOf gives -1 and the combo box shows
        // no selection.
        const QStringList entries = MembersView::pickerEntries(member.role, flags.adminSession, flags.orgHasAdmin);
        for (const QString& role : entries)
            picker->addItem(loc(MembersView::roleLabelKey(role)), role);
        picker->setCurrentIndex(int(entries.indexOf(member.role)));
        picker->setAccessibleName(loc("membersRoleLabel"));
        // activated fires only on a user choice, not on setCurrentIndex, so building the picker
        // never calls changeRole; the item data holds the raw role, while the text is localised.
        connect(picker, &QComboBox::activated, this,
                [this, member, picker](int index) { changeRole(member, picker->itemData(index).toString()); });
        top->addWidget(picker, 0, Qt::AlignTop);
        QToolButton* remove = membersIconButton(MaterialIcon::deleteOutline, cs.error, loc("membersRemoveTitle"), tile);
        remove->setObjectName(QStringLiteral("removeButton"));
        connect(remove, &QToolButton::clicked, this, [this, member] { removeMember(member); });
        top->addWidget(remove, 0, Qt::AlignTop);
    } else {
        // Members shown without a picker still see their role, as a pill on the name's line.
        QLabel* badge = membersPill(loc(MembersView::roleLabelKey(member.role)), roleColor, tile);
        badge->setObjectName(QStringLiteral("roleBadge"));
        // On the name's line, centred like the "you" pill beside it.
        nameRow->addWidget(badge);
    }
    column->addLayout(top);

    if (parts.canViewRow) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* glyph = new QLabel(tile);
        glyph->setPixmap(MaterialIcon::pixmap(MaterialIcon::badge, cs.onSurfaceVariant, 18));
        row->addWidget(glyph);
        row->addWidget(
            OrgStyle::label(loc("memberCanViewAccount"), ResponsiveText::bodyMedium(this, cs.onSurface), tile), 1);
        // The switch flips at once on click; the rebuild after the request redraws it from the
        // stored value, so a failed save snaps it back.
        auto* toggle = new ToggleSwitch(tile);
        toggle->setObjectName(QStringLiteral("canViewSwitch"));
        toggle->setCheckable(true);
        toggle->setChecked(member.canViewAccount);
        toggle->setAccessibleName(loc("memberCanViewAccount"));
        connect(toggle, &QAbstractButton::clicked, this,
                [this, member](bool checked) { setCanViewAccount(member, checked); });
        row->addWidget(toggle);
        column->addLayout(row);
    }
    if (parts.devPermissionsRow)
        column->addWidget(buildPermissionsRow(member, tile));
    return tile;
}

// While a save for this member runs, a small ring replaces the chips, so no second change can be
// made until the reply arrives.
QWidget* SmartAccountMembersScreen::buildPermissionsRow(const MemberModel& member, QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("devPermissionsRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    auto* shield = new QLabel(row);
    shield->setPixmap(MaterialIcon::pixmap(MaterialIcon::shield, cs.primary, 18));
    head->addWidget(shield);
    head->addWidget(OrgStyle::label(loc("devPermissions"), ResponsiveText::bodyMedium(this, cs.onSurface, 600), row),
                    1);
    column->addLayout(head);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    if (m_permSaving.contains(MembersView::keyOf(member))) {
        auto* ring = new ProgressRing(18, 2, row);
        ring->setObjectName(QStringLiteral("permissionsSaving"));
        ring->setColor(cs.primary);
        chips->addWidget(ring);
    } else {
        // A pending selection from togglePermission wins over the stored permissions, which are
        // used when none is pending.
        const QStringList selected = m_selected.value(MembersView::keyOf(member), member.developerPermissions);
        for (const MembersView::Permission& p : MembersView::permissions()) {
            const bool on = selected.contains(p.id);
            auto* chip = new QPushButton(loc(p.labelKey), row);
            chip->setObjectName(QStringLiteral("permChip_") + p.id);
            chip->setCheckable(true);
            chip->setChecked(on);
            chip->setCursor(Qt::PointingHandCursor);
            // Chosen chips use container colours and bold text, others a plain surface with normal
            // weight.
            chip->setIcon(MaterialIcon::icon(p.icon, on ? cs.onPrimaryContainer : cs.onSurfaceVariant, 16));
            chip->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                               " padding: 4px 10px; font-weight: %4; }")
                    .arg(ControlStyle::cssColor(on ? cs.onPrimaryContainer : cs.onSurfaceVariant),
                         ControlStyle::cssColor(on ? cs.primaryContainer : cs.surface),
                         ControlStyle::cssColor(on ? cs.primary : cs.outlineVariant),
                         on ? QStringLiteral("700") : QStringLiteral("400")));
            // The id is copied into the lambda because p belongs to the loop.
            const QString id = p.id;
            connect(chip, &QPushButton::clicked, this, [this, member, id] { togglePermission(member, id); });
            chips->addWidget(chip);
        }
    }
    chips->addStretch(1);
    column->addLayout(chips);
    return row;
}

// ---- Actions ------------------------------------------------------------------

QCoro::Task<> SmartAccountMembersScreen::renameMember(MemberModel member)
{
    // member is taken by value because the tile that called this is deleted by any rebuild while
    // the dialog is open.
    QPointer<SmartAccountMembersScreen> self(this);
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_session)
        co_return;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* dialog = new OrgDialogCard();
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setFill(cs.surfaceContainerHigh);
    dialog->setFixedWidth(380);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    column->addWidget(
        OrgStyle::label(loc("renameMember"), ResponsiveText::headlineSmall(this, cs.onSurface, 700), dialog));
    SmartTextField::Options options;
    options.icon = MaterialIcon::edit;
    auto* field = new SmartTextField(options, dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setText(member.name);
    column->addWidget(field);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(loc("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    QPushButton* save = OrgStyle::filledButton(loc("save"), 0, cs, dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    // Cancel and submit can fire after the host has closed the dialog, so both go through the
    // guard.
    QPointer<QWidget> guard(dialog);
    connect(cancel, &QPushButton::clicked, dialog, [host, guard] {
        if (guard)
            host->close(guard);
    });
    // Submitting closes with the trimmed name as the result; cancelling closes without a value, so
    // result.toString() is empty and the rename stops, just as it does for a blank name.
    const auto submit = [host, guard, field] {
        if (guard)
            host->close(guard, field->text().trimmed());
    };
    connect(save, &QPushButton::clicked, dialog, submit);
    connect(field, &SmartTextField::submitted, dialog, submit);
    // Focus is set after the dialog is shown, once the field can accept it.
    QTimer::singleShot(0, field, [field] { field->lineEdit()->setFocus(); });

    QCoro::Task<QVariant> showing = host->show(dialog);
    const QVariant result = co_await std::move(showing);
    const QString name = result.toString();
    if (!self || !self->isOpen() || name.isEmpty())
        co_return;
    // The ad gate runs only after a non-empty name is given, and a declined gate ends the rename
    // without a request.
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::editMember);
    const bool allowed = co_await std::move(gate);
    if (!self || !self->isOpen() || !allowed || !m_session)
        co_return;
    QCoro::Task<bool> renaming = SmartAccountService::renameMember(m_session->deviceCode().value_or(QString()), name,
                                                                   m_session->orgCode().value_or(QString()),
                                                                   m_session->sessionToken(), MemberTarget::of(member));
    const bool ok = co_await std::move(renaming);
    if (!self || !self->isOpen())
        co_return;
    if (!ok) {
        CustomSnackBar::showError(this, loc("networkError"));
        co_return;
    }
    // Only the local entry is patched; no reload follows a rename.
    setEntry(MembersView::keyOf(member), {.name = name});
    rebuild();
    CustomSnackBar::showSuccess(this, loc("renameSuccess"));
}

QCoro::Task<> SmartAccountMembersScreen::changeRole(MemberModel member, QString role)
{
    // The role request waits on the same ad gate as renaming and adding.
    QPointer<SmartAccountMembersScreen> self(this);
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::editMember);
    const bool allowed = co_await std::move(gate);
    if (!self || !self->isOpen() || !allowed || !m_session)
        co_return;
    QCoro::Task<bool> updating = SmartAccountService::updateMemberRole(m_session->deviceCode().value_or(QString()),
                                                                       m_session->orgCode().value_or(QString()), role,
                                                                       m_session->sessionToken(), MemberTarget::of(member));
    const bool ok = co_await std::move(updating);
    if (!self || !self->isOpen())
        co_return;
    if (!ok) {
        // The combo box already shows the new choice, so the rebuild brings back the stored role.
        rebuild(); // the picker shows the stored role again
        CustomSnackBar::showError(this, loc("networkError"));
        co_return;
    }
    // After the local patch, a silent reload re-reads the list from the backend.
    setEntry(MembersView::keyOf(member), {.role = role});
    rebuild();
    CustomSnackBar::showSuccess(this, loc("membersRoleUpdated"));
    load(true);
}

QCoro::Task<> SmartAccountMembersScreen::removeMember(MemberModel member)
{
    QPointer<SmartAccountMembersScreen> self(this);
    // The confirm names the member, e.g. the localised prompt, a space, the name and "?".
    QCoro::Task<bool> asking =
        AppDialogs::showConfirm(this, loc("membersRemoveTitle"),
                                loc("membersRemoveConfirm") + QLatin1Char(' ') + member.name + QLatin1Char('?'),
                                loc("delete"), loc("cancel"), true);
    const bool confirmed = co_await std::move(asking);
    if (!self || !self->isOpen() || !confirmed || !m_session)
        co_return;
    QCoro::Task<bool> removing = SmartAccountService::removeMember(m_session->deviceCode().value_or(QString()),
                                                                   m_session->orgCode().value_or(QString()),
                                                                   m_session->sessionToken(), MemberTarget::of(member));
    const bool ok = co_await std::move(removing);
    if (!self || !self->isOpen())
        co_return;
    if (!ok) {
        CustomSnackBar::showError(this, loc("networkError"));
        co_return;
    }
    // Removes every entry with the member's key, then a silent reload checks the list against the
    // backend.
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                   [&](const MemberModel& m) { return MembersView::keyOf(m) == MembersView::keyOf(member); }),
                    m_members.end());
    rebuild();
    CustomSnackBar::showSuccess(this, loc("membersRemoved"));
    load(true);
}

QCoro::Task<> SmartAccountMembersScreen::setCanViewAccount(MemberModel member, bool value)
{
    QPointer<SmartAccountMembersScreen> self(this);
    if (!m_session)
        co_return;
    // The role comes from the current entry rather than the tile's snapshot, so a role changed
    // since the tile was built is not sent back in its old form.
    const MemberModel* current = entryOf(MembersView::keyOf(member));
    const QString role = current ? current->role : member.role;
    QCoro::Task<bool> updating = SmartAccountService::updateMemberRole(
        m_session->deviceCode().value_or(QString()), m_session->orgCode().value_or(QString()), role,
        m_session->sessionToken(), MemberTarget::of(member), value);
    const bool ok = co_await std::move(updating);
    if (!self || !self->isOpen())
        co_return;
    if (ok)
        setEntry(MembersView::keyOf(member), {.canViewAccount = value});
    else
        CustomSnackBar::showError(this, loc("networkError"));
    // Rebuilt on success and failure alike, so the switch always ends up matching the stored
    // value.
    rebuild();
}

QCoro::Task<> SmartAccountMembersScreen::togglePermission(MemberModel member, QString id)
{
    QPointer<SmartAccountMembersScreen> self(this);
    // Taps on a member whose save is still running are ignored.
    if (!m_session || m_permSaving.contains(MembersView::keyOf(member)))
        co_return;
    const MemberModel* current = entryOf(MembersView::keyOf(member));
    const QStringList stored = current ? current->developerPermissions : member.developerPermissions;
    // Starts from any pending selection, so quick taps build on each other and not on the stored
    // list.
    const QStringList next = MembersView::toggled(m_selected.value(MembersView::keyOf(member), stored), id);
    m_selected.insert(MembersView::keyOf(member), next);
    m_permSaving.insert(MembersView::keyOf(member));
    // m_selected and m_permSaving are set before the rebuild, so the row shows the ring while the
    // save runs.
    rebuild();
    QCoro::Task<ordered_json> saving = DeveloperService::setMemberPermissions(
        m_session->orgCode().value_or(QString()), m_session->deviceCode().value_or(QString()),
        m_session->sessionToken(), MemberTarget::of(member), next);
    const ordered_json reply = co_await std::move(saving);
    // Only destruction stops the cleanup below; a page that is no longer open still clears its
    // pending state before returning.
    if (!self)
        co_return;
    m_permSaving.remove(MembersView::keyOf(member));
    // A failed save shows the stored permissions again.
    m_selected.remove(MembersView::keyOf(member));
    if (!self->isOpen())
        co_return;
    // Success means a boolean "success" field set to true; a missing or non-boolean field counts
    // as failure.
    const auto it = reply.find("success");
    if (it != reply.end() && it->is_boolean() && it->get<bool>()) {
        // Storing next makes the stored list equal to the cleared selection, so the chips keep the
        // new choice.
        setEntry(MembersView::keyOf(member), {.developerPermissions = next});
        CustomSnackBar::showSuccess(this, loc("devPermSaved"));
    } else {
        CustomSnackBar::showError(this, loc("networkError"));
    }
    rebuild();
}

// ---- Add sheet ----------------------------------------------------------------

QCoro::Task<> SmartAccountMembersScreen::showAddSheet()
{
    // Opening is refused while an add sheet is still shown, so the button cannot stack sheets.
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_session || (m_addSheet && host->isShown(m_addSheet)))
        co_return;
    // The admin check is taken once per opening and decides which roles the sheet offers; the role
    // starts as "read".
    m_addSheetHadAdmin = MembersView::anyAdmin(m_members);
    m_addCode.clear();
    m_addName.clear();
    m_addRole = QStringLiteral("read");
    m_addSaving = false;
    m_addError.reset();
    QWidget* sheet = buildAddSheet();
    m_addSheet = sheet;
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.fullWidth = true;
    options.margins = QMargins(0, 16, 0, 0);
    QCoro::Task<QVariant> showing = host->show(sheet, options);
    // The awaited result is unused; addMember closes the sheet itself on success.
    co_await std::move(showing);
}

QWidget* SmartAccountMembersScreen::buildAddSheet()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* sheet = new OrgDialogCard();
    sheet->setObjectName(QStringLiteral("addMemberSheet"));
    sheet->setFill(cs.surfaceContainerLow);
    // Width is the page width less 32, clamped to 320..560: 400 px gives 368, 300 gives 320 and
    // 700 gives 560.
    sheet->setFixedWidth(std::min(560, std::max(320, width() - 32)));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(12);
    auto* handle = new QWidget(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(ControlStyle::cssColor(atOpacity(cs.onSurfaceVariant, 0.4))));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(
        OrgStyle::label(loc("membersAdd"), ResponsiveText::headlineSmall(this, cs.onSurface, 700), sheet));

    SmartTextField::Options codeOptions;
    codeOptions.label = loc("membersDeviceCodeHint");
    codeOptions.icon = MaterialIcon::phoneAndroid;
    auto* code = new SmartTextField(codeOptions, sheet);
    code->setObjectName(QStringLiteral("deviceCodeField"));
    column->addWidget(code);
    SmartTextField::Options nameOptions;
    nameOptions.label = loc("membersNameHint");
    nameOptions.icon = MaterialIcon::person;
    auto* name = new SmartTextField(nameOptions, sheet);
    name->setObjectName(QStringLiteral("nameField"));
    column->addWidget(name);
    // addMember reads these mirrors and not the fields themselves.
    connect(code, &SmartTextField::textChanged, this, [this](const QString& t) { m_addCode = t; });
    connect(name, &SmartTextField::textChanged, this, [this](const QString& t) { m_addName = t; });

    column->addWidget(
        OrgStyle::label(loc("membersRoleLabel"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant, 600), sheet));
    auto* roles = new QHBoxLayout();
    roles->setSpacing(8);
    QList<QPushButton*> roleButtons;
    for (const QString& role : MembersView::addSheetRoles(m_addSheetHadAdmin)) {
        auto* option = new QPushButton(ControlStyle::literalButtonText(loc(MembersView::roleLabelKey(role))), sheet);
        option->setObjectName(QStringLiteral("roleOption_") + role);
        option->setCheckable(true);
        // Auto-exclusive makes the checkable buttons act as one single-choice group; each click
        // also records the role in m_addRole.
        option->setAutoExclusive(true);
        option->setChecked(role == m_addRole);
        option->setCursor(Qt::PointingHandCursor);
        const QColor color = MembersView::roleColor(role, cs);
        option->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " border-radius: 10px; padding: 8px 6px; }"
                                             "QPushButton:checked { color: %3; background: %4; border: 2px solid %3;"
                                             " font-weight: 700; }")
                                  .arg(ControlStyle::cssColor(cs.onSurface), ControlStyle::cssColor(cs.outlineVariant),
                                       ControlStyle::cssColor(color), ControlStyle::cssColor(atOpacity(color, 0.12))));
        connect(option, &QPushButton::clicked, this, [this, role] { m_addRole = role; });
        roles->addWidget(option, 1);
    }
    column->addLayout(roles);
    auto* error = OrgStyle::label(QString(), ResponsiveText::bodySmall(this, cs.error), sheet);
    error->setObjectName(QStringLiteral("addError"));
    error->hide();
    column->addWidget(error);
    auto* submit = new AuthButton(sheet);
    submit->setObjectName(QStringLiteral("addButton"));
    submit->setText(loc("membersAdd"));
    submit->apply(ScreenContext::theme(this));
    // The returned strip wraps the card; it is what the host shows and what addMember searches for
    // the button and error label, and the guard goes null once it is destroyed.
    QWidget* strip = OrgPageFrame::centredSheet(sheet);
    QPointer<QWidget> guard(strip);
    connect(submit, &QPushButton::clicked, this, [this, guard] { addMember(guard); });
    // Pressing Enter in the code field submits, just like the button.
    connect(code, &SmartTextField::submitted, this, [this, guard] { addMember(guard); });
    column->addWidget(submit);
    QTimer::singleShot(0, code, [code] { code->lineEdit()->setFocus(); });
    return strip;
}

QCoro::Task<> SmartAccountMembersScreen::addMember(QPointer<QWidget> sheet)
{
    QPointer<SmartAccountMembersScreen> self(this);
    const QString code = m_addCode.trimmed();
    // Nothing happens without a non-blank code, while a save is running, or once the sheet is
    // gone.
    if (code.isEmpty() || m_addSaving || !sheet || !m_session)
        co_return;
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::editMember);
    const bool allowed = co_await std::move(gate);
    if (!self || !sheet || !allowed || !m_session)
        co_return;
    // Both widgets are looked up by object name inside the sheet and checked for null before use.
    auto* submit = sheet->findChild<AuthButton*>(QStringLiteral("addButton"));
    auto* error = sheet->findChild<QLabel*>(QStringLiteral("addError"));
    m_addSaving = true;
    m_addError.reset();
    if (submit)
        submit->setBusy(true);
    if (error)
        error->hide();
    // A blank name is sent as no name at all.
    const QString name = m_addName.trimmed();
    QCoro::Task<AddMemberResult> adding = SmartAccountService::addMember(
        m_session->deviceCode().value_or(QString()), name.isEmpty() ? std::nullopt : std::optional<QString>(name),
        m_session->orgCode().value_or(QString()), m_addRole, m_session->sessionToken(), code);
    const AddMemberResult result = co_await std::move(adding);
    // Only destruction of the page or sheet is checked here, not isOpen().
    if (!self || !sheet)
        co_return;
    m_addSaving = false;
    if (submit)
        submit->setBusy(false);
    if (result.success) {
        // A visible reload follows success; the sheet closes through its own host, and the snack
        // bar shows on the page.
        load();
        if (OverlayHost* host = OverlayHost::of(sheet))
            host->close(sheet);
        CustomSnackBar::showSuccess(this, loc("membersAddedSuccess"));
        co_return;
    }
    // Only the "already_member" message gets its own text; every other failure reads as a network
    // error, shown under the role buttons.
    m_addError = result.message == QStringLiteral("already_member") ? loc("membersAlreadyMember") : loc("networkError");
    if (error) {
        error->setText(*m_addError);
        error->show();
    }
}
