#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;
class FocusRing;

// Keyboard use of one root window, shared by every page and overlay in it:
// - Tab and Shift+Tab move the focus in reading order (rows from top to
//   bottom, each row from the reading start: left to right, or right to left
//   in a right-to-left layout), inside the top modal overlay when one is shown;
// - Enter and Space activate the focused control; a custom control that reacts
//   to a click (it shows the pointing-hand cursor) takes the keyboard focus and
//   is clicked at its centre;
// - Esc, when no control used it, closes the top overlay that a tap outside
//   would close, else a message bar that Esc closes, or else goes back one page (the top page may answer it
//   itself); Alt+Left and the mouse's back button go back one page while no
//   overlay is open;
// - the control that has the keyboard focus (reached by the keyboard) shows a
//   focus ring in the theme's primary colour.
// The overlay host of the window creates it, so every window with pages and
// overlays has it.
class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    KeyboardNavigation(QWidget* window, QObject* parent);
    ~KeyboardNavigation() override;

    // The controls Tab visits in the window's current scope, in order.
    QList<QWidget*> focusOrder() const;
    // The control the user last pressed or activated with the keyboard in this
    // window (a toast keeps clear of it), or null.
    QWidget* lastActivated() const { return m_lastActivated; }
    // The ring's widget while it is shown, else null (tests read it).
    QWidget* visibleRing() const;

    // Pixels the wheel scrolls per notch in the window's scroll areas: the
    // platform's lines per notch times one line.
    static int wheelStep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inWindow(const QObject* object) const;
    QWidget* scope() const;
    // Whether the wheel over a value control goes on past it unless it has
    // the focus: in a scrolling page, or in a sheet or dialog over the page.
    bool wheelPassesOver(const QWidget* control) const;
    bool moveFocus(bool forward);
    bool activate(QWidget* focused, QKeyEvent* key);
    bool escape();
    // Back one page (the top page is asked first); false when there is none to go back to.
    bool goBack();
    // Alt+Left and the mouse's back button: back one page while no modal overlay is open
    // (the top page is asked first, see Navigator::offerBackToTop).
    bool systemBack();
    void prepare(QWidget* widget);
    void showRing(QWidget* on);
    void hideRing();

    QWidget* m_window;
    QPointer<FocusRing> m_ring;
    QPointer<QWidget> m_lastActivated;
    // A press travels up from the control under the pointer: only its first stop counts.
    bool m_pressSeen = false;
};
