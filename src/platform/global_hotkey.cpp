#include "platform/global_hotkey.h"

#include <QGuiApplication>

#ifdef LUMORA_HAVE_XCB
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace {
bool hotkeyWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

#ifdef LUMORA_HAVE_XCB
xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

// The lock modifiers (Caps Lock, Num Lock) must not stop the hotkey, so every
// combination of them is grabbed too.
const quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

quint32 keysymFor(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint32('0' + (key - Qt::Key_0));
    return 0;
}
#endif
} // namespace

GlobalHotkey& GlobalHotkey::instance()
{
    static GlobalHotkey hotkey;
    return hotkey;
}

QCoro::Task<bool> GlobalHotkey::registerHotKey(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                               std::function<void()> onKeyDown)
{
    Entry entry;
    entry.onKeyDown = std::move(onKeyDown);
    if (!grab(entry, key, modifiers)) {
        setAvailability(Availability::refused);
        co_return false;
    }
    // In a Wayland session the grab is XWayland's: it sees the key only while a
    // program of X11 has the focus, so the desktop still counts as refusing.
    setAvailability(hotkeyWaylandSession() ? Availability::refused : Availability::available);
    if (m_entries.contains(identifier))
        ungrab(m_entries.value(identifier));
    m_entries.insert(identifier, entry);
    if (!m_filterInstalled && qApp) {
        qApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    co_return true;
}

QCoro::Task<> GlobalHotkey::unregisterAll()
{
    for (const Entry& e : std::as_const(m_entries))
        ungrab(e);
    m_entries.clear();
    co_return;
}

void GlobalHotkey::setAvailability(Availability availability)
{
    if (m_availability == availability)
        return;
    m_availability = availability;
    Q_EMIT availabilityChanged();
}

bool GlobalHotkey::trigger(const QString& identifier)
{
    auto it = m_entries.find(identifier);
    if (it == m_entries.end() || !it->onKeyDown)
        return false;
    auto action = it->onKeyDown;
    action();
    return true;
}

bool GlobalHotkey::grab(Entry& entry, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const quint32 keysym = keysymFor(key);
    if (!keysym)
        return false;
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    if (!syms)
        return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysym);
    xcb_key_symbols_free(syms);
    if (!codes)
        return false;
    entry.keycode = codes[0];
    free(codes);
    if (!entry.keycode)
        return false;
    quint16 mods = 0;
    if (modifiers & Qt::ControlModifier)
        mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        mods |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::AltModifier)
        mods |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mods |= XCB_MOD_MASK_4;
    entry.modifiers = mods;
    const xcb_window_t root = rootWindow(c);
    bool ok = true;
    for (quint16 lock : kLockMasks) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root, mods | lock, entry.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* err = xcb_request_check(c, cookie)) {
            free(err);
            ok = false;
        }
    }
    if (!ok)
        ungrab(entry);
    return ok;
#else
    Q_UNUSED(entry);
    Q_UNUSED(key);
    Q_UNUSED(modifiers);
    return false;
#endif
}

void GlobalHotkey::ungrab(const Entry& entry)
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c || !entry.keycode)
        return;
    const xcb_window_t root = rootWindow(c);
    for (quint16 lock : kLockMasks)
        xcb_ungrab_key(c, entry.keycode, root, entry.modifiers | lock);
    xcb_flush(c);
#else
    Q_UNUSED(entry);
#endif
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#ifdef LUMORA_HAVE_XCB
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* kp = reinterpret_cast<xcb_key_press_event_t*>(ev);
    const quint16 state = kp->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->keycode == kp->detail && it->modifiers == state) {
            const QString id = it.key();
            trigger(id);
            return true;
        }
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}
