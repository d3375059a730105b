/*
 * Manages overlay layers as child widgets of the host's window. Each OverlayLayer wraps one
 * content widget and either fills the window with a painted barrier or shrinks to the content's
 * own rectangle. show() appends a layer, lays everything out and suspends until close() emits the
 * layer's PageCompleter. m_layers holds layers oldest first, and the searches for a top overlay
 * walk it backwards. Band messages are laid out side by side by placeBand(), and relayout() also
 * reserves the band's height as the navigator's top margin. The host watches the window's resizes
 * and the navigator's didPop to relayout and to close modal overlays of a page that left.
 */
#include "ui/overlay_host.h"

#include <QCoroSignal>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "ui/keyboard_navigation.h"
#include "ui/navigator.h"

namespace {
// of() finds the host by walking up parents looking for this window property.
const char* kHostProperty = "_lumora_overlay_host";
}

// One overlay: the barrier (when modal) with the content placed on it.
class OverlayLayer : public QWidget {
public:
    // The layer is parented to the host's window, and the content becomes the layer's child, so
    // deleting the layer deletes the content as well.
    OverlayLayer(OverlayHost* host, QWidget* content, const OverlayHost::Options& options)
        : QWidget(host->window())
        , host(host)
        , content(content)
        , options(options)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        content->setParent(this);
        content->show();
        // Without a barrier the layer covers only the content, so it paints no background of its
        // own.
        if (!options.barrier)
            setAttribute(Qt::WA_TranslucentBackground);
    }

    void place(const QRect& area)
    {
        // With area 800x600, margins 16 and a centred 300x200 hint, inner is 768x568 at (16,16), x
        // = 16 + (768-300)/2 = 250 and y = 16 + (568-200)/2 = 200.
        const QRect inner = area.marginsRemoved(options.margins);
        // Within the content's own bounds (a card of fixed width), which its
        // geometry keeps to whatever it is given: centred as it will be.
        QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
        hint = hint.expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
        hint = hint.boundedTo(inner.size());
        // With full width, only content that is horizontally centred and not pinned to the top or
        // bottom keeps the inner width; sheets and bars pinned to an edge span the whole area and
        // ignore the side margins.
        if (options.fullWidth)
            hint.setWidth(options.alignment & Qt::AlignHCenter
                                  && !(options.alignment & (Qt::AlignTop | Qt::AlignBottom))
                              ? inner.width()
                              : area.width());
        // Height-for-width is computed after the width is settled and is still capped by the inner
        // height.
        if (content->hasHeightForWidth())
            hint.setHeight(qMin(content->heightForWidth(hint.width()), inner.height()));
        const int left = options.fullWidth ? area.left() : inner.left();
        const int width = options.fullWidth ? area.width() : inner.width();
        int x = left + (width - hint.width()) / 2;
        // Left or right alignment overrides the centring and keeps to the inner margins, even with
        // full width.
        if (options.alignment & Qt::AlignLeft)
            x = inner.left();
        else if (options.alignment & Qt::AlignRight)
            x = inner.right() - hint.width() + 1;
        int y = inner.top() + (inner.height() - hint.height()) / 2;
        if (options.alignment & Qt::AlignTop)
            y = options.fullWidth ? area.top() : inner.top();
        else if (options.alignment & Qt::AlignBottom)
            y = (options.fullWidth ? area.bottom() : inner.bottom()) - hint.height() + 1;
        const QRect contentRect(QPoint(x, y), hint);
        if (options.barrier) {
            setGeometry(area);
            // Content geometry is relative to the layer, hence the translation by the area's
            // origin.
            content->setGeometry(contentRect.translated(-area.topLeft()));
        } else {
            setGeometry(contentRect);
            content->setGeometry(QRect(QPoint(0, 0), hint));
        }
    }

    QPointer<OverlayHost> host;
    QPointer<QWidget> content;
    OverlayHost::Options options;
    // Set by show(); close() takes and clears it, so done is emitted once.
    PageCompleter* completer = nullptr;
    // Set by cover(): the layer stays open but hidden, and topModal, topEscapable and the band
    // skip it.
    bool covered = false;
    // The page a modal overlay belongs to: the page on top when it opened.
    QPointer<QWidget> page;

protected:
    bool event(QEvent* event) override
    {
        // The content's size hint changed (a field shows its error line):
        // placed again, so that it grows rather than squeezing what it holds.
        if (event->type() == QEvent::LayoutRequest && host)
            host->relayout();
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!options.barrier)
            return;
        QPainter p(this);
        p.fillRect(rect(), options.barrierColor);
    }

    // Clicks are always accepted, so they never reach the widgets below, even on a barrier that
    // cannot be dismissed; only a click outside the content on a dismissible barrier closes the
    // overlay with a null result.
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (options.barrier && options.barrierDismissible && content
            && !content->geometry().contains(event->position().toPoint()))
            host->close(content, QVariant());
    }
};

OverlayHost::OverlayHost(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_keyboard(new KeyboardNavigation(window, this))
{
    window->setProperty(kHostProperty, QVariant::fromValue(this));
    // Resize and layout requests on the window trigger relayout.
    window->installEventFilter(this);
}

// Closing everything completes each pending show() with a null result.
OverlayHost::~OverlayHost() { closeAll(); }

QCoro::Task<QVariant> OverlayHost::show(QWidget* content, Options options)
{
    auto* layer = new OverlayLayer(this, content, options);
    auto* completer = new PageCompleter(this);
    layer->completer = completer;
    // The page on top is recorded now so that closeOverlaysOf can match it later; overlays without
    // a barrier belong to no page.
    if (options.barrier)
        layer->page = pageOnTop();
    m_layers.append(layer);
    // Laid out before being shown, so the first paint is already in place.
    relayout();
    if (!options.band) { // the band shows its messages as room allows
        layer->show();
        layer->raise();
    }
    if (options.barrier)
        content->setFocus();
    Q_EMIT overlayShown(content, options);
    QCoro::Task<QVariant> closing = qCoro(completer, &PageCompleter::done);
    const QVariant result = co_await std::move(closing);
    completer->deleteLater();
    co_return result;
}

void OverlayHost::showAndForget(QWidget* content, Options options)
{
    [](QCoro::Task<QVariant> t) -> QCoro::Task<> { co_await std::move(t); }(show(content, options));
}

// The layer leaves m_layers and hides at once but is deleted later, together with its content; a
// second close of the same content finds no layer and returns false.
bool OverlayHost::close(QWidget* content, const QVariant& result)
{
    OverlayLayer* layer = layerOf(content);
    if (!layer)
        return false;
    m_layers.removeOne(layer);
    layer->hide();
    layer->deleteLater();
    PageCompleter* completer = layer->completer;
    layer->completer = nullptr;
    // Only closing a band message needs a relayout, since the freed room may let an older waiting
    // message show.
    if (layer->options.band)
        relayout();
    Q_EMIT overlayClosed(content, result);
    // done fires last, so the awaiting code resumes with the overlay already gone from m_layers
    // and overlayClosed already sent.
    if (completer)
        Q_EMIT completer->done(result);
    return true;
}

void OverlayHost::closeAll()
{
    while (!m_layers.isEmpty()) {
        OverlayLayer* layer = m_layers.last();
        // close() fails once the layer's content is gone, because layerOf cannot match a null
        // content. Such a layer is dropped by hand; otherwise the loop would never end.
        if (!close(layer->content, QVariant())) {
            m_layers.removeLast();
            layer->deleteLater();
        }
    }
}

bool OverlayHost::isShown(const QWidget* content) const { return layerOf(content) != nullptr; }

Navigator* OverlayHost::navigator()
{
    // The navigator is looked up lazily, since it may be created after the host. If it is
    // destroyed, the QPointer goes null and the next call finds and connects a new one.
    if (!m_navigator) {
        m_navigator = m_window->findChild<Navigator*>();
        if (!m_navigator)
            return nullptr;
        connect(m_navigator->observer(), &RouteObserver::didPop, this, &OverlayHost::closeOverlaysOf);
    }
    return m_navigator;
}

QWidget* OverlayHost::pageOnTop()
{
    Navigator* nav = navigator();
    return nav ? nav->top() : nullptr;
}

void OverlayHost::closeOverlaysOf(QWidget* page)
{
    // Newest first, so an overlay opened from another closes before it. Each
    // close resumes whoever awaited the overlay, which may close others itself.
    QList<QPointer<QWidget>> owned;
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i)
        if (m_layers.at(i)->page == page && m_layers.at(i)->content)
            owned << m_layers.at(i)->content;
    // The guarded pointers skip contents that an earlier close, through the code it resumed, has
    // already closed.
    for (const QPointer<QWidget>& content : owned)
        if (content)
            close(content, QVariant());
}

QWidget* OverlayHost::pageOf(const QWidget* content) const
{
    const OverlayLayer* layer = layerOf(content);
    return layer ? layer->page.data() : nullptr;
}

QWidget* OverlayHost::topModal() const
{
    // Walks newest first and skips covered layers, so an overlay hidden by cover() is not the top
    // modal.
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i)
        if (m_layers.at(i)->options.barrier && m_layers.at(i)->content && !m_layers.at(i)->covered)
            return m_layers.at(i)->content;
    return nullptr;
}

QWidget* OverlayHost::topEscapable() const
{
    for (qsizetype i = m_layers.size() - 1; i >= 0; --i) {
        const OverlayLayer* l = m_layers.at(i);
        if (!l->options.barrier && l->options.escapeCloses && l->content && !l->covered)
            return l->content;
    }
    return nullptr;
}

QList<QWidget*> OverlayHost::cover()
{
    QList<QWidget*> hidden;
    // Band messages are hidden too. Only the layers hidden here are returned, so uncover()
    // restores exactly these and leaves layers covered earlier alone.
    for (OverlayLayer* l : std::as_const(m_layers))
        if (l->content && !l->covered) {
            l->covered = true;
            l->hide();
            hidden << l->content;
        }
    relayout();
    return hidden;
}

void OverlayHost::uncover(const QList<QWidget*>& contents)
{
    for (QWidget* content : contents)
        if (OverlayLayer* l = layerOf(content); l && l->covered) {
            l->covered = false;
            l->show();
            l->raise();
        }
    relayout();
}

bool OverlayHost::isDismissible(const QWidget* content) const
{
    const OverlayLayer* layer = layerOf(content);
    return layer && layer->options.barrier && layer->options.barrierDismissible;
}

bool OverlayHost::isInsideOverlay(const QWidget* widget) const
{
    for (OverlayLayer* l : m_layers)
        if (l == widget || l->isAncestorOf(widget))
            return true;
    return false;
}

QList<QWidget*> OverlayHost::contents() const
{
    QList<QWidget*> out;
    for (OverlayLayer* l : m_layers)
        if (l->content)
            out << l->content;
    return out;
}

OverlayHost* OverlayHost::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHostProperty);
        // Stops at the first widget that carries the property, normally the window.
        if (v.isValid())
            return v.value<OverlayHost*>();
    }
    return nullptr;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        relayout();
    return QObject::eventFilter(watched, event);
}

void OverlayHost::relayout()
{
    if (!m_window)
        return;
    const QRect area = m_window->rect();
    // The band: at the top of the page stack's area when it shows, else of the window's.
    Navigator* nav = navigator();
    const bool ownStack = nav && nav->window() == m_window;
    const bool pageArea = ownStack && nav->isVisible();
    // When the navigator is visible in this window, the band sits at the top of its area;
    // otherwise at the window's top. With the navigator at (0,40) sized 1000x700, the band is
    // (0,40,1000,60).
    const QRect page = pageArea ? QRect(nav->mapTo(m_window, QPoint(0, 0)), nav->size()) : area;
    QList<OverlayLayer*> messages;
    for (OverlayLayer* l : std::as_const(m_layers)) {
        if (!l->content)
            continue;
        // Overlays outside the band are placed over the whole window rectangle.
        if (!l->options.band)
            l->place(area);
        else if (!l->covered)
            messages << l;
    }
    placeBand(messages, QRect(page.left(), page.top(), page.width(), kBandHeight));
    // The page stack keeps the band free at all times, so no page moves when a message comes or goes.
    m_bandHeight = ownStack ? kBandHeight : 0;
    // Margins are set only when they differ, so the navigator is not re-laid out on every
    // relayout.
    if (ownStack && nav->contentsMargins() != QMargins(0, m_bandHeight, 0, 0))
        nav->setContentsMargins(0, m_bandHeight, 0, 0);
}

void OverlayHost::placeBand(QList<OverlayLayer*> messages, const QRect& band)
{
    // The newest messages that fit side by side at their narrowest width; the
    // older ones wait, hidden, for room.
    const auto slot = [&](const QList<OverlayLayer*>& row) {
        // Each message's width is the band width less all side margins, divided by the number of
        // messages in the row.
        int gaps = 0;
        for (const OverlayLayer* l : row)
            gaps += l->options.margins.left() + l->options.margins.right();
        return (band.width() - gaps) / int(std::max<qsizetype>(1, row.size()));
    };
    QList<OverlayLayer*> row = messages;
    // The oldest message drops first until each fits at kBandMessageMinWidth, and at least one is
    // always kept. With a 1000-wide band and margins of 16 per side, three messages get
    // (1000-96)/3 = 301; a fourth gives (1000-128)/4 = 218, so the oldest waits.
    while (row.size() > 1 && slot(row) < kBandMessageMinWidth)
        row.removeFirst();
    for (OverlayLayer* l : std::as_const(messages))
        if (!row.contains(l))
            l->hide();
    if (row.isEmpty())
        return;
    // The max with 1 keeps widths positive when the band is narrower than its margins.
    const int each = std::max(1, slot(row));
    QList<QRect> rects;
    int total = 0;
    for (const OverlayLayer* l : std::as_const(row)) {
        const QMargins& m = l->options.margins;
        // A message is as wide as its size hint, but never wider than its slot.
        const int width = std::min(each, std::max(1, l->content->sizeHint().width()));
        const int height = std::max(1, band.height() - m.top() - m.bottom());
        rects << QRect(0, band.top() + m.top(), width, height);
        total += m.left() + width + m.right();
    }
    // The row stands centred in the band, its first message at the leading edge.
    const bool rightToLeft = m_window->layoutDirection() == Qt::RightToLeft;
    // The total includes every margin, so the row, margins and all, is centred in the band.
    int x = band.left() + (band.width() - total) / 2;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // In right-to-left layouts the row is walked in reverse, so the first message still lands
        // at the leading edge.
        const qsizetype at = rightToLeft ? row.size() - 1 - i : i;
        OverlayLayer* l = row.at(at);
        const QMargins& m = l->options.margins;
        QRect r = rects.at(at);
        r.moveLeft(x + m.left());
        x += m.left() + r.width() + m.right();
        l->setGeometry(r);
        l->content->setGeometry(QRect(QPoint(0, 0), r.size()));
        // Only messages that are not visible yet are shown and raised; ones already visible keep
        // their stacking order.
        if (!l->isVisible()) {
            l->show();
            l->raise();
        }
    }
}

OverlayLayer* OverlayHost::layerOf(const QWidget* content) const
{
    // A null content never matches, so a layer whose content was deleted cannot be found.
    if (!content)
        return nullptr;
    for (OverlayLayer* l : m_layers)
        if (l->content == content)
            return l;
    return nullptr;
}
