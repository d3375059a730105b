#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QVariant>

class QWidget;
class KeyboardNavigation;
class Navigator;
class OverlayLayer;

// Hosts overlays inside the main window: dialogs, bottom sheets, toasts and
// undo bars. An overlay with a barrier blocks everything below it; its result is
// awaited like a page's. Native file dialogs are the only separate windows.
//
// Messages (notices, toasts) stand in the message band: a strip of fixed
// height at the top of the page area, kept free of pages whether or not a
// message shows (the window's page stack always lays its pages out below it).
// A message never covers a control of the page, and its coming and going
// never moves one, so a click aimed at a control reaches it. The band's
// messages stand side by side in the order they were shown (the first at the
// leading edge); when the band is too narrow for all of them, the newest show
// and the older ones wait, still open, until room frees.
//
// An overlay with a barrier belongs to the page on top of the window's page
// stack when it opens: when that page leaves the stack (its own back, a
// sign-out that returns to the first page), the overlay closes with a null
// result, as a dismissal does, so no sheet or dialog of a page outlives it.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool barrier = true; // modal barrier over the window
        bool barrierDismissible = true; // a tap on the barrier closes with a null result
        QColor barrierColor = QColor(0, 0, 0, 138);
        Qt::Alignment alignment = Qt::AlignCenter;
        bool fullWidth = false; // bottom sheets and bars span the width
        QMargins margins = QMargins(16, 16, 16, 16);
        // Without a barrier: Esc closes it (with the result escapeResult())
        // while no modal overlay is open.
        bool escapeCloses = false;
        // In the message band (no barrier; the side margins are from the page
        // area's edges, the top and bottom ones from the band's). The content
        // takes the band's height less these margins.
        bool band = false;
    };

    explicit OverlayHost(QWidget* window);
    ~OverlayHost() override;

    // Shows the content (taking ownership) and completes with the value given to close().
    QCoro::Task<QVariant> show(QWidget* content, Options options);
    QCoro::Task<QVariant> show(QWidget* content) { return show(content, Options()); }
    // Shows without awaiting the result.
    void showAndForget(QWidget* content, Options options);

    // Closes the overlay holding this content; false when it is not shown.
    bool close(QWidget* content, const QVariant& result = QVariant());
    // Closes every overlay (window teardown).
    void closeAll();

    bool isShown(const QWidget* content) const;
    // The page the overlay of this content belongs to, or null (no barrier, no page stack).
    QWidget* pageOf(const QWidget* content) const;
    // Hides every overlay shown now, so that a page pushed from one of them
    // (an input screen opened from a sheet) can be seen and used; they stay
    // open, take no keys and are no longer the top modal until uncover() shows
    // them again. Gives the contents it hid.
    QList<QWidget*> cover();
    void uncover(const QList<QWidget*>& contents);
    // The content of the top overlay with a barrier, or null.
    QWidget* topModal() const;
    // The content of the newest overlay that Esc closes without a barrier, or null.
    QWidget* topEscapable() const;
    // The result an overlay closed by Esc completes with.
    static QVariant escapeResult() { return QStringLiteral("escape"); }
    // Whether a tap outside (and Esc) closes the overlay of this content.
    bool isDismissible(const QWidget* content) const;
    // Whether a widget lies in any overlay (a toast included).
    bool isInsideOverlay(const QWidget* widget) const;
    // Tab order, Enter and Space, Esc, the focus ring and the wheel step of the window.
    KeyboardNavigation* keyboard() const { return m_keyboard; }
    QList<QWidget*> contents() const;
    QWidget* window() const { return m_window; }
    // The height of the message band, which the page area keeps free.
    static constexpr int kBandHeight = 60;
    // The narrowest a message of the band is made while another stands beside it.
    static constexpr int kBandMessageMinWidth = 300;
    // The height the message band takes from the page area (0 without a page stack).
    int bandHeight() const { return m_bandHeight; }

    // The overlay host of the main window a widget belongs to, or null.
    static OverlayHost* of(const QWidget* widget);

Q_SIGNALS:
    // An overlay was put on screen with these options.
    void overlayShown(QWidget* content, const OverlayHost::Options& options);
    void overlayClosed(QWidget* content, const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayLayer;
    void relayout();
    // Lays the shown messages of the band out in it.
    void placeBand(QList<OverlayLayer*> messages, const QRect& band);
    OverlayLayer* layerOf(const QWidget* content) const;
    // The top page of the window's page stack, which the host then watches.
    QWidget* pageOnTop();
    Navigator* navigator();
    void closeOverlaysOf(QWidget* page);

    QWidget* m_window; // the host is a child of the window, so the window outlives it
    QPointer<Navigator> m_navigator;
    QList<OverlayLayer*> m_layers;
    KeyboardNavigation* m_keyboard;
    int m_bandHeight = 0;
};
