#include "widgets/common/custom_snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <stdexcept>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/keyboard_navigation.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/undo_timing.h"

namespace {

constexpr int kShadow = 6; // room around the box for its shadow
constexpr qreal kRadius = 12.0;
constexpr int kEdgeMargin = 16; // between the page edges and a toast or bar
constexpr int kUndoMaxWidth = 600;

// The process-wide toast: its overlay content, the host showing it, and its timer.
struct ToastState {
    QPointer<QWidget> entry;
    QPointer<OverlayHost> host;
    QPointer<QTimer> timer;
    int shown = 0; // toasts shown so far
    int noticesShown = 0; // notices shown so far
};

ToastState& toastState()
{
    static ToastState s;
    return s;
}

QList<std::weak_ptr<UndoBarController>>& undoBars()
{
    static QList<std::weak_ptr<UndoBarController>> bars;
    return bars;
}

std::weak_ptr<UndoBarController>& currentNotice()
{
    static std::weak_ptr<UndoBarController> notice;
    return notice;
}

QPointer<OverlayHost>& rootHostRef()
{
    static QPointer<OverlayHost> host;
    return host;
}

// The ease-out curve: a cubic Bézier through (0.25, 0.1) and (0.25, 1.0).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Room above and below a message of the band, beside its shadow rim, and
// inside its box above and below its row: a close control (36) and two lines
// of text fit the band's height.
constexpr int kBandGap = 2;
constexpr int kBandPadding = 4;
static_assert(OverlayHost::kBandHeight >= 2 * (kBandGap + kShadow + kBandPadding) + 36);

// Margins that keep an overlay inside the page area of the root navigator
// (above the house-ads strip), `edge` pixels from its sides and bottom.
QMargins pageMargins(QWidget* context, OverlayHost* host, int edge)
{
    QWidget* window = host->window();
    QRect page = window->rect();
    if (AppContext* ctx = AppContext::of(context))
        if (Navigator* nav = ctx->navigator(); nav && nav->window() == window && nav->isVisible())
            page = QRect(nav->mapTo(window, QPoint(0, 0)), nav->size());
    const QRect area = window->rect();
    return QMargins(page.left() - area.left() + edge, edge, area.right() - page.right() + edge,
                    area.bottom() - page.bottom() + edge);
}

void paintShadowedBox(QPainter& p, const QRectF& box, const QColor& fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = kShadow; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
        p.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, fill);
}

// The message of a band's toast or notice: as many lines as the band's height
// holds, the last one cut with an ellipsis when the text needs more; the
// whole text stays the label's text (and becomes its tooltip when cut).
class BandMessageLabel : public QLabel {
public:
    BandMessageLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QRect area = contentsRect();
        const QFontMetrics metrics(font());
        const int lineHeight = std::max(1, metrics.lineSpacing());
        const int maxLines = std::max(1, area.height() / lineHeight);
        // The base direction is the page's, so a sentence of a right-to-left
        // language that begins with a Latin name still reads from the right.
        QTextOption option(Qt::AlignLeading | Qt::AlignVCenter);
        option.setWrapMode(QTextOption::WordWrap);
        option.setTextDirection(layoutDirection());
        QTextLayout layout(text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QTextLine> lines;
        bool cut = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            lines << line;
        }
        layout.endLayout();
        const int top = area.top() + (area.height() - int(lines.size()) * lineHeight) / 2;
        // The label's own side, taken as it is: the painter would mirror a
        // plain right alignment again under the application's direction.
        const Qt::Alignment side =
            Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QTextLine& line = lines.at(i);
            const QRect row(area.left(), top + int(i) * lineHeight, area.width(), lineHeight);
            const bool last = i == lines.size() - 1;
            QString shown = text().mid(line.textStart(), last && cut ? -1 : line.textLength());
            if (last && cut)
                shown = metrics.elidedText(shown.simplified(), Qt::ElideRight, area.width());
            p.drawText(row, int(side | Qt::AlignVCenter), shown.trimmed());
        }
        const QString tip = cut ? text() : QString();
        if (toolTip() != tip)
            setToolTip(tip);
    }
};

} // namespace

// The toast: icon, message and copy hint in a rounded shadowed box that fades in.
class ToastWidget : public QWidget {
public:
    ToastWidget(QWidget* context, const QString& message, const QColor& background, const QColor& foreground,
                char32_t icon, const std::optional<QString>& copyText)
        : m_context(context)
        , m_message(message)
        , m_background(background)
        , m_copyText(copyText)
    {
        setObjectName(QStringLiteral("toast"));
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kShadow + 16, kShadow + kBandPadding, kShadow + 12, kShadow + kBandPadding);
        row->setSpacing(12);
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("toastIcon"));
        iconLabel->setPixmap(MaterialIcon::pixmap(icon, foreground, 22, 2.0));
        iconLabel->setFixedSize(22, 22);
        row->addWidget(iconLabel, 0, Qt::AlignVCenter);
        m_text = new BandMessageLabel(message, this);
        m_text->setObjectName(QStringLiteral("toastMessage"));
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        ResponsiveText::bodyMedium(context, foreground, 500).applyTo(m_text);
        row->addWidget(m_text, 1);
        auto* copy = new QLabel(this);
        copy->setObjectName(QStringLiteral("toastCopyIcon"));
        copy->setPixmap(MaterialIcon::pixmap(MaterialIcon::contentCopy, atOpacity(foreground, 0.7), 16, 2.0));
        copy->setFixedSize(16, 16);
        row->addWidget(copy, 0, Qt::AlignVCenter);

        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.0);
        setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(CustomSnackBar::fadeInMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(easeOut());
        fade->start();
    }

    QString message() const { return m_message; }

    // Spans the page area; the overlay bounds the width and asks for the height.
    QSize sizeHint() const override { return QSize(100000, layout()->sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintShadowedBox(p, QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow), m_background);
    }

    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            handleCopy();
    }

private:
    void handleCopy()
    {
        const QString text = m_copyText.value_or(m_message);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(text);
        if (clipboard->text() != text)
            return; // the write failed: the toast stays until its timer ends it
        onCopied();
    }

    void onCopied()
    {
        QPointer<QWidget> context = m_context;
        QPointer<OverlayHost> host = toastState().host;
        CustomSnackBar::dismissCurrent();
        QTimer::singleShot(0, qApp, [context, host] {
            if (context && host)
                CustomSnackBar::showCopied(context);
        });
    }

    QPointer<QWidget> m_context;
    QString m_message;
    QColor m_background;
    std::optional<QString> m_copyText;
    QLabel* m_text;
};

namespace {

// An undo bar or a notice: the message and one action in a floating rounded
// box; a notice also has a close control and closes by itself after its time,
// which waits while the pointer is on it.
class MessageBarWidget : public QWidget {
public:
    enum class Kind {
        undo,
        notice,
    };

    MessageBarWidget(QWidget* context, Kind kind, const QString& message, const QString& actionLabel,
                     std::shared_ptr<UndoBarController> controller, std::function<void()> onAction)
        : m_controller(std::move(controller))
    {
        const QString prefix = kind == Kind::undo ? QStringLiteral("undo") : QStringLiteral("notice");
        setObjectName(prefix + QStringLiteral("Bar"));
        setAttribute(Qt::WA_TranslucentBackground);
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        m_background = s.inverseSurface;
        auto* row = new QHBoxLayout(this);
        // More room before the message than after the controls, on the reading side.
        const int start = kShadow + 16;
        const int end = kShadow + (kind == Kind::notice ? 4 : 8);
        const bool rightToLeft = context->layoutDirection() == Qt::RightToLeft;
        const int vertical = kShadow + (kind == Kind::notice ? kBandPadding : 6);
        row->setContentsMargins(rightToLeft ? end : start, vertical, rightToLeft ? start : end, vertical);
        row->setSpacing(8);
        QLabel* text = kind == Kind::notice ? new BandMessageLabel(message, this) : new QLabel(message, this);
        text->setObjectName(prefix + QStringLiteral("Message"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        ResponsiveText::bodyMedium(context, s.onInverseSurface).applyTo(text);
        row->addWidget(text, 1);
        auto* action = new QPushButton(actionLabel, this);
        action->setObjectName(prefix + QStringLiteral("Action"));
        action->setCursor(Qt::PointingHandCursor);
        action->setFlat(true);
        action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " padding: 8px 12px; border-radius: 8px; font-weight: 600; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(ControlStyle::cssColor(s.inversePrimary),
                                       ControlStyle::cssColor(atOpacity(s.inversePrimary, 0.12))));
        row->addWidget(action, 0, Qt::AlignVCenter);
        std::weak_ptr<UndoBarController> weak = m_controller;
        connect(action, &QPushButton::clicked, this, [weak, onAction = std::move(onAction)] {
            if (onAction)
                onAction();
            if (auto c = weak.lock())
                c->close(SnackBarClosedReason::action);
        });
        if (kind == Kind::undo)
            return;
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("noticeClose"));
        close->setCursor(Qt::PointingHandCursor);
        close->setAutoRaise(true);
        close->setIcon(MaterialIcon::icon(MaterialIcon::close, s.onInverseSurface, 20));
        close->setIconSize(QSize(20, 20));
        close->setFixedSize(36, 36);
        close->setToolTip(AppLocalizations::translate(QStringLiteral("close")));
        close->setAccessibleName(close->toolTip());
        close->setStyleSheet(
            QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 18px; }"
                           "QToolButton:hover { background: %1; }")
                .arg(ControlStyle::cssColor(atOpacity(s.onInverseSurface, 0.12))));
        row->addWidget(close, 0, Qt::AlignVCenter);
        connect(close, &QToolButton::clicked, this, [weak] {
            if (auto c = weak.lock())
                c->close(SnackBarClosedReason::dismiss);
        });
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [weak] {
            if (auto c = weak.lock())
                c->close(SnackBarClosedReason::timeout);
        });
        m_timer->start(CustomSnackBar::noticeDurationMs);
    }

    QSize sizeHint() const override { return QSize(kUndoMaxWidth, layout()->sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintShadowedBox(p, QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow), m_background);
    }

    // A notice waits while the pointer is on it, and takes its whole time again after.
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        if (m_timer)
            m_timer->stop();
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        if (m_timer)
            m_timer->start(CustomSnackBar::noticeDurationMs);
    }

private:
    std::shared_ptr<UndoBarController> m_controller; // kept alive while the bar is shown
    QColor m_background;
    QTimer* m_timer = nullptr;
};

// Where an undo bar stood, for a moment after it went: it takes the presses
// meant for the bar, so that they never reach what lies below.
class UndoBarHeldPlace : public QWidget {
public:
    explicit UndoBarHeldPlace(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("undoBarHeldPlace"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// The message area of undo bars and notices: the root window's overlay host,
// else the host of the caller's window. Called from slots and coroutines, it
// never throws: a context without a window only gives no bar (and a warning).
OverlayHost* messageArea(QWidget* context, const char* what)
{
    OverlayHost* host = context ? UndoSnackHelper::rootHost() : nullptr;
    if (context && !host)
        host = OverlayHost::of(context);
    if (!host)
        qCWarning(lcUi) << what << "not shown: context is not mounted";
    return host;
}

// A bar floats without a barrier, centred, at the top or the bottom of the page area.
OverlayHost::Options barOptions(Qt::Alignment edge, const QMargins& margins)
{
    OverlayHost::Options options;
    options.barrier = false;
    options.barrierDismissible = false;
    options.alignment = edge | Qt::AlignHCenter;
    options.margins = margins;
    return options;
}

// A message of the band: as wide as the page area less the edges, the shadow
// rims of stacked messages apart.
OverlayHost::Options bandOptions()
{
    OverlayHost::Options options =
        barOptions(Qt::AlignTop, QMargins(kEdgeMargin - kShadow, kBandGap, kEdgeMargin - kShadow, kBandGap));
    options.band = true;
    return options;
}

// Open undo bars keep their places: raises the bottom margin so that whatever
// `host` shows next stands just above every bar it already shows.
void standAboveUndoBars(OverlayHost* host, QMargins& margins)
{
    for (const std::weak_ptr<UndoBarController>& weak : std::as_const(undoBars()))
        if (auto c = weak.lock(); c && c->bar() && host->isShown(c->bar()))
            margins.setBottom(
                qMax(margins.bottom(),
                     host->window()->height() - c->bar()->mapTo(host->window(), QPoint(0, 0)).y() - kShadow));
}

} // namespace

// ----- UndoBarController -----

QCoro::Task<SnackBarClosedReason> UndoBarController::closed()
{
    std::shared_ptr<UndoBarController> keep = shared_from_this();
    if (!m_reason) {
        QCoro::Task<SnackBarClosedReason> finishing = qCoro(this, &UndoBarController::finished);
        const SnackBarClosedReason reason = co_await std::move(finishing);
        co_return reason;
    }
    co_return *m_reason;
}

void UndoBarController::close(SnackBarClosedReason reason)
{
    if (m_reason)
        return;
    finish(reason);
}

void UndoBarController::attach(OverlayHost* host, QWidget* bar, bool holdsPlace)
{
    m_host = host;
    m_bar = bar;
    m_holdsPlace = holdsPlace;
    // Whoever else closes the bar (Esc, the window closing every overlay) removes it.
    connect(host, &OverlayHost::overlayClosed, this, [this](QWidget* content, const QVariant& result) {
        if (content != m_bar || m_reason)
            return;
        const bool escaped = result == OverlayHost::escapeResult();
        finish(escaped ? SnackBarClosedReason::dismiss : SnackBarClosedReason::remove);
    });
}

void UndoBarController::endWithPage(QWidget* context)
{
    connect(context, &QObject::destroyed, this, [this] { close(SnackBarClosedReason::remove); });
    Navigator::watchLeaving(context, this, [this] { close(SnackBarClosedReason::remove); });
}

void UndoBarController::finish(SnackBarClosedReason reason)
{
    std::shared_ptr<UndoBarController> keep = shared_from_this();
    m_reason = reason;
    QPointer<QWidget> bar = m_bar;
    m_bar = nullptr;
    if (m_host) {
        disconnect(m_host, nullptr, this, nullptr);
        const bool hold = m_holdsPlace && bar && m_host->isShown(bar)
            && (reason == SnackBarClosedReason::timeout || reason == SnackBarClosedReason::action);
        if (hold) {
            auto* place = new UndoBarHeldPlace(m_host->window());
            place->setGeometry(QRect(bar->mapTo(m_host->window(), QPoint(0, 0)), bar->size()));
            place->show();
            place->raise();
            UndoTiming::schedule(UndoTiming::heldPlaceMs, place, [place] { place->deleteLater(); });
        }
        if (bar)
            m_host->close(bar);
    }
    Q_EMIT finished(reason);
}

// ----- UndoSnackHelper -----

void UndoSnackHelper::setRootHost(OverlayHost* host) { rootHostRef() = host; }

OverlayHost* UndoSnackHelper::rootHost() { return rootHostRef(); }

// ----- CustomSnackBar -----

void CustomSnackBar::showError(QWidget* context, const QString& message, const std::optional<QString>& copyText)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    showToast(context, message, s.error, errorDurationMs, MaterialIcon::error, s.onError, copyText);
}

void CustomSnackBar::showSuccess(QWidget* context, const QString& message, const std::optional<QString>& copyText)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    showToast(context, message, s.primary, successDurationMs, MaterialIcon::checkCircle, s.onPrimary, copyText);
}

void CustomSnackBar::showInfo(QWidget* context, const QString& message)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    showToast(context, message, s.secondary, infoDurationMs, MaterialIcon::info, s.onSecondary, std::nullopt);
}

void CustomSnackBar::showColored(QWidget* context, const QString& message, const QColor& background, char32_t icon,
                                 int durationMs)
{
    showToast(context, message, background, durationMs, icon, Qt::white, std::nullopt);
}

void CustomSnackBar::showNeutral(QWidget* context, const QString& message, int durationMs)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    const QColor background = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
    showToast(context, message, background, durationMs, MaterialIcon::info, s.onSurface, std::nullopt);
}

void CustomSnackBar::showCopied(QWidget* context)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    const QColor background = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
    showToast(context, AppLocalizations::translate(QStringLiteral("copied")), background, copiedDurationMs,
              MaterialIcon::check, s.onSurface, std::nullopt);
}

void CustomSnackBar::dismissCurrent()
{
    ToastState& st = toastState();
    if (st.timer) {
        st.timer->stop();
        st.timer->deleteLater();
    }
    st.timer = nullptr;
    if (st.entry && st.host)
        st.host->close(st.entry);
    st.entry = nullptr;
    st.host = nullptr;
}

void CustomSnackBar::showToast(QWidget* context, const QString& message, const QColor& background, int durationMs,
                               char32_t icon, const QColor& foreground, const std::optional<QString>& copyText)
{
    if (!context)
        return;
    dismissCurrent();
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return;

    auto* toast = new ToastWidget(context, message, background, foreground, icon, copyText);
    // In the message band, under a notice shown before it.
    const OverlayHost::Options options = bandOptions();
    ToastState& st = toastState();
    st.entry = toast;
    st.host = host;
    ++st.shown;
    host->showAndForget(toast, options);

    // The timer belongs to the toast, so it can never close a later one.
    auto* timer = new QTimer(toast);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, toast, [] { dismissCurrent(); });
    st.timer = timer;
    timer->start(durationMs);
}

QWidget* CustomSnackBar::currentToast() { return toastState().entry; }

int CustomSnackBar::toastsShown() { return toastState().shown; }

int CustomSnackBar::noticesShown() { return toastState().noticesShown; }

QString CustomSnackBar::currentNoticeMessage()
{
    const std::shared_ptr<UndoBarController> notice = currentNotice().lock();
    const QLabel* text =
        notice && notice->bar() ? notice->bar()->findChild<QLabel*>(QStringLiteral("noticeMessage")) : nullptr;
    return text ? text->text() : QString();
}

QString CustomSnackBar::currentToastMessage()
{
    if (auto* toast = static_cast<ToastWidget*>(toastState().entry.data()))
        return toast->message();
    return QString();
}

std::shared_ptr<UndoBarController> CustomSnackBar::showUndo(QWidget* context, const QString& message,
                                                            std::function<void()> onUndo, const QString& actionLabel)
{
    OverlayHost* host = messageArea(context, "Undo bar");
    if (!host)
        return nullptr;
    auto controller = std::make_shared<UndoBarController>();
    auto* bar = new MessageBarWidget(context, MessageBarWidget::Kind::undo, message, actionLabel, controller,
                                     std::move(onUndo));
    OverlayHost::Options options = barOptions(Qt::AlignBottom, pageMargins(context, host, kEdgeMargin - kShadow));
    // The bars already shown keep their places: a new one stands above them.
    QList<std::weak_ptr<UndoBarController>>& bars = undoBars();
    bars.removeIf([](const std::weak_ptr<UndoBarController>& weak) {
        const std::shared_ptr<UndoBarController> c = weak.lock();
        return !c || !c->isOpen();
    });
    standAboveUndoBars(host, options.margins);
    controller->attach(host, bar, true);
    controller->endWithPage(context);
    bars.append(controller);
    host->showAndForget(bar, options);
    // Its own time: it closes when the undo delay has run out unattended.
    std::weak_ptr<UndoBarController> weak = controller;
    UndoTiming::schedule(UndoTiming::commitMs, controller.get(), [weak] {
        if (auto c = weak.lock())
            c->close(SnackBarClosedReason::timeout);
    });
    return controller;
}

std::shared_ptr<UndoBarController> CustomSnackBar::showNotice(QWidget* context, const QString& message,
                                                              const QString& actionLabel,
                                                              std::function<void()> onAction)
{
    OverlayHost* host = messageArea(context, "Notice");
    if (!host)
        return nullptr;
    // One notice at a time: a newer one takes the older one's place.
    if (auto older = currentNotice().lock())
        older->close(SnackBarClosedReason::remove);
    auto controller = std::make_shared<UndoBarController>();
    auto* bar = new MessageBarWidget(context, MessageBarWidget::Kind::notice, message, actionLabel, controller,
                                     std::move(onAction));
    OverlayHost::Options options = bandOptions();
    options.escapeCloses = true;
    controller->attach(host, bar, false);
    controller->endWithPage(context);
    currentNotice() = controller;
    ++toastState().noticesShown;
    host->showAndForget(bar, options);
    return controller;
}
