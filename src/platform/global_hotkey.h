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
    // the first registration, refused where no grab is possible (Wayland) or
    // the grab was turned down.
    enum class Availability {
        unknown,
        available,
        refused,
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

    GlobalHotkey() = default;
    struct Entry {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onKeyDown;
    };
    bool grab(Entry& entry, Qt::Key key, Qt::KeyboardModifiers modifiers);
    void ungrab(const Entry& entry);

    QHash<QString, Entry> m_entries;
    bool m_filterInstalled = false;
    Availability m_availability = Availability::unknown;
};
