/*
 * Shows a number of cells as pages of a grid laid side by side in a horizontal strip that slides
 * under a viewport by m_offset. PagedGridLayout::metrics derives the cells per page, columns, page
 * count and cell side from the width; relayout applies them, and placePages puts page p at p times
 * the page width minus the offset. A page's cells come from the builder only when that page first
 * comes into view while the grid is visible. Arrows, wheel notches, animations and horizontal
 * drags, caught by event filters on the viewport, pages and cells, move the offset; the page marks
 * follow the current page.
 */
#include "widgets/design/paged_grid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

#include "core/material_icon.h"
#include "widgets/design/sheet_cells.h"

using namespace PagedGridLayout;

namespace {
constexpr int kMarksGap = 6;
constexpr int kMarksHeight = 4;
} // namespace

// The row of page marks under the page area; the current mark is wide and primary,
// sliding over 250 ms.
class PageMarks : public QWidget {
public:
    PageMarks(const ThemeData& theme, QWidget* parent)
        : QWidget(parent)
        , m_theme(theme)
        , m_anim(new QVariantAnimation(this))
    {
        m_anim->setDuration(PagedGrid::kAnimationMs);
        m_anim->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_pos = v.toDouble();
            update();
        });
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // A changed page count or a hidden row jumps straight to the page; otherwise the mark slides
    // from its present position, even partway through a slide.
    void set(int pages, int current)
    {
        const bool jump = pages != m_pages || !isVisible();
        m_pages = pages;
        m_anim->stop();
        if (jump) {
            m_pos = current;
            update();
            return;
        }
        m_anim->setStartValue(m_pos);
        m_anim->setEndValue(double(current));
        m_anim->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ColorScheme& s = m_theme.colorScheme;
        QList<double> widths;
        double total = 0;
        for (int i = 0; i < m_pages; ++i) {
            // t is 1 at the current mark and falls to 0 one page away: at position 0.25, mark 0 is
            // 4 + 12 x 0.75 = 13 wide and mark 1 is 7 wide.
            const double t = std::max(0.0, 1 - std::abs(m_pos - i));
            widths << 4 + 12 * t;
            total += widths.last() + 5;
        }
        // total counts a 5-pixel gap after every mark, so starting half a gap in centres the row.
        double x = (width() - total) / 2 + 2.5;
        for (int i = 0; i < m_pages; ++i) {
            const double t = std::max(0.0, 1 - std::abs(m_pos - i));
            p.setBrush(SheetPaint::mix(atOpacity(s.outlineVariant, 0.5), s.primary, t));
            p.drawRoundedRect(QRectF(x, 0, widths[i], kMarksHeight), 2, 2);
            x += widths[i] + 5;
        }
    }

private:
    ThemeData m_theme;
    QVariantAnimation* m_anim;
    int m_pages = 1;
    double m_pos = 0;
};

PagedGrid::PagedGrid(const ThemeData& theme, int maxRows, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_maxRows(maxRows)
    , m_viewport(new QWidget(this))
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("pagedGrid"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_viewport->setObjectName(QStringLiteral("pageArea"));
    watch(m_viewport);
    m_anim->setDuration(kAnimationMs);
    m_anim->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation frame moves the strip and places the pages, building any that come into view.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_offset = v.toDouble();
        placePages();
    });
    // The arrows keep their left-to-right places in every language.
    m_prev = new NavArrow(
        theme, MaterialIcon::chevronLeft, [this] { goToPage(m_page - 1); }, this);
    m_next = new NavArrow(
        theme, MaterialIcon::chevronRight, [this] { goToPage(m_page + 1); }, this);
    m_prev->setObjectName(QStringLiteral("previousPage"));
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_marks = new PageMarks(theme, this);
    relayout();
}

// A negative count reads as 0. Old pages are hidden and deleted later; relayout then builds the
// new ones lazily. The current page is kept; if it lies past the new last page, a reset to the
// first page is scheduled.
void PagedGrid::setContent(int itemCount, ItemBuilder builder, ItemUpdater updater)
{
    m_count = std::max(0, itemCount);
    m_builder = std::move(builder);
    m_updater = std::move(updater);
    for (const QPointer<QWidget>& pageWidget : std::as_const(m_pages))
        if (pageWidget) {
            pageWidget->hide();
            pageWidget->deleteLater();
        }
    m_pages.clear();
    relayout();
}

void PagedGrid::refreshCells()
{
    if (!m_updater)
        return;
    for (int p = 0; p < m_pages.size(); ++p) {
        if (!m_pages[p])
            continue;
        const QPair<int, int> range = pageRange(p, m_metrics.perPage, m_count);
        // Only direct children are cells; their own children carry no gridIndex.
        const QList<QWidget*> cells = m_pages[p]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* c : cells) {
            const int index = c->property("gridIndex").toInt();
            if (index >= range.first && index < range.second)
                m_updater(c, index);
        }
    }
}

bool PagedGrid::isPageBuilt(int page) const { return page >= 0 && page < m_pages.size() && m_pages[page]; }

// Searches only built pages, so a cell on a page not yet shown gives nullptr.
QWidget* PagedGrid::cell(int index) const
{
    for (const QPointer<QWidget>& pageWidget : m_pages) {
        if (!pageWidget)
            continue;
        const QList<QWidget*> cells = pageWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* c : cells)
            if (c->property("gridIndex").toInt() == index)
                return c;
    }
    return nullptr;
}

int PagedGrid::builtCellCount() const
{
    int n = 0;
    for (const QPointer<QWidget>& pageWidget : m_pages)
        if (pageWidget)
            n += int(pageWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
    return n;
}

bool PagedGrid::isAnimating() const { return m_anim->state() == QAbstractAnimation::Running; }

int PagedGrid::heightForWidth(int width) const
{
    const Metrics m = PagedGridLayout::metrics(width, m_count, m_maxRows);
    // The marks row and its gap add 6 + 4 = 10 pixels only when there is more than one page.
    return int(std::ceil(m.areaHeight)) + (m.pages > 1 ? kMarksGap + kMarksHeight : 0);
}

// The height follows the current width with a floor of 100, not the 500 of the hint.
QSize PagedGrid::sizeHint() const { return {500, heightForWidth(std::max(width(), 100))}; }

QSize PagedGrid::minimumSizeHint() const { return {100, heightForWidth(std::max(width(), 100))}; }

void PagedGrid::resizeEvent(QResizeEvent*) { relayout(); }

void PagedGrid::relayout()
{
    const Metrics before = m_metrics;
    m_metrics = PagedGridLayout::metrics(pageWidth(), m_count, m_maxRows);
    const int areaHeight = int(std::ceil(m_metrics.areaHeight));
    m_viewport->setGeometry(0, 0, width(), areaHeight);
    // New geometry: pages are laid out again, kept as long as they hold the same cells.
    if (before.perPage != m_metrics.perPage) {
        for (const QPointer<QWidget>& pageWidget : std::as_const(m_pages))
            if (pageWidget) {
                pageWidget->hide();
                pageWidget->deleteLater();
            }
        m_pages.clear();
    } else {
        for (int p = 0; p < m_pages.size(); ++p)
            if (m_pages[p])
                layoutPageCells(m_pages[p], p);
    }
    // The offset snaps to the current page unless an animation or a drag is moving it.
    if (!isAnimating() && !m_dragging)
        m_offset = m_page * pageWidth();
    m_prev->move(0, (areaHeight - m_prev->height()) / 2);
    m_next->move(width() - m_next->width(), (areaHeight - m_next->height()) / 2);
    m_prev->raise();
    m_next->raise();
    const bool paged = m_metrics.pages > 1;
    m_prev->setVisible(paged);
    m_next->setVisible(paged);
    m_marks->setVisible(paged);
    m_marks->setGeometry(0, areaHeight + kMarksGap, width(), kMarksHeight);
    m_prev->setArrowEnabled(paged && m_page > 0);
    m_next->setArrowEnabled(paged && m_page < m_metrics.pages - 1);
    // Clamped because the current page may lie past the last page until the reset runs.
    m_marks->set(m_metrics.pages, std::clamp(m_page, 0, m_metrics.pages - 1));
    // The parent is told of a new height only when the area height or the page count (which adds
    // or removes the marks row) changed.
    if (m_metrics.areaHeight != before.areaHeight || m_metrics.pages != before.pages)
        updateGeometry();
    placePages();
    scheduleResetIfNeeded();
}

void PagedGrid::scheduleResetIfNeeded()
{
    // Nothing to do while the current page exists, and at most one reset is pending at a time.
    if (m_page < m_metrics.pages || m_resetScheduled)
        return;
    m_resetScheduled = true;
    // After the current frame: the grid may be gone or have pages again by then.
    QPointer<PagedGrid> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_resetScheduled = false;
        // Checked again because the grid may have been hidden or regained pages since scheduling.
        if (!self->isVisible() || self->m_page < self->m_metrics.pages)
            return;
        self->m_anim->stop();
        self->setPage(0);
        self->m_offset = 0;
        self->placePages();
    });
}

// Pages are built only while the grid is visible, so showing it builds the pages in view.
void PagedGrid::showEvent(QShowEvent*) { placePages(); }

// A page is shown when any part of it overlaps the viewport: with width 300 and offset 450, page 1
// starts at -150 and page 2 at 150, and both show, while page 0 at -450 stays hidden.
void PagedGrid::placePages()
{
    const double w = pageWidth();
    while (m_pages.size() < m_metrics.pages)
        m_pages.append(nullptr);
    for (int p = 0; p < m_metrics.pages; ++p) {
        const double left = p * w - m_offset;
        const bool shown = left < w && left + w > 0;
        QWidget* pageWidget = m_pages[p];
        // Cells are built once the grid is on screen with its real width.
        if (!pageWidget && shown && isVisible())
            pageWidget = buildPage(p);
        if (pageWidget) {
            pageWidget->setGeometry(int(std::lround(left)), 0, int(w), m_viewport->height());
            pageWidget->setVisible(shown);
        }
    }
}

// A null cell from the builder is skipped. Each cell gets its index in gridIndex, and the cell
// with all its descendants gets the event filter, so a drag that starts anywhere on a cell still
// moves the strip.
QWidget* PagedGrid::buildPage(int page)
{
    auto* pageWidget = new QWidget(m_viewport);
    pageWidget->setObjectName(QStringLiteral("page%1").arg(page));
    watch(pageWidget);
    const QPair<int, int> range = pageRange(page, m_metrics.perPage, m_count);
    if (m_builder) {
        for (int index = range.first; index < range.second; ++index) {
            QWidget* c = m_builder(index);
            if (!c)
                continue;
            c->setParent(pageWidget);
            c->setProperty("gridIndex", index);
            watch(c);
            for (QWidget* child : c->findChildren<QWidget*>())
                watch(child);
        }
    }
    m_pages[page] = pageWidget;
    layoutPageCells(pageWidget, page);
    pageWidget->show();
    m_prev->raise();
    m_next->raise();
    return pageWidget;
}

void PagedGrid::layoutPageCells(QWidget* pageWidget, int page)
{
    const QPair<int, int> range = pageRange(page, m_metrics.perPage, m_count);
    const double side = std::max(1.0, m_metrics.cellSide);
    const double w = pageWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QList<QWidget*> cells = pageWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* c : cells) {
        // The position comes from the index within the page: with 3 columns, the fifth cell (i =
        // 4) lands in row 1, column 1. Under right-to-left the x is mirrored, so the first column
        // is on the right.
        const int i = c->property("gridIndex").toInt() - range.first;
        const int row = i / m_metrics.cols;
        const int col = i % m_metrics.cols;
        double x = kSideFree + col * (side + kGap);
        if (rtl)
            x = w - x - side;
        const double y = row * (side + kGap);
        c->setGeometry(QRectF(x, y, side, side).toRect());
        c->show();
    }
}

void PagedGrid::setPage(int page)
{
    // The same page changes nothing and emits nothing; the page is not clamped here.
    if (page == m_page)
        return;
    m_page = page;
    const bool paged = m_metrics.pages > 1;
    m_prev->setArrowEnabled(paged && m_page > 0);
    m_next->setArrowEnabled(paged && m_page < m_metrics.pages - 1);
    m_marks->set(m_metrics.pages, std::clamp(m_page, 0, m_metrics.pages - 1));
    Q_EMIT pageChanged(m_page);
}

void PagedGrid::goToPage(int page, bool animate)
{
    // Clamped to the existing pages; the slide is animated only while the grid is visible,
    // otherwise the offset jumps.
    page = std::clamp(page, 0, m_metrics.pages - 1);
    setPage(page);
    if (animate && isVisible()) {
        animateTo(page * pageWidth());
    } else {
        m_anim->stop();
        m_offset = page * pageWidth();
        placePages();
    }
}

void PagedGrid::animateTo(double offset)
{
    m_anim->stop();
    m_anim->setStartValue(m_offset);
    m_anim->setEndValue(offset);
    m_anim->start();
}

void PagedGrid::wheelEvent(QWheelEvent* event)
{
    // With one page the event is left for the parent to scroll.
    if (m_metrics.pages < 2) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // Vertical movement is used first, horizontal otherwise; a negative delta goes forward, so
    // three steps of -40 add up to -120 and advance one page.
    const int d = delta.y() != 0 ? delta.y() : delta.x();
    m_wheelAccum += d;
    // One page per notch (120 units); finer wheels add up to a notch.
    while (std::abs(m_wheelAccum) >= 120) {
        const int step = m_wheelAccum < 0 ? 1 : -1;
        m_wheelAccum += step * 120;
        goToPage(m_page + step);
    }
    event->accept();
}

void PagedGrid::watch(QWidget* widget) { widget->installEventFilter(this); }

// A press only records its start and is never consumed, so cells still receive it. A move turns
// into a drag once it covers the start drag distance and is more horizontal than vertical. Moves
// and the release of a drag are consumed, so a drag does not reach the cell as a tap.
bool PagedGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (!qobject_cast<QWidget*>(watched))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressPos = e->globalPosition();
            m_pressOffset = m_offset;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_pressed || m_metrics.pages < 2 || !(e->buttons() & Qt::LeftButton))
            break;
        const QPointF d = e->globalPosition() - m_pressPos;
        if (!m_dragging && std::abs(d.x()) >= QApplication::startDragDistance() && std::abs(d.x()) > std::abs(d.y())) {
            m_dragging = true;
            m_anim->stop();
            // The strip follows the pointer from where it is now.
            m_pressOffset = m_offset + d.x();
        }
        if (m_dragging) {
            const double maxOffset = (m_metrics.pages - 1) * pageWidth();
            // The offset is the drag start minus the pointer's travel since the press, kept
            // between the first and last page.
            m_offset = std::clamp(m_pressOffset - d.x(), 0.0, maxOffset);
            placePages();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            // The drag ends on the nearest page: offset 450 with width 300 gives 1.5, which rounds
            // to page 2, then slides there.
            const int target = std::clamp(int(std::lround(m_offset / pageWidth())), 0, m_metrics.pages - 1);
            setPage(target);
            animateTo(target * pageWidth());
            return true; // a drag is no tap
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
