/*
 * Runs the "my codes" screen and a details sheet for one code. Codes are read from the local
 * store, wrapped as entries, sorted, then filtered by the chosen types and the search text into
 * `m_filtered`, positions into `m_entries`. `refresh` turns that state into the title bar, the
 * filter row, the cleared banner and one stacked body page. Deleting goes through
 * `PendingDeletions`, which shares `m_entries` and `m_filtered` and calls back into `refresh` and
 * the store. Each load bumps a generation counter so that only the newest finished load writes
 * `m_entries`.
 */
#include "screens/records/qr_my_codes_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "qr/read/qr_result_parser.h"
#include "screens/records/records_parts.h"
#include "services/stores/local_qr_service.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/records/pending_deletions.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/records/qr_view_dialog.h"
#include "widgets/records/undo_banner.h"

namespace {

// The title shown for a code: its own label when it has a non-empty one, else the localized name
// of its data type.
QString codeTitle(const LocalQRCode& code)
{
    if (code.label && !code.label->isEmpty())
        return *code.label;
    return loc(qrTypeKey(code.dataType));
}

} // namespace

// ---- CodeDetailsSheet ---------------------------------------------------------

CodeDetailsSheet::CodeDetailsSheet(const LocalQRCode& code, QRResult result, QWidget* window)
    : QWidget(nullptr)
    , m_result(std::move(result))
    , m_window(window)
{
    // Builds a grab handle, title, date and divider above a scrolling page that holds the parsed
    // result card; the page stretches below the card so a short result stays at the top.
    setObjectName(QStringLiteral("codeDetailsSheet"));
    const ThemeData& theme = ScreenContext::theme(window);
    const ColorScheme& cs = theme.colorScheme;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(atOpacity(cs.outline, 0.4).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = new QLabel(codeTitle(code), this);
    title->setObjectName(QStringLiteral("codeDetailsTitle"));
    // Plain text, so a user label with markup characters shows as typed.
    title->setTextFormat(Qt::PlainText);
    title->setContentsMargins(20, 0, 20, 0);
    title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    ResponsiveText::responsive(window, 18, cs.onSurface, 700).applyTo(title);
    column->addWidget(title);
    auto* date = new QLabel(RecordsParts::cardDate(code.createdAt), this);
    date->setObjectName(QStringLiteral("codeDetailsDate"));
    date->setContentsMargins(20, 2, 20, 10);
    date->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cs.onSurfaceVariant.name()));
    column->addWidget(date);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(atOpacity(cs.outline, 0.2).name(QColor::HexArgb)));
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    // The result card keeps this close callback, so the guard makes a call after the sheet is gone
    // do nothing.
    QPointer<CodeDetailsSheet> self(this);
    auto* card = new QRResultCard(
        m_result,
        [self] {
            if (self)
                self->closeSheet();
        },
        1, page);
    card->setObjectName(QStringLiteral("codeResultCard"));
    pageColumn->addWidget(card);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
}

// Closes through the overlay host that shows the sheet; with no host found nothing happens.
void CodeDetailsSheet::closeSheet()
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
}

// Three quarters of the window's height at full width: a window 800 high gives a sheet 600 high.
// Before a window is given, the widget's own top-level window is used.
QSize CodeDetailsSheet::sizeHint() const
{
    const QWidget* w = m_window ? m_window : window();
    return {w->width(), int(w->height() * 0.75)};
}

void CodeDetailsSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The rounded box reaches 30 pixels below the widget, more than the 24-pixel radius, so the
    // bottom corners fall outside and only the top corners show as rounded.
    box.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 30), 24, 24);
    p.fillPath(box, ScreenContext::theme(m_window).colorScheme.surface);
}

// ---- QRMyCodesScreen ------------------------------------------------------------

QRMyCodesScreen::QRMyCodesScreen(QWidget* parent)
    : QWidget(parent)
    , m_selected(std::make_shared<QSet<QString>>())
{
    setObjectName(QStringLiteral("QRMyCodesScreen"));
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = RecordsParts::addTitleBar(this, column, QStringLiteral("myCodesBar"), QStringLiteral("myCodesTitle"));
    // Refresh does a full load, with the busy page showing.
    connect(m_bar.refresh, &QToolButton::clicked, this, [this] {
        dismissKeyboardAndFocus();
        startLoad();
    });
    connect(m_bar.deleteAll, &QToolButton::clicked, this, [this] { deleteAll(); });

    m_filterRow = new QWidget(this);
    m_filterRow->setObjectName(QStringLiteral("myCodesFilterRow"));
    auto* filterLine = new QHBoxLayout(m_filterRow);
    filterLine->setContentsMargins(QRCardList::kSideMargin, 12, QRCardList::kSideMargin, 0);
    m_filter = new QRTypeFilterDropdown(QRTypeFilterDropdown::Config{}, m_filterRow);
    m_filter->setObjectName(QStringLiteral("myCodesFilter"));
    m_filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    filterLine->addWidget(m_filter);
    column->addWidget(m_filterRow);

    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(QRCardList::kSideMargin, 12, QRCardList::kSideMargin, 8);
    searchRow->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("myCodesSearch"));
    m_search->setClearButtonEnabled(false);
    m_search->setMinimumHeight(44);
    // An icon slot at the start of the field; `restyle` sets its icon so it follows the theme.
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { setQuery(text); });
    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("myCodesCreate"));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setMinimumHeight(44);
    connect(m_create, &QPushButton::clicked, this, [this] { openCreator(); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_create);
    column->addLayout(searchRow);

    // Holds the cleared-list undo banner while a delete-all is pending; `refresh` adds and removes
    // it.
    m_bannerSlot = new QVBoxLayout();
    m_bannerSlot->setContentsMargins(QRCardList::kSideMargin, 0, QRCardList::kSideMargin, 0);
    column->addLayout(m_bannerSlot);

    // The body pages (busy, blank, list, no results, empty) are switched by `refresh` from
    // `body()`.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("myCodesBody"));
    column->addWidget(m_body, 1);
    m_busy = new BusyIndicator(m_body);
    m_body->addWidget(m_busy);
    m_blank = new QWidget(m_body);
    m_body->addWidget(m_blank);
    m_list = new QRCardList(m_body);
    m_list->setObjectName(QStringLiteral("myCodesList"));
    m_body->addWidget(m_list);
    m_noResults = new QLabel(m_body);
    m_noResults->setObjectName(QStringLiteral("myCodesNoResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_noResults);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("myCodesEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(32, 24, 32, 24);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("myCodesEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyCreate = new QPushButton(m_empty);
    m_emptyCreate->setObjectName(QStringLiteral("myCodesEmptyCreate"));
    m_emptyCreate->setCursor(Qt::PointingHandCursor);
    m_emptyCreate->setMinimumHeight(44);
    connect(m_emptyCreate, &QPushButton::clicked, this, [this] { openCreator(); });
    emptyColumn->addWidget(m_emptyIcon);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(m_empty);

    // The helper works on this screen's own entries, visible positions and list. It redraws
    // through `refresh` and commits through the store only after the undo delay.
    PendingDeletions<LocalQRCode>::Config deletions;
    deletions.page = this;
    deletions.entries = &m_entries;
    deletions.filtered = &m_filtered;
    deletions.list = m_list;
    deletions.refresh = [this] { refresh(); };
    // The store's own key: only this code goes, codes of the same content stay.
    deletions.commitItem = [this](const LocalQRCode& code) {
        RecordsParts::reportFailedDeletion(this, LocalQRService::instance().deleteCode(code.id),
                                           [this] { startLoad(); });
    };
    // A delete-all commits through `deleteCodes` with the copy of the entries that were taken
    // away.
    deletions.commitAll = [this](const std::shared_ptr<QList<CodeEntry>>& cleared) { deleteCodes(cleared); };
    m_deletions = std::make_unique<PendingDeletions<LocalQRCode>>(std::move(deletions));

    // Scans counted while a page over this one was open (the reader) show on the way back.
    m_reloadOnReturn = new ReloadOnReturn(
        this, [this] { return !m_deletions->isClearPending(); }, [this] { load(true); });
    // A store change is passed to the reload helper rather than reloading at once. The first
    // lambda lets it reload only while no delete-all is pending, and the second reloads without
    // the busy page.
    connect(&LocalQRService::instance(), &LocalQRService::changed, m_reloadOnReturn, &ReloadOnReturn::storeChanged);

    // Theme or locale changes restyle the whole screen; `restyle` ends in `refresh`.
    m_watcher = new ProviderWatcher(this, [this] { restyle(); });
    restyle();
    startLoad();
}

QRMyCodesScreen::~QRMyCodesScreen() = default;

void QRMyCodesScreen::startLoad() { load(); }

QCoro::Task<> QRMyCodesScreen::load(bool quietly)
{
    QPointer<QRMyCodesScreen> self(this);
    // If a newer load starts while this one waits on the store, the generation no longer matches
    // and this result is dropped. The screen then keeps the newest load's entries and loading
    // flag.
    const quint64 generation = ++m_loadGeneration;
    m_reloadOnReturn->clear();
    // A quiet load leaves the current list on screen until the new entries arrive.
    if (!quietly) {
        m_loading = true;
        refresh();
    }
    QCoro::Task<> reading = LocalQRService::instance().load();
    co_await std::move(reading);
    if (!self || generation != m_loadGeneration)
        co_return;
    QList<CodeEntry> entries;
    for (LocalQRCode& code : LocalQRService::instance().all())
        entries.append(RecordsLists::codeEntry(std::move(code)));
    // Sorting happens here and not in `refresh`, so a new sort order only takes effect through a
    // load.
    RecordsLists::sortCodes(entries, m_sortOrder);
    m_entries = std::move(entries);
    if (quietly)
        m_deletions->reapplyBy([](const LocalQRCode& code) { return code.id; });
    m_loading = false;
    // Selected types that no longer occur among the codes are dropped from the filter selection.
    RecordsLists::pruneSelection(*m_selected, availableTypes());
    refresh();
}

QStringList QRMyCodesScreen::availableTypes() const { return RecordsLists::availableTypes(m_entries); }

// The checks run in order. Loading wins over everything, and a pending delete-all shows the blank
// page even though entries were emptied. Any visible row, placeholders included, keeps the list.
// An active query or type selection with no rows gives "no results" rather than the empty-state
// invitation.
QRMyCodesScreen::Body QRMyCodesScreen::body() const
{
    if (m_loading)
        return Body::loading;
    if (m_deletions->isClearPending())
        return Body::cleared;
    // A code waiting for its deletion keeps the list, so its undo stays in reach.
    if (!m_filtered.isEmpty())
        return Body::list;
    if (!m_query.isEmpty() || !m_selected->isEmpty())
        return Body::noResults;
    return Body::empty;
}

// Looks a code up by its store id and skips placeholder rows, so a code waiting for deletion can't
// be opened, viewed or deleted again. Returns -1 when no live entry has that id.
int QRMyCodesScreen::indexOfCode(const QString& id) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (!m_entries.at(i).isPlaceholder() && m_entries.at(i).item.id == id)
            return i;
    return -1;
}

// An id no longer in the list (for example after a reload) is ignored.
void QRMyCodesScreen::deleteCode(const QString& id)
{
    dismissKeyboardAndFocus();
    const int index = indexOfCode(id);
    if (index >= 0)
        m_deletions->start(index);
}

void QRMyCodesScreen::undoCodeDelete(const std::shared_ptr<UndoCountdown>& placeholder)
{
    m_deletions->undo(placeholder);
}

QCoro::Task<> QRMyCodesScreen::deleteAll()
{
    dismissKeyboardAndFocus();
    return m_deletions->deleteAll();
}

// `saved` ends false if any single deletion fails.
QCoro::Task<> QRMyCodesScreen::deleteCodes(std::shared_ptr<QList<CodeEntry>> cleared)
{
    QPointer<QRMyCodesScreen> self(this);
    // One after the other; every code of the copy goes, pending ones included.
    bool saved = true;
    for (const CodeEntry& e : std::as_const(*cleared)) {
        QCoro::Task<bool> deleting = LocalQRService::instance().deleteCode(e.item.id);
        // The deletion is awaited before `saved` is read, so one failure doesn't stop the
        // deletions after it.
        saved = co_await std::move(deleting) && saved;
    }
    // On full success there is nothing to redraw, because the list was already emptied when the
    // delete-all started.
    if (saved || !self)
        co_return;
    qCWarning(lcStore) << "a deletion could not be written; the codes are listed again";
    CustomSnackBar::showError(self, loc("errorDeleting"));
    // Reloading shows what the store still holds after the failed deletions.
    self->startLoad();
}

// A store change that arrived during the pending delete-all was held back by the reload helper;
// once the list is back, a reload that came due runs now.
void QRMyCodesScreen::undoDeleteAll()
{
    m_deletions->undoAll();
    m_reloadOnReturn->reloadIfDue();
}

QCoro::Task<> QRMyCodesScreen::openCreator()
{
    dismissKeyboardAndFocus();
    QPointer<QRMyCodesScreen> self(this);
    // Without a navigator above the screen, nothing opens.
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QWidget* page =
        PageRoutes::create(PageRoutes::creator, QVariantMap{{QStringLiteral("mode"), QStringLiteral("regular")}});
    if (!page) {
        qCWarning(lcUi) << "QRMyCodesScreen: no page is registered for the creator";
        co_return;
    }
    Navigator::setRouteOf(page, PageRoutes::creator);
    QCoro::Task<QVariant> pushed = nav->push(page);
    // Waits until the creator page is popped, then reloads so a newly saved code appears.
    co_await std::move(pushed);
    if (!self)
        co_return;
    self->startLoad();
}

void QRMyCodesScreen::showDetails(const QString& id)
{
    dismissKeyboardAndFocus();
    const int index = indexOfCode(id);
    OverlayHost* host = OverlayHost::of(this);
    if (index < 0 || !host)
        return;
    const LocalQRCode& code = m_entries.at(index).item;
    // The sheet gets the parsed content of the code and the host's window, which drives its size
    // and theme. The host takes it as an overlay with the shared sheet options.
    auto* sheet = new CodeDetailsSheet(code, QRResultParser::parse(RecordsLists::extractText(code)), host->window());
    m_sheet = sheet;
    host->showAndForget(sheet, RecordsParts::sheetOptions());
}

// Also called from the field's `textEdited`; the text is set back only when it differs, so typing
// doesn't reset the cursor. Filtering is redone in `refresh`.
void QRMyCodesScreen::setQuery(const QString& query)
{
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    refresh();
}

void QRMyCodesScreen::setSortOrder(QRSortOrder order)
{
    // `refresh` first hands the new order to the filter row; the load then re-sorts the entries
    // with it.
    m_sortOrder = order;
    refresh();
    startLoad();
}

// Takes focus off the search field by giving it to the screen, and does nothing if the field isn't
// focused.
void QRMyCodesScreen::dismissKeyboardAndFocus()
{
    if (m_search->hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void QRMyCodesScreen::keyPressEvent(QKeyEvent* event)
{
    // F5, or the platform's refresh shortcut, reloads like the refresh button; other keys go to
    // the base class.
    if (event->key() == Qt::Key_F5 || event->matches(QKeySequence::Refresh)) {
        dismissKeyboardAndFocus();
        startLoad();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A click anywhere on the screen outside a child that takes it ends search editing.
void QRMyCodesScreen::mousePressEvent(QMouseEvent* event)
{
    dismissKeyboardAndFocus();
    QWidget::mousePressEvent(event);
}

void QRMyCodesScreen::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar.restyle(this, theme, QStringLiteral("myQRCodes"));
    m_search->setPlaceholderText(loc("searchQRCodes"));
    m_searchIcon->setIcon(MaterialIcon::icon(MaterialIcon::search, cs.onSurfaceVariant, 20));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent;"
                                           " border-radius: 12px; padding: 0 10px; }"
                                           " QLineEdit:focus { border: 1.5px solid %3; }")
                                .arg(atOpacity(cs.surfaceContainerHighest, 0.5).name(QColor::HexArgb),
                                     cs.onSurface.name(), atOpacity(cs.primary, 0.5).name(QColor::HexArgb)));
    // The filled create buttons are slightly see-through in dark mode and use the full primary
    // color in light mode.
    const QColor createFill = cs.dark ? atOpacity(cs.primary, 0.8) : cs.primary;
    const QString filled =
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                       " padding: 0 16px; font-size: 13px; font-weight: 600; }")
            .arg(createFill.name(QColor::HexArgb));
    m_create->setText(loc("create"));
    m_create->setIcon(MaterialIcon::icon(MaterialIcon::add, Qt::white, 18));
    m_create->setStyleSheet(filled);
    m_emptyCreate->setText(loc("createQR"));
    m_emptyCreate->setIcon(MaterialIcon::icon(MaterialIcon::add, Qt::white, 18));
    m_emptyCreate->setStyleSheet(filled);
    // The empty-state icon is drawn at 40% of the muted text color, 72 pixels wide.
    m_emptyIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::qrCode2, atOpacity(cs.onSurfaceVariant, 0.4), 72));
    m_emptyTitle->setText(loc("myQRCodesEmpty"));
    ResponsiveText::responsive(this, 20, cs.onSurface, 600).applyTo(m_emptyTitle);
    m_emptyText->setText(loc("myQRCodesEmptyDesc"));
    m_emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(cs.onSurfaceVariant.name()));
    m_noResults->setText(loc("noSearchResults"));
    m_noResults->setStyleSheet(QStringLiteral("color: %1;").arg(cs.onSurfaceVariant.name()));
    refresh();
}

void QRMyCodesScreen::refresh()
{
    // The visible positions are recomputed first, since `body()` and the card loop both read them.
    m_filtered = RecordsLists::filterCodes(m_entries, *m_selected, m_query);
    const bool anyCode =
        std::any_of(m_entries.begin(), m_entries.end(), [](const CodeEntry& e) { return !e.isPlaceholder(); });
    // Delete-all shows only while at least one entry is not already a placeholder and no load is
    // running.
    m_bar.deleteAll->setVisible(!m_loading && anyCode);
    const QStringList types = availableTypes();
    // The type filter shows only when there are at least two types to choose between, and it is
    // reconfigured only while visible.
    m_filterRow->setVisible(!m_loading && types.size() > 1);
    if (m_filterRow->isVisibleTo(this)) {
        QRTypeFilterDropdown::Config config;
        config.types = types;
        config.selected = m_selected;
        const QList<CodeEntry>* entries = &m_entries;
        // The count callback reads `m_entries` through a pointer when called, so counts follow
        // later loads without a new config.
        config.countFor = [entries](const QString& key) { return RecordsLists::countOf(*entries, key); };
        config.onChanged = [this] { refresh(); };
        config.sortOrder = m_sortOrder;
        config.onSortChanged = [this](QRSortOrder order) { setSortOrder(order); };
        config.showCreatedSort = true;
        m_filter->setConfig(std::move(config));
    }

    const bool clearPending = m_deletions->isClearPending();
    // One banner exists per pending delete-all: it is created when the clear starts and removed
    // when it commits or is undone.
    if (clearPending && !m_clearedBanner) {
        m_clearedBanner = new UndoBanner(
            loc("historyClearedUndo"), [this] { undoDeleteAll(); }, false, this);
        m_clearedBanner->setObjectName(QStringLiteral("codesClearedBanner"));
        m_bannerSlot->addWidget(m_clearedBanner);
    } else if (!clearPending && m_clearedBanner) {
        // Hidden at once, because `deleteLater` only frees it when the event loop runs again.
        m_clearedBanner->hide();
        m_clearedBanner->deleteLater();
        m_clearedBanner = nullptr;
    }

    switch (body()) {
    case Body::loading:
        m_body->setCurrentWidget(m_busy);
        return;
    case Body::cleared:
        m_body->setCurrentWidget(m_blank);
        // Pages other than the list clear the cards so hidden rows and their callbacks don't
        // linger.
        m_list->setCards({});
        return;
    case Body::noResults:
        m_body->setCurrentWidget(m_noResults);
        m_list->setCards({});
        return;
    case Body::empty:
        m_body->setCurrentWidget(m_empty);
        m_list->setCards({});
        return;
    case Body::list:
        break;
    }
    m_body->setCurrentWidget(m_list);
    QList<QRCard> cards;
    cards.reserve(m_filtered.size());
    for (int i : std::as_const(m_filtered)) {
        const CodeEntry& e = m_entries.at(i);
        const QString id = e.item.id;
        if (e.isPlaceholder()) {
            // Placeholder rows take their own key prefix, so a row changing between banner and
            // code is told apart from the code row with the same id.
            cards.append(m_deletions->placeholderCard(e, QStringLiteral("code_undo_") + id));
            continue;
        }
        const LocalQRCode& code = e.item;
        QRCard card;
        const QString rowId = QStringLiteral("code_") + id;
        card.key = rowId;
        card.imageBytes = code.imageBytes.value_or(QByteArray());
        card.title = codeTitle(code);
        card.typeLabel = loc(qrTypeKey(code.dataType));
        card.typeColor = qrTypeColor(code.dataType, ScreenContext::theme(this).isDark());
        card.typeIcon = qrTypeIcon(code.dataType);
        card.dateText = RecordsParts::cardDate(code.createdAt);
        // Tap callbacks keep the id and not the entry, because entries can be reloaded or
        // reordered before a tap; they look the code up again, and a code that is gone does
        // nothing.
        card.onTap = [this, id] { showDetails(id); };
        card.onView = [this, id] {
            dismissKeyboardAndFocus();
            const int at = indexOfCode(id);
            if (at >= 0)
                showQrFullScreen(this, m_entries.at(at).item.imageBytes.value_or(QByteArray()));
        };
        card.onDownload = [this, id] {
            dismissKeyboardAndFocus();
            const int at = indexOfCode(id);
            if (at >= 0)
                downloadQRImage(m_entries.at(at).item.imageBytes, this);
        };
        card.onDelete = [this, id] { deleteCode(id); };
        cards.append(std::move(card));
    }
    m_list->setCards(std::move(cards));
}
