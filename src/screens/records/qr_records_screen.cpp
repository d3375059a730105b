/*
 * Shows the scan history as one card per scanned content and keeps it in step with the history
 * store. load() reads the groups asynchronously, turns them into entries and sorts them; refresh()
 * then filters them by the selected types and picks which page of the body stack to show. Single
 * and delete-all removals go through a PendingDeletions object that edits m_entries and m_filtered
 * in place, calls refresh() and only then asks the store to delete. Every change of state, whether
 * a load, a filter, a theme or a deletion, ends in refresh(), and a generation counter drops reads
 * that a newer load has overtaken.
 */
#include "screens/records/qr_records_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "screens/records/history_details_sheet.h"
#include "screens/records/records_parts.h"
#include "services/pdf/qr_pdf_service.h"
#include "services/stores/qr_history_service.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/records/pending_deletions.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/records/qr_view_dialog.h"
#include "widgets/records/undo_banner.h"

namespace {

// Set once, both here and in restyle(), so a theme change never recolours the created-codes
// button.
const QColor kCreatedTeal(0xFF009688);

// Returns the image of the group's first scan, or nothing when the group has no scans. The card
// and full-screen view turn nothing into an empty byte array; the download receives the optional
// as it is.
std::optional<QByteArray> firstImage(const QRRecordGroup& group)
{
    if (group.scans.isEmpty())
        return std::nullopt;
    return group.scans.first().qrImageBytes;
}

} // namespace

QRRecordsScreen::QRRecordsScreen(QWidget* parent)
    : QWidget(parent)
    , m_selected(std::make_shared<QSet<QString>>())
{
    setObjectName(QStringLiteral("QRRecordsScreen"));
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Created before the title bar so it can be passed in as one of the bar's extra buttons.
    m_pdf = RecordsParts::barButton(QStringLiteral("exportPdfButton"), nullptr);
    connect(m_pdf, &QToolButton::clicked, this, [this] { exportPDF(); });
    m_bar =
        RecordsParts::addTitleBar(this, column, QStringLiteral("recordsBar"), QStringLiteral("recordsTitle"), {m_pdf});
    // The refresh button runs a full load, so the busy page shows until the read finishes.
    connect(m_bar.refresh, &QToolButton::clicked, this, [this] { startLoad(); });
    connect(m_bar.deleteAll, &QToolButton::clicked, this, [this] { deleteAll(); });

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("recordsBody"));
    column->addWidget(m_body, 1);

    // The pages are busy, cleared, empty and list; refresh() selects them by widget, so their
    // order in the stack does not matter.
    m_busy = new BusyIndicator(m_body);
    m_body->addWidget(m_busy);

    m_clearedPage = new QWidget(m_body);
    m_clearedPage->setObjectName(QStringLiteral("clearedPage"));
    auto* clearedColumn = new QVBoxLayout(m_clearedPage);
    // The stretch keeps the banner that refresh() inserts at position 0 at the top of the page.
    clearedColumn->setContentsMargins(QRCardList::kSideMargin, 12, QRCardList::kSideMargin, 12);
    clearedColumn->addStretch(1);
    m_body->addWidget(m_clearedPage);

    m_empty = new EmptyStateWidget(MaterialIcon::qrCodeScanner, loc("qrRecordsEmptyScanned"), std::nullopt,
                                   [this] { startLoad(); });
    m_empty->setObjectName(QStringLiteral("recordsEmpty"));
    m_body->addWidget(m_empty);

    auto* listPage = new QWidget(m_body);
    listPage->setObjectName(QStringLiteral("recordsListPage"));
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 12, 0, 0);
    listColumn->setSpacing(8);
    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(QRCardList::kSideMargin, 0, QRCardList::kSideMargin, 0);
    toolbar->setSpacing(8);
    m_readerBtn = new IconNavBtn(MaterialIcon::qrCodeScanner, QStringLiteral("qrReader"), QColor(), [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushRoute(PageRoutes::reader);
    });
    m_readerBtn->setObjectName(QStringLiteral("readerNavButton"));
    m_createdBtn = new IconNavBtn(MaterialIcon::qrCode, QStringLiteral("qrRecordsFilterCreated"), kCreatedTeal, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pushRoute(PageRoutes::myCodes);
    });
    m_createdBtn->setObjectName(QStringLiteral("createdNavButton"));
    m_filter = new QRTypeFilterDropdown(QRTypeFilterDropdown::Config{}, listPage);
    m_filter->setObjectName(QStringLiteral("recordsFilter"));
    m_filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_count = new QLabel(listPage);
    m_count->setObjectName(QStringLiteral("recordsCount"));
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setMinimumWidth(32);
    toolbar->addWidget(m_readerBtn);
    toolbar->addWidget(m_createdBtn);
    toolbar->addWidget(m_filter, 1);
    toolbar->addWidget(m_count, 0, Qt::AlignVCenter);
    listColumn->addLayout(toolbar);

    // The inner stack switches between the cards and the no-results label. The outer stack reaches
    // this whole page through m_listStack->parentWidget().
    m_listStack = new QStackedWidget(listPage);
    m_list = new QRCardList(m_listStack);
    m_list->setObjectName(QStringLiteral("recordsList"));
    m_noResults = new QLabel(m_listStack);
    m_noResults->setObjectName(QStringLiteral("recordsNoResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_noResults);
    listColumn->addWidget(m_listStack, 1);
    m_body->addWidget(listPage);

    // PendingDeletions receives pointers into this screen's own lists and card list, so it changes
    // them in place and relies on refresh() to redraw. It is owned by m_deletions and dies with
    // the screen.
    PendingDeletions<QRRecordGroup>::Config deletions;
    deletions.page = this;
    deletions.entries = &m_entries;
    deletions.filtered = &m_filtered;
    deletions.list = m_list;
    deletions.refresh = [this] { refresh(); };
    // A single commit deletes by raw data, the key that identifies a group throughout this screen.
    // The reload callback goes to reportFailedDeletion together with the store's task.
    deletions.commitItem = [this](const QRRecordGroup& group) {
        RecordsParts::reportFailedDeletion(this, QRHistoryService::instance().deleteGroup(group.rawData),
                                           [this] { startLoad(); });
    };
    // The cleared entries passed in are not used; a committed delete-all clears the store's whole
    // history.
    deletions.commitAll = [this](const std::shared_ptr<QList<HistoryEntry>>&) {
        RecordsParts::reportFailedDeletion(this, QRHistoryService::instance().clearAllHistory(),
                                           [this] { startLoad(); });
    };
    m_deletions = std::make_unique<PendingDeletions<QRRecordGroup>>(std::move(deletions));

    // Scans recorded while a page over this one was open (the reader) show on the way back.
    m_reloadOnReturn = new ReloadOnReturn(
        this, [this] { return !m_deletions->isClearPending(); }, [this] { load(true); });
    // Changes to the store only mark a reload as due. The predicate holds it back while a
    // delete-all waits, and undoDeleteAll() runs it afterwards.
    connect(&QRHistoryService::instance(), &QRHistoryService::changed, m_reloadOnReturn, &ReloadOnReturn::storeChanged);

    // restyle() ends with refresh(), so this call also draws the first state: the busy page, since
    // m_loading starts true.
    m_watcher = new ProviderWatcher(this, [this] { restyle(); });
    restyle();
    startLoad();
}

QRRecordsScreen::~QRRecordsScreen() = default;

// The returned task is discarded; the coroutine runs on its own until it finishes.
void QRRecordsScreen::startLoad() { load(); }

QCoro::Task<> QRRecordsScreen::load(bool quietly)
{
    // The screen may be destroyed while the read is pending, so it is only touched again if this
    // pointer is still set.
    QPointer<QRRecordsScreen> self(this);
    // Each load takes a new number. If load A takes 1 and a sort change starts load B with 2, then
    // A finishes, sees 1 ≠ 2 and returns, so only B's result is shown.
    const quint64 generation = ++m_loadGeneration;
    // This load covers any reload that was due, so the due flag is reset.
    m_reloadOnReturn->clear();
    // A quiet load keeps the current page and cards until the new groups arrive.
    if (!quietly) {
        m_loading = true;
        refresh();
    }
    QCoro::Task<QList<QRRecordGroup>> reading = QRHistoryService::instance().getAllGroups();
    QList<QRRecordGroup> groups = co_await std::move(reading);
    if (!self || generation != m_loadGeneration)
        co_return;
    QList<HistoryEntry> entries;
    entries.reserve(groups.size());
    for (QRRecordGroup& g : groups)
        entries.append(RecordsLists::historyEntry(std::move(g)));
    RecordsLists::sortGroups(entries, m_sortOrder);
    m_entries = std::move(entries);
    // Only a quiet load puts pending deletions back onto the new entries, matching them by raw
    // data.
    if (quietly)
        m_deletions->reapplyBy([](const QRRecordGroup& group) { return group.rawData; });
    m_loading = false;
    // Selected types no longer found in the new entries are pruned before redrawing.
    RecordsLists::pruneSelection(*m_selected, availableTypes());
    refresh();
}

QStringList QRRecordsScreen::availableTypes() const { return RecordsLists::availableTypes(m_entries); }

// The order decides the page: loading wins over a pending delete-all, which wins over list or
// empty. For example, with one group whose deletion is pending, m_entries still holds its
// placeholder, so the list page is shown.
QRRecordsScreen::Body QRRecordsScreen::body() const
{
    if (m_loading)
        return Body::loading;
    if (m_deletions->isClearPending())
        return Body::cleared;
    // A group waiting for its deletion keeps the list, so its undo stays in reach.
    return m_entries.isEmpty() ? Body::empty : Body::list;
}

// Placeholders are skipped, so a group whose deletion is pending is not found and gives -1.
int QRRecordsScreen::indexOfGroup(const QString& rawData) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (!m_entries.at(i).isPlaceholder() && m_entries.at(i).item.rawData == rawData)
            return i;
    return -1;
}

bool QRRecordsScreen::isClearPending() const { return m_deletions->isClearPending(); }

void QRRecordsScreen::deleteGroup(const QString& rawData)
{
    const int index = indexOfGroup(rawData);
    // Unknown raw data, or a group already being deleted, is ignored.
    if (index >= 0)
        m_deletions->start(index);
}

void QRRecordsScreen::undoGroupDelete(const std::shared_ptr<UndoCountdown>& placeholder)
{
    m_deletions->undo(placeholder);
}

QCoro::Task<> QRRecordsScreen::deleteAll() { return m_deletions->deleteAll(); }

void QRRecordsScreen::undoDeleteAll()
{
    m_deletions->undoAll();
    // A reload held back during the delete-all runs now that the history is back.
    m_reloadOnReturn->reloadIfDue();
}

// Sorting happens only in load(), so a new order rereads the store.
void QRRecordsScreen::setSortOrder(QRSortOrder order)
{
    m_sortOrder = order;
    refresh();
    startLoad();
}

QCoro::Task<> QRRecordsScreen::exportPDF()
{
    // Takes the groups in the order the list shows them, leaving out placeholders. With none left
    // nothing is exported, matching the disabled PDF button.
    QList<QRRecordGroup> groups;
    for (int i : std::as_const(m_filtered))
        if (!m_entries.at(i).isPlaceholder())
            groups.append(m_entries.at(i).item);
    if (groups.isEmpty())
        co_return;
    const QString language = ScreenContext::language(this);
    // The lambda captures the groups and language by value, so the report is built from this
    // snapshot.
    QCoro::Task<> exporting = RecordsParts::exportReport(
        this,
        [groups, language] { return QRPdfService::generateAllGroupsPDF(groups, AppLocalizations::of(), language); },
        QRPdfService::allGroupsFileName());
    co_await std::move(exporting);
}

void QRRecordsScreen::showDetails(const QString& rawData)
{
    const int index = indexOfGroup(rawData);
    OverlayHost* host = OverlayHost::of(this);
    // Nothing opens for a group being deleted or when no overlay host is above this widget.
    if (index < 0 || !host)
        return;
    HistoryDetailsSheet::Callbacks callbacks;
    QPointer<QRRecordsScreen> self(this);
    // The callbacks hold a QPointer because the sheet may outlive the screen.
    callbacks.onDelete = [self, rawData] {
        if (self)
            self->deleteGroup(rawData);
    };
    callbacks.onScanDeleted = [self, rawData](const QString& scanId) {
        if (!self)
            return;
        // The screen reloads at once after the scan's deletion is started, and
        // reportFailedDeletion is given a second reload.
        QCoro::Task<bool> deleting = QRHistoryService::instance().deleteScan(rawData, scanId);
        self->startLoad();
        RecordsParts::reportFailedDeletion(self, std::move(deleting), [self] {
            if (self)
                self->startLoad();
        });
    };
    auto* sheet = new HistoryDetailsSheet(m_entries.at(index).item, std::move(callbacks), host->window());
    // m_sheet becomes null by itself once the sheet is destroyed.
    m_sheet = sheet;
    host->showAndForget(sheet, RecordsParts::sheetOptions());
}

void QRRecordsScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 or the platform's refresh shortcut reloads; any other key goes to QWidget.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        startLoad();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QRRecordsScreen::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar.restyle(this, theme, QStringLiteral("qrRecordsTitle"));
    RecordsParts::styleBarButton(m_pdf, MaterialIcon::description, cs.onSurface, QStringLiteral("exportPDF"));
    m_readerBtn->setColor(cs.primary);
    m_createdBtn->setColor(kCreatedTeal);
    // The count badge uses the primary colour at 12 % opacity as its background and full primary
    // as its text.
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 8px;"
                                          " font-weight: 700; }")
                               .arg(atOpacity(cs.primary, 0.12).name(QColor::HexArgb), cs.primary.name()));
    m_noResults->setText(loc("noSearchResults"));
    m_noResults->setStyleSheet(QStringLiteral("color: %1;").arg(cs.onSurfaceVariant.name()));
    // Ends with refresh() so every page reflects the new theme.
    refresh();
}

void QRRecordsScreen::refresh()
{
    const Body shown = body();
    // Visibility looks at all entries, and enabling looks at the filtered ones. With one URL group
    // and a filter set to text only, anyGroup is true and shownGroups is 0, so the PDF button is
    // shown but disabled.
    const bool anyGroup = shown == Body::list
        && std::any_of(m_entries.begin(), m_entries.end(), [](const HistoryEntry& e) { return !e.isPlaceholder(); });
    // Computed before the switch, so filtered() is current even while loading or cleared.
    m_filtered = RecordsLists::filterGroups(m_entries, *m_selected);
    const int shownGroups = int(std::count_if(m_filtered.begin(), m_filtered.end(),
                                              [this](int i) { return !m_entries.at(i).isPlaceholder(); }));
    m_pdf->setVisible(anyGroup);
    m_pdf->setEnabled(shownGroups > 0);
    m_bar.deleteAll->setVisible(anyGroup);

    switch (shown) {
    case Body::loading:
        m_body->setCurrentWidget(m_busy);
        return;
    case Body::cleared:
        // The banner is built once per cleared state; inserting it into the layout gives it its
        // parent.
        if (!m_clearedBanner) {
            m_clearedBanner = new UndoBanner(
                loc("historyClearedUndo"), [this] { undoDeleteAll(); }, false);
            m_clearedBanner->setObjectName(QStringLiteral("historyClearedBanner"));
            static_cast<QVBoxLayout*>(m_clearedPage->layout())->insertWidget(0, m_clearedBanner);
        }
        m_body->setCurrentWidget(m_clearedPage);
        return;
    case Body::empty:
    case Body::list:
        break;
    }
    // Leaving the cleared state removes the banner. deleteLater defers its destruction to the
    // event loop.
    if (m_clearedBanner) {
        m_clearedBanner->hide();
        m_clearedBanner->deleteLater();
        m_clearedBanner = nullptr;
    }
    if (shown == Body::empty) {
        m_body->setCurrentWidget(m_empty);
        m_list->setCards({});
        return;
    }
    m_body->setCurrentWidget(m_listStack->parentWidget());

    const QStringList types = availableTypes();
    // The filter's config is rebuilt on every refresh. countFor reads m_entries through a pointer,
    // so the counts follow later changes to the entries.
    QRTypeFilterDropdown::Config config;
    config.types = types;
    config.selected = m_selected;
    const QList<HistoryEntry>* entries = &m_entries;
    config.countFor = [entries](const QString& key) { return RecordsLists::countOf(*entries, key); };
    config.onChanged = [this] { refresh(); };
    config.sortOrder = m_sortOrder;
    config.onSortChanged = [this](QRSortOrder order) { setSortOrder(order); };
    // The created-time sort order is left out of the dropdown on this screen.
    config.showCreatedSort = false;
    m_filter->setConfig(std::move(config));
    // The badge counts real groups only; placeholders are not included.
    m_count->setText(QString::number(shownGroups));

    if (m_filtered.isEmpty()) {
        m_listStack->setCurrentWidget(m_noResults);
        m_list->setCards({});
        return;
    }
    m_listStack->setCurrentWidget(m_list);
    QList<QRCard> cards;
    cards.reserve(m_filtered.size());
    for (int i : std::as_const(m_filtered)) {
        const HistoryEntry& e = m_entries.at(i);
        const QString rawData = e.item.rawData;
        if (e.isPlaceholder()) {
            // The group_undo_ prefix gives a placeholder a different key from the group_ card it
            // replaces.
            cards.append(m_deletions->placeholderCard(e, QStringLiteral("group_undo_") + rawData));
            continue;
        }
        const QRRecordGroup& g = e.item;
        QRCard card;
        const QString rowId = QStringLiteral("group_") + rawData;
        card.key = rowId;
        card.imageBytes = firstImage(g).value_or(QByteArray());
        card.title = loc(qrTypeKey(g.qrType));
        card.typeLabel = card.title;
        card.typeColor = qrTypeColor(g.qrType, ScreenContext::theme(this).isDark());
        card.typeIcon = qrTypeIcon(g.qrType);
        card.dateText = RecordsParts::cardDate(g.lastScan);
        // The suffix shows the group's number of scans, for example ×3 for three scans.
        card.countText = QStringLiteral("×") + QString::number(g.scans.size());
        card.onTap = [this, rawData] { showDetails(rawData); };
        // The view, download and tap callbacks look the group up again by raw data when called,
        // because positions in m_entries change as entries are loaded or deleted.
        card.onView = [this, rawData] {
            const int at = indexOfGroup(rawData);
            if (at >= 0)
                showQrFullScreen(this, firstImage(m_entries.at(at).item).value_or(QByteArray()));
        };
        card.onDownload = [this, rawData] {
            const int at = indexOfGroup(rawData);
            if (at >= 0)
                downloadQRImage(firstImage(m_entries.at(at).item), this);
        };
        card.onDelete = [this, rawData] { deleteGroup(rawData); };
        cards.append(std::move(card));
    }
    m_list->setCards(std::move(cards));
}
