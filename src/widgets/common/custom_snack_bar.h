#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class OverlayHost;
class QWidget;

// Why a bar (an undo bar or a notice) closed.
enum class SnackBarClosedReason {
    action, // its action was pressed
    dismiss, // the user closed it (its close control, Esc)
    timeout, // its own time ran out
    hide, // closed by the program through its handle
    remove, // removed at once (its page ended, a newer notice, the window closing)
};

// The handle of a bar of the message area. Callers await closed() to commit
// or undo their change.
class UndoBarController : public QObject, public std::enable_shared_from_this<UndoBarController> {
    Q_OBJECT
public:
    UndoBarController() = default;

    // The bar widget while it is shown, else null.
    QWidget* bar() const { return m_bar; }
    bool isOpen() const { return !m_reason.has_value(); }
    std::optional<SnackBarClosedReason> reason() const { return m_reason; }

    // Completes with the reason once the bar has closed (at once when it already has).
    QCoro::Task<SnackBarClosedReason> closed();
    // Closes the bar for a reason (no effect once closed).
    void close(SnackBarClosedReason reason);

Q_SIGNALS:
    void finished(SnackBarClosedReason reason);

private:
    friend class CustomSnackBar;
    void attach(OverlayHost* host, QWidget* bar, bool holdsPlace);
    // Closes the bar (reason remove) when the page of `context` ends.
    void endWithPage(QWidget* context);
    void finish(SnackBarClosedReason reason);

    QPointer<OverlayHost> m_host;
    QPointer<QWidget> m_bar;
    bool m_holdsPlace = false;
    std::optional<SnackBarClosedReason> m_reason;
};

// The application-wide message area for undo bars: the overlay host the root
// window installs. Without one, a bar goes to the host of the caller's window.
class UndoSnackHelper {
public:
    UndoSnackHelper() = delete;
    static void setRootHost(OverlayHost* host);
    static OverlayHost* rootHost();
};

// Short coloured toasts reporting the outcome of an action, and the undo bar.
// At most one toast is shown in the whole program: a new one replaces it at
// once. Toasts stand in the message band of the caller's window (OverlayHost:
// a strip at the top of the page area that the page keeps free, so they never
// cover or move a control of the page), beside a notice shown before them; a
// tap copies their text and confirms with a short "copied" toast.
class CustomSnackBar {
public:
    CustomSnackBar() = delete;

    // How long each kind of toast stays (milliseconds); tests shorten them.
    static inline int errorDurationMs = 3000;
    static inline int successDurationMs = 2000;
    static inline int infoDurationMs = 2000;
    static inline int copiedDurationMs = 800;
    // The fade-in of a toast.
    static inline int fadeInMs = 200;

    // `context` is the calling screen's widget; a null context shows nothing.
    // A tap copies `copyText`, or the message when there is none.
    static void showError(QWidget* context, const QString& message,
                          const std::optional<QString>& copyText = std::nullopt);
    static void showSuccess(QWidget* context, const QString& message,
                            const std::optional<QString>& copyText = std::nullopt);
    static void showInfo(QWidget* context, const QString& message);
    // A neutral toast (the highest surface container with on-surface text),
    // shown for `durationMs`: a confirmation that is neither success nor failure.
    static void showNeutral(QWidget* context, const QString& message, int durationMs);
    // A toast on a fill of the caller's choice with white text and `icon`
    // (a Material glyph), shown for `durationMs`.
    static void showColored(QWidget* context, const QString& message, const QColor& background, char32_t icon,
                            int durationMs);

    // The undo bar: the message and one action that runs `onUndo`, at the
    // bottom of the page area. It closes only by its own time
    // (UndoTiming::commitMs, reason timeout), by its action, or when the page
    // of `context` ends (reason remove); no other bar closes or covers it: a
    // later undo bar stands above it, toasts and notices stand in the message
    // band at the top. When it has gone by its time or its action, its place takes
    // presses a moment longer (UndoTiming::heldPlaceMs), so a tap aimed at it
    // never reaches what lies below. Null (and a warning in the log) for a null
    // context or one outside a window with an overlay host; it never throws.
    static std::shared_ptr<UndoBarController> showUndo(QWidget* context, const QString& message,
                                                       std::function<void()> onUndo, const QString& actionLabel);

    // How long a notice stays (milliseconds) while the pointer is not on it.
    static inline int noticeDurationMs = 6000;
    // A notice: the message, one action that runs `onAction` and a close
    // control, in the message band at the top of the page area, which the
    // page keeps free (it covers and moves none of the page's controls), clear of the
    // bottom where undo bars stand. It
    // closes by itself after noticeDurationMs (paused while the pointer is on
    // it), by its close control or Esc (reason dismiss), by its action, and
    // when the page of `context` ends; a newer notice replaces it. Null for a
    // context outside a window with an overlay host.
    static std::shared_ptr<UndoBarController> showNotice(QWidget* context, const QString& message,
                                                         const QString& actionLabel, std::function<void()> onAction);

    // The toast on show, or null.
    static QWidget* currentToast();
    // The text the current toast shows (empty when none).
    static QString currentToastMessage();
    // Closes the current toast, if any.
    static void dismissCurrent();
    // How many toasts and notices have been shown since the program started:
    // a later count tells a toast or notice raised after a given moment from
    // one still on screen from before it.
    static int toastsShown();
    static int noticesShown();
    // The text the current notice shows (empty when none is open).
    static QString currentNoticeMessage();

private:
    friend class ToastWidget;
    static void showToast(QWidget* context, const QString& message, const QColor& background, int durationMs,
                          char32_t icon, const QColor& foreground, const std::optional<QString>& copyText);
    static void showCopied(QWidget* context);
};
