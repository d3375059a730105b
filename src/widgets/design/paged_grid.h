#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/theme/base_theme.h"
#include "widgets/design/paged_grid_layout.h"

class NavArrow;
class QVariantAnimation;
class PageMarks;

// Lays a known number of cells out in as many columns as the width allows and splits them
// into pages of at most `maxRows` rows. Pages turn with the arrows over the page area's
// edges, a horizontal drag that snaps to the nearest page, or the wheel (one page per
// notch), animated over 250 ms. A page's cells are built when the page is first shown.
class PagedGrid : public QWidget {
    Q_OBJECT
public:
    // Builds the cell of an overall index (0..itemCount - 1).
    using ItemBuilder = std::function<QWidget*(int index)>;
    // Brings a built cell up to date (selection, colour) without building it anew.
    using ItemUpdater = std::function<void(QWidget* cell, int index)>;

    static constexpr int kAnimationMs = 250;

    PagedGrid(const ThemeData& theme, int maxRows, QWidget* parent = nullptr);

    // New content: built cells are dropped and built again when shown. The page is kept
    // while it exists; otherwise the grid goes back to page 0 after the current frame.
    void setContent(int itemCount, ItemBuilder builder, ItemUpdater updater = {});
    // Runs the updater on every built cell.
    void refreshCells();

    int itemCount() const { return m_count; }
    int page() const { return m_page; }
    int pageCount() const { return m_metrics.pages; }
    const PagedGridLayout::Metrics& metrics() const { return m_metrics; }
    // Turns to a page (limited to the pages there are).
    void goToPage(int page, bool animate = true);
    bool isPageBuilt(int page) const;
    // The built cell of an overall index, or null.
    QWidget* cell(int index) const;
    // Number of cells built so far.
    int builtCellCount() const;
    NavArrow* previousArrow() const { return m_prev; }
    NavArrow* nextArrow() const { return m_next; }
    // The page area, in which the pages slide.
    QWidget* pageArea() const { return m_viewport; }
    bool isAnimating() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void pageChanged(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void placePages();
    QWidget* buildPage(int page);
    void layoutPageCells(QWidget* pageWidget, int page);
    void setPage(int page);
    void animateTo(double offset);
    void scheduleResetIfNeeded();
    void watch(QWidget* widget);
    double pageWidth() const { return std::max(1, width()); }

    ThemeData m_theme;
    int m_maxRows;
    int m_count = 0;
    ItemBuilder m_builder;
    ItemUpdater m_updater;
    PagedGridLayout::Metrics m_metrics;
    int m_page = 0;
    double m_offset = 0; // left edge of the strip of pages, in pixels from page 0
    QWidget* m_viewport;
    QList<QPointer<QWidget>> m_pages;
    QVariantAnimation* m_anim;
    NavArrow* m_prev;
    NavArrow* m_next;
    PageMarks* m_marks;
    // Drag state.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    double m_pressOffset = 0;
    int m_wheelAccum = 0;
    bool m_resetScheduled = false;
};
