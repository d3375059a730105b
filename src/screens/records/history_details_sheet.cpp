/*
 * Shows one history group in a sheet. The top holds the type name, the last-scan date, a count
 * pill and a PDF button. Below are two expandable cards: one shows the group's result, rebuilt
 * from its stored data, and one lists each scan with a delete button. m_items is the single list
 * that the scan rows are rebuilt from after every change. Deleting a scan marks its item pending
 * behind an undo banner; after the commit delay the item is dropped and onScanDeleted gets its id.
 * Deleting the last remaining scan instead closes the sheet and hands the whole group to onDelete.
 */
#include "screens/records/history_details_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "screens/records/records_parts.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/records/undo_banner.h"
#include "widgets/settings/animated_settings_card.h"

namespace {

// Fixed height shared by every scan row.
constexpr int kRowHeight = 44;

// One scan of the list: its position, a clock, the time and a delete button.
QWidget* makeScanRow(int index, const QRScanRecord& scan, const ColorScheme& cs, std::function<void()> onDelete)
{
    // index is the 1-based position that rebuildItems passes. The object name "scan_" plus the id
    // is what deleteButton searches for.
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("scan_") + scan.id);
    row->setFixedHeight(kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 4, 0);
    line->setSpacing(10);
    auto* number = new QLabel(QString::number(index), row);
    number->setObjectName(QStringLiteral("scanIndex"));
    number->setFixedSize(26, 26);
    number->setAlignment(Qt::AlignCenter);
    // A 26 by 26 label with a 13px radius draws the index as a circle.
    number->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 13px; font-weight: 700;"
                                         " font-size: 11px; }")
                              .arg(atOpacity(cs.primary, 0.12).name(QColor::HexArgb), cs.primary.name()));
    auto* clock = new QLabel(row);
    clock->setPixmap(MaterialIcon::pixmap(MaterialIcon::accessTime, cs.onSurfaceVariant, 16));
    // The C locale keeps the date pattern and digits the same whatever the user's locale is.
    auto* time = new QLabel(QLocale::c().toString(scan.scanTime, QStringLiteral("dd/MM/yyyy  HH:mm:ss")), row);
    time->setObjectName(QStringLiteral("scanTime"));
    time->setStyleSheet(QStringLiteral("color: %1;").arg(cs.onSurface.name()));
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteScanButton"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setMinimumSize(32, 32);
    remove->setIcon(MaterialIcon::icon(MaterialIcon::deleteOutline, cs.error, 20));
    remove->setToolTip(loc("delete"));
    remove->setAccessibleName(remove->toolTip());
    QObject::connect(remove, &QToolButton::clicked, row, [onDelete = std::move(onDelete)] {
        // Deferred: the deletion replaces this row.
        QTimer::singleShot(0, [onDelete] { onDelete(); });
    });
    line->addWidget(number);
    line->addWidget(clock);
    line->addWidget(time, 1);
    line->addWidget(remove);
    return row;
}

} // namespace

// Each scan starts as an Item with no pending countdown. m_window supplies the theme, language and
// size used throughout the sheet.
HistoryDetailsSheet::HistoryDetailsSheet(QRRecordGroup group, Callbacks callbacks, QWidget* window)
    : QWidget(nullptr)
    , m_group(std::move(group))
    , m_callbacks(std::move(callbacks))
    , m_window(window)
{
    setObjectName(QStringLiteral("historyDetailsSheet"));
    for (const QRScanRecord& scan : std::as_const(m_group.scans))
        m_items.append(Item{scan, nullptr});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    auto* handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(40, 4);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 0, 12, 10);
    header->setSpacing(10);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_typeName = new QLabel(this);
    m_typeName->setObjectName(QStringLiteral("detailsTypeName"));
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("detailsDate"));
    for (QLabel* label : {m_typeName, m_date}) {
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        titles->addWidget(label);
    }
    header->addLayout(titles, 1);
    m_pill = new QLabel(this);
    m_pill->setObjectName(QStringLiteral("detailsCountPill"));
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_pdf = RecordsParts::barButton(QStringLiteral("detailsPdfButton"), this);
    connect(m_pdf, &QToolButton::clicked, this, [this] { exportPDF(); });
    header->addWidget(m_pdf);
    column->addLayout(header);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("detailsDivider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("detailsPage"));
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    pageColumn->setSpacing(10);

    // The result card's close callback can outlive the sheet, so it reaches the sheet through a
    // guarded pointer.
    QPointer<HistoryDetailsSheet> self(this);
    auto* resultCard = new QRResultCard(
        resultOf(m_group),
        [self] {
            if (self)
                self->closeSheet();
        },
        int(m_items.size()));
    const QString typeName = loc(qrTypeKey(m_group.qrType));
    m_resultCard = new AnimatedSettingsCard(typeName + QStringLiteral(" - ") + loc("qrScannedSuccessfully"),
                                            qrTypeIcon(m_group.qrType).codePoint, QString(), resultCard, true, page);
    m_resultCard->setObjectName(QStringLiteral("resultSection"));
    // Each tap flips the stored flag and passes it on, so the card's state follows
    // m_resultExpanded.
    connect(m_resultCard, &AnimatedSettingsCard::tapped, this, [this] {
        m_resultExpanded = !m_resultExpanded;
        m_resultCard->setExpanded(m_resultExpanded);
    });
    m_scanList = new QWidget();
    m_scanList->setObjectName(QStringLiteral("scanList"));
    m_scanColumn = new QVBoxLayout(m_scanList);
    m_scanColumn->setContentsMargins(0, 0, 0, 0);
    m_scanColumn->setSpacing(6);
    m_scansCard =
        new AnimatedSettingsCard(loc("scanHistory"), MaterialIcon::history, QString(), m_scanList, true, page);
    m_scansCard->setObjectName(QStringLiteral("scansSection"));
    connect(m_scansCard, &AnimatedSettingsCard::tapped, this, [this] {
        m_scansExpanded = !m_scansExpanded;
        m_scansCard->setExpanded(m_scansExpanded);
    });
    pageColumn->addWidget(m_resultCard);
    pageColumn->addWidget(m_scansCard);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    // Must run after the cards and the pill exist, because rebuildItems writes their subtitles and
    // text.
    rebuildItems();
    restyle();
}

HistoryDetailsSheet::~HistoryDetailsSheet() = default;

// The type comes from the stored name and falls back to text. Each key of an object becomes a
// field: strings are kept as they are, other values become their JSON text. For example,
// {"ssid":"Home","hidden":false} gives the fields ssid=Home and hidden=false. Data that is not an
// object gives no fields.
QRResult HistoryDetailsSheet::resultOf(const QRRecordGroup& group)
{
    QRResult result;
    result.type = qrResultTypeFromName(group.qrType).value_or(QRResultType::text);
    if (group.parsedData.is_object())
        for (auto it = group.parsedData.begin(); it != group.parsedData.end(); ++it)
            result.fields.append(QRField{json::toQString(it.key()),
                                         it.value().is_string() ? json::toQString(it.value().get<std::string>())
                                                                : QString::fromUtf8(json::dump(it.value()))});
    result.raw = group.rawData;
    return result;
}

int HistoryDetailsSheet::scanCount() const
{
    // Pending deletions are not counted. For example, three items with one pending give 2.
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return !i.pending; }));
}

// Matches by pointer identity. Returns -1 once the item has been committed or undone.
int HistoryDetailsSheet::indexOfPlaceholder(const UndoCountdown* placeholder) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).pending.get() == placeholder)
            return i;
    return -1;
}

void HistoryDetailsSheet::deleteScan(const QString& scanId)
{
    // Reached, for example, with two scans of which one is already pending. The callback is copied
    // first, so the call reads no member after the sheet is closed.
    if (scanCount() <= 1) {
        // The last scan not already pending: the whole group goes, through the list's undo.
        const std::function<void()> onDelete = m_callbacks.onDelete;
        closeSheet();
        if (onDelete)
            onDelete();
        return;
    }
    // Scans of one group all compare equal by content: the lookup goes by id.
    int index = -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (!m_items.at(i).pending && m_items.at(i).scan.id == scanId)
            index = i;
    // An unknown id, or one already pending, does nothing.
    if (index < 0)
        return;
    auto placeholder = std::make_shared<UndoCountdown>(loc("deletedUndo"));
    m_items[index].pending = placeholder;
    rebuildItems();
    // m_items holds the only owner of the countdown. After an undo or a commit, lock fails and the
    // timer does nothing.
    std::weak_ptr<UndoCountdown> weak = placeholder;
    UndoTiming::schedule(UndoTiming::commitMs, this, [this, weak] {
        if (std::shared_ptr<UndoCountdown> p = weak.lock())
            commit(p);
    });
}

void HistoryDetailsSheet::commit(const std::shared_ptr<UndoCountdown>& placeholder)
{
    // A sheet that was closed drops its pending deletions.
    OverlayHost* host = OverlayHost::of(this);
    // The check runs when the delay ends, so a sheet closed in the meantime never reports the
    // deletion.
    if (!host || !host->isShown(this))
        return;
    const int index = indexOfPlaceholder(placeholder.get());
    if (index < 0)
        return;
    const QString scanId = m_items.at(index).scan.id;
    // The item is removed and the rows are rebuilt before the callback runs, so the sheet already
    // shows the new list when the owner hears of it.
    m_items.removeAt(index);
    rebuildItems();
    if (m_callbacks.onScanDeleted)
        m_callbacks.onScanDeleted(scanId);
}

void HistoryDetailsSheet::undoDelete(const std::shared_ptr<UndoCountdown>& placeholder)
{
    const int index = indexOfPlaceholder(placeholder.get());
    if (index < 0)
        return;
    // Dropping the countdown brings the row back at the same position, with the same index number.
    m_items[index].pending.reset();
    rebuildItems();
}

QCoro::Task<> HistoryDetailsSheet::exportPDF()
{
    // The group and the language are copied first, so the generator lambda touches nothing of the
    // sheet while the export runs.
    const QRRecordGroup group = m_group;
    const QString language = ScreenContext::language(m_window);
    QCoro::Task<> exporting = RecordsParts::exportReport(
        this, [group, language] { return QRPdfService::generateSingleQRPDF(group, AppLocalizations::of(), language); },
        QRPdfService::singleGroupFileName(group));
    co_await std::move(exporting);
}

void HistoryDetailsSheet::closeSheet()
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
}

QToolButton* HistoryDetailsSheet::deleteButton(const QString& scanId) const
{
    // Only direct children of the list are searched. The result is nullptr while the scan is
    // pending or after it is removed.
    QWidget* row = m_scanList->findChild<QWidget*>(QStringLiteral("scan_") + scanId, Qt::FindDirectChildrenOnly);
    return row ? row->findChild<QToolButton*>(QStringLiteral("deleteScanButton")) : nullptr;
}

QWidget* HistoryDetailsSheet::bannerOf(const QString& scanId) const
{
    return m_scanList->findChild<QWidget*>(QStringLiteral("undo_") + scanId, Qt::FindDirectChildrenOnly);
}

void HistoryDetailsSheet::rebuildItems()
{
    // Rows are few (the scans of one content): they are made anew, keeping the
    // banners (and their countdowns) of deletions still pending.
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    QHash<QString, UndoBanner*> banners;
    // Banners are kept by name so that a rebuild reuses them and their countdown keeps running.
    // Every other widget is discarded.
    while (QLayoutItem* item = m_scanColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (auto* banner = qobject_cast<UndoBanner*>(w))
                banners.insert(banner->objectName(), banner);
            else
                w->deleteLater();
            // Hidden at once, because deleteLater only destroys a widget when control returns to
            // the event loop.
            w->hide();
        }
        delete item;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        const QString scanId = item.scan.id;
        if (item.pending) {
            const QString name = QStringLiteral("undo_") + scanId;
            UndoBanner* banner = banners.take(name);
            if (!banner) {
                std::weak_ptr<UndoCountdown> weak = item.pending;
                banner = new UndoBanner(
                    item.pending->message(),
                    [this, weak] {
                        if (std::shared_ptr<UndoCountdown> p = weak.lock())
                            QTimer::singleShot(0, this, [this, p] { undoDelete(p); });
                    },
                    true, m_scanList);
                banner->setObjectName(name);
            }
            m_scanColumn->addWidget(banner);
            banner->show();
            continue;
        }
        QPointer<HistoryDetailsSheet> self(this);
        // i + 1 also counts pending items, so a row keeps its number while a neighbour waits to be
        // deleted.
        QWidget* row = makeScanRow(i + 1, item.scan, cs, [self, scanId] {
            if (self)
                self->deleteScan(scanId);
        });
        row->setParent(m_scanList);
        m_scanColumn->addWidget(row);
        row->show();
    }
    // Banners left over belong to deletions that were committed or undone.
    for (UndoBanner* stale : std::as_const(banners))
        stale->deleteLater();

    // The subtitles count every item, pending ones included, while the pill counts only the rest.
    // For example, three items with one pending show 3 scans and ×2.
    const QString subtitle = AppLocalizations::countText(QStringLiteral("scanPlural"), m_items.size());
    m_resultCard->setSubtitle(subtitle);
    m_scansCard->setSubtitle(subtitle);
    m_pill->setText(QStringLiteral("×") + QString::number(scanCount()));
    m_scanList->adjustSize();
    m_scanList->updateGeometry();
    m_scansCard->updateGeometry();
}

// Sets every text and colour from the current theme. It only sets values, so it can run more than
// once.
void HistoryDetailsSheet::restyle()
{
    const ThemeData& theme = ScreenContext::theme(m_window);
    const ColorScheme& cs = theme.colorScheme;
    m_typeName->setText(loc(qrTypeKey(m_group.qrType)));
    ResponsiveText::responsive(m_window, 18, cs.onSurface, 700).applyTo(m_typeName);
    m_date->setText(QLocale::c().toString(m_group.lastScan, QStringLiteral("yyyy/MM/dd")));
    m_date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cs.onSurfaceVariant.name()));
    m_pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                         " font-weight: 700; }")
                              .arg(atOpacity(cs.primary, 0.12).name(QColor::HexArgb), cs.primary.name()));
    m_pdf->setIcon(MaterialIcon::icon(MaterialIcon::description, cs.error, 24));
    m_pdf->setToolTip(QStringLiteral("PDF"));
    m_pdf->setAccessibleName(QStringLiteral("PDF"));
    // The divider and the handle are found by the names the constructor gave them.
    findChild<QWidget*>(QStringLiteral("detailsDivider"))
        ->setStyleSheet(QStringLiteral("background: %1;").arg(atOpacity(cs.outline, 0.2).name(QColor::HexArgb)));
    findChild<QWidget*>(QStringLiteral("dragHandle"))
        ->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                            .arg(atOpacity(cs.outline, 0.4).name(QColor::HexArgb)));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, cs.surface);
    setPalette(pal);
    // The page and the viewport stay transparent so the surface painted in paintEvent shows
    // through.
    if (auto* page = findChild<QWidget*>(QStringLiteral("detailsPage"))) {
        page->setAutoFillBackground(false);
        if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("detailsScroll")))
            scroll->viewport()->setAutoFillBackground(false);
    }
}

// Takes the full width of m_window, or of the sheet's own top-level window, and 85% of its height.
// For example, a window 800 pixels tall gives 680.
QSize HistoryDetailsSheet::sizeHint() const
{
    const QWidget* w = m_window ? m_window : window();
    return {w->width(), int(w->height() * 0.85)};
}

void HistoryDetailsSheet::paintEvent(QPaintEvent*)
{
    // Paints the sheet's surface in the theme's surface colour, which shows through the
    // transparent page and viewport.
    ControlStyle::paintSheetSurface(this, ScreenContext::theme(m_window).colorScheme.surface);
}
