// The console's frame and shared state: the bar, the hub and its section
// switching, the rights, the account and request loads with their screen cache.
#include "screens/console/developer_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/console/admin_ads_tab.h"
#include "screens/console/admin_templates_tab.h"
#include "screens/console/console_hub_card.h"
#include "screens/console/console_reply_text.h"
#include "screens/console/dev_accounts_tab.h"
#include "screens/console/dev_general_settings_tab.h"
#include "screens/console/dev_requests_tab.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_cache.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/screen_title_bar.h"

namespace {

// The cache keys for the two lists. start() reads them, the loads write them and the local
// removals edit them.
const QString kDevAccountsKey = QStringLiteral("dev_accounts");
const QString kDevRequestsKey = QStringLiteral("dev_requests");

constexpr int kHubGap = 12;
constexpr int kHubEdge = 16;

// Lays the hub's cards out in rows: as many columns as fit with cards at most
// ConsoleHubCard::kMaxWidth wide, each card kAspect times as wide as high.
class ConsoleHubGrid : public QWidget {
public:
    using QWidget::QWidget;

    // Takes the cards in display order and positions them at once.
    void setCards(QList<QWidget*> cards)
    {
        m_cards = std::move(cards);
        relayout();
    }

    // The grid asks for room for two full-width cards; its height follows heightForWidth.
    QSize sizeHint() const override { return QSize(2 * ConsoleHubCard::kMaxWidth, heightForWidth(width())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const Geometry g = geometryFor(w);
        // Example: five cards in two columns make three rows, so the height is 3 × cardHeight + 2
        // × 12 + 32.
        return g.rows * g.cardHeight + std::max(0, g.rows - 1) * kHubGap + 2 * kHubEdge;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    struct Geometry {
        int columns = 1;
        int cardWidth = 0;
        int cardHeight = 0;
        int rows = 0;
    };

    Geometry geometryFor(int w) const
    {
        Geometry g;
        const int inner = std::max(0, w - 2 * kHubEdge);
        // The fewest columns that keep each card within its largest width.
        g.columns =
            std::max(1, (inner + kHubGap + ConsoleHubCard::kMaxWidth - 1) / (ConsoleHubCard::kMaxWidth + kHubGap));
        // Per the formula above, an inner width of 3 × kMaxWidth + 36 still gives 3 columns, each
        // kMaxWidth wide, with the spare width centred. One pixel more gives 4 columns of (3 ×
        // kMaxWidth + 1) / 4.
        g.cardWidth = std::min(ConsoleHubCard::kMaxWidth, (inner - (g.columns - 1) * kHubGap) / g.columns);
        // A card is at least 80 pixels wide, whatever the grid's width.
        g.cardWidth = std::max(g.cardWidth, 80);
        g.cardHeight = int(g.cardWidth / ConsoleHubCard::kAspect);
        // The row count is rounded up, so a partly filled last row still counts.
        g.rows = (int(m_cards.size()) + g.columns - 1) / g.columns;
        return g;
    }

    void relayout()
    {
        const Geometry g = geometryFor(width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int used = g.columns * g.cardWidth + (g.columns - 1) * kHubGap;
        // The spare width is split so the used block is centred. Example: width 1000 and used 800
        // give start = 16 + (1000 − 32 − 800) / 2 = 100.
        const int start = kHubEdge + std::max(0, (width() - 2 * kHubEdge - used) / 2);
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / g.columns;
            const int column = i % g.columns;
            int x = start + column * (g.cardWidth + kHubGap);
            if (rtl)
                x = width() - x - g.cardWidth;
            m_cards[i]->setGeometry(x, kHubEdge + row * (g.cardHeight + kHubGap), g.cardWidth, g.cardHeight);
        }
        // The minimum height follows the current width, so the scroll area that holds the grid
        // gives it room for every row.
        setMinimumHeight(heightForWidth(width()));
    }

    QList<QWidget*> m_cards;
};

// The tip key is stored on the button. refreshBar() turns it into the tooltip and accessible name,
// so a language change relabels the button.
QToolButton* consoleBarButton(QWidget* parent, const QString& name, const QString& tipKey)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(24, 24));
    b->setProperty("tipKey", tipKey);
    return b;
}

} // namespace

DeveloperScreen::DeveloperScreen(int tab, QWidget* parent)
    : QWidget(parent)
    , m_openTab(tab)
{
    setObjectName(QStringLiteral("DeveloperScreen"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The search field is never shown here. loadAccounts reads its trimmed text as the search
    // term.
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("devAccountsSearch"));
    m_search->hide();
    // The frame comes first, then the sections, then the hub. rebuildHub makes its cards from the
    // hosted sections and puts them into m_hubGrid, which buildFrame creates.
    buildFrame();
    hostSections();
    rebuildHub();
    // The system back leaves a section for the hub before it leaves the console.
    Navigator::setBackHandler(this, [this] {
        // Returning false leaves the back press to the navigator, which lets the console close.
        // Returning true means the press was used to go back to the hub.
        if (m_section == DevSection::none)
            return false;
        showSection(DevSection::none);
        return true;
    });
    // Opened again while it is open (a notification's link to the requests):
    // the console comes forward and shows what the route asks for.
    Navigator::setRevisitHandler(this, [this](const QVariant& arguments) {
        // Any other tab value leaves the current section as it is.
        if (arguments.toMap().value(QStringLiteral("tab")).toInt() == 1)
            showSection(DevSection::requests);
    });
}

DeveloperScreen::~DeveloperScreen() = default;

// ---- Hosted sections ----

void DeveloperScreen::hostSections()
{
    // Each section the console offers, in card order. A section is offered
    // once its page is built here; its page is made when first shown and
    // reads its content again each time the section opens after that.
    hostSection(
        DevSection::accounts, MaterialIcon::group, QColor(0x1E, 0x88, 0xE5), [this] { return new DevAccountsTab(this); },
        [this](QWidget*) { reloadAccounts(); });
    hostSection(
        DevSection::requests, MaterialIcon::receiptLong, QColor(0xFB, 0x8C, 0x00),
        [this] { return new DevRequestsTab(this); }, [this](QWidget*) { reloadRequests(); });
    hostSection(
        DevSection::ads, MaterialIcon::campaign, QColor(0x8E, 0x24, 0xAA),
        [this] { return new AdminAdsTab(orgCode(), deviceCode(), sessionToken()); },
        [](QWidget* page) { static_cast<AdminAdsTab*>(page)->load(); });
    // The contact card follows the contact right and the welcome gift the
    // balance right; the tab takes them in place, keeping what is typed.
    hostSection(
        DevSection::settings, MaterialIcon::settings, QColor(0x54, 0x6E, 0x7A),
        [this] { return new DevGeneralSettingsTab(orgCode(), deviceCode(), sessionToken(), {}); },
        [](QWidget* page) { static_cast<DevGeneralSettingsTab*>(page)->reload(); },
        [this](QWidget* page) {
            // Without the contact right the opener stays empty, so the tab is given no contact
            // action.
            std::function<void()> opener;
            if (canContact())
                opener = [this] { showContactSettings(); };
            static_cast<DevGeneralSettingsTab*>(page)->setRights(std::move(opener), canBalance());
        });
    hostSection(
        DevSection::templates, MaterialIcon::dashboardCustomize, QColor(0x8E, 0x24, 0xAA),
        [this] {
            // The templates tab hands its publish action to the console, and the bar's publish
            // button appears once an action is registered.
            return new AdminTemplatesTab(orgCode(), deviceCode(), sessionToken(),
                                         [this](std::function<void()> action) {
                                             registerPublishAction(std::move(action));
                                         });
        },
        [](QWidget* page) { static_cast<AdminTemplatesTab*>(page)->load(); });
}

void DeveloperScreen::hostSection(DevSection section, char32_t icon, QColor accent, std::function<QWidget*()> make,
                                  std::function<void(QWidget*)> reload, std::function<void(QWidget*)> applyRights)
{
    // The page starts empty; showSection makes it the first time the section is shown.
    m_sections.append(HostedSection{section, icon, accent, std::move(make), std::move(reload), std::move(applyRights),
                                    {}});
}

// A linear search of the hosted list. It returns null for a section that was never hosted, and
// showSection treats that section as not offered.
DeveloperScreen::HostedSection* DeveloperScreen::hosted(DevSection section)
{
    for (HostedSection& h : m_sections) {
        if (h.section == section)
            return &h;
    }
    return nullptr;
}

QString DeveloperScreen::sectionTitleKey(DevSection section)
{
    switch (section) {
    case DevSection::none:
        return QStringLiteral("developerPanel");
    case DevSection::accounts:
        return QStringLiteral("allAccounts");
    case DevSection::requests:
        return QStringLiteral("purchaseRequests");
    case DevSection::ads:
        return QStringLiteral("adminAdsTab");
    case DevSection::templates:
        return QStringLiteral("adminTplTab");
    case DevSection::settings:
        return QStringLiteral("devGeneralSettings");
    }
    // This line is reached only for a value outside the enum, and it gives an empty key.
    return QString();
}

void DeveloperScreen::showSection(DevSection section)
{
    HostedSection* h = section == DevSection::none ? nullptr : hosted(section);
    if (section != DevSection::none && !h)
        return; // not offered
    // opening is false when the current section is shown again, so showing it a second time
    // reloads nothing.
    const bool opening = section != m_section;
    m_section = section;
    if (!h) {
        m_stack->setCurrentWidget(m_hub);
    } else {
        const bool made = !h->page;
        if (made) {
            // Rights are applied before the page is first shown. A page made before
            // loadPermissions answers gets them again when the answer arrives.
            h->page = h->make();
            if (h->applyRights)
                h->applyRights(h->page);
            m_stack->addWidget(h->page);
        }
        m_stack->setCurrentWidget(h->page);
        // A page just made reads its content itself; the lists of the hub
        // are read once the console has started.
        const bool ownLoad = section != DevSection::accounts && section != DevSection::requests;
        // Example: when the accounts section is opened from the hub after start, opening and
        // m_started are true and ownLoad is false, so reloadAccounts runs. When the ads section is
        // opened for the first time, it was just made and loads on its own, so no reload follows.
        if (opening && m_started && !(made && ownLoad))
            h->reload(h->page);
    }
    // The bar's title and buttons and both list sections all follow m_section, so they are redrawn
    // after every switch.
    refreshBar();
    refreshSections();
}

// ---- Frame ----

void DeveloperScreen::buildFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->row()->setContentsMargins(12, 8, 12, 8);
    column->addWidget(m_bar);
    // The bar's back button follows the same rule as the system back: from a section it returns to
    // the hub, and from the hub it removes the console's page.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (m_section != DevSection::none) {
            showSection(DevSection::none);
            return;
        }
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });

    m_refreshButton = consoleBarButton(m_bar, QStringLiteral("devRefreshButton"), QStringLiteral("refresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refreshCurrent(); });
    m_sortButton = consoleBarButton(m_bar, QStringLiteral("devSortButton"), QStringLiteral("sortBy"));
    connect(m_sortButton, &QToolButton::clicked, this, [this] { showSortSheet(); });
    m_publishButton = consoleBarButton(m_bar, QStringLiteral("devPublishButton"), QStringLiteral("adminTplPublishNew"));
    // The publish button does nothing until a templates page registers its action.
    connect(m_publishButton, &QToolButton::clicked, this, [this] {
        if (m_publishAction)
            m_publishAction();
    });
    m_bar->addAction(m_refreshButton);
    m_bar->addAction(m_sortButton);
    m_bar->addAction(m_publishButton);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("devSections"));
    m_hub = new QWidget(m_stack);
    m_hub->setObjectName(QStringLiteral("devHub"));
    auto* hubColumn = new QVBoxLayout(m_hub);
    hubColumn->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(m_hub);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_hubGrid = new ConsoleHubGrid();
    m_hubGrid->setObjectName(QStringLiteral("devHubGrid"));
    scroll->setWidget(m_hubGrid);
    hubColumn->addWidget(scroll);
    m_stack->addWidget(m_hub);
    column->addWidget(m_stack, 1);

    // The balance button floats over the accounts section's end corner.
    auto* fab = new QPushButton(this);
    fab->setObjectName(QStringLiteral("balanceFab"));
    fab->setCursor(Qt::PointingHandCursor);
    fab->setIconSize(QSize(22, 22));
    fab->setMinimumHeight(48);
    // The balance button opens the balance sheet with no account chosen.
    connect(fab, &QPushButton::clicked, this, [this] { showAddBalanceSheet(std::nullopt); });
    m_balanceFab = fab;
    // The button stays hidden until refreshBar finds both the accounts section and the balance
    // right.
    fab->hide();

    // applyTheme runs once now and again each time the watcher's callback fires.
    new ProviderWatcher(this, [this] { applyTheme(); });
    applyTheme();
}

void DeveloperScreen::rebuildHub()
{
    // The old cards are the grid's direct children. They are unparented at once so only the new
    // set is laid out, and they are deleted later. The hub is rebuilt this way after a language
    // change and after the rights arrive.
    for (QWidget* old : m_hubGrid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    QList<QWidget*> cards;
    auto addCard = [&](const QString& key, const QString& labelKey, char32_t icon, QColor accent,
                       std::function<void()> open) {
        auto* card = new ConsoleHubCard(QStringLiteral("consoleSection_") + key, labelKey, icon, accent, m_hubGrid);
        connect(card, &QPushButton::clicked, this, std::move(open));
        card->show();
        cards << card;
    };
    static const QHash<DevSection, QString> kCardKeys{{DevSection::accounts, QStringLiteral("accounts")},
                                                      {DevSection::requests, QStringLiteral("requests")},
                                                      {DevSection::ads, QStringLiteral("ads")},
                                                      {DevSection::templates, QStringLiteral("templates")},
                                                      {DevSection::settings, QStringLiteral("settings")}};
    // Card order: the four list sections, then the scanner card when it is offered, and the
    // settings card always last.
    for (DevSection section : {DevSection::accounts, DevSection::requests, DevSection::ads, DevSection::templates}) {
        if (HostedSection* h = hosted(section))
            addCard(kCardKeys.value(section), sectionTitleKey(section), h->icon, h->accent,
                    [this, section] { showSection(section); });
    }
    // The scanner card needs both the contact right and offersScanner(), so it may appear only
    // after loadPermissions has rebuilt the hub.
    if (canContact() && offersScanner())
        addCard(QStringLiteral("scanner"), QStringLiteral("qrRequestScanTitle"), MaterialIcon::qrCodeScanner,
                QColor(0x00, 0x89, 0x7B), [this] { openScanner(); });
    if (HostedSection* h = hosted(DevSection::settings))
        addCard(kCardKeys.value(DevSection::settings), sectionTitleKey(DevSection::settings), h->icon, h->accent,
                [this] { showSection(DevSection::settings); });
    // setCards positions the new cards at once for the grid's current width.
    static_cast<ConsoleHubGrid*>(m_hubGrid)->setCards(cards);
}

void DeveloperScreen::refreshBar()
{
    const ThemeData& theme = ScreenContext::theme(this);
    m_bar->titleLabel()->setText(loc(sectionTitleKey(m_section)));
    m_bar->titleLabel()->setFont(ScreenContext::font(font(), 20, 700));
    // The ads and templates sections carry their own refresh button.
    m_refreshButton->setVisible(m_section == DevSection::accounts || m_section == DevSection::requests
                                || m_section == DevSection::settings);
    // Sorting applies only to the accounts list.
    m_sortButton->setVisible(m_section == DevSection::accounts);
    // The publish button shows only in the templates section, and only once a publish action has
    // been registered.
    m_publishButton->setVisible(m_section == DevSection::templates && m_publishAction);
    // Tooltips are read again from each button's tip key, so they follow the current language.
    for (QToolButton* b : {m_refreshButton, m_sortButton, m_publishButton}) {
        b->setToolTip(loc(b->property("tipKey").toString()));
        b->setAccessibleName(b->toolTip());
    }
    const QColor iconColor = theme.textColor;
    m_refreshButton->setIcon(MaterialIcon::icon(MaterialIcon::refresh, iconColor, 24));
    m_sortButton->setIcon(MaterialIcon::icon(MaterialIcon::sort, iconColor, 24));
    m_publishButton->setIcon(MaterialIcon::icon(MaterialIcon::add, iconColor, 24));

    // The balance button needs both the accounts section and the balance right.
    const bool fab = m_section == DevSection::accounts && canBalance();
    auto* fabButton = static_cast<QPushButton*>(m_balanceFab);
    fabButton->setText(loc("balanceFab"));
    fabButton->setIcon(MaterialIcon::icon(MaterialIcon::accountBalanceWallet, QColor(Qt::white), 22));
    fabButton->setStyleSheet(QStringLiteral("QPushButton#balanceFab { background: %1; color: white; border: none;"
                                            " border-radius: 16px; padding: 0 18px; font-weight: 600; }")
                                 .arg(theme.colorScheme.primary.name()));
    m_balanceFab->setVisible(fab);
    // The button is placed after its visibility is set, because placeBalanceFab does nothing while
    // the button is hidden.
    placeBalanceFab();
}

void DeveloperScreen::placeBalanceFab()
{
    if (m_balanceFab->isHidden())
        return;
    // The button is at least 48 pixels high. Example: on a 400-pixel-wide screen with a 140-pixel
    // size hint it sits at x = 400 − 140 − 20 = 240, or at x = 20 in right-to-left layouts.
    const QSize s = m_balanceFab->sizeHint().expandedTo(QSize(0, 48));
    const int x = layoutDirection() == Qt::RightToLeft ? 20 : width() - s.width() - 20;
    m_balanceFab->setGeometry(x, height() - s.height() - 20, s.width(), s.height());
    // raise keeps the button above the section stack, which was added to the layout later.
    m_balanceFab->raise();
}

void DeveloperScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each resize moves the button back to the bottom end corner.
    placeBalanceFab();
}

void DeveloperScreen::refreshSections()
{
    // Only the accounts and requests pages are redrawn here, because they draw the console's
    // shared lists. Pages not yet made are skipped.
    for (HostedSection& h : m_sections) {
        if (!h.page)
            continue;
        if (auto* accounts = qobject_cast<DevAccountsTab*>(h.page.data()))
            accounts->refresh();
        else if (auto* requests = qobject_cast<DevRequestsTab*>(h.page.data()))
            requests->refresh();
    }
}

void DeveloperScreen::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar->applyTheme(theme);
    refreshBar();
    refreshSections();
    m_hubGrid->update();
}

void DeveloperScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // rebuildHub makes the cards again. applyTheme then reruns refreshBar and refreshSections,
    // which set the localized texts and redo the right-to-left placement of the balance button.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_bar) {
        rebuildHub();
        applyTheme();
    }
}

void DeveloperScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 stands for pulling the list down.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        refreshCurrent();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DeveloperScreen::refreshCurrent()
{
    // The hub reloads nothing. Requests reload only with the balance right. The other sections
    // reload their own page, and only if it has been made.
    if (m_section == DevSection::accounts)
        loadAccounts();
    else if (m_section == DevSection::requests && canBalance())
        loadRequests();
    else if (HostedSection* h = m_section == DevSection::none ? nullptr : hosted(m_section); h && h->page)
        h->reload(h->page);
}

// The load is silent when a good list is already shown, so that list stays visible while the new
// one loads. After a failure, or with no accounts, the spinner shows instead.
void DeveloperScreen::reloadAccounts() { loadAccounts(!m_accounts.isEmpty() && !m_accountsFailed); }

// This follows the same rule as the accounts, and it does nothing at all without the balance
// right.
void DeveloperScreen::reloadRequests()
{
    if (canBalance())
        loadRequests(!m_requests.isEmpty() && !m_requestsFailed);
}

// ---- Opening, rights and loads ----

void DeveloperScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The bar is redrawn on every show, but start() runs only on the first one.
    refreshBar();
    if (m_started)
        return;
    start();
}

void DeveloperScreen::start()
{
    AppContext* context = AppContext::of(this);
    // Without an app context the session stays null, and the codes and token below become empty
    // strings.
    m_session = context ? context->session() : nullptr;

    // The rights request is started but not awaited. The cached lists below are put in place while
    // the rights are still on their way.
    loadPermissions();

    // A cached list shows at once: a fresh one needs no load, and a stale one is refreshed
    // silently. With no cached list, a visible load shows the spinner.
    if (std::optional<QList<DevAccountModel>> cached = ProCache::get<QList<DevAccountModel>>(kDevAccountsKey)) {
        m_accounts = *cached;
        m_accountsLoading = false;
        if (!ProCache::isFresh(kDevAccountsKey))
            loadAccounts(true);
    } else {
        loadAccounts();
    }
    if (std::optional<QList<PurchaseRequestModel>> cached =
            ProCache::get<QList<PurchaseRequestModel>>(kDevRequestsKey)) {
        m_requests = *cached;
        m_requestsLoading = false;
        if (!ProCache::isFresh(kDevRequestsKey))
            loadRequests(true);
    } else {
        loadRequests();
    }
    // The section shown first reads nothing more: its lists are on their way.
    if (m_openTab == 1)
        showSection(DevSection::requests);
    // m_started is set after the first showSection, so that call reloads nothing. From here on,
    // opening a section reloads it.
    m_started = true;
    refreshSections();
}

// Each code is empty when there is no session or the session holds no value.
QString DeveloperScreen::orgCode() const { return m_session ? m_session->orgCode().value_or(QString()) : QString(); }

QString DeveloperScreen::deviceCode() const
{
    return m_session ? m_session->deviceCode().value_or(QString()) : QString();
}

QString DeveloperScreen::sessionToken() const
{
    return m_session ? m_session->sessionToken().value_or(QString()) : QString();
}

// An admin holds every right, whatever the permission list says.
bool DeveloperScreen::canBalance() const { return m_isAdmin || m_permissions.contains(QStringLiteral("balance")); }
bool DeveloperScreen::canDelete() const { return m_isAdmin || m_permissions.contains(QStringLiteral("delete")); }
bool DeveloperScreen::canContact() const { return m_isAdmin || m_permissions.contains(QStringLiteral("contact")); }

QCoro::Task<> DeveloperScreen::loadPermissions()
{
    // The screen may be destroyed while the call is awaited, so the QPointer is checked before any
    // member is touched.
    QPointer<DeveloperScreen> self(this);
    QCoro::Task<ordered_json> call = DeveloperService::getMyPermissions(orgCode(), deviceCode(), sessionToken());
    const ordered_json reply = co_await std::move(call);
    if (!self)
        co_return;
    bool admin = false;
    QStringList permissions;
    const auto success = reply.find("success");
    // A reply that is not an object with success set to true leaves the user without admin status
    // or rights. The rights still count as known.
    if (reply.is_object() && success != reply.end() && success->is_boolean() && success->get<bool>()) {
        const auto isAdmin = reply.find("is_admin");
        admin = isAdmin != reply.end() && isAdmin->is_boolean() && isAdmin->get<bool>();
        const auto list = reply.find("permissions");
        if (list != reply.end() && list->is_array()) {
            for (const ordered_json& p : *list) {
                // Entries that are not strings are skipped.
                if (p.is_string())
                    permissions << QString::fromStdString(p.get<std::string>());
            }
        }
    }
    m_isAdmin = admin;
    m_permissions = permissions;
    m_rightsKnown = true;
    // Sections that take their actions from the rights get them in place.
    for (HostedSection& h : m_sections) {
        if (h.applyRights && h.page)
            h.applyRights(h.page);
    }
    // The hub is rebuilt because the scanner card depends on the contact right. The bar is redrawn
    // for the balance button, and the sections for the requests list.
    rebuildHub();
    refreshBar();
    refreshSections();
    // The signal is emitted only after the hub, bar and sections have taken the new rights.
    Q_EMIT rightsSettled();
    // With the balance right the requests shown so far were not offered; a
    // filter changed before the rights arrived loads now.
}

QList<DevAccountModel> DeveloperScreen::sortedAccounts() const
{
    // The list is sorted on every call with the current field and direction; the stored list keeps
    // the server's order.
    return DevSort::sortedAccounts(m_accounts, m_sortField, m_sortAscending);
}

QCoro::Task<> DeveloperScreen::loadAccounts(bool silent)
{
    QPointer<DeveloperScreen> self(this);
    // Every call takes a new generation, and an answer that is no longer the latest is dropped.
    // Example: a load with generation 5 still running when a search starts generation 6 changes
    // nothing when it returns.
    const quint64 generation = ++m_accountsGeneration;
    // A silent load leaves the loading flag off, so the current list stays on screen.
    if (!silent) {
        m_accountsLoading = true;
        refreshSections();
    }
    const QString search = m_search->text().trimmed();
    QCoro::Task<DeveloperService::AccountsResult> call =
        DeveloperService::listAccountsChecked(orgCode(), deviceCode(), sessionToken(), search);
    const DeveloperService::AccountsResult result = co_await std::move(call);
    if (!self)
        co_return;
    if (generation != m_accountsGeneration) {
        // accountsSettled is emitted even when the answer is dropped, so each call ends with one
        // signal.
        Q_EMIT accountsSettled();
        co_return;
    }
    // Only a successful load with no search term is cached, so a searched subset never replaces
    // the full cached list.
    if (result.ok && search.isEmpty())
        ProCache::put(kDevAccountsKey, result.rows);
    if (!result.ok)
        qCWarning(lcUi) << "console accounts load failed:" << result.message;
    // The result's rows replace the list even on failure, and the failed flag is set alongside.
    m_accounts = result.rows;
    m_accountsFailed = !result.ok;
    m_accountsLoading = false;
    refreshSections();
    Q_EMIT accountsSettled();
}

QCoro::Task<> DeveloperScreen::loadRequests(bool silent)
{
    QPointer<DeveloperScreen> self(this);
    const quint64 generation = ++m_requestsGeneration;
    if (!silent) {
        m_requestsLoading = true;
        refreshSections();
    }
    // The filter is copied before the await, so the answer is always matched to the filter it was
    // asked with.
    const QString filter = m_statusFilter;
    QCoro::Task<DeveloperService::RequestsResult> call =
        DeveloperService::listRequestsChecked(orgCode(), deviceCode(), sessionToken(), filter);
    const DeveloperService::RequestsResult result = co_await std::move(call);
    if (!self)
        co_return;
    if (generation != m_requestsGeneration) {
        Q_EMIT requestsSettled();
        co_return;
    }
    // The cache holds only the pending list, whatever filter is shown.
    if (result.ok && filter == QLatin1String("pending"))
        ProCache::put(kDevRequestsKey, result.rows);
    if (!result.ok)
        qCWarning(lcUi) << "console requests load failed:" << result.message;
    m_requests = result.rows;
    m_requestsFailed = !result.ok;
    m_requestsLoading = false;
    refreshSections();
    Q_EMIT requestsSettled();
}

void DeveloperScreen::changeFilter(const QString& status)
{
    // The sections are redrawn first, so the chips show the new choice before the load starts.
    m_statusFilter = status;
    refreshSections();
    // Without the balance right only the chips change; nothing is loaded.
    if (canBalance())
        loadRequests();
}

void DeveloperScreen::pickSortField(DevSortField field)
{
    // The direction is worked out against the old field, which is why m_sortField is replaced only
    // afterwards.
    m_sortAscending = DevSort::ascendingAfterTap(field, m_sortField, m_sortAscending);
    m_sortField = field;
    refreshSections();
}

void DeveloperScreen::registerPublishAction(std::function<void()> action)
{
    // The bar is redrawn so the publish button appears while the templates section is open.
    m_publishAction = std::move(action);
    refreshBar();
}

void DeveloperScreen::removeAccountLocally(const QString& code)
{
    // The caller reads the accounts again right after, which drops any earlier read's answer.
    m_accounts.removeIf([&code](const DevAccountModel& a) { return a.code == code; });
    // The cached entry and the shown list are one list after a load.
    if (std::optional<QList<DevAccountModel>> cached = ProCache::get<QList<DevAccountModel>>(kDevAccountsKey)) {
        cached->removeIf([&code](const DevAccountModel& a) { return a.code == code; });
        ProCache::replace(kDevAccountsKey, *cached);
    }
    refreshSections();
}

void DeveloperScreen::removeRequestLocally(const QString& id)
{
    // A silent read asked before this change would bring the request back: its answer is dropped.
    if (!m_requestsLoading)
        ++m_requestsGeneration;
    m_requests.removeIf([&id](const PurchaseRequestModel& r) { return r.id == id; });
    if (std::optional<QList<PurchaseRequestModel>> cached =
            ProCache::get<QList<PurchaseRequestModel>>(kDevRequestsKey)) {
        cached->removeIf([&id](const PurchaseRequestModel& r) { return r.id == id; });
        // The cached pending list loses the same request, so a later start does not show it again.
        ProCache::replace(kDevRequestsKey, *cached);
    }
    refreshSections();
}

// Turns a server reply into the text shown to the user, through ConsoleReplyText.
QString DeveloperScreen::errMsg(const ordered_json& reply) { return ConsoleReplyText::of(reply); }
