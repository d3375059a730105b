/*
 * Grabs system-wide keys on the X11 root window through xcb and keeps one entry per identifier,
 * holding its key code, X modifiers and action. The native event filter matches key presses
 * against those entries and runs their actions. registerHotKey grabs first and sorts any refusal
 * into an availability state. On success it claims the holder selection and installs the filter
 * once. While keys are held, an unmapped window owns an X selection, so another instance refused
 * the same key can tell it is held by this program. unregisterAll ungrabs every key and then gives
 * the selection up.
 */
#include "platform/global_hotkey.h"

#include <QGuiApplication>

#ifdef LUMORA_HAVE_XCB
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace {
bool hotkeyWaylandSession()
{
    // A Wayland socket name, or a session type of "wayland" in any case, marks a Wayland session.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

#ifdef LUMORA_HAVE_XCB
xcb_connection_t* x11Connection()
{
    // Only the xcb platform plugin gives an X connection, so under Wayland or offscreen there is
    // none to grab with.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The root of the first screen is used, or 0 when the setup lists no screens.
    return it.rem ? it.data->root : 0;
}

// The lock modifiers (Caps Lock, Num Lock) must not stop the hotkey, so every
// combination of them is grabbed too.
const quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

quint32 keysymFor(Qt::Key key)
{
    // Only letters and digits map, because their keysyms equal the lowercase ASCII codes:
    // Qt::Key_C gives 'c' (99). Any other key gives 0, which grab reports as impossible.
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
    // The action is stored first. grab then fills in the key code and X modifiers of this same
    // entry.
    Entry entry;
    entry.onKeyDown = std::move(onKeyDown);
    switch (grab(entry, key, modifiers)) {
    case Grab::impossible:
        setAvailability(Availability::refused);
        co_return false;
    case Grab::heldElsewhere:
        // In a Wayland session XWayland's clients are not the desktop's keys: still refused.
        setAvailability(hotkeyWaylandSession() ? Availability::refused
                            : anotherWindowHolds() ? Availability::heldByAnotherWindow
                                                   : Availability::takenByAnotherProgram);
        co_return false;
    case Grab::taken:
        break;
    }
    // In a Wayland session the grab is XWayland's: it sees the key only while a
    // program of X11 has the focus, so the desktop still counts as refusing.
    setAvailability(hotkeyWaylandSession() ? Availability::refused : Availability::available);
    // The holder is claimed only after a successful grab, and only once while its window exists.
    claimHolder();
    // Re-registering an identifier ungrabs the key it held before its entry is replaced.
    if (m_entries.contains(identifier))
        ungrab(m_entries.value(identifier));
    m_entries.insert(identifier, entry);
    // The filter is installed once, and only when an application object exists to carry it.
    if (!m_filterInstalled && qApp) {
        qApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    co_return true;
}

QCoro::Task<> GlobalHotkey::unregisterAll()
{
    // Every key is ungrabbed before the holder window is destroyed, so the checked destroy in
    // releaseHolder also waits for these ungrabs.
    for (const Entry& e : std::as_const(m_entries))
        ungrab(e);
    m_entries.clear();
    releaseHolder();
    co_return;
}

void GlobalHotkey::setAvailability(Availability availability)
{
    // A signal is sent only on a real change, so repeated registrations with the same outcome stay
    // silent.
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
    // The action is copied before it runs. It then survives if it re-registers or clears entries,
    // which would change the hash the iterator points into.
    auto action = it->onKeyDown;
    action();
    return true;
}

GlobalHotkey::Grab GlobalHotkey::grab(Entry& entry, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c)
        return Grab::impossible;
    const quint32 keysym = keysymFor(key);
    if (!keysym)
        return Grab::impossible;
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    if (!syms)
        return Grab::impossible;
    // The key code comes from the server's current keyboard map, and only the first key code found
    // for the keysym is grabbed.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, keysym);
    xcb_key_symbols_free(syms);
    if (!codes)
        return Grab::impossible;
    entry.keycode = codes[0];
    free(codes);
    if (!entry.keycode)
        return Grab::impossible;
    // Control and Shift map to their own X masks, Alt to Mod1 and Meta to Mod4. The same value is
    // kept in the entry for matching presses and for ungrabbing.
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
    Grab outcome = Grab::taken;
    // Four grabs are made, one per lock combination, so Ctrl+Q is also grabbed as Ctrl+Caps
    // Lock+Q. A BadAccess on any of them decides heldElsewhere. Another error turns only a so-far
    // clean outcome into impossible.
    for (quint16 lock : kLockMasks) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(c, 1, root, mods | lock, entry.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* err = xcb_request_check(c, cookie)) {
            // BadAccess: another client has grabbed this combination.
            if (err->error_code == XCB_ACCESS)
                outcome = Grab::heldElsewhere;
            else if (outcome == Grab::taken)
                outcome = Grab::impossible;
            free(err);
        }
    }
    // Any failure undoes the combinations that did succeed, so no partial grab stays behind.
    if (outcome != Grab::taken)
        ungrab(entry);
    return outcome;
#else
    Q_UNUSED(entry);
    Q_UNUSED(key);
    Q_UNUSED(modifiers);
    return Grab::impossible;
#endif
}

#ifdef LUMORA_HAVE_XCB
namespace {
xcb_atom_t hotkeyHolderAtom(xcb_connection_t* c)
{
    // The atom is interned and created if absent, since only_if_exists is 0. A failed reply gives
    // NONE, which makes claiming and asking do nothing.
    const char* name = GlobalHotkey::kHolderSelection;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}
} // namespace
#endif

void GlobalHotkey::claimHolder()
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    // No X connection, or a holder window that already exists, leaves nothing to claim.
    if (!c || m_holderWindow)
        return;
    const xcb_atom_t atom = hotkeyHolderAtom(c);
    if (atom == XCB_ATOM_NONE)
        return;
    // An unmapped input-only window of this connection owns the selection.
    const xcb_window_t window = xcb_generate_id(c);
    // The holder is a 1x1 input-only child of the root. It is never mapped and serves only as the
    // selection's owner.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, rootWindow(c), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // CURRENT_TIME takes the selection at once, and flush sends both requests without waiting.
    xcb_set_selection_owner(c, window, atom, XCB_CURRENT_TIME);
    xcb_flush(c);
    m_holderWindow = window;
#endif
}

void GlobalHotkey::releaseHolder()
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c || !m_holderWindow)
        return;
    // Destroying the owner gives the selection up. The server serves each client's
    // requests in turn, so a flush alone lets another client still find the
    // selection owned: the checked request returns once the server has done it
    // (and the key's ungrabs sent before it).
    free(xcb_request_check(c, xcb_destroy_window_checked(c, m_holderWindow)));
    // The id is cleared so that the next successful registration creates and claims a new window.
    m_holderWindow = 0;
#endif
}

bool GlobalHotkey::anotherWindowHolds() const
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const xcb_atom_t atom = hotkeyHolderAtom(c);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
    // The key counts as held by another window only when the selection has an owner and that owner
    // is not this instance's own holder window.
    const bool held = reply && reply->owner != XCB_NONE && reply->owner != m_holderWindow;
    free(reply);
    return held;
#else
    return false;
#endif
}

void GlobalHotkey::ungrab(const Entry& entry)
{
#ifdef LUMORA_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    // An entry that never got a key code has nothing grabbed.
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
    // The high bit of response_type marks an event sent by another client. Masking it lets such
    // key presses match as well.
    if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* kp = reinterpret_cast<xcb_key_press_event_t*>(ev);
    // The lock bits are cleared so the state compares equal to the modifiers stored at grab time,
    // whatever Caps Lock or Mod2 is doing.
    const quint16 state = kp->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->keycode == kp->detail && it->modifiers == state) {
            const QString id = it.key();
            // The identifier is copied because trigger looks the entry up again by it. Returning
            // true keeps the toolkit from handling the press further.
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
