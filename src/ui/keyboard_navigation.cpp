#include "ui/keyboard_navigation.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "core/theme/contrast.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

namespace {

// Marks a custom control that the keyboard clicks at its centre.
const char* kKeyTapProperty = "_lumora_key_tap";
// One line of a page, in pixels, for the wheel step.
constexpr int kLinePixels = 20;

bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// A control whose value the wheel changes: a slider (not a scroll bar), a spin
// box or a drop-down.
bool changesValueByWheel(const QWidget* w)
{
    return (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w))
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

// Whether the widget lies in the content a scroll area scrolls.
bool inScrolledContent(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return true;
    }
    return false;
}

// Whether the control or a part of it (a spin box's editor) has the focus.
bool holdsFocus(const QWidget* w)
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == w || w->isAncestorOf(focused));
}

bool usesTabItself(const QWidget* w)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->tabChangesFocus() && !rich->isReadOnly();
    return false;
}

// Whether any part of the control can be seen: every ancestor up to the window
// leaves some of it inside, except a scroll area's viewport, which the focus
// scrolls to it (a control collapsed to nothing or placed outside its parent
// would be a Tab stop no one sees).
bool canBeSeen(const QWidget* w, const QWidget* window)
{
    QRect area = w->rect();
    const QWidget* child = w;
    for (const QWidget* parent = w->parentWidget(); parent && !area.isEmpty(); parent = parent->parentWidget()) {
        area.translate(child->pos());
        const auto* scroller = parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                                                      : nullptr;
        if (scroller && scroller->viewport() == parent)
            area = parent->rect(); // scrolled into view when it takes the focus
        else
            area = area.intersected(parent->rect());
        if (parent == window)
            break;
        child = parent;
    }
    return !area.isEmpty();
}

// Rows from top to bottom; a control joins a row when its centre lies within
// the height of the row's first control. Each row runs from the reading start.
// Rows are made of the controls that hold no other stop; a control that holds
// others (a scroll area, a card with buttons inside) comes right before the
// first of them, so that a large container never swallows the rows it holds.
void sortInReadingOrder(QList<QWidget*>& widgets, const QWidget* window, bool rightToLeft)
{
    QList<QWidget*> containers;
    QList<QWidget*> leaves;
    for (QWidget* w : std::as_const(widgets)) {
        const bool holds = std::any_of(widgets.cbegin(), widgets.cend(),
                                       [w](const QWidget* other) { return other != w && w->isAncestorOf(other); });
        (holds ? containers : leaves).append(w);
    }
    struct Placed {
        QWidget* widget;
        QRect rect;
    };
    QList<Placed> placed;
    for (QWidget* w : std::as_const(leaves))
        placed.append({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.center().y() < b.rect.center().y(); });
    QList<QList<Placed>> rows;
    for (const Placed& p : placed) {
        if (!rows.isEmpty()) {
            const QRect& first = rows.last().first().rect;
            if (p.rect.center().y() >= first.top() && p.rect.center().y() <= first.bottom()) {
                rows.last().append(p);
                continue;
            }
        }
        rows.append(QList<Placed>{p});
    }
    widgets.clear();
    for (QList<Placed>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [rightToLeft](const Placed& a, const Placed& b) {
            return rightToLeft ? a.rect.center().x() > b.rect.center().x()
                               : a.rect.center().x() < b.rect.center().x();
        });
        for (const Placed& p : row)
            widgets.append(p.widget);
    }
    // The innermost containers first, each before the first stop it holds;
    // an outer one then lands before the inner.
    const auto depth = [](const QWidget* w) {
        int d = 0;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            ++d;
        return d;
    };
    std::stable_sort(containers.begin(), containers.end(),
                     [&depth](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    for (QWidget* container : std::as_const(containers)) {
        const auto first = std::find_if(widgets.begin(), widgets.end(),
                                        [container](const QWidget* w) { return container->isAncestorOf(w); });
        widgets.insert(first, container);
    }
}

} // namespace

// The ring drawn over the control that has the keyboard focus: a child of
// that control, so it moves, scrolls and clips with it.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(QWidget* target)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        hide();
        m_target = target;
        chooseColours(target);
        setParent(target);
        target->installEventFilter(this);
        setGeometry(target->rect());
        raise();
        show();
    }

    void release()
    {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = nullptr;
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target && event->type() == QEvent::Resize)
            setGeometry(m_target->rect());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        // The outer band along the control's edge, then (when the control's own
        // fill needs another colour) the inner band just inside it.
        const auto band = [&p, this](const QColor& colour, qreal inset) {
            const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
            const qreal radius = qMax<qreal>(0.0, qMin<qreal>(10.0 - inset + 1, qMin(r.width(), r.height()) / 2.0));
            p.setPen(QPen(colour, kBandWidth));
            p.drawRoundedRect(r, radius, radius);
        };
        band(m_outer, kBandWidth / 2.0);
        if (m_inner != m_outer)
            band(m_inner, kBandWidth * 1.5);
    }

private:
    static constexpr qreal kBandWidth = 2.0;

    // The colours the ring must stand out from: the page around the control
    // (the theme's surface) and what the control itself shows just inside its
    // edge (a filled button's fill), read from the control's own rendering, so
    // that nothing covering it for a moment (a fade, a sheet) misleads it.
    // Each band takes the first theme colour that contrasts 3:1 with what it touches.
    void chooseColours(QWidget* target)
    {
        const ColorScheme& cs = ScreenContext::theme(target).colorScheme;
        const QColor page = QColor(cs.surface.rgb());
        const QRect box = target->rect();
        const int inset = qMin(6, qMax(0, qMin(box.width(), box.height()) / 2 - 1));
        const QList<QPoint> inside = {{box.center().x(), box.top() + inset},
                                      {box.center().x(), box.bottom() - inset},
                                      {box.left() + inset, box.center().y()},
                                      {box.right() - inset, box.center().y()}};
        // Only the sampled pixels are rendered: a focus move paints four
        // pixels of the control, not all of it. The image holds the region's
        // bounding box, whose top left the rendering puts at the image's origin.
        QRegion sampled;
        for (const QPoint& point : inside)
            if (box.contains(point))
                sampled += QRect(point, QSize(1, 1));
        const QRect area = sampled.boundingRect();
        QImage shown(area.size(), QImage::Format_ARGB32);
        shown.fill(Qt::transparent);
        if (!sampled.isEmpty()) // an empty region would render the whole control
            target->render(&shown, QPoint(), sampled, QWidget::DrawChildren);
        const auto at = [&shown, &area, &page](QPoint point) -> std::optional<QColor> {
            if (!area.contains(point))
                return std::nullopt;
            // Where the control paints nothing (or only a tint), the page shows through.
            const QColor c = QColor::fromRgba(shown.pixel(point - area.topLeft()));
            const double a = c.alphaF();
            return QColor::fromRgbF(float(c.redF() * a + page.redF() * (1 - a)),
                                    float(c.greenF() * a + page.greenF() * (1 - a)),
                                    float(c.blueF() * a + page.blueF() * (1 - a)));
        };
        const QColor fill = mostCommonColour(inside, at).value_or(page);
        m_outer = firstContrasting({cs.primary, cs.onSurface}, page);
        m_inner = firstContrasting({m_outer, cs.onPrimary, cs.onSurface, cs.surface}, fill);
    }

    template <typename Sampler>
    static std::optional<QColor> mostCommonColour(const QList<QPoint>& points, const Sampler& at)
    {
        QList<QRgb> seen;
        for (const QPoint& point : points)
            if (const std::optional<QColor> c = at(point))
                seen << c->rgb();
        if (seen.isEmpty())
            return std::nullopt;
        QRgb best = seen.constFirst();
        for (const QRgb c : seen)
            if (seen.count(c) > seen.count(best))
                best = c;
        return QColor(best);
    }

    // The first candidate that contrasts 3:1 with the ground, else the one that contrasts most.
    static QColor firstContrasting(const QList<QColor>& candidates, const QColor& ground)
    {
        QColor best = candidates.constFirst();
        for (const QColor& c : candidates) {
            const QColor opaque = QColor(c.rgb());
            if (Contrast::ratio(opaque.rgb(), ground.rgb()) >= 3.0)
                return opaque;
            if (Contrast::ratio(opaque.rgb(), ground.rgb()) > Contrast::ratio(best.rgb(), ground.rgb()))
                best = opaque;
        }
        for (const QColor extreme : {QColor(Qt::black), QColor(Qt::white)})
            if (Contrast::ratio(extreme.rgb(), ground.rgb()) > Contrast::ratio(best.rgb(), ground.rgb()))
                best = extreme;
        return best;
    }

    QPointer<QWidget> m_target;
    QColor m_outer;
    QColor m_inner;
};

KeyboardNavigation::KeyboardNavigation(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

KeyboardNavigation::~KeyboardNavigation()
{
    if (m_ring)
        delete m_ring.data();
}

int KeyboardNavigation::wheelStep() { return qMax(1, QApplication::wheelScrollLines()) * kLinePixels; }

bool KeyboardNavigation::inWindow(const QObject* object) const
{
    const auto* w = qobject_cast<const QWidget*>(object);
    return w && m_window && (w == m_window || m_window->isAncestorOf(w));
}

bool KeyboardNavigation::wheelPassesOver(const QWidget* control) const
{
    if (inScrolledContent(control))
        return true;
    const OverlayHost* host = OverlayHost::of(m_window);
    return host && host->isInsideOverlay(control);
}

QWidget* KeyboardNavigation::scope() const
{
    if (OverlayHost* host = OverlayHost::of(m_window))
        if (QWidget* modal = host->topModal())
            return modal;
    return m_window;
}

QList<QWidget*> KeyboardNavigation::focusOrder() const
{
    QWidget* root = scope();
    OverlayHost* host = OverlayHost::of(m_window);
    QList<QWidget*> out;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(m_window) || w == m_ring)
            continue;
        // A widget whose focus goes to another (a scroll area's viewport) is reached through that one.
        if (w->focusProxy())
            continue;
        // Below a modal overlay nothing is reachable; toasts are never visited.
        if (root == m_window && host && host->isInsideOverlay(w))
            continue;
        if (!canBeSeen(w, m_window))
            continue;
        out.append(w);
    }
    sortInReadingOrder(out, m_window, m_window->layoutDirection() == Qt::RightToLeft);
    return out;
}

QWidget* KeyboardNavigation::visibleRing() const { return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr; }

bool KeyboardNavigation::moveFocus(bool forward)
{
    const QList<QWidget*> order = focusOrder();
    if (order.isEmpty())
        return false;
    QWidget* current = QApplication::focusWidget();
    qsizetype index = order.indexOf(current);
    if (index < 0 && current) {
        // Focus inside a control that is not itself visited (a viewport): take its visited ancestor.
        for (QWidget* w = current->parentWidget(); w && index < 0; w = w->parentWidget())
            index = order.indexOf(w);
    }
    qsizetype next;
    if (index < 0)
        next = forward ? 0 : order.size() - 1;
    else
        next = (index + (forward ? 1 : -1) + order.size()) % order.size();
    QWidget* target = order.at(next);
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Scroll the control into view inside its scroll area.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            if (area->widget() && area->widget()->isAncestorOf(target))
                area->ensureWidgetVisible(target, 8, 8);
            break;
        }
    }
    return true;
}

bool KeyboardNavigation::activate(QWidget* focused, QKeyEvent* key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool space = key->key() == Qt::Key_Space;
    if ((!enter && !space) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    m_lastActivated = focused;
    if (focused->property(kKeyTapProperty).toBool()) {
        const QPointF centre = QRectF(focused->rect()).center();
        const QPointF global = focused->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QPointer<QWidget> guard(focused);
        QApplication::sendEvent(focused, &press);
        if (guard)
            QApplication::sendEvent(focused, &release);
        return true;
    }
    // Space is the buttons' own key; Enter clicks them too.
    if (auto* button = qobject_cast<QAbstractButton*>(focused); button && enter) {
        button->click();
        return true;
    }
    return false;
}

bool KeyboardNavigation::escape()
{
    if (OverlayHost* host = OverlayHost::of(m_window)) {
        if (QWidget* modal = host->topModal()) {
            if (host->isDismissible(modal))
                host->close(modal, QVariant());
            return true; // a modal overlay that does not close takes the key
        }
        // A message bar that Esc closes goes before the page does.
        if (QWidget* bar = host->topEscapable()) {
            host->close(bar, OverlayHost::escapeResult());
            return true;
        }
    }
    return goBack();
}

bool KeyboardNavigation::goBack()
{
    Navigator* nav = m_window->findChild<Navigator*>();
    if (!nav || !nav->canPop())
        return false;
    if (nav->offerBackToTop())
        return true;
    QWidget* page = nav->top();
    // The page's own back button, so its way of going back runs.
    const QList<QAbstractButton*> buttons = page->findChildren<QAbstractButton*>(QStringLiteral("backButton"));
    for (QAbstractButton* back : buttons) {
        if (back->isVisibleTo(page) && back->isEnabled()) {
            back->click();
            return true;
        }
    }
    nav->pop();
    return true;
}

bool KeyboardNavigation::systemBack()
{
    if (OverlayHost* host = OverlayHost::of(m_window); host && host->topModal())
        return false;
    return goBack();
}

void KeyboardNavigation::prepare(QWidget* widget)
{
    // In a scrolling page or a sheet the wheel that passes over a value
    // control goes on past it: it never gives the control the focus (see the
    // Wheel event).
    if (changesValueByWheel(widget) && widget->focusPolicy() == Qt::WheelFocus && wheelPassesOver(widget))
        widget->setFocusPolicy(Qt::StrongFocus);
    if (widget->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(widget)
        || qobject_cast<QScrollBar*>(widget) || widget == m_ring || !widget->testAttribute(Qt::WA_SetCursor)
        || widget->cursor().shape() != Qt::PointingHandCursor)
        return;
    if (widget->parentWidget() && qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
        return; // a viewport
    widget->setFocusPolicy(Qt::TabFocus);
    widget->setProperty(kKeyTapProperty, true);
}

void KeyboardNavigation::showRing(QWidget* on)
{
    if (!m_ring)
        m_ring = new FocusRing(on);
    m_ring->follow(on);
}

void KeyboardNavigation::hideRing()
{
    if (m_ring)
        m_ring->release();
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (inWindow(watched))
            prepare(static_cast<QWidget*>(watched));
        break;
    case QEvent::MouseButtonPress:
        // The first stop of a press is the control under the pointer.
        if (inWindow(watched) && !m_pressSeen) {
            m_pressSeen = true;
            m_lastActivated = static_cast<QWidget*>(watched);
            // Back to the pointer: the ring goes until the keyboard moves the focus again.
            hideRing();
        }
        break;
    case QEvent::FocusIn:
        if (inWindow(watched) && watched != m_ring) {
            auto* focus = static_cast<QFocusEvent*>(event);
            if (isKeyboardReason(focus->reason()))
                showRing(static_cast<QWidget*>(watched));
            else
                hideRing();
        }
        break;
    case QEvent::FocusOut:
        if (m_ring && watched == m_ring->parent())
            hideRing();
        break;
    case QEvent::KeyPress: {
        if (!inWindow(watched))
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* focused = QApplication::focusWidget();
        const bool firstStop = watched == focused || (!focused && watched == m_window);
        if (firstStop && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            && !(focused && usesTabItself(focused))) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            if (moveFocus(forward))
                return true;
        }
        if (firstStop && focused && activate(focused, key))
            return true;
        // Esc that no control used arrives at the window last.
        if (watched == m_window && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier
            && escape())
            return true;
        // Alt+Left goes back one page while no overlay is open.
        if (firstStop && key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier && systemBack())
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressSeen = false;
        // The mouse's back button goes back one page while no overlay is open.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && inWindow(watched) && systemBack())
            return true;
        break;
    case QEvent::Wheel: {
        // A slider, spin box or drop-down in a scrolling page, or in a sheet or
        // dialog over the page, takes the wheel only while it has the focus:
        // else the wheel goes on to its parents (an event ignored by a filter
        // travels on), and the page or the sheet scrolls.
        if (auto* control = qobject_cast<QWidget*>(watched); control && changesValueByWheel(control)
            && inWindow(control) && wheelPassesOver(control) && !holdsFocus(control)) {
            event->ignore();
            return true;
        }
        // A page's scroll area moves by the platform's step per notch.
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
        if (!area || area->viewport() != viewport || !inWindow(area))
            break;
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!wheel->pixelDelta().isNull() || wheel->modifiers() != Qt::NoModifier)
            break;
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = area->verticalScrollBar();
        int notch = delta.y();
        if (notch == 0 || bar->maximum() == bar->minimum()) {
            bar = area->horizontalScrollBar();
            notch = delta.x() != 0 ? delta.x() : delta.y();
        }
        if (notch == 0 || bar->maximum() == bar->minimum())
            break;
        bar->setValue(bar->value() - notch * wheelStep() / 120);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
