/*
 * Draws the filter-and-sort button and opens its bottom sheet. The label and the highlight depend
 * only on the owner's selected set and sort order in Config. They are computed by the static
 * labelFor and highlightedFor, so they can be worked out without a button. setConfig takes a new
 * Config and refreshes the accessible name, size and painting. A left press and release inside the
 * button, or Space, Return or Enter, calls openSheet. openSheet gives a copy of Config to a new
 * QRFilterSortSheet shown through the window's OverlayHost; the button tracks the sheet only
 * through a guarded pointer.
 */
#include "widgets/records/qr_type_filter_dropdown.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/overlay_host.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/records/qr_filter_sort_sheet.h"

namespace {
constexpr double kDropPadX = 12;
constexpr double kDropHeight = 38;
constexpr double kDropTuneSize = 16;
constexpr double kDropExpandSize = 18;
constexpr double kDropGap = 6;
} // namespace

QRFilterSortSheet* QRTypeFilterDropdown::sheet() const { return m_sheet; }

QRTypeFilterDropdown::QRTypeFilterDropdown(Config config, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    // A null selection becomes an empty set, so label, isHighlighted and the sheet can always
    // dereference it.
    if (!m_config.selected)
        m_config.selected = std::make_shared<QSet<QString>>();
    setObjectName(QStringLiteral("filterSortButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label());
}

QRTypeFilterDropdown::~QRTypeFilterDropdown() = default;

// Out of line: the sheet's class is only declared in the header.

void QRTypeFilterDropdown::setConfig(Config config)
{
    m_config = std::move(config);
    if (!m_config.selected)
        m_config.selected = std::make_shared<QSet<QString>>();
    setAccessibleName(label());
    updateGeometry();
    update();
}

// Cases in order: with a selection and a chosen sort, the combined label. With no selection, the
// chosen order's label or the plain button text. With one type selected, that type's name.
// Otherwise the count, e.g. two types give "2 " followed by the "filterSelected" text.
QString QRTypeFilterDropdown::labelFor(const QSet<QString>& selected, QRSortOrder order)
{
    const bool filter = !selected.isEmpty();
    const bool sorted = qrSortOrderIsChosen(order);
    if (filter && sorted)
        return loc("filterAndSort");
    if (!filter)
        return sorted ? loc(qrSortOrderLabelKey(order)) : loc("filterAndSortBtn");
    if (selected.size() == 1)
        return loc(qrTypeKey(*selected.cbegin()));
    return QString::number(selected.size()) + QLatin1Char(' ') + loc("filterSelected");
}

bool QRTypeFilterDropdown::highlightedFor(const QSet<QString>& selected, QRSortOrder order)
{
    return !selected.isEmpty() || qrSortOrderIsChosen(order);
}

QString QRTypeFilterDropdown::label() const { return labelFor(*m_config.selected, m_config.sortOrder); }

bool QRTypeFilterDropdown::isHighlighted() const { return highlightedFor(*m_config.selected, m_config.sortOrder); }

int QRTypeFilterDropdown::sheetHeight(int typeCount, int windowHeight, int bottomInset)
{
    // Example: 4 types in an 800 px window with no inset: wanted is 208 + 250 + 16 = 474 and the
    // cap is 680, giving 474. In a 200 px window the cap is 170, which is applied after the 220
    // floor and so wins.
    const int wanted = typeCount * 52 + 250 + bottomInset + 16;
    const int most = int(std::floor(windowHeight * 0.85));
    return std::min(std::max(wanted, 220), most);
}

void QRTypeFilterDropdown::openSheet()
{
    // A sheet that is still open makes a second tap do nothing.
    if (m_sheet)
        return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    // The sheet gets its own copy of Config. Because `selected` is a shared pointer, the sheet
    // still edits the owner's set.
    auto* sheet = new QRFilterSortSheet(m_config, this, host->window());
    m_sheet = sheet;
    OverlayHost::Options o;
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    o.margins = QMargins(0, 0, 0, 0);
    // The host takes the sheet. m_sheet, being a QPointer, becomes null when the sheet is
    // destroyed, which lets the button open a new one.
    host->showAndForget(sheet, o);
}

QSize QRTypeFilterDropdown::sizeHint() const
{
    // Measured at weight 600, the highlighted weight, so the label also fits when it is drawn
    // bold.
    const QFontMetricsF fm(ScreenContext::font(font(), 13, 600));
    const double w =
        kDropPadX * 2 + kDropTuneSize + kDropGap + fm.horizontalAdvance(label()) + kDropGap + kDropExpandSize;
    return {int(std::ceil(w)), int(kDropHeight)};
}

QSize QRTypeFilterDropdown::minimumSizeHint() const
{
    // Leaves room for about 24 px of label text between the two icons.
    return {int(kDropPadX * 2 + kDropTuneSize + kDropExpandSize + 2 * kDropGap + 24), int(kDropHeight)};
}

void QRTypeFilterDropdown::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const bool on = isHighlighted();
    const double border = on ? 1.5 : 1.0;
    // Inset by half the border width so the stroke is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setBrush(on ? atOpacity(s.primary, 0.10) : atOpacity(s.surfaceContainerHighest, 0.5));
    p.setPen(QPen(on ? atOpacity(s.primary, 0.40) : atOpacity(s.outline, 0.20), border));
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(atOpacity(s.primary, 0.7), 1.5));
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 10, 10);
    }

    const QColor ink = on ? s.primary : s.onSurfaceVariant;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double h = height();
    // Maps a start-relative x range to a rectangle, mirroring it in right-to-left layouts so icons
    // and text swap sides.
    auto slot = [&](double start, double w) { return QRectF(rtl ? width() - start - w : start, 0, w, h); };
    MaterialIcon::paint(p, slot(kDropPadX, kDropTuneSize), MaterialIcon::tune, ink, kDropTuneSize);
    MaterialIcon::paint(p, slot(width() - kDropPadX - kDropExpandSize, kDropExpandSize), MaterialIcon::expandMore, ink,
                        kDropExpandSize);
    const double textStart = kDropPadX + kDropTuneSize + kDropGap;
    const double textWidth = width() - textStart - kDropGap - kDropExpandSize - kDropPadX;
    p.setFont(ScreenContext::font(font(), 13, on ? 600 : 400));
    p.setPen(ink);
    // Text wider than the space between the icons is cut with an ellipsis.
    const QString shown = p.fontMetrics().elidedText(label(), Qt::ElideRight, int(textWidth));
    p.drawText(slot(textStart, textWidth),
               Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, shown);
}

void QRTypeFilterDropdown::mousePressEvent(QMouseEvent* event)
{
    // A press with any other button clears m_pressed, so the release that follows does not count
    // as a tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void QRTypeFilterDropdown::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press followed by a left release inside the button; dragging out before
    // releasing cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        openSheet();
}

void QRTypeFilterDropdown::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openSheet();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QRTypeFilterDropdown::changeEvent(QEvent* event)
{
    // The label's text depends on the language and its side depends on the direction, so the name,
    // size and painting are refreshed.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        setAccessibleName(label());
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}
