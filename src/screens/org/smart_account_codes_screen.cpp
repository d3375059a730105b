/*
 * Shows the organisation's codes: a title bar with export, delete-all and refresh buttons over a
 * stacked body of loading, failure, empty and list pages. load() fetches the codes, caches them in
 * ProCache and passes them to showEntries, which sorts them into m_entries, puts pending single
 * deletions back as placeholders and hides the codes of a pending delete-all. Every state change
 * ends in refresh(), which picks the body page from m_loading, m_loadFailed and m_entries,
 * rebuilds the filter dropdown and turns the filtered indices into cards. m_shown maps each card
 * row to an index in m_entries; codeAtRow, paintCard and the status area read rows through it.
 */
#include "screens/org/smart_account_codes_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "screens/org/org_list_card.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_vis_style.h"
#include "services/backend/pro_cache.h"
#include "services/backend/smart_account_service.h"
#include "services/files/network_image_loader.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/records/pending_deletions.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_search_bar.h"
#include "widgets/records/qr_type_filter_dropdown.h"

namespace {

QToolButton* orgBarButton(const QString& objectName, QWidget* parent)
{
    // A 40×40 flat button with a 24px icon; its icon and tooltip are set in restyle so they follow
    // theme and language.
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    return button;
}

} // namespace

SmartAccountCodesScreen::SmartAccountCodesScreen(QString orgCode, QString deviceCode, bool isAdmin, bool deletesCodes,
                                                 std::optional<QString> sessionToken, QWidget* parent)
    : QWidget(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_isAdmin(isAdmin)
    , m_deletesCodes(deletesCodes)
    , m_sessionToken(std::move(sessionToken))
    , m_selected(std::make_shared<QSet<QString>>())
{
    setObjectName(QStringLiteral("SmartAccountCodesScreen"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    // Fills m_bar, which the lines below use right away.
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    m_bar->setObjectName(QStringLiteral("orgCodesBar"));
    OrgPageFrame::closeOnBack(m_bar, this);
    m_export = orgBarButton(QStringLiteral("orgCodesExport"), m_bar);
    connect(m_export, &QToolButton::clicked, this, [this] { exportAllPDF(); });
    auto* busy = new QProgressBar(m_bar);
    busy->setObjectName(QStringLiteral("orgCodesExportBusy"));
    // A 0–0 range makes the bar an indeterminate busy indicator.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(24, 6);
    m_exportBusy = busy;
    m_deleteAll = orgBarButton(QStringLiteral("orgCodesDeleteAll"), m_bar);
    connect(m_deleteAll, &QToolButton::clicked, this, [this] { deleteAll(); });
    m_refresh = orgBarButton(QStringLiteral("orgCodesRefresh"), m_bar);
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    m_bar->addAction(m_exportBusy);
    m_bar->addAction(m_export);
    m_bar->addAction(m_deleteAll);
    m_bar->addAction(m_refresh);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("orgCodesBody"));
    column->addWidget(m_body, 1);
    // Must run before the deletions config, which reads m_list.
    buildBody();

    PendingDeletions<OrgCodeModel>::Config deletions;
    deletions.page = this;
    // Pointers to the live member lists, so the pending deletions always read the current entries
    // and rows; both fields live as long as m_deletions.
    deletions.entries = &m_entries;
    deletions.filtered = &m_shown;
    deletions.list = m_list;
    deletions.refresh = [this] { refresh(); };
    deletions.commitOnClose = true;
    deletions.keyOf = [](const OrgCodeModel& code) { return code.fullCode; };
    QPointer<SmartAccountCodesScreen> self(this);
    const QString org = m_orgCode;
    const QString device = m_deviceCode;
    // Copied so a deletion committed after the page is destroyed still has the session values.
    const std::optional<QString> token = m_sessionToken;
    // The trailing flag is ignored; each committed deletion goes out through sendDelete.
    deletions.commitItemAt = [self, org, device, token](const OrgCodeModel& code, int index, bool) {
        sendDelete(self, org, device, token, code, index);
    };
    m_deletions = std::make_unique<PendingDeletions<OrgCodeModel>>(std::move(deletions));

    // Parented to the page; every change it reports restyles the whole page.
    new ProviderWatcher(this, [this] { restyle(); });
    restyle();

    // A cached list shows at once; a stale one is reloaded without a spinner.
    if (const std::optional<QList<OrgCodeModel>> cached = ProCache::get<QList<OrgCodeModel>>(ProCache::codesKey)) {
        // Sorted with the current order; m_loading is cleared so the cached rows show instead of
        // the spinner.
        m_entries = OrgCodeLists::sorted(*cached, m_sortOrder);
        m_loading = false;
        refresh();
        // The silent reload keeps the cached rows on screen, and a failed fetch leaves them as
        // they are; a fresh cache triggers no load at all.
        if (!ProCache::isFresh(ProCache::codesKey))
            load(true);
    } else {
        load();
    }
}

SmartAccountCodesScreen::~SmartAccountCodesScreen() = default;

void SmartAccountCodesScreen::buildBody()
{
    // The loading page: an indeterminate bar centred between two stretches.
    auto* busyPage = new QWidget(m_body);
    busyPage->setObjectName(QStringLiteral("orgCodesLoading"));
    auto* busyColumn = new QVBoxLayout(busyPage);
    auto* spinner = new QProgressBar(busyPage);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    busyColumn->addStretch(1);
    busyColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    m_busy = busyPage;
    m_body->addWidget(m_busy);

    // The failure page; its icon, text and button style are filled in by restyle, and tryAgain
    // starts a full, non-silent load.
    m_failed = new QWidget(m_body);
    m_failed->setObjectName(QStringLiteral("orgCodesFailed"));
    auto* failedColumn = new QVBoxLayout(m_failed);
    failedColumn->setContentsMargins(24, 24, 24, 24);
    failedColumn->setSpacing(12);
    m_failedIcon = new QLabel(m_failed);
    m_failedIcon->setAlignment(Qt::AlignCenter);
    m_failedText = new QLabel(m_failed);
    m_failedText->setObjectName(QStringLiteral("orgCodesFailedText"));
    m_failedText->setAlignment(Qt::AlignCenter);
    m_failedText->setWordWrap(true);
    m_tryAgain = new QPushButton(m_failed);
    m_tryAgain->setObjectName(QStringLiteral("orgCodesTryAgain"));
    m_tryAgain->setCursor(Qt::PointingHandCursor);
    connect(m_tryAgain, &QPushButton::clicked, this, [this] { load(); });
    failedColumn->addStretch(1);
    failedColumn->addWidget(m_failedIcon);
    failedColumn->addWidget(m_failedText);
    failedColumn->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    m_body->addWidget(m_failed);

    m_empty = new OrgCodeEmptyState(loc("noQRCodes"), m_body);
    m_body->addWidget(m_empty);

    m_listPage = new QWidget(m_body);
    m_listPage->setObjectName(QStringLiteral("orgCodesListPage"));
    auto* listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 12, 0, 0);
    listColumn->setSpacing(8);
    auto* toolbar = new QHBoxLayout();
    // Side margins match the card list so the toolbar lines up with the cards.
    toolbar->setContentsMargins(QRCardList::kSideMargin, 0, QRCardList::kSideMargin, 0);
    toolbar->setSpacing(8);
    m_filter = new QRTypeFilterDropdown(QRTypeFilterDropdown::Config{}, m_listPage);
    m_filter->setObjectName(QStringLiteral("orgCodesFilter"));
    m_filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_count = new QLabel(m_listPage);
    m_count->setObjectName(QStringLiteral("orgCodesCount"));
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setMinimumWidth(32);
    toolbar->addWidget(m_filter, 1);
    toolbar->addWidget(m_count, 0, Qt::AlignVCenter);
    listColumn->addLayout(toolbar);

    m_searchController = new SearchTextController(this);
    m_search = new QRSearchBar(
        m_searchController, loc("searchQRCodes"), [this](const QString& text) { setSearchText(text); }, m_listPage);
    m_search->setObjectName(QStringLiteral("orgCodesSearch"));
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(QRCardList::kSideMargin, 0, QRCardList::kSideMargin, 0);
    searchRow->addWidget(m_search);
    listColumn->addLayout(searchRow);

    m_listStack = new QStackedWidget(m_listPage);
    m_list = new QRCardList(m_listStack);
    m_list->setObjectName(QStringLiteral("orgCodesList"));
    QRCardList::Look look;
    look.cardHeight = OrgListCard::kHeight;
    look.actionShare = 0.5;
    look.actions = {QRCardList::Action::download};
    // The remove action exists only when the page deletes codes; the card's own onDelete is still
    // limited by deletes().
    if (m_deletesCodes)
        look.actions << QRCardList::Action::remove;
    look.paint = [this](QPainter& p, const QRectF& box, int row, const QRCard& card, const ThemeData& theme,
                        Qt::LayoutDirection direction,
                        const QFont& base) { paintCard(p, box, row, card, theme, direction, base); };
    look.statusArea = [this](const QRectF& box, int row, Qt::LayoutDirection direction) {
        // A row outside m_shown gets an empty area, so nothing is tappable there.
        const OrgCodeModel* code = codeAtRow(row);
        return code ? OrgListCard::statusArea(box, *code, m_isAdmin, direction, m_list->font()) : QRectF();
    };
    m_list->setLook(std::move(look));
    m_noResults = new QLabel(m_listStack);
    m_noResults->setObjectName(QStringLiteral("orgCodesNoResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_noResults);
    listColumn->addWidget(m_listStack, 1);
    m_body->addWidget(m_listPage);

    // A picture that arrives, or its code's region once cut, repaints the rows that show it.
    m_pictures = new OrgCardPictures(this);
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::imageReady, m_list,
            [this](const QString&, bool) { m_list->viewport()->update(); });
    connect(m_pictures, &OrgCardPictures::pictureReady, m_list, [this] { m_list->viewport()->update(); });
}

// ---- State ---------------------------------------------------------------------

SmartAccountCodesScreen::Body SmartAccountCodesScreen::body() const
{
    // Loading takes precedence over failure, and failure over the list contents.
    if (m_loading)
        return Body::loading;
    if (m_loadFailed)
        return Body::failed;
    // A code waiting for its deletion keeps the list, so its undo stays in reach.
    return m_entries.isEmpty() ? Body::empty : Body::list;
}

QList<int> SmartAccountCodesScreen::filtered() const
{
    // Indices into m_entries that pass the type selection and the search text, placeholders
    // included.
    return OrgCodeLists::filter(m_entries, *m_selected, m_searchText);
}

QList<OrgCodeModel> SmartAccountCodesScreen::filteredCodes() const
{
    QList<OrgCodeModel> out;
    for (int i : filtered())
        if (!m_entries.at(i).isPlaceholder())
            out.append(m_entries.at(i).item);
    return out;
}

int SmartAccountCodesScreen::indexOfCode(const QString& fullCode) const
{
    // Placeholders are skipped, so a code pending deletion counts as absent to every action; -1
    // when not found.
    for (int i = 0; i < m_entries.size(); ++i)
        if (!m_entries.at(i).isPlaceholder() && m_entries.at(i).item.fullCode == fullCode)
            return i;
    return -1;
}

const OrgCodeModel* SmartAccountCodesScreen::codeAtRow(int row) const
{
    // m_shown may still hold indices from before m_entries changed until refresh runs, hence both
    // bounds checks.
    if (row < 0 || row >= m_shown.size())
        return nullptr;
    const int index = m_shown.at(row);
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return &m_entries.at(index).item;
}

bool SmartAccountCodesScreen::isShownPage() const { return Navigator::isOnStack(this); }

// ---- Loading --------------------------------------------------------------------

QCoro::Task<> SmartAccountCodesScreen::load(bool silent)
{
    QPointer<SmartAccountCodesScreen> self(this);
    // Each load takes a new generation; an answer for an older one is dropped, so the last load
    // started decides the list.
    const quint64 generation = ++m_loadGeneration;
    // A silent load leaves the current view in place and shows no spinner.
    if (!silent) {
        m_loading = true;
        m_loadFailed = false;
        refresh();
    }
    QCoro::Task<std::optional<QList<OrgCodeModel>>> listing =
        SmartAccountService::listOrgCodes(m_deviceCode, m_orgCode, m_sessionToken);
    const std::optional<QList<OrgCodeModel>> codes = co_await std::move(listing);
    if (!self || generation != m_loadGeneration)
        co_return;
    if (!codes) {
        // A failed silent load changes nothing on screen; a visible one switches to the failure
        // page and shows a message.
        if (silent)
            co_return;
        m_loading = false;
        m_loadFailed = true;
        refresh();
        CustomSnackBar::showError(this, loc("loadFailedNetwork"));
        co_return;
    }
    ProCache::put(ProCache::codesKey, *codes);
    m_loading = false;
    m_loadFailed = false;
    // showEntries runs before sweepExpired, so expiry answers find the loaded rows in place.
    showEntries(*codes);
    sweepExpired(*codes);
}

void SmartAccountCodesScreen::showEntries(const QList<OrgCodeModel>& codes)
{
    m_entries = OrgCodeLists::sorted(codes, m_sortOrder);
    // A code still pending its deletion stays a banner, its timer running.
    m_deletions->reapply();
    // So do the codes of a delete-all: they stay hidden until it is answered.
    hideClearedCodes();
    // Type selections are pruned against the codes as loaded.
    OrgCodeLists::pruneSelection(*m_selected, codes);
    refresh();
}

void SmartAccountCodesScreen::sweepExpired(const QList<OrgCodeModel>& codes)
{
    // Candidates are chosen against the current UTC time; each expiry runs as its own request,
    // none awaited here.
    for (const OrgCodeModel& code : OrgCodeLists::sweepCandidates(codes, QDateTime::currentDateTimeUtc()))
        expireOne(code);
}

QCoro::Task<> SmartAccountCodesScreen::expireOne(OrgCodeModel code)
{
    QPointer<SmartAccountCodesScreen> self(this);
    QCoro::Task<ExpireCodeResult> expiring =
        SmartAccountService::expireCode(m_deviceCode, code.fullCode, m_orgCode, m_sessionToken);
    const ExpireCodeResult result = co_await std::move(expiring);
    // A failed or refused ("not_expired") answer leaves the row as it is.
    if (!result.success)
        co_return;
    if (!self || !self->isShownPage())
        co_return;
    const int index = self->indexOfCode(code.fullCode);
    if (index < 0)
        co_return;
    // The row is rebuilt from the code as it was loaded, marked expired.
    self->m_entries[index] = OrgCodeLists::entry(OrgCodeLists::expired(std::move(code)));
    self->refresh();
}

void SmartAccountCodesScreen::setSortOrder(QRSortOrder order)
{
    m_sortOrder = order;
    // The new order is applied when the reload's answer is sorted in showEntries.
    refresh();
    load();
}

void SmartAccountCodesScreen::setSearchText(const QString& text)
{
    // The early return ends the loop between the search bar's callback and the controller update.
    if (m_searchText == text)
        return;
    m_searchText = text;
    if (m_searchController->text() != text)
        m_searchController->setText(text);
    refresh();
}

void SmartAccountCodesScreen::replaceCode(const OrgCodeModel& updated)
{
    const int index = indexOfCode(updated.fullCode);
    // A code that is gone or pending deletion is left alone.
    if (index < 0)
        return;
    m_entries[index] = OrgCodeLists::entry(updated);
    refresh();
}

void SmartAccountCodesScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 and the platform's Refresh shortcut both start a visible load.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        load();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SmartAccountCodesScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Skipped until the body exists, since restyle reaches into the list widgets.
    if (event->type() == QEvent::LanguageChange && m_list)
        restyle();
}

// ---- Drawing ---------------------------------------------------------------------

void SmartAccountCodesScreen::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    // Texts are set anew on each call, so a language change updates them along with the colours.
    m_bar->titleLabel()->setText(loc("orgCodesTitle"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    if (m_search) // the hint follows a change of language, as the rest of the page does
        m_search->lineEdit()->setPlaceholderText(loc("searchQRCodes"));
    m_export->setIcon(MaterialIcon::icon(MaterialIcon::pictureAsPdf, cs.onSurface, 24));
    m_export->setToolTip(loc("exportPDF"));
    m_export->setAccessibleName(m_export->toolTip());
    m_deleteAll->setIcon(MaterialIcon::icon(MaterialIcon::deleteSweep, cs.error, 24));
    m_deleteAll->setToolTip(loc("clearAllHistory"));
    m_deleteAll->setAccessibleName(m_deleteAll->toolTip());
    m_refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.onSurface, 24));
    m_refresh->setToolTip(loc("refresh"));
    m_refresh->setAccessibleName(m_refresh->toolTip());

    m_failedIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::wifiOff, atOpacity(cs.onSurfaceVariant, 0.6), 56));
    m_failedText->setText(loc("loadFailedNetwork"));
    m_failedText->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cs.onSurfaceVariant.name()));
    m_tryAgain->setText(loc("tryAgain"));
    m_tryAgain->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "20px; padding: 9px 22px; font-weight: 600; }")
                                  .arg(cs.primary.name(), cs.onPrimary.name()));
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 8px;"
                                          " font-weight: 700; }")
                               .arg(atOpacity(cs.primary, 0.12).name(QColor::HexArgb), cs.primary.name()));
    m_noResults->setText(loc("noSearchResults"));
    m_noResults->setStyleSheet(QStringLiteral("color: %1;").arg(cs.onSurfaceVariant.name()));
    refresh();
}

void SmartAccountCodesScreen::refresh()
{
    const Body shown = body();
    // Export and delete-all appear only with at least one real code in the list; a list made only
    // of placeholders hides them.
    const bool listShown = shown == Body::list
        && std::any_of(m_entries.begin(), m_entries.end(), [](const OrgEntry& e) { return !e.isPlaceholder(); });
    const QList<int> rows = filtered();
    const int shownCodes =
        int(std::count_if(rows.begin(), rows.end(), [this](int i) { return !m_entries.at(i).isPlaceholder(); }));
    m_exportBusy->setVisible(listShown && m_exporting);
    m_export->setVisible(listShown && !m_exporting);
    m_export->setEnabled(shownCodes > 0);
    m_deleteAll->setVisible(listShown && m_isAdmin && m_deletesCodes);

    switch (shown) {
    case Body::loading:
        m_body->setCurrentWidget(m_busy);
        return;
    case Body::failed:
        // Leaving the list clears m_shown and the cards, so codeAtRow finds nothing stale.
        m_shown.clear();
        m_list->setCards({});
        m_body->setCurrentWidget(m_failed);
        return;
    case Body::empty:
        m_shown.clear();
        m_list->setCards({});
        m_body->setCurrentWidget(m_empty);
        return;
    case Body::list:
        break;
    }
    m_body->setCurrentWidget(m_listPage);

    QRTypeFilterDropdown::Config config;
    config.types = OrgCodeLists::availableTypes(m_entries);
    config.selected = m_selected;
    const QList<OrgEntry>* entries = &m_entries;
    // Holds a pointer to m_entries, so the counts read the list at the moment the dropdown asks.
    config.countFor = [entries](const QString& key) { return OrgCodeLists::countOf(*entries, key); };
    config.onChanged = [this] { refresh(); };
    config.sortOrder = m_sortOrder;
    config.onSortChanged = [this](QRSortOrder order) { setSortOrder(order); };
    config.showCreatedSort = true;
    m_filter->setConfig(std::move(config));
    m_count->setText(QString::number(shownCodes));

    // A filter or search that matches nothing shows the no-results label in place of an empty
    // list.
    if (rows.isEmpty()) {
        m_shown.clear();
        m_list->setCards({});
        m_listStack->setCurrentWidget(m_noResults);
        return;
    }
    m_listStack->setCurrentWidget(m_list);
    m_shown = rows;
    m_list->setCards(cards(rows));
}

QList<QRCard> SmartAccountCodesScreen::cards(const QList<int>& rows) const
{
    QList<QRCard> out;
    out.reserve(rows.size());
    // The card actions call non-const members; the raw pointer is held only by the cards of this
    // page's own list.
    auto* self = const_cast<SmartAccountCodesScreen*>(this);
    for (int i : rows) {
        const OrgEntry& e = m_entries.at(i);
        const QString fullCode = e.item.fullCode;
        if (e.isPlaceholder()) {
            // The "undo_" prefix keeps the banner's key apart from the live card's key of the same
            // code.
            QRCard card = m_deletions->placeholderCard(e, QStringLiteral("undo_") + fullCode);
            card.banner->undoLabel = loc("undoAction");
            out.append(std::move(card));
            continue;
        }
        QRCard card;
        card.key = fullCode;
        card.title = e.item.displayName();
        card.typeLabel = loc(qrTypeKey(e.typeKey));
        card.dateText = e.item.createdAt.toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
        card.countText = OrgListCard::scanText(e.item);
        card.onTap = [self, fullCode] { self->showDetails(fullCode); };
        card.onDownload = [self, fullCode] { self->downloadImage(fullCode); };
        if (deletes(e.item))
            card.onDelete = [self, fullCode] { self->deleteCode(fullCode); };
        // Only admins may pause or resume, and never an expired code.
        if (m_isAdmin && !e.item.isExpiredStatus())
            card.onStatus = [self, fullCode] { self->toggleStatus(fullCode); };
        out.append(std::move(card));
    }
    return out;
}

void SmartAccountCodesScreen::paintCard(QPainter& p, const QRectF& box, int row, const QRCard&, const ThemeData& theme,
                                        Qt::LayoutDirection direction, const QFont& base) const
{
    const OrgCodeModel* code = codeAtRow(row);
    if (!code)
        return;
    // Pictures are fetched only for the rows painted; the type box stands in
    // until one arrives and for good when it cannot be had.
    QImage picture;
    if (code->imageUrl && !code->imageUrl->isEmpty())
        picture = m_pictures->pictureFor(*code->imageUrl);
    OrgListCard::paint(p, box, *code, m_isAdmin, picture.isNull() ? nullptr : &picture, theme, direction, base,
                       QDateTime::currentDateTimeUtc());
}
