/*
 * Shows a screen's short messages in one of two ways. If the window has an overlay host, the
 * message becomes that window's toast; otherwise it appears in a floating bar built over the
 * bottom of the screen. A single-shot timer hides the bar when the duration ends, and clicking the
 * bar hides it too. An event filter on the screen re-places the bar on resize. The area is a
 * QObject child of its screen, which lets of() find it by walking up the parent chain.
 */
#include "widgets/common/screen_message_area.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"

namespace {

// kMargin is the gap between the bar and the screen's side and bottom edges; kMaxWidth caps the
// bar's width.
constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;

// The bar: a rounded panel that closes when clicked.
class MessageBar : public QFrame {
public:
    explicit MessageBar(QWidget* parent, std::function<void()> onClick)
        : QFrame(parent)
        , m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("screenMessageBar"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// Parented to the screen, so the area is destroyed along with it; the timer is parented to the
// area.
ScreenMessageArea::ScreenMessageArea(QWidget* screen)
    : QObject(screen)
    , m_screen(screen)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("screenMessageArea"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ScreenMessageArea::dismiss);
    screen->installEventFilter(this);
}

ScreenMessageArea::~ScreenMessageArea() = default;

ScreenMessageArea* ScreenMessageArea::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Looks only at direct children of each ancestor and stops at the window, so an area belonging
    // to another window is never reused. Example: a label in a card in a screen that has an area
    // finds the screen's area on the third step.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* area = w->findChild<ScreenMessageArea*>(QString(), Qt::FindDirectChildrenOnly))
            return area;
        if (w->isWindow())
            break;
    }
    // The new area becomes a direct child of the window, so later calls from the same window find
    // it and no duplicate is created.
    return new ScreenMessageArea(widget->window());
}

void ScreenMessageArea::show(const QString& text, Tone tone, int durationMs)
{
    // In a window with overlays the message is the window's toast, in the one
    // style of every message of the program.
    if (OverlayHost::of(m_screen)) {
        // Dismissing first clears any earlier toast of ours, or the bar, before the new message
        // appears.
        dismiss();
        m_tone = tone;
        switch (tone) {
        case Tone::error:
            CustomSnackBar::showError(m_screen, text);
            break;
        case Tone::success:
            CustomSnackBar::showSuccess(m_screen, text);
            break;
        case Tone::neutral:
            CustomSnackBar::showNeutral(m_screen, text, durationMs);
            break;
        }
        // The toast just shown is remembered so that dismiss and isShowing act on it only while it
        // is still the current toast; once another message replaces it, this area reports nothing
        // showing.
        m_toast = CustomSnackBar::currentToast();
        m_toastText = text;
        Q_EMIT messageShown(text, tone);
        return;
    }
    // The bar and its word-wrapping label are built once, on the first message shown without an
    // overlay host, and then reused.
    if (!m_bar) {
        m_bar = new MessageBar(m_screen, [this] { dismiss(); });
        auto* layout = new QHBoxLayout(m_bar);
        layout->setContentsMargins(16, 12, 16, 12);
        m_label = new QLabel(m_bar);
        m_label->setObjectName(QStringLiteral("screenMessageText"));
        m_label->setWordWrap(true);
        layout->addWidget(m_label);
        auto* shadow = new QGraphicsDropShadowEffect(m_bar);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 3);
        shadow->setColor(QColor(0, 0, 0, 70));
        m_bar->setGraphicsEffect(shadow);
    }
    m_tone = tone;
    m_label->setText(text);
    restyle();
    m_bar->show();
    place();
    m_bar->raise();
    // Negative durations are clamped to zero, so the timer fires on the next event-loop pass and
    // the message goes away almost at once.
    m_timer->start(std::max(0, durationMs));
    Q_EMIT messageShown(text, tone);
}

void ScreenMessageArea::dismiss()
{
    // Only our own toast is closed; a toast that another message has since put up stays.
    if (m_toast && CustomSnackBar::currentToast() == m_toast)
        CustomSnackBar::dismissCurrent();
    m_toast = nullptr;
    m_timer->stop();
    if (m_bar)
        m_bar->hide();
}

bool ScreenMessageArea::isShowing() const
{
    // If the toast has been deleted, the QPointer is null and the check falls through to the bar.
    if (m_toast)
        return CustomSnackBar::currentToast() == m_toast;
    return m_bar && !m_bar->isHidden();
}

QString ScreenMessageArea::currentText() const
{
    if (m_toast)
        return isShowing() ? m_toastText : QString();
    return isShowing() ? m_label->text() : QString();
}

QWidget* ScreenMessageArea::bar() const { return m_toast ? m_toast.data() : m_bar.data(); }

void ScreenMessageArea::restyle()
{
    const ThemeData theme = ScreenContext::theme(m_screen);
    QColor background;
    QColor foreground;
    switch (m_tone) {
    case Tone::neutral:
        background = theme.colorScheme.inverseSurface;
        foreground = theme.colorScheme.onInverseSurface;
        break;
    case Tone::error:
        // Error and success colours are fixed red and green with white text, whatever the theme;
        // only the neutral tone follows the theme.
        background = QColor(0xFFD32F2F);
        foreground = Qt::white;
        break;
    case Tone::success:
        background = QColor(0xFF388E3C);
        foreground = Qt::white;
        break;
    }
    m_bar->setStyleSheet(QStringLiteral("#screenMessageBar { background: %1; border-radius: 8px; }")
                             .arg(ControlStyle::cssColor(background)));
    ResponsiveText::bodyLarge(m_screen, foreground).applyTo(m_label);
}

void ScreenMessageArea::place()
{
    if (!m_bar)
        return;
    // Example: a 400-wide screen gives 368; a 1000-wide screen gives 968, capped to 560; a 20-wide
    // screen gives -12, clamped to 0.
    const int available = m_screen->width() - 2 * kMargin;
    const int width = std::max(0, std::min(available, kMaxWidth));
    // The layout's height for the wrapped label is used when it reports one, otherwise the size
    // hint. Example: screen 1000×800, width 560, height 60 places the bar at x 220, y 724.
    const int height = m_bar->heightForWidth(width) > 0 ? m_bar->heightForWidth(width) : m_bar->sizeHint().height();
    m_bar->setGeometry((m_screen->width() - width) / 2, m_screen->height() - kMargin - height, width, height);
}

bool ScreenMessageArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_screen) {
        if (event->type() == QEvent::Resize && isShowing())
            place();
        else if (event->type() == QEvent::ChildAdded && isShowing())
            m_bar->raise();
    }
    // The event is always passed on, never consumed.
    return QObject::eventFilter(watched, event);
}
