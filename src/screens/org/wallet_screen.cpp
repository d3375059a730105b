// The wallet page's state: opening from the screen cache, the loads with
// their generations, the balance-added callback, the filter, leaving through
// the exit gate and the PDF report.
#include "screens/org/wallet_screen.h"

#include <QDate>
#include <QEvent>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>

#include "config/ad_placements.h"
#include "core/app_localizations.h"
#include "providers/language_provider.h"
#include "providers/smart_account_provider.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/wallet_view.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"

// The function-local static is built on the first call and returned by reference, so callers may
// keep the reference; selectFilter rejects any key that is not in this list.
const QStringList& WalletScreen::filterKeys()
{
    // The transaction kinds of the chips, as the backend names them.
    static const QStringList kinds{QStringLiteral("all"), QStringLiteral("request"), QStringLiteral("purchase"),
                                   QStringLiteral("consume"), QStringLiteral("refund")};
    return kinds;
}

// The frame is built at once, but nothing loads until the first show. A back press goes through
// leave(), so the exit ad gate runs before the page is removed. The handler returns true for every
// press, including one that leave() ignores because the gate is already running.
WalletScreen::WalletScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WalletScreen"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    buildFrame();
    Navigator::setBackHandler(this, [this] {
        leave();
        return true;
    });
}

// m_attachedProvider is set only in attachBalanceCallback, which runs one event-loop turn after
// start. If the page dies before that turn, there is nothing to clear. If the session is already
// gone, the QPointer is null and it is not touched.
WalletScreen::~WalletScreen()
{
    // The session keeps no call into a page that is gone.
    if (m_attachedProvider)
        m_attachedProvider->onBalanceAdded = nullptr;
}

// start() runs on the first show only. Later shows, for example after a page pushed on top is
// popped, keep the state already loaded; a fresh fetch needs F5 or the balance callback.
void WalletScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    start();
}

// A language or direction change redraws the current state without fetching again. The m_body
// check skips events that arrive before buildFrame has made the frame.
void WalletScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_body)
        rebuild();
}

void WalletScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 stands for pulling the page down: a silent reload, the tabs stay on screen.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        // The reload is silent only when a wallet is already shown and no load is running.
        // Otherwise it shows the progress view again. Either call takes a new generation, so the
        // answer of a load still in flight is dropped.
        if (!m_loading && m_wallet)
            load(true);
        else
            load(false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WalletScreen::start()
{
    AppContext* context = AppContext::of(this);
    // Without an AppContext or session, m_session stays null, load() returns at once and the page
    // keeps its initial loading state.
    m_session = context ? context->session() : nullptr;
    if (m_session)
        connect(m_session, &SmartAccountProvider::changed, this, [this] { rebuild(); });
    if (context && context->language())
        connect(context->language(), &LanguageProvider::changed, this, [this] { rebuild(); });

    const std::optional<WalletModel> cached = ProCache::get<WalletModel>(ProCache::walletKey);
    if (!cached) {
        load(false);
    } else {
        // On a cache hit the tabs show the cached balance immediately; m_loading is cleared before
        // the first rebuild. The cached transaction list is the unfiltered one, which matches the
        // initial "all" filter.
        m_wallet = cached;
        if (std::optional<QList<WalletTransactionModel>> tx =
                ProCache::get<QList<WalletTransactionModel>>(ProCache::walletTxKey))
            m_transactions = *tx;
        m_loading = false;
        rebuild();
        // A fresh balance is not asked again, but the rest is never cached:
        // the pending request, contact settings, requests and statistics load.
        load(true, !ProCache::isFresh(ProCache::walletKey));
    }
    // After the first frame.
    QTimer::singleShot(0, this, [this] { attachBalanceCallback(); });
}

void WalletScreen::attachBalanceCallback()
{
    if (!m_session)
        return;
    // The provider is remembered so the destructor can clear the callback. The assignment replaces
    // whatever callback the session held before. The QPointer capture makes a call that arrives
    // after the page is destroyed do nothing. Each call does a full, non-silent reload.
    m_attachedProvider = m_session;
    QPointer<WalletScreen> self(this);
    m_session->onBalanceAdded = [self] {
        if (self)
            self->load(false);
    };
}

// Empty when there is no session or the session has no organisation code.
QString WalletScreen::orgCode() const { return m_session ? m_session->orgCode().value_or(QString()) : QString(); }

QString WalletScreen::languageCode() const
{
    // The language provider wins. The localisation table's code is the fallback when the context
    // has no provider.
    AppContext* context = AppContext::of(this);
    if (context && context->language())
        return context->language()->currentLanguage();
    return AppLocalizations::currentTableCode();
}

QCoro::Task<> WalletScreen::load(bool silent, bool withBalance)
{
    // Nothing loads unless the session is logged in. A non-silent call made earlier in that state
    // leaves m_loading as it was.
    if (!m_session || m_session->step() != AccountAuthStep::loggedIn)
        co_return;
    QPointer<WalletScreen> self(this);
    const quint64 generation = ++m_loadGeneration;
    // The transactions generation moves only when this load fetches transactions. A balance-less
    // reload therefore does not overtake a filter reload that is still running.
    const quint64 txGeneration = withBalance ? ++m_txGeneration : m_txGeneration;
    if (!silent) {
        m_loading = true;
        m_statsLoading = true;
        rebuild();
    }
    const QString device = m_session->deviceCode().value_or(QString());
    const QString org = orgCode();
    const std::optional<QString> token = m_session->sessionToken();
    const QString filter = m_txFilter;
    // "all" and "request" send no type filter. Under "request" the tab shows the organisation's
    // requests, and the transactions fetched are the unfiltered list.
    const std::optional<QString> typeFilter = filter == QLatin1String("all") || filter == QLatin1String("request")
        ? std::nullopt
        : std::optional<QString>(filter);

    // All five at once (tasks start when made), then wait for each.
    std::optional<QCoro::Task<std::optional<WalletModel>>> balanceCall;
    std::optional<QCoro::Task<QList<WalletTransactionModel>>> txCall;
    if (withBalance) {
        balanceCall.emplace(SmartAccountService::getWalletBalance(device, org, token));
        txCall.emplace(SmartAccountService::getWalletTransactions(device, org, token, typeFilter));
    }
    QCoro::Task<std::optional<PurchaseRequestModel>> pendingCall = SmartAccountService::getPendingRequest(device, org);
    QCoro::Task<std::optional<ContactSettings>> contactCall = SmartAccountService::getContactSettings(device, org);
    QCoro::Task<QList<PurchaseRequestModel>> requestsCall = loadRequestList();

    std::optional<WalletModel> balance;
    QList<WalletTransactionModel> transactions;
    if (withBalance) {
        balance = co_await std::move(*balanceCall);
        transactions = co_await std::move(*txCall);
    }
    const std::optional<PurchaseRequestModel> pending = co_await std::move(pendingCall);
    const std::optional<ContactSettings> contact = co_await std::move(contactCall);
    const QList<PurchaseRequestModel> requests = co_await std::move(requestsCall);
    // The page may have been destroyed during any of the awaits. It is checked once, after all
    // five.
    if (!self)
        co_return;
    // Overtaken: every answer is dropped, but settled still fires so waiters learn this load
    // ended.
    if (generation != m_loadGeneration) {
        Q_EMIT settled();
        co_return;
    }

    if (withBalance) {
        // Only a real balance is cached, and only the unfiltered list, because start() reads the
        // cache under the "all" filter.
        if (balance)
            ProCache::put(ProCache::walletKey, *balance);
        if (filter == QLatin1String("all"))
            ProCache::put(ProCache::walletTxKey, transactions);
        // m_wallet takes the answer as it is, empty included.
        m_wallet = balance;
        // Example: this load took txGeneration 4, then the user picked "refund", which took 5. On
        // return 4 ≠ 5, so the refund list stays, while the balance and everything else from this
        // load still apply.
        if (txGeneration == m_txGeneration)
            m_transactions = transactions;
    }
    m_pendingRequest = pending;
    m_contactSettings = contact;
    m_requests = requests;
    m_loading = false;
    ++m_pendingGeneration; // an older banner refresh no longer applies
    rebuild();

    // Statistics start only after the first rebuild, so the tabs appear before they arrive. If
    // another load began meanwhile, they are dropped and m_statsLoading is left for that load to
    // clear.
    QCoro::Task<std::optional<WalletStats>> statsCall = SmartAccountService::getWalletStats(device, org, token);
    const std::optional<WalletStats> stats = co_await std::move(statsCall);
    if (!self)
        co_return;
    if (generation == m_loadGeneration) {
        m_stats = stats;
        m_statsLoading = false;
        rebuild();
    }
    Q_EMIT settled();
}

QCoro::Task<QList<PurchaseRequestModel>> WalletScreen::loadRequestList()
{
    // Non-admin sessions get an empty list without calling the backend.
    if (!m_session || !m_session->isAdminSession())
        co_return QList<PurchaseRequestModel>{};
    const QString device = m_session->deviceCode().value_or(QString());
    const QString org = orgCode();
    const std::optional<QString> token = m_session->sessionToken();
    // The three status lists are requested together and awaited in order.
    // WalletView::assembleRequests merges them for this organisation.
    QCoro::Task<DeveloperService::RequestsResult> pending =
        DeveloperService::listRequestsChecked(org, device, token, QStringLiteral("pending"));
    QCoro::Task<DeveloperService::RequestsResult> fulfilled =
        DeveloperService::listRequestsChecked(org, device, token, QStringLiteral("fulfilled"));
    QCoro::Task<DeveloperService::RequestsResult> rejected =
        DeveloperService::listRequestsChecked(org, device, token, QStringLiteral("rejected"));
    QList<DeveloperService::RequestsResult> parts;
    parts << co_await std::move(pending);
    parts << co_await std::move(fulfilled);
    parts << co_await std::move(rejected);
    co_return WalletView::assembleRequests(parts, org);
}

QCoro::Task<> WalletScreen::loadTransactions()
{
    if (!m_session)
        co_return;
    QPointer<WalletScreen> self(this);
    // Only the transactions generation moves. A load still in flight keeps its balance and other
    // answers but loses its transaction list to this one. selectFilter never calls this under
    // "request", so that key does not reach the backend as a type filter here.
    const quint64 generation = ++m_txGeneration;
    const std::optional<QString> typeFilter =
        m_txFilter == QLatin1String("all") ? std::nullopt : std::optional<QString>(m_txFilter);
    QCoro::Task<QList<WalletTransactionModel>> call = SmartAccountService::getWalletTransactions(
        m_session->deviceCode().value_or(QString()), orgCode(), m_session->sessionToken(), typeFilter);
    const QList<WalletTransactionModel> transactions = co_await std::move(call);
    if (!self)
        co_return;
    if (generation == m_txGeneration) {
        m_transactions = transactions;
        rebuild();
    }
    Q_EMIT settled();
}

QCoro::Task<> WalletScreen::reloadPendingRequest()
{
    if (!m_session)
        co_return;
    QPointer<WalletScreen> self(this);
    // load() also bumps this generation after it applies its answers. A banner refresh started
    // before a load finished is therefore dropped.
    const quint64 generation = ++m_pendingGeneration;
    QCoro::Task<std::optional<PurchaseRequestModel>> pendingCall =
        SmartAccountService::getPendingRequest(m_session->deviceCode().value_or(QString()), orgCode());
    QCoro::Task<QList<PurchaseRequestModel>> requestsCall = loadRequestList();
    const std::optional<PurchaseRequestModel> pending = co_await std::move(pendingCall);
    const QList<PurchaseRequestModel> requests = co_await std::move(requestsCall);
    if (!self)
        co_return;
    if (generation == m_pendingGeneration) {
        m_pendingRequest = pending;
        m_requests = requests;
        rebuild();
    }
    Q_EMIT settled();
}

void WalletScreen::selectFilter(const QString& key)
{
    // Unknown keys are ignored.
    if (!filterKeys().contains(key))
        return;
    // The chip already selected loads its list again.
    if (key == m_txFilter) {
        if (key == QLatin1String("request"))
            reloadPendingRequest();
        else
            loadTransactions();
        return;
    }
    // Switching to "request" only redraws: the requests list shown is the one from the last load
    // or banner refresh.
    m_txFilter = key;
    rebuild();
    if (key != QLatin1String("request"))
        loadTransactions();
}

QCoro::Task<> WalletScreen::leave()
{
    // A second back while the gate runs is ignored.
    if (m_leaving)
        co_return;
    // m_leaving is never cleared, so the page leaves at most once.
    m_leaving = true;
    QPointer<WalletScreen> self(this);
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::exitWallet);
    // The gate's bool answer is not read: the page is removed whatever the gate reports.
    co_await std::move(gate);
    if (!self)
        co_return;
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this);
}

QCoro::Task<> WalletScreen::sharePdf()
{
    const QString org = orgCode();
    QCoro::Task<> sharing = OrgPageFrame::shareReport(
        this,
        [this, org] {
            // The builder runs when shareReport calls it and reads the page's state at that
            // moment, through the captured this. The transactions are those of the current filter,
            // not necessarily all of them.
            QList<ordered_json> txRows;
            for (const WalletTransactionModel& tx : m_transactions)
                txRows << WalletView::pdfTransaction(tx);
            QList<ordered_json> members;
            if (m_stats)
                for (const WalletMemberStat& m : m_stats->topMembers)
                    members << ordered_json{{"name", json::toStd(m.name)}, {"qr_consumed", m.qrConsumed}};
            // Each statistic is nullopt when no stats have loaded, so the PDF can tell a missing
            // figure from zero. The balances, by contrast, fall back to 0 when there is no wallet.
            const auto stat = [this](qint64 WalletStats::*field) -> std::optional<qint64> {
                return m_stats ? std::optional<qint64>((*m_stats).*field) : std::nullopt;
            };
            return QRPdfService::generateWalletPDF(
                languageCode(), AppLocalizations::of(this), org, m_wallet ? m_wallet->qrBalance : 0,
                m_wallet ? m_wallet->scanBalance : 0, members, stat(&WalletStats::consumedQr),
                stat(&WalletStats::purchasedQr), stat(&WalletStats::consumedScans), stat(&WalletStats::purchasedScans),
                stat(&WalletStats::refundedScans),
                m_stats ? std::optional<double>(m_stats->purchasedUsd) : std::nullopt, txRows);
        },
        QRPdfService::walletFileName(org));
    co_await std::move(sharing);
}

// Before buildFrame has made the tab stack, this reports 0, the balance tab.
int WalletScreen::currentTab() const { return m_tabs ? m_tabs->currentIndex() : 0; }
