#pragma once

#include <QAbstractNativeEventFilter>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

// System-wide hotkeys. On X11 a key grab on the root window through xcb; where
// no grab is possible (Wayland, offscreen, no X server) registration fails and
// callers carry on without the hotkey.
class GlobalHotkey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static GlobalHotkey& instance();

    // Whether this desktop let the program take a system-wide key: unknown until
    // the first registration; refused where no grab is possible (Wayland, no
    // X11); held by another window of this program on the same display (the
    // key works there), or taken by another program.
    enum class Availability {
        unknown,
        available,
        refused,
        heldByAnotherWindow,
        takenByAnotherProgram,
    };
    Availability availability() const { return m_availability; }
    void setAvailabilityForTesting(Availability availability) { setAvailability(availability); }

    // Registers key + modifiers under an identifier; false when the system refused.
    QCoro::Task<bool> registerHotKey(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                     std::function<void()> onKeyDown);
    QCoro::Task<> unregisterAll();
    bool isRegistered(const QString& identifier) const { return m_entries.contains(identifier); }

    // Runs the key-down action of a registered identifier (what a key press does).
    bool trigger(const QString& identifier);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void availabilityChanged();

private:
    void setAvailability(Availability availability);

public:
    // The X11 selection a window of this program owns while it holds a key, so
    // that another window on the same display, refused the same key, can tell
    // that this program holds it (the selection goes with the window's
    // connection, also when the program ends abruptly).
    static constexpr const char* kHolderSelection = "_LUMORA_GLOBAL_HOTKEY";

private:
    GlobalHotkey() = default;
    struct Entry {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onKeyDown;
    };
    // How a grab ended.
    enum class Grab {
        taken,
        impossible, // no X11 connection, or a key without a key code here
        heldElsewhere, // another X client holds the key
    };
    Grab grab(Entry& entry, Qt::Key key, Qt::KeyboardModifiers modifiers);
    void ungrab(const Entry& entry);
    // Takes, releases and asks after the holder selection on the X11 display.
    void claimHolder();
    void releaseHolder();
    bool anotherWindowHolds() const;

    QHash<QString, Entry> m_entries;
    // The unmapped window that owns the holder selection, or 0.
    quint32 m_holderWindow = 0;
    bool m_filterInstalled = false;
    Availability m_availability = Availability::unknown;
};
