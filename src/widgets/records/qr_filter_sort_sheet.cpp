/*
 * Shows a sheet for choosing how records are sorted and which types are shown. The constructor
 * builds a grip, then a scroll area holding one tile per sort pair and, when types exist, an "All"
 * button and one check tile per type. Each tap changes the sheet's own state (m_order or the
 * shared selected set), calls refresh() to push that state into every tile, then reports to the
 * opener through the callbacks in the opener's current configuration. QRTypeCheckTile draws its
 * own check box, icon, name and count pill, mirrored for right-to-left layouts.
 */
#include "widgets/records/qr_filter_sort_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/overlay_host.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/records/toggle_sort_tile.h"

namespace {

constexpr int kFilterSheetMaxWidth = 640;
constexpr int kFilterSheetBottomInset = 0; // a desktop window has no system bar over its bottom edge
const QColor kSortOrange(0xFF, 0x98, 0x00);
const QColor kSortTeal(0x00, 0x96, 0x88);

// The grip at the top of the sheet.
class SheetGrip : public QWidget {
public:
    // Painted as a pill: a corner radius of 2 is half the fixed height of 4, so both ends come out
    // round.
    SheetGrip(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(40, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(rect(), 2, 2);
    }

private:
    QColor m_color;
};

// A 20-high band with a hairline across its middle.
class SheetDivider : public QWidget {
public:
    SheetDivider(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedHeight(20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A 1-high fill from y 9.5 to 10.5 sits exactly on the middle of the 20-high band.
        p.fillRect(QRectF(0, 9.5, width(), 1), m_color);
    }

private:
    QColor m_color;
};

// The text colour goes through the palette's WindowText role, which QLabel paints its text with;
// size and weight come from ScreenContext::font.
QLabel* sheetLabel(const QString& text, double px, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ScreenContext::font(label->font(), px, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

// ---- QRFilterSortSheet ------------------------------------------------------

QRFilterSortSheet::QRFilterSortSheet(QRTypeFilterDropdown::Config config, QRTypeFilterDropdown* opener, QWidget* window)
    : QWidget(nullptr)
    , m_config(std::move(config))
    , m_opener(opener)
    , m_window(window)
    , m_order(m_config.sortOrder)
{
    setObjectName(QStringLiteral("filterSortSheet"));
    // A translucent background leaves the area outside the rounded path drawn in paintEvent clear.
    setAttribute(Qt::WA_TranslucentBackground);
    // Strong focus lets the sheet receive the Escape key handled in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // A config without a selection gets an empty set, so later code can dereference
    // m_config.selected without checking it.
    if (!m_config.selected)
        m_config.selected = std::make_shared<QSet<QString>>();
    const ThemeData& theme = ScreenContext::theme(window);
    const ColorScheme& s = theme.colorScheme;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, kFilterSheetBottomInset + 8);
    column->setSpacing(0);
    column->addWidget(new SheetGrip(atOpacity(s.outline, 0.3), this), 0, Qt::AlignHCenter);
    column->addSpacing(14);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills its background, so the surface painted by
    // paintEvent shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    list->addWidget(sheetLabel(loc("sortBy"), 13, 600, s.onSurfaceVariant, content));
    list->addSpacing(4);
    // Each pair is the descending and ascending order of one key: created, scans and days
    // remaining when created sorting is shown, otherwise last scan and scans.
    if (m_config.showCreatedSort) {
        m_pairs = {
            {MaterialIcon::accessTime, QRSortOrder::createdDesc, QRSortOrder::createdAsc, s.primary},
            {MaterialIcon::repeat, QRSortOrder::scansDesc, QRSortOrder::scansAsc, kSortOrange},
            {MaterialIcon::calendarToday, QRSortOrder::daysRemainingDesc, QRSortOrder::daysRemainingAsc, kSortTeal}};
    } else {
        m_pairs = {{MaterialIcon::accessTime, QRSortOrder::lastScanDesc, QRSortOrder::lastScanAsc, s.primary},
                   {MaterialIcon::repeat, QRSortOrder::scansDesc, QRSortOrder::scansAsc, kSortOrange}};
    }
    for (int i = 0; i < m_pairs.size(); ++i) {
        if (i > 0)
            list->addSpacing(4);
        const SortPair pair = m_pairs[i];
        // Tiles start with empty values; the refresh() at the end of the constructor fills them
        // in.
        auto* tile = new ToggleSortTile({}, content);
        tile->setObjectName(QStringLiteral("sortTile_") + qrSortOrderLabelKey(pair.desc));
        m_sortTiles << tile;
        list->addWidget(tile);
    }
    list->addWidget(new SheetDivider(atOpacity(s.outlineVariant, 0.6), content));

    // The type section is built only when there are types; m_all is set nowhere else, which is why
    // refresh() checks it.
    if (!m_config.types.isEmpty()) {
        auto* header = new QHBoxLayout();
        header->setContentsMargins(0, 0, 0, 0);
        header->addWidget(sheetLabel(loc("filterByType"), 13, 600, s.onSurfaceVariant, content));
        header->addStretch(1);
        auto* all = new QToolButton(content);
        all->setObjectName(QStringLiteral("filterAllButton"));
        all->setText(loc("filterAll"));
        all->setAutoRaise(true);
        all->setCursor(Qt::PointingHandCursor);
        all->setFont(ScreenContext::font(all->font(), 12, 500));
        QPalette pal = all->palette();
        pal.setColor(QPalette::ButtonText, s.primary);
        all->setPalette(pal);
        connect(all, &QToolButton::clicked, this, [this] { clearTypes(); });
        m_all = all;
        header->addWidget(all);
        auto* headerBox = new QWidget(content);
        headerBox->setLayout(header);
        headerBox->setFixedHeight(30);
        list->addWidget(headerBox);
        list->addSpacing(4);
        for (const QString& type : m_config.types) {
            // Without a countFor callback, every pill shows 0.
            const int count = m_config.countFor ? m_config.countFor(type) : 0;
            auto* tile = new QRTypeCheckTile(type, count, content);
            connect(tile, &QCheckBox::toggled, this, [this, type](bool on) { toggleType(type, on); });
            m_typeTiles << tile;
            list->addWidget(tile);
        }
    }
    list->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    // Must run after every tile exists, because it indexes m_sortTiles by the position of each
    // pair.
    refresh();
}

QRTypeCheckTile* QRFilterSortSheet::typeTile(const QString& type) const
{
    // A linear search over the tiles; returns null when no tile has that type.
    for (QRTypeCheckTile* t : m_typeTiles)
        if (t->type() == type)
            return t;
    return nullptr;
}

QSize QRFilterSortSheet::sizeHint() const
{
    // Uses the window given at construction, falling back to the sheet's own top-level. The width
    // is capped at 640: a 900-wide window gives 640, a 500-wide one gives 500.
    const QWidget* w = m_window ? m_window : window();
    const int width = std::min(kFilterSheetMaxWidth, w->width());
    return {width, QRTypeFilterDropdown::sheetHeight(int(m_config.types.size()), w->height(), kFilterSheetBottomInset)};
}

void QRFilterSortSheet::tapSort(const SortPair& pair)
{
    // ToggleSortTile::next works out the new order from the current one and the tapped pair.
    m_order = ToggleSortTile::next(m_order, pair.desc, pair.asc);
    refresh();
    notifySort();
}

void QRFilterSortSheet::toggleType(const QString& type, bool checked)
{
    // A toggle that already matches the set does nothing, so refresh and the owner's callback run
    // only on a real change.
    if (checked == m_config.selected->contains(type))
        return;
    if (checked)
        m_config.selected->insert(type);
    else
        m_config.selected->remove(type);
    refresh();
    notifyChanged();
}

void QRFilterSortSheet::clearTypes()
{
    // Clears the set and notifies even when it was already empty.
    m_config.selected->clear();
    refresh();
    notifyChanged();
}

// The owner's callbacks, copied before the call: the owner answers by handing
// the button a new configuration, which replaces them.
void QRFilterSortSheet::notifySort()
{
    // With no opener, the new state stays in the sheet and nothing is reported.
    if (!m_opener)
        return;
    const std::function<void(QRSortOrder)> onSortChanged = m_opener->config().onSortChanged;
    if (onSortChanged)
        onSortChanged(m_order);
}

void QRFilterSortSheet::notifyChanged()
{
    if (!m_opener)
        return;
    // Copied before the call for the same reason as in notifySort.
    const std::function<void()> onChanged = m_opener->config().onChanged;
    if (onChanged)
        onChanged();
}

void QRFilterSortSheet::refresh()
{
    for (int i = 0; i < m_pairs.size(); ++i) {
        const SortPair& pair = m_pairs[i];
        ToggleSortTile::Values v;
        v.icon = pair.icon;
        v.descLabel = loc(qrSortOrderLabelKey(pair.desc));
        v.ascLabel = loc(qrSortOrderLabelKey(pair.asc));
        // A tile shows descending unless the order is its own ascending one, so an inactive tile
        // shows its descending label. For example, with scansAsc the scans tile is active and
        // ascending, and the time tile is inactive and descending.
        v.isDesc = m_order != pair.asc;
        v.isActive = m_order == pair.desc || m_order == pair.asc;
        v.accent = pair.accent;
        // The pair is captured by value, so the callback keeps working after m_pairs is no longer
        // in scope.
        v.onTap = [this, pair] { tapSort(pair); };
        m_sortTiles[i]->setValues(std::move(v));
    }
    for (QRTypeCheckTile* tile : m_typeTiles) {
        // Blocking signals keeps setChecked from emitting toggled, which would otherwise call
        // toggleType and notify the owner again during a refresh.
        const QSignalBlocker block(tile);
        tile->setChecked(m_config.selected->contains(tile->type()));
        tile->update();
    }
    // "All" is shown only while at least one type is selected.
    if (m_all)
        m_all->setVisible(!m_config.selected->isEmpty());
}

void QRFilterSortSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = 20;
    QPainterPath path;
    const QRectF box = rect();
    // Rounds only the two top corners, with radius 20, and keeps the bottom square. The +1 is
    // needed because QRect's right() and bottom() fall one short of the edge: a 640-wide sheet has
    // right() 639, so the path edge is at 640.
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.left(), box.top(), box.left() + r, box.top());
    path.lineTo(box.right() + 1 - r, box.top());
    path.quadTo(box.right() + 1, box.top(), box.right() + 1, box.top() + r);
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, ScreenContext::theme(this).colorScheme.surface);
}

void QRFilterSortSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape asks the host overlay to close the sheet. The key is consumed even when no host is
    // found; every other key goes to QWidget.
    if (event->key() == Qt::Key_Escape) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- QRTypeCheckTile --------------------------------------------------------

QRTypeCheckTile::QRTypeCheckTile(QString type, int count, QWidget* parent)
    : QCheckBox(parent)
    , m_type(std::move(type))
    , m_count(count)
{
    setObjectName(QStringLiteral("typeTile_") + m_type);
    // The localised type name; paintEvent draws it itself and elides it to fit.
    setText(loc(qrTypeKey(m_type)));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
}

void QRTypeCheckTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const QColor color = qrTypeColor(m_type, s.dark);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // at() places a box measured from the start edge and mirrors it in right-to-left. For width
    // 300, the check box at(6, 18, 18) lands at x 276.
    auto at = [&](double start, double w, double h) {
        return QRectF(rtl ? width() - start - w : start, (height() - h) / 2.0, w, h);
    };
    // Keyboard focus is shown as a faint rounded highlight behind the whole tile.
    if (hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(atOpacity(s.onSurface, 0.06));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Check box.
    const QRectF box = at(6, 18, 18);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(box, 2, 2);
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF a = box.topLeft();
        QPolygonF mark;
        // The tick's three points are offsets from the 18x18 box's top-left corner, so it moves
        // with the mirrored box.
        mark << a + QPointF(4, 9.5) << a + QPointF(7.5, 13) << a + QPointF(14, 5.5);
        p.drawPolyline(mark);
    } else {
        p.setPen(QPen(s.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        // The outline is inset by 1 so the 2-wide pen stays inside the 18x18 box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    // Icon and name.
    const double iconStart = 6 + 18 + 16;
    MaterialIcon::paint(p, at(iconStart, 16, 16), qrTypeIcon(m_type), color, 16);
    // Count pill at the end.
    const QFont pillFont = ScreenContext::font(font(), 11, 700);
    const QString countText = QString::number(m_count);
    // The pill is the text's advance plus 16 of padding; the at() call below places it 6 from the
    // end edge.
    const double pillW = QFontMetricsF(pillFont).horizontalAdvance(countText) + 16;
    const QRectF pill = at(width() - 6 - pillW, pillW, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(atOpacity(color, 0.10));
    p.drawRoundedRect(pill, 10, 10);
    p.setFont(pillFont);
    p.setPen(color);
    p.drawText(pill, Qt::AlignCenter, countText);

    const double nameStart = iconStart + 16 + 8;
    // The name gets the space between the icon (ending 64 from the start, after an 8 gap) and the
    // pill, less another 8 gap. For width 300 and a 30-wide pill: 300 − 64 − 6 − 30 − 8 = 192.
    const double nameWidth = width() - nameStart - 6 - pillW - 8;
    const QRectF name = at(nameStart, nameWidth, height());
    p.setFont(ScreenContext::font(font(), 13, 500));
    p.setPen(s.onSurface);
    // AlignAbsolute makes Left and Right literal, because at() has already mirrored the box and
    // the alignment is picked by hand from rtl.
    p.drawText(name, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, int(nameWidth)));
}
