/*
 * Shows the template model as a wrapping icon-mode grid of cards drawn by a private delegate, and
 * turns mouse and keyboard input into card taps, badge taps and long presses. relayout() derives
 * the column count and cell size from the width and passes the matching thumbnail size to the
 * model. cardRect, badgeRect and showsBadge give the geometry and badge rules that both the
 * painter and the hit tests use. The selected id, the marks and the hover row live in the view,
 * not in Qt's selection model, and each change repaints the viewport. Press and release share the
 * press row and badge, so a tap is emitted only when it ends on what it started on.
 */
#include "screens/templates/template_grid_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "screens/templates/template_grid_model.h"
#include "ui/screen_context.h"

namespace {

// Fixed colours for the origin pills and the favourite heart; they do not follow the theme's
// colour scheme.
const QColor kPillGreen(0x2E, 0x7D, 0x32);
const QColor kPillBlue(0x15, 0x65, 0xC0);
const QColor kHeartRed(0xE5, 0x39, 0x35);

// Paints one template card: frame, thumbnail, name and description, origin
// pill and corner badges, from the model's row and the view's card state.
class TemplateCardDelegate : public QStyledItemDelegate {
public:
    explicit TemplateCardDelegate(TemplateGridView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Until relayout() has set a grid size, each card uses the fixed fallback size of 160 by
        // 178.
        return m_view->gridSize().isValid() ? m_view->gridSize() : QSize(160, 178);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        TemplateGridModel* model = m_view->gridModel();
        const QRTemplate& t = model->at(row);
        const ColorScheme& cs = ScreenContext::theme(m_view).colorScheme;
        const bool rtl = m_view->layoutDirection() == Qt::RightToLeft;
        // An empty selected id matches no card, not even one whose id is also empty.
        const bool selected = t.id == m_view->selectedId() && !m_view->selectedId().isEmpty();
        const bool marked = m_view->isMarked(t.id);
        const bool multi = m_view->multiSelect();
        // In multi-select the single selection is not highlighted; only the marked cards are.
        const bool highlighted = (selected && !multi) || marked;
        // The card the keyboard is on looks as the one under the pointer does.
        const bool keyboardCurrent = m_view->hasFocus() && m_view->currentIndex().row() == row;
        const bool hovered = row == m_view->hoveredRow() || keyboardCurrent;

        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF card = m_view->cardRect(row).translated(0, 0);
        Q_UNUSED(option);

        QColor border;
        double borderWidth = 1;
        if (highlighted) {
            border = cs.primary;
            borderWidth = 2;
        } else if (hovered) {
            border = atOpacity(cs.primary, 0.6);
            borderWidth = 1.5;
        } else {
            border = atOpacity(cs.outline, 0.3);
        }

        // Soft shadow, then the extra one of the highlighted or hovered card.
        auto shadow = [&](const QColor& color, double dy, double blur, double spread) {
            // Draws rounded rectangles from widest to narrowest in steps of 2, with more alpha
            // toward the card. For example blur 6 draws i = 6, 4 and 2 with alpha factors
            // 0.25·(1−6/7) ≈ 0.036, 0.107 and 0.179 of the colour's alpha.
            for (int i = int(blur); i > 0; i -= 2) {
                QColor c = color;
                c.setAlphaF(color.alphaF() * 0.25 * (1.0 - double(i) / (blur + 1)));
                p->setPen(Qt::NoPen);
                p->setBrush(c);
                p->drawRoundedRect(card.adjusted(-spread - i / 2.0, -spread - i / 2.0 + dy, spread + i / 2.0,
                                                 spread + i / 2.0 + dy),
                                   12 + i / 2.0, 12 + i / 2.0);
            }
        };
        shadow(atOpacity(cs.shadow, 0.08), 1, 6, 0);
        if (highlighted)
            shadow(atOpacity(cs.primary, 0.2), 2, 8, 1);
        else if (hovered)
            shadow(atOpacity(cs.primary, 0.12), 0, 10, 1);

        p->setBrush(cs.surface);
        p->setPen(QPen(border, borderWidth));
        // The frame is inset by half the pen width so that the whole stroke falls inside the card
        // rectangle.
        p->drawRoundedRect(card.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 12,
                           12);

        // Content, padded 8: thumbnail four fifths of the height after the gap, text the rest.
        const QRectF content = card.adjusted(8, 8, -8, -8);
        // For example a content height of 146 gives (146 − 6) · 0.8 = 112 for the thumbnail, then
        // the 6 px gap and 28 for the text; relayout() uses the same formula for the thumbnail
        // size.
        const double thumbHeight = (content.height() - 6) * 0.8;
        const QRectF thumb(content.left(), content.top(), content.width(), thumbHeight);
        QPainterPath thumbClip;
        thumbClip.addRoundedRect(thumb.adjusted(1, 1, -1, -1), 7, 7);
        bool live = false;
        // On the first paint this starts the load and returns null, so the placeholder is drawn
        // until thumbnailReady repaints the viewport.
        const QImage image = model->thumbnail(row, &live);
        p->save();
        p->setClipPath(thumbClip);
        if (!image.isNull()) {
            const QSizeF size = image.size();
            // A live render is fitted whole inside the frame; any other image is scaled to cover
            // the frame, and the clip trims what spills over.
            const QSizeF target = live ? size.scaled(thumb.size(), Qt::KeepAspectRatio)
                                       : size.scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            p->drawImage(QRectF(thumb.center().x() - target.width() / 2, thumb.center().y() - target.height() / 2,
                                target.width(), target.height()),
                         image);
        } else {
            // Placeholder: a faint horizontal gradient from the template's light colour to its
            // dark one, with a code icon in the dark colour.
            QColor light = QColor::fromRgba(t.styleOptions.colors.light);
            QColor dark = QColor::fromRgba(t.styleOptions.colors.dark);
            light.setAlphaF(0.1f);
            QColor darkFaint = dark;
            darkFaint.setAlphaF(0.1f);
            QLinearGradient gradient(thumb.topLeft(), thumb.topRight());
            gradient.setColorAt(0, light);
            gradient.setColorAt(1, darkFaint);
            p->fillPath(thumbClip, gradient);
            MaterialIcon::paint(*p, thumb, MaterialIcon::qrCode, dark, 32);
        }
        p->restore();
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(atOpacity(cs.outline, 0.2), 1));
        p->drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

        const QRectF text(content.left(), thumb.bottom() + 6, content.width(), content.bottom() - thumb.bottom() - 6);
        // Names and descriptions made only of whitespace count as absent and take no line.
        const QString name = t.name.trimmed().isEmpty() ? QString() : t.name;
        const QString description = t.description.trimmed().isEmpty() ? QString() : t.description;
        QFont nameFont = ScreenContext::font(m_view->font(), 12, 600);
        QFont descFont = ScreenContext::font(m_view->font(), 11, 500);
        const QFontMetricsF nm(nameFont);
        const QFontMetricsF dm(descFont);
        // The 2 px gap counts only when both lines show: with only a description the added 2 is
        // taken off again. The block is then centred vertically in the text area.
        const double total = (name.isEmpty() ? 0 : nm.height()) + (description.isEmpty() ? 0 : dm.height() + 2)
            - (name.isEmpty() && !description.isEmpty() ? 2 : 0);
        double y = text.top() + (text.height() - total) / 2;
        const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        if (!name.isEmpty()) {
            p->setFont(nameFont);
            p->setPen(highlighted ? cs.primary : cs.onSurface);
            p->drawText(QRectF(text.left(), y, text.width(), nm.height()), align,
                        nm.elidedText(name, Qt::ElideRight, text.width()));
            y += nm.height() + 2;
        }
        if (!description.isEmpty()) {
            p->setFont(descFont);
            p->setPen(cs.onSurfaceVariant);
            p->drawText(QRectF(text.left(), y, text.width(), dm.height()), align,
                        dm.elidedText(description, Qt::ElideRight, text.width()));
        }

        // Origin pill, outside multi-select.
        if (!multi && (t.ownedFromReady || t.sharedImport)) {
            const QSizeF pill(22, 18);
            // The pill sits in the bottom corner on the reading start side, so the bottom-right
            // corner in right-to-left layouts.
            const double x = rtl ? card.right() - 6 - pill.width() : card.left() + 6;
            const QRectF at(x, card.bottom() - 6 - pill.height(), pill.width(), pill.height());
            QColor fill = t.ownedFromReady ? kPillGreen : kPillBlue;
            fill.setAlphaF(0.9f);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(at, 6, 6);
            MaterialIcon::paint(*p, at, t.ownedFromReady ? MaterialIcon::verified : MaterialIcon::share, Qt::white,
                                12);
        }

        // Favourite badge: outside multi-select, and never for a template held for this run only.
        if (m_view->showsBadge(row, TemplateGridView::Badge::favorite)) {
            drawBadge(*p, m_view->badgeRect(row, TemplateGridView::Badge::favorite), cs.surface,
                      t.isFavorite ? atOpacity(kHeartRed, 0.6) : border,
                      t.isFavorite ? MaterialIcon::favorite : MaterialIcon::favoriteBorder,
                      t.isFavorite ? kHeartRed : cs.onSurfaceVariant);
        }
        if (m_view->showsBadge(row, TemplateGridView::Badge::start)) {
            const QRectF at = m_view->badgeRect(row, TemplateGridView::Badge::start);
            // In multi-select the start badge shows a check or an empty ring for each card.
            // Otherwise it appears only on the selected card: a delete icon for custom templates
            // and a check for any other type.
            if (multi && marked)
                drawBadge(*p, at, cs.primary, cs.primary, MaterialIcon::check, cs.onPrimary);
            else if (multi)
                drawBadge(*p, at, cs.surface, border, MaterialIcon::radioButtonUnchecked, cs.onSurfaceVariant);
            else if (t.type == QRTemplateType::custom)
                drawBadge(*p, at, cs.surface, atOpacity(cs.error, 0.5), MaterialIcon::deleteOutline, cs.error);
            else
                drawBadge(*p, at, cs.primary, cs.primary, MaterialIcon::check, cs.onPrimary);
        }
        p->restore();
    }

private:
    static void drawBadge(QPainter& p, const QRectF& disc, const QColor& fill, const QColor& ring, char32_t icon,
                          const QColor& iconColor)
    {
        p.setPen(Qt::NoPen);
        // A faint disc one pixel lower and slightly larger than the badge serves as its shadow.
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawEllipse(disc.translated(0, 1).adjusted(-1.5, -1.5, 1.5, 1.5));
        p.setBrush(fill);
        p.setPen(QPen(ring, 1.5));
        p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
        MaterialIcon::paint(p, disc, icon, iconColor, 13);
    }

    TemplateGridView* m_view;
};

} // namespace

TemplateGridView::TemplateGridView(TemplateGridModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("templateGrid"));
    setModel(model);
    // The delegate is a child of the view, and it reads the view's state (selected id, marks,
    // hover, geometry) at each paint.
    setItemDelegate(new TemplateCardDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // Qt's own selection is off; highlighting comes from m_selectedId and m_marked, which the host
    // sets.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // Tab reaches the grid; the arrows then move between its cards.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_longPress.setSingleShot(true);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // The long press is skipped when the press began on a badge or was cancelled by moving.
        // Setting the fired flag keeps the following release from also emitting a tap.
        if (m_pressRow < 0 || m_pressBadge != Badge::none)
            return;
        m_longPressFired = true;
        Q_EMIT cardLongPressed(m_pressRow);
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset a row number may point at another template, so hover, the press and any
        // pending long press are dropped.
        m_hoverRow = -1;
        m_pressRow = -1;
        m_longPress.stop();
    });
    // A finished thumbnail repaints the whole viewport, not just its own card.
    connect(model, &TemplateGridModel::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
}

void TemplateGridView::setSelectedId(const QString& id)
{
    m_selectedId = id;
    viewport()->update();
}

void TemplateGridView::setMultiSelect(bool on, const QSet<QString>& marked)
{
    m_multiSelect = on;
    m_marked = marked;
    viewport()->update();
}

void TemplateGridView::resizeEvent(QResizeEvent* event)
{
    relayout();
    QListView::resizeEvent(event);
}

void TemplateGridView::relayout()
{
    // The width available to the grid is the view's own width; the scroll
    // bar takes its room from the cells, not from the column count.
    const int available = width();
    // The column count comes from the view's width, while the slot width comes from the viewport,
    // which is narrower when the scroll bar shows. qMax keeps each slot at least 60 px wide, and
    // the slot height follows from the cell width and kCellRatio plus the gap.
    m_columns = TemplateGridModel::columnsFor(available);
    const int inner = viewport()->width() > 0 ? viewport()->width() : available;
    const int slot = qMax(60, inner / m_columns);
    const double cellWidth = slot - kGap;
    const int slotHeight = int(std::lround(cellWidth / kCellRatio)) + kGap;
    const QSize grid(slot, slotHeight);
    if (grid != gridSize())
        setGridSize(grid);
    const qreal dpr = devicePixelRatioF();
    // This mirrors the delegate's layout: the card width less 16 of padding, and the slot height
    // less the gap, padding and 6 px text gap, times 0.8. Both are in device pixels so thumbnails
    // stay sharp on high-DPI screens.
    const QSize thumb(int(std::lround((cellWidth - 16) * dpr)), int(std::lround(((slotHeight - kGap - 16 - 6) * 0.8) * dpr)));
    m_model->setThumbnailSize(thumb);
}

QRectF TemplateGridView::cardRect(int row) const
{
    const QRect cell = visualRect(m_model->index(row));
    // A row that has no visual rectangle yields an empty rect, which the painter and the hit tests
    // treat as no card.
    if (!cell.isValid())
        return QRectF();
    const QSize grid = gridSize();
    const QRectF slot(cell.topLeft(), QSizeF(grid.isValid() ? grid : cell.size()));
    // The card is the slot inset by half the gap on each side, so neighbouring cards are kGap
    // apart.
    return slot.adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0);
}

QRectF TemplateGridView::badgeRect(int row, Badge badge) const
{
    const QRectF card = cardRect(row);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool atStart = badge == Badge::start;
    // The start badge is on the left in left-to-right layouts and on the right in right-to-left
    // ones, with the favourite badge in the other corner; both hang past the top corners by
    // kBadgeOverhang.
    const bool left = atStart != rtl;
    const double x = left ? card.left() - kBadgeOverhang : card.right() + kBadgeOverhang - kBadgeSide;
    return QRectF(x, card.top() - kBadgeOverhang, kBadgeSide, kBadgeSide);
}

bool TemplateGridView::showsBadge(int row, Badge badge) const
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    const QRTemplate& t = m_model->at(row);
    if (badge == Badge::favorite)
        return !m_multiSelect && !m_model->isSession(t.id);
    if (badge == Badge::start)
        return m_multiSelect || (!m_selectedId.isEmpty() && t.id == m_selectedId);
    return false;
}

TemplateGridView::Badge TemplateGridView::badgeAt(int row, const QPointF& pos) const
{
    // A point hits a badge within half its side plus 2 px of its centre; the start badge is tried
    // first.
    for (Badge b : {Badge::start, Badge::favorite}) {
        if (!showsBadge(row, b))
            continue;
        const QRectF disc = badgeRect(row, b);
        if (QLineF(disc.center(), pos).length() <= kBadgeSide / 2 + 2)
            return b;
    }
    return Badge::none;
}

namespace {

// The card under a point, badges included (they hang over the frame).
int rowAtPoint(const TemplateGridView* view, const QPoint& pos)
{
    const QModelIndex at = view->indexAt(pos);
    if (at.isValid())
        return at.row();
    return -1;
}

} // namespace

void TemplateGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    m_pressRow = -1;
    m_pressBadge = Badge::none;
    m_longPressFired = false;
    const QPoint pos = event->position().toPoint();
    // A badge overhangs its card: look at every card near the point.
    for (const QPoint probe : {pos, pos + QPoint(8, 8), pos + QPoint(-8, 8)}) {
        // The first probe that lands on a card showing a badge at the real press point wins; the
        // probes below and to either side catch badges that hang above their card's top edge.
        const int row = rowAtPoint(this, probe);
        if (row < 0)
            continue;
        const Badge b = badgeAt(row, event->position());
        if (b != Badge::none) {
            m_pressRow = row;
            m_pressBadge = b;
            break;
        }
    }
    if (m_pressRow < 0) {
        const int row = rowAtPoint(this, pos);
        // With no badge hit, the press counts only on the card itself, not on the gap around it in
        // its slot.
        if (row >= 0 && cardRect(row).contains(event->position()))
            m_pressRow = row;
    }
    m_pressPos = pos;
    // Only a press on the card body can turn into a long press; badge presses never do.
    if (m_pressRow >= 0 && m_pressBadge == Badge::none)
        m_longPress.start(longPressDuration);
    event->accept();
}

void TemplateGridView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = rowAtPoint(this, pos);
    setHover(row >= 0 && cardRect(row).contains(event->position()) ? row : -1);
    viewport()->setCursor(m_hoverRow >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moving past the drag distance cancels the press, so neither a long press nor a tap follows.
    if (m_pressRow >= 0 && (pos - m_pressPos).manhattanLength() > QApplication::startDragDistance()) {
        m_longPress.stop();
        m_pressRow = -1;
    }
    event->accept();
}

void TemplateGridView::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress.stop();
    const int row = m_pressRow;
    const Badge badge = m_pressBadge;
    // The state is read before it is reset; if the long press already fired, the release emits
    // nothing.
    const bool consumed = m_longPressFired;
    m_pressRow = -1;
    m_pressBadge = Badge::none;
    m_longPressFired = false;
    event->accept();
    if (row < 0 || consumed || event->button() != Qt::LeftButton)
        return;
    if (badge != Badge::none) {
        // A badge tap needs the release over the same badge; sliding off it cancels the tap.
        if (badgeAt(row, event->position()) == badge)
            Q_EMIT badgeTapped(row, badge);
        return;
    }
    if (rowAtPoint(this, event->position().toPoint()) == row)
        Q_EMIT cardTapped(row);
}

void TemplateGridView::focusInEvent(QFocusEvent* event)
{
    // On focus, the first card becomes current, so the arrow keys and the activation keys have a
    // card to work on.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    QListView::focusInEvent(event);
    viewport()->update();
}

void TemplateGridView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void TemplateGridView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Return, Enter or Space tap the current card only without modifiers other than the keypad
    // one; with no current index, row 0 is tapped.
    if (activates && !(event->modifiers() & ~Qt::KeypadModifier) && model() && model()->rowCount() > 0) {
        const int row = currentIndex().isValid() ? currentIndex().row() : 0;
        event->accept();
        Q_EMIT cardTapped(row);
        return;
    }
    QListView::keyPressEvent(event);
}

void TemplateGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is another tap.
    mousePressEvent(event);
}

void TemplateGridView::leaveEvent(QEvent* event)
{
    setHover(-1);
    QListView::leaveEvent(event);
}

bool TemplateGridView::viewportEvent(QEvent* event)
{
    // Pointer events land on the viewport, which gets its own Leave event, so hover is cleared
    // here as well as in leaveEvent.
    if (event->type() == QEvent::Leave)
        setHover(-1);
    return QListView::viewportEvent(event);
}

void TemplateGridView::setHover(int row)
{
    // The viewport repaints only when the hovered row actually changes.
    if (row == m_hoverRow)
        return;
    m_hoverRow = row;
    viewport()->update();
}
