/*
 * Shows QRCard rows in a QListView. A model exposes one row per card, with text for accessibility.
 * A delegate paints each card, using the look's own painter or QRCard::paint, and shifts the open
 * row aside by the slide offset. A swipe or openActions uncovers a pane of view, download and
 * delete buttons behind that row; a QVariantAnimation drives the offset, and placePane keeps the
 * pane's geometry in step. Thumbnails decode on the thread pool into a cache checked against the
 * card's key and bytes. The press state routes a release to onTap, onStatus or a banner's undo,
 * and pressEnded tells waiters that a press has ended.
 */
#include "widgets/records/qr_card_list.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "qr/render/render_util.h"
#include "ui/screen_context.h"
#include "widgets/common/undo_timing.h"

namespace {

// Fixed colour of the download action; view and delete take their colours from the scheme.
const QColor kTealAction(0x00, 0x96, 0x88);

struct ActionLook {
    QRCardList::Action action;
    const char* labelKey;
    char32_t icon;
};

// The button order in the pane and the menu; m_buttons is filled in this order and looked up by
// int(action), which relies on the two orders matching.
const std::array<ActionLook, 3> kActionLooks = {{
    {QRCardList::Action::view, "recordView", MaterialIcon::qrCode},
    {QRCardList::Action::download, "smartCodeDownload", MaterialIcon::download},
    {QRCardList::Action::remove, "delete", MaterialIcon::deleteOutline},
}};

// The return after the switch covers a value outside the three enumerators.
QColor slideActionColor(QRCardList::Action action, const ColorScheme& s)
{
    switch (action) {
    case QRCardList::Action::view:
        return s.primary;
    case QRCardList::Action::download:
        return kTealAction;
    case QRCardList::Action::remove:
        return s.error;
    }
    return s.primary;
}

// One action of the slide pane: a white icon over a white label on its colour.
// The last one rounds its outer corners like the card it covers.
class SlideActionButton : public QAbstractButton {
public:
    SlideActionButton(const ActionLook& look, QWidget* parent)
        : QAbstractButton(parent)
        , m_look(look)
    {
        setObjectName(QStringLiteral("slideAction_") + QLatin1String(look.labelKey));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); // the pane shares its area out evenly
        setText(loc(look.labelKey));
        setAccessibleName(text());
    }

    QSize sizeHint() const override { return {72, QRCard::kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = ScreenContext::theme(this).colorScheme;
        const QColor color = slideActionColor(m_look.action, s);
        // remove is the last button, so it alone takes the rounded outer corners.
        const bool last = m_look.action == QRCardList::Action::remove;
        if (last) {
            const double r = QRCard::kRadius;
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            QRectF wide = rect();
            // The rect is widened by the radius on the inner side and clipped back to the button,
            // so only the two outer corners show rounded; e.g. r 14 left-to-right pushes the left
            // corners 14 px outside the clip.
            wide.adjust(rtl ? 0 : -r, 0, rtl ? r : 0, 0);
            p.setClipRect(rect());
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? color.darker(115) : color);
            p.drawRoundedRect(wide, r, r);
        } else {
            p.fillRect(rect(), isDown() ? color.darker(115) : color);
        }
        const double iconSize = 20;
        const QFont labelFont = ScreenContext::font(font(), 12, 500);
        const QFontMetricsF fm(labelFont);
        const double total = iconSize + 4 + fm.height();
        // Icon and label are centred as one block: total = 20 + 4 + the label's line height.
        const double top = (height() - total) / 2;
        MaterialIcon::paint(p, QRectF(0, top, width(), iconSize), m_look.icon, Qt::white, iconSize);
        p.setFont(labelFont);
        p.setPen(Qt::white);
        // The label is elided to the button's width less 2 px on each side.
        p.drawText(QRectF(2, top + iconSize + 4, width() - 4, fm.height()), Qt::AlignCenter,
                   fm.elidedText(text(), Qt::ElideRight, std::max(0, width() - 4)));
    }

private:
    ActionLook m_look;
};

} // namespace

// The list's entries as a model: one row per card, its text for accessibility.
class QRCardModel : public QAbstractListModel {
public:
    explicit QRCardModel(QRCardList* list)
        : QAbstractListModel(list)
        , m_list(list)
    {
    }
    // A flat list: only the root has rows, one per card.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_list->count(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_list->count())
            return {};
        const QRCard& card = m_list->card(index.row());
        // A banner row reads as its message; any other row reads as title, type, optional count
        // and date joined by commas.
        if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && card.banner)
            return card.banner->message;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            QStringList parts{card.title, card.typeLabel};
            if (card.countText)
                parts << *card.countText;
            parts << card.dateText;
            return parts.join(QStringLiteral(", "));
        }
        return {};
    }
    // Public wrappers so QRCardList can bracket a wholesale replacement of its cards with the
    // protected reset calls.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    QRCardList* m_list;
};

// Paints the card of a row (slid aside when its pane is open).
class QRCardDelegate : public QStyledItemDelegate {
public:
    explicit QRCardDelegate(QRCardList* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Each row spans the viewport and is one card plus kGap high; the width is at least 1 so a
        // viewport not yet laid out still gives a valid size.
        return {std::max(1, m_list->viewport()->width()), m_list->cardHeight() + QRCardList::kGap};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_list->count())
            return;
        const bool rtl = m_list->layoutDirection() == Qt::RightToLeft;
        // cardRect rather than option.rect: the card spans the viewport less the side margins,
        // whatever width the row was laid out with.
        QRectF box = m_list->cardRect(row);
        // The open row moves toward its start edge by the offset, uncovering the strip at its end
        // where placePane puts the buttons.
        if (row == m_list->openRow())
            box.translate(rtl ? m_list->slideOffset() : -m_list->slideOffset(), 0);
        const ThemeData& theme = ScreenContext::theme(m_list);
        const QRCard& card = m_list->card(row);
        // Banners never go through the look's painter; QRCard::paint draws their undo banner.
        if (m_list->look().paint && !card.banner) {
            m_list->look().paint(*painter, box, row, card, theme, m_list->layoutDirection(), option.font);
        } else {
            const QImage* image = nullptr;
            // May start a decode and report pending; the finished decode repaints the viewport.
            const QRCard::Thumb thumb = m_list->thumbnailState(row, &image);
            QRCard::paint(*painter, box, card, thumb, image, theme, m_list->layoutDirection(), option.font);
        }
        // The focus ring is drawn only while the list itself has focus, just inside the card's
        // rounded edge.
        if ((option.state & QStyle::State_HasFocus) && m_list->hasFocus()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(atOpacity(theme.colorScheme.primary, 0.7), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), QRCard::kRadius - 1, QRCard::kRadius - 1);
            painter->restore();
        }
    }

private:
    QRCardList* m_list;
};

// ---- QRCardList --------------------------------------------------------------

QRCardList::QRCardList(QWidget* parent)
    : QListView(parent)
    , m_model(new QRCardModel(this))
    , m_slide(new QVariantAnimation(this))
    , m_pane(new QWidget(viewport()))
{
    setObjectName(QStringLiteral("cardList"));
    setModel(m_model);
    setItemDelegate(new QRCardDelegate(this));
    // Uniform sizes let the view take one row's size for all rows, matching the delegate's fixed
    // sizeHint.
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust); // the cards follow the viewport's width
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Moves are delivered only while a button is held, which is all mouseMoveEvent acts on.
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Pixel scrolling with 24 px wheel or arrow steps.
    verticalScrollBar()->setSingleStep(24);

    m_pane->setObjectName(QStringLiteral("slidePane"));
    auto* row = new QHBoxLayout(m_pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const ActionLook& look : kActionLooks) {
        auto* button = new SlideActionButton(look, m_pane);
        const Action action = look.action;
        // A click acts on whichever row is open when it happens, not on the row open when the
        // button was made.
        connect(button, &QAbstractButton::clicked, this, [this, action] { trigger(m_openRow, action); });
        m_buttons << button;
        // Equal stretch with Ignored size policies splits the pane's width evenly among the
        // visible buttons.
        row->addWidget(button, 1);
    }
    // The pane shows only while a row is open and slid by at least a pixel (see placePane).
    m_pane->hide();

    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
    // Runs at the end of every slide; only a closing one (m_closeAfter) then drops the open row,
    // zeroes the offset and hides the pane.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (!m_closeAfter)
            return;
        m_closeAfter = false;
        const int row = m_openRow;
        m_openRow = -1;
        m_offset = 0;
        placePane();
        // Repaints the row that was open, now drawn back in place.
        if (row >= 0)
            viewport()->update();
        Q_EMIT slideChanged();
    });
    // Scrolling closes the open pane.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Moves the pane with its row first; the pane is a child of the viewport, not part of the
        // painted rows.
        placePane();
        // Skipped while a close is already running, so repeated scroll steps do not restart it.
        if (m_openRow >= 0 && !m_closeAfter)
            closeActions();
    });
}

QRCardList::~QRCardList() = default;

void QRCardList::setLook(Look look)
{
    // Closed at once first, because the new look may offer other actions or another share.
    closeActions(false);
    m_look = std::move(look);
    // Buttons for actions the look does not list are hidden; placePane narrows this further per
    // card.
    for (const ActionLook& a : kActionLooks)
        m_buttons.value(int(a.action))->setVisible(m_look.actions.contains(a.action));
    // The look may change the card height, so the rows are laid out again.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void QRCardList::updateCard(int row, QRCard card)
{
    if (row < 0 || row >= count())
        return;
    if (row == m_openRow && card.banner)
        closeActions(false);
    m_cards[row] = std::move(card);
    const QModelIndex index = m_model->index(row, 0);
    Q_EMIT m_model->dataChanged(index, index);
    viewport()->update(visualRect(index));
}

bool QRCardList::isBanner(int row) const { return row >= 0 && row < count() && m_cards.at(row).banner.has_value(); }

void QRCardList::setCards(QList<QRCard> cards)
{
    closeActions(false);
    if (m_menu)
        m_menu->close();
    m_model->beginReset();
    m_cards = std::move(cards);
    m_model->endReset();
    // Keep the thumbnails of entries still listed.
    QSet<QString> keys;
    for (const QRCard& c : std::as_const(m_cards))
        if (!c.imageBytes.isEmpty())
            keys.insert(thumbKey(c));
    for (auto it = m_thumbs.begin(); it != m_thumbs.end();)
        it = keys.contains(it.key()) ? std::next(it) : m_thumbs.erase(it);
}

QRect QRCardList::cardRect(int row) const
{
    const QRect r = visualRect(m_model->index(row, 0));
    // An invalid rect when the row has no visual rect.
    if (!r.isValid())
        return {};
    // Across the viewport, whatever width the row was laid out with.
    return QRect(kSideMargin, r.top() + kGap / 2, std::max(0, viewport()->width() - 2 * kSideMargin),
                 r.height() - kGap);
}

double QRCardList::actionExtent() const
{
    // The full width of the pane: the card's width times the look's actionShare, e.g. a 360 px
    // card at 0.5 gives 180 px.
    return std::max(0, viewport()->width() - 2 * kSideMargin) * m_look.actionShare;
}

bool QRCardList::isSettled() const { return m_slide->state() != QAbstractAnimation::Running; }

void QRCardList::openActions(int row, bool animate)
{
    // Banners and rows out of range are ignored; opening a different row first closes the current
    // one without animation.
    if (row < 0 || row >= count() || isBanner(row))
        return;
    if (m_openRow != row) {
        closeActions(false);
        m_openRow = row;
        m_offset = 0;
    }
    if (animate) {
        animateTo(actionExtent(), false);
    } else {
        // Without animation the slide jumps to full extent and cancels any pending close.
        m_slide->stop();
        m_closeAfter = false;
        setOffset(actionExtent());
    }
}

void QRCardList::closeActions(bool animate)
{
    // Animated, it slides to 0 and the finished handler drops the row; otherwise everything resets
    // now and slideChanged is emitted.
    if (m_openRow < 0)
        return;
    if (animate) {
        animateTo(0, true);
        return;
    }
    m_slide->stop();
    m_closeAfter = false;
    m_openRow = -1;
    m_offset = 0;
    placePane();
    viewport()->update();
    Q_EMIT slideChanged();
}

bool QRCardList::offers(int row, Action action) const
{
    // An action is offered only when the look lists it and the card has that callback; banners
    // offer nothing.
    if (row < 0 || row >= count() || isBanner(row) || !m_look.actions.contains(action))
        return false;
    const QRCard& card = m_cards.at(row);
    return bool(action == Action::view ? card.onView : action == Action::download ? card.onDownload : card.onDelete);
}

void QRCardList::trigger(int row, Action action)
{
    if (row < 0 || row >= count() || isBanner(row) || !m_look.actions.contains(action))
        return;
    // A copy: the callback may hand the list new cards.
    const QRCard& card = m_cards.at(row);
    const std::function<void()> call = action == Action::view ? card.onView
        : action == Action::download                          ? card.onDownload
                                                              : card.onDelete;
    // The pane starts closing (animated) before the callback runs.
    closeActions();
    if (call)
        call();
}

// Null for an action that has no button.
QAbstractButton* QRCardList::actionButton(Action action) const { return m_buttons.value(int(action)); }

void QRCardList::setOffset(double offset)
{
    // Every change of offset moves the pane, repaints and emits slideChanged.
    m_offset = offset;
    placePane();
    viewport()->update();
    Q_EMIT slideChanged();
}

void QRCardList::animateTo(double target, bool closeAfter)
{
    m_slide->stop();
    // Records whether the finished handler should drop the open row.
    m_closeAfter = closeAfter;
    // Within half a pixel of the target nothing is animated: the start and end values are still
    // set, and the offset jumps there directly.
    if (std::abs(target - m_offset) < 0.5) {
        m_slide->setStartValue(m_offset);
        m_slide->setEndValue(target);
        setOffset(target);
        // Settled already: finish as the animation would.
        if (closeAfter)
            closeActions(false);
        return;
    }
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(target);
    m_slide->start();
}

void QRCardList::placePane()
{
    // Hidden when no row is open, when the slide is under one pixel, or when the open row has no
    // valid rect (scrolled out of view).
    if (m_openRow < 0 || m_offset < 1) {
        m_pane->hide();
        return;
    }
    const QRect box = cardRect(m_openRow);
    if (!box.isValid()) {
        m_pane->hide();
        return;
    }
    // The pane fills exactly the strip the card uncovered; e.g. offset 120.4 gives a 120 px pane.
    const int w = int(std::lround(m_offset));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const ActionLook& a : kActionLooks)
        m_buttons.value(int(a.action))->setVisible(offers(m_openRow, a.action));
    m_pane->setGeometry(rtl ? QRect(box.left(), box.top(), w, box.height())
                            : QRect(box.right() + 1 - w, box.top(), w, box.height()));
    m_pane->show();
    // Raised above the viewport's other children so nothing covers the buttons.
    m_pane->raise();
}

QString QRCardList::thumbKey(const QRCard& card)
{
    // A card without a key is cached under '#' followed by a hash of its image bytes.
    return card.key.isEmpty() ? QStringLiteral("#") + QString::number(qHash(card.imageBytes)) : card.key;
}

QRCard::Thumb QRCardList::thumbnailState(int row, const QImage** image)
{
    *image = nullptr;
    const QRCard& card = m_cards.at(row);
    if (card.imageBytes.isEmpty())
        return QRCard::Thumb::typeTile;
    const QString key = thumbKey(card);
    auto it = m_thumbs.find(key);
    // A hit requires the stored bytes to equal the card's, so a card that keeps its key but
    // changes its image is decoded again.
    if (it != m_thumbs.end() && it->bytes == card.imageBytes) {
        if (it->pending)
            return QRCard::Thumb::pending;
        // A failed decode is stored as a null image and shows as the type tile; it is not retried
        // while the bytes stay the same.
        if (it->image.isNull())
            return QRCard::Thumb::typeTile;
        *image = &it->image;
        return QRCard::Thumb::image;
    }
    // Decoded in device pixels: kThumbSide 56 at a ratio of 1.5 gives side 84.
    const int side = int(std::ceil(QRCard::kThumbSide * devicePixelRatioF()));
    const QByteArray bytes = card.imageBytes;
    // Marked pending before the decode starts, so repaints before it ends do not start another
    // one.
    m_thumbs.insert(key, ThumbEntry{bytes, QImage(), true});
    ++m_decodeCount;
    // Decoding runs on the thread pool and captures only the bytes and side, no list state.
    QtConcurrent::run([bytes, side] {
        return decodeThumbnail(bytes, side);
    }).then(this, [this, key, bytes](const QImage& decoded) {
        auto found = m_thumbs.find(key);
        // The result is dropped when setCards removed the entry meanwhile, or newer bytes replaced
        // it.
        if (found == m_thumbs.end() || found->bytes != bytes)
            return;
        found->image = decoded;
        found->pending = false;
        viewport()->update();
        Q_EMIT thumbnailReady(key);
    });
    return QRCard::Thumb::pending;
}

QImage QRCardList::decodeThumbnail(const QByteArray& bytes, int side)
{
    // Returns a null image on any failure, which thumbnailState then shows as the type tile.
    if (side <= 0)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Cover scale: the larger ratio, so both sides reach at least side. Example: a 200×100 image
    // with side 84 gives scale 0.84 and 168×84.
    const double scale = std::max(double(side) / size.width(), double(side) / size.height());
    // max() with side keeps rounding from leaving a dimension below side.
    const QSize scaled(std::max(side, int(std::ceil(size.width() * scale))),
                       std::max(side, int(std::ceil(size.height() * scale))));
    // A JPEG decoder reduces while it decodes, averaging as it goes; any other
    // picture is read whole and reduced by averaging, which keeps a code's fine
    // modules from turning into a mosaic.
    const QByteArray format = reader.format().toLower();
    if (format == "jpeg" || format == "jpg")
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The result is then cropped to a side×side square at its centre; e.g. from 168×84 the crop
    // starts at x 42, y 0.
    image = render_util::thumbnailScaled(image, scaled);
    // A code saved without a background is shown on a light plate: on a dark card its
    // dark modules would vanish.
    return render_util::onLightPlate(image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                                         .convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

int QRCardList::rowOfKey(const QString& key, int fallback) const
{
    // An empty key falls back to the old position while it is still below count(); otherwise -1.
    if (key.isEmpty())
        return fallback < count() ? fallback : -1;
    // A keyed card is found by key wherever it now stands, or -1 when it has gone.
    for (int i = 0; i < count(); ++i)
        if (m_cards.at(i).key == key)
            return i;
    return -1;
}

// ---- Mouse, keys, menu --------------------------------------------------------

QString QRCardList::pressedKey() const
{
    // Empty unless a press is held that neither became a drag nor was spent closing another pane;
    // only such a press can end as a tap. PendingDeletions compares this with a banner's key
    // before committing.
    return m_pressRow >= 0 && !m_dragging && !m_pressClosed ? m_pressKey : QString();
}

void QRCardList::holdPlace(int row)
{
    if (row < 0 || row >= count())
        return;
    // Each hold gets its own id, so its timer removes only that hold.
    const quint64 id = ++m_heldPlaceSequence;
    // Stored in content coordinates, with the scroll offsets added, so the hold stays over the
    // same spot when the list scrolls.
    m_heldPlaces.append(HeldPlace{cardRect(row).translated(horizontalOffset(), verticalOffset()), id});
    UndoTiming::schedule(UndoTiming::heldPlaceMs, this,
                         [this, id] { m_heldPlaces.removeIf([id](const HeldPlace& h) { return h.id == id; }); });
}

void QRCardList::endPress()
{
    // pressEnded is emitted only when a press was in progress, so a second call is silent.
    const bool pending = m_pressRow >= 0;
    m_pressRow = -1;
    if (pending)
        Q_EMIT pressEnded();
}

void QRCardList::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint inContent = pos + QPoint(horizontalOffset(), verticalOffset());
    if (std::any_of(m_heldPlaces.begin(), m_heldPlaces.end(),
                    [&inContent](const HeldPlace& h) { return h.rect.contains(inContent); })) {
        // Meant for the row that just went: no card takes it.
        event->accept();
        // With the press cleared, the moves and release that follow do nothing.
        m_pressRow = -1;
        m_pressKey.clear();
        return;
    }
    const QModelIndex index = indexAt(pos);
    setFocus(Qt::MouseFocusReason);
    if (index.isValid())
        setCurrentIndex(index);
    event->accept();
    // Other buttons only focus and select, closing a pane that is open on another row.
    if (event->button() != Qt::LeftButton) {
        if (m_openRow >= 0 && index.row() != m_openRow)
            closeActions();
        return;
    }
    m_pressRow = index.isValid() ? index.row() : -1;
    m_pressKey = m_pressRow >= 0 ? m_cards.at(m_pressRow).key : QString();
    m_pressOnStatus = false;
    // The status area is tested only for a card with onStatus under a look providing statusArea,
    // and never on the open row.
    if (m_pressRow >= 0 && m_look.statusArea && m_openRow != m_pressRow && m_cards.at(m_pressRow).onStatus)
        m_pressOnStatus = m_look.statusArea(cardRect(m_pressRow), m_pressRow, layoutDirection()).contains(pos);
    m_pressPos = pos;
    m_dragging = false;
    m_pressClosed = false;
    m_pressOffset = 0;
    // A press on the open row continues from its current offset; a press elsewhere closes that
    // pane and is marked spent, so its release is no tap.
    if (m_openRow >= 0) {
        if (m_pressRow == m_openRow) {
            m_pressOffset = m_offset;
        } else {
            closeActions();
            m_pressClosed = true;
        }
    }
}

void QRCardList::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Banners do not slide.
    if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0 || m_pressClosed || isBanner(m_pressRow)
        || m_look.actions.isEmpty())
        return;
    const QPoint delta = event->position().toPoint() - m_pressPos;
    if (!m_dragging) {
        // A drag starts only when horizontal travel reaches the drag distance and exceeds vertical
        // travel, leaving vertical motion to scrolling.
        if (std::abs(delta.x()) < QApplication::startDragDistance() || std::abs(delta.x()) <= std::abs(delta.y()))
            return;
        m_dragging = true;
        m_slide->stop();
        m_closeAfter = false;
        // Dragging a row that is not open closes the open one at once and starts this one from 0.
        if (m_openRow != m_pressRow) {
            closeActions(false);
            m_openRow = m_pressRow;
            m_offset = 0;
            m_pressOffset = 0;
        }
    }
    // The offset is the offset at press time minus dragSign() times the horizontal travel, clamped
    // to [0, actionExtent()].
    setOffset(std::clamp(m_pressOffset - dragSign() * delta.x(), 0.0, actionExtent()));
}

void QRCardList::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Kept, because m_pressRow is cleared before any tap callback runs.
    const int pressRow = m_pressRow;
    // Whoever waits for the press to end hears of it once its tap has run.
    struct EndOfPress {
        QPointer<QRCardList> list;
        bool pressed;
        ~EndOfPress()
        {
            if (list && pressed)
                Q_EMIT list->pressEnded();
        }
    } endOfPress{this, pressRow >= 0};
    m_pressRow = -1;
    if (m_dragging) {
        m_dragging = false;
        // Past 40 % of the way it opens, else it falls back.
        if (m_offset >= actionExtent() * 0.4)
            animateTo(actionExtent(), false);
        else
            animateTo(0, true);
        return;
    }
    // A press that closed another pane, or that hit no row, ends here.
    if (m_pressClosed || pressRow < 0)
        return;
    // The card pressed, where it is now: the list may have been rebuilt since
    // the press (a tap on a banner must reach its undo whatever happened).
    const int row = rowOfKey(m_pressKey, pressRow);
    if (row < 0)
        return;
    const QPoint pos = event->position().toPoint();
    // A banner never slides, so any release that did not drag is its tap.
    if (!isBanner(row) && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        return;
    if (m_openRow == row) {
        // A tap on the slid card puts it back.
        closeActions();
        return;
    }
    const QRCard& card = m_cards.at(row);
    // A press that began in the status area runs onStatus when the card still has one, and onTap
    // otherwise.
    const std::function<void()> onTap = m_pressOnStatus && card.onStatus ? card.onStatus : card.onTap;
    if (onTap)
        onTap();
}

// A double click is handled as a fresh press, so its release can tap again.
void QRCardList::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void QRCardList::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    QPoint global;
    // Keyboard: the current row is scrolled into view and the menu opens at its centre. Mouse: the
    // row under the pointer is used.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        row = currentIndex().isValid() ? currentIndex().row() : -1;
        if (row >= 0) {
            scrollTo(m_model->index(row, 0));
            global = viewport()->mapToGlobal(cardRect(row).center());
        }
    } else {
        row = indexAt(viewport()->mapFromGlobal(event->globalPos())).row();
        global = event->globalPos();
    }
    event->accept();
    // Banners and empty space get no menu.
    if (row < 0 || isBanner(row))
        return;
    setCurrentIndex(m_model->index(row, 0));
    showMenu(row, global);
}

void QRCardList::showMenu(int row, QPoint globalPos)
{
    // Only one menu exists at a time; WA_DeleteOnClose frees each one when it closes.
    if (m_menu)
        m_menu->close();
    closeActions();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    // Each action looks its row up again by key when triggered, falling back to the row it was
    // opened on.
    const QString key = m_cards.at(row).key;
    for (const ActionLook& look : kActionLooks) {
        // Same rule as the pane: the look lists the action and the card has its callback.
        if (!offers(row, look.action))
            continue;
        QAction* a =
            menu->addAction(MaterialIcon::icon(look.icon, slideActionColor(look.action, s), 18), loc(look.labelKey));
        const Action action = look.action;
        connect(a, &QAction::triggered, this, [this, key, row, action] { trigger(rowOfKey(key, row), action); });
    }
    m_menu = menu;
    menu->popup(globalPos);
}

void QRCardList::keyPressEvent(QKeyEvent* event)
{
    // Delete without modifiers asks to remove the current row; trigger ignores banners and actions
    // the look lacks.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            trigger(currentIndex().row(), Action::remove);
        event->accept();
        return;
    }
    // Enter on a row does what a tap does (a banner undoes its deletion).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        const std::function<void()> onTap = m_cards.at(currentIndex().row()).onTap;
        event->accept();
        if (onTap)
            onTap();
        return;
    }
    // Escape closes an open pane; with none open the key goes to QListView.
    if (event->key() == Qt::Key_Escape && m_openRow >= 0) {
        closeActions();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void QRCardList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Rows span the viewport: lay them out again for a new width, which a
    // list that does not wrap skips on its own.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
    // A settled open pane grows or shrinks to the new full extent; it is left alone during an
    // animation or a drag.
    if (m_openRow >= 0 && isSettled() && !m_dragging)
        setOffset(actionExtent());
    placePane();
}

void QRCardList::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    // A hidden list gets no release: the press ends here.
    endPress();
}

void QRCardList::changeEvent(QEvent* event)
{
    // A change of direction closes the pane at once: its side and the drag direction both depend
    // on the layout direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        closeActions(false);
    QListView::changeEvent(event);
}
