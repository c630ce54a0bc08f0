/*
 * Grabs key combinations on the root window of an X display and turns their key events into
 * handler calls. A registration is translated to a keycode and X modifiers, grabbed once per set
 * of lock modifiers, and kept as a `Grab` under a new reference. Events reach `drain` through the
 * socket notifier or a queued call; it filters out auto-repeat with the help of `down`, and
 * `pressed` finds the grab and dispatches its id. Registering and ungrabbing wait for the server,
 * so both queue a drain afterwards. Once the connection is lost, registrations fail.
 */
#include "X11HotKeys.h"

#include "Platform/Keyboard/MacKeyCodes.h"
#include "Platform/X11/XcbConnection.h"

#include <QObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB protocol header names a field `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace scrivla::platform {

namespace {

constexpr quint32 numLockKeysym = 0xff7f;
constexpr quint32 scrollLockKeysym = 0xff14;
constexpr quint8 badAccess = 10;
// The modifiers that tell combinations apart. Caps Lock and the other modifier bits are left out,
// so they are masked off before a press is compared with a grab.
constexpr quint16 relevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct Grab {
    xcb_keycode_t keycode = 0;
    quint16 modifiers = 0;
    // Kept from the time of registration, so that ungrabbing names the same sets even if the
    // keymap has changed since.
    std::vector<quint16> lockSets; // each grabbed alongside `modifiers`
    HotKeyID id;
};

// Control, Option, Shift and Command become Control, Mod1, Shift and Mod4. For example 0x0300
// (Command and Shift) gives 0x41.
std::optional<quint16> xModifiers(quint32 carbonModifiers)
{
    // An unknown bit refuses the whole combination; dropping it would grab a different one from
    // the one asked for.
    if (carbonModifiers & ~(cmdKey | shiftKey | optionKey | controlKey))
        return std::nullopt;
    quint16 mask = 0;
    if (carbonModifiers & controlKey)
        mask |= XCB_MOD_MASK_CONTROL;
    if (carbonModifiers & optionKey)
        mask |= XCB_MOD_MASK_1;
    if (carbonModifiers & shiftKey)
        mask |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & cmdKey)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

struct X11HotKeys::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t minKeycode = 0;
    xcb_keycode_t maxKeycode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    QObject context; // for deferred reads
    HotKeyHandlers handlers;
    std::map<quint64, Grab> grabs;
    quint64 nextRef = 1;
    std::set<xcb_keycode_t> down; // grabbed keys pressed and not yet released
    bool drainQueued = false;

    bool connected() const { return connection && !xcb_connection_has_error(connection); }

    void connect(const QString& displayName)
    {
        connection = connectToDisplay(displayName);
        if (!connection)
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // The root of the display's first screen; every grab is made on this window.
        root = xcb_setup_roots_iterator(setup).data->root;
        minKeycode = setup->min_keycode;
        maxKeycode = setup->max_keycode;
        enableDetectableRepeat();
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] { drain(); });
    }

    // With it, a held key sends presses without releases in between.
    void enableDetectableRepeat()
    {
        xcb_xkb_use_extension_reply_t* use =
            xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
        const bool supported = use && use->supported;
        std::free(use);
        if (!supported)
            return;
        // Where the server refuses, repeats come as release and press pairs,
        // which `drain` recognises too.
        std::free(xcb_xkb_per_client_flags_reply(
            connection,
            xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }

    // The modifier bit of the first modifier holding a key with `keysym`.
    quint16 modifierOf(xcb_key_symbols_t* symbols, const xcb_get_modifier_mapping_reply_t* mapping, quint32 keysym)
    {
        // A list of keycodes ended by XCB_NO_SYMBOL, or null when no key has the keysym. The
        // caller frees it.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes)
            return 0;
        // The table has eight rows, one per modifier from Shift to Mod5, each `perModifier`
        // keycodes wide with 0 for an unused slot. A match in row 4 gives 1 << 4 = 0x10, which is
        // Mod2.
        const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        quint16 result = 0;
        for (int modifier = 0; modifier < 8 && !result; ++modifier)
            for (int i = 0; i < perModifier && !result; ++i)
                for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
                    if (table[modifier * perModifier + i] == *code && *code != 0) {
                        result = quint16(1u << modifier);
                        break;
                    }
        std::free(codes);
        return result;
    }

    // Every combination of the lock modifiers the keymap has, the empty one first.
    std::vector<quint16> lockSets()
    {
        // X matches a grab's modifiers exactly, so a combination grabbed without the lock bits
        // would not fire while Caps Lock or Num Lock is on.
        std::vector<quint16> locks = {XCB_MOD_MASK_LOCK};
        xcb_get_modifier_mapping_reply_t* mapping =
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        if (mapping && symbols) {
            for (const quint32 keysym : {numLockKeysym, scrollLockKeysym}) {
                const quint16 bit = modifierOf(symbols, mapping, keysym);
                // A lock that shares a bit with Shift, Control, Mod1 or Mod4 is left out, or the
                // grab would also take combinations holding that modifier. Two locks on the same
                // bit count once.
                if (bit && (bit & relevantModifiers) == 0 && std::ranges::find(locks, bit) == locks.end())
                    locks.push_back(bit);
            }
        }
        if (symbols)
            xcb_key_symbols_free(symbols);
        std::free(mapping);
        std::vector<quint16> sets;
        // Each bit of `subset` chooses one lock. With Lock (0x02) and Num Lock on Mod2 (0x10) the
        // sets are 0, 0x02, 0x10 and 0x12, so four grabs are made per combination.
        for (quint32 subset = 0; subset < (1u << locks.size()); ++subset) {
            quint16 mask = 0;
            for (std::size_t i = 0; i < locks.size(); ++i)
                if (subset & (1u << i))
                    mask |= locks[i];
            sets.push_back(mask);
        }
        return sets;
    }

    // Waits for the server: until it has taken the ungrab, another client's
    // grab of the same combination, sent meanwhile, would be refused.
    void ungrab(const Grab& grab)
    {
        // All requests go out before the first answer is awaited, so the waiting does not add up
        // per lock set.
        std::vector<xcb_void_cookie_t> cookies;
        for (const quint16 locks : grab.lockSets)
            cookies.push_back(xcb_ungrab_key_checked(connection, grab.keycode, root, quint16(grab.modifiers | locks)));
        for (const xcb_void_cookie_t cookie : cookies)
            std::free(xcb_request_check(connection, cookie));
        queueDrain();
    }

    // Round trips may have read events into the queue past the notifier.
    void queueDrain()
    {
        // One queued drain empties the whole queue, so further requests before it runs are folded
        // into it.
        if (drainQueued)
            return;
        drainQueued = true;
        QMetaObject::invokeMethod(&context, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        // Cleared first, so that a handler that registers or unregisters during this run can queue
        // another drain.
        drainQueued = false;
        if (!connected()) {
            // The descriptor of a broken connection can stay readable, which would keep activating
            // the notifier.
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        // Everything waiting is collected before any of it is handled, so that a release can be
        // compared with the event right behind it.
        std::deque<xcb_generic_event_t*> events;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            events.push_back(event);
        while (!events.empty()) {
            xcb_generic_event_t* event = events.front();
            events.pop_front();
            // Masks off the top bit, which marks events sent by another client and is not part of
            // the type.
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                // Without detectable repeat a held key arrives as release and
                // press with the same time stamp: both are the repeat.
                if (!events.empty() && (events.front()->response_type & 0x7f) == XCB_KEY_PRESS) {
                    const auto* press = reinterpret_cast<xcb_key_press_event_t*>(events.front());
                    // Keycode 38 released and pressed at time 5000 is a repeat: both events are
                    // dropped and 38 stays in `down`. Pressed again at 5040 it is a new press, and
                    // the release counts.
                    if (press->detail == release->detail && press->time == release->time) {
                        std::free(events.front());
                        events.pop_front();
                        std::free(event);
                        continue;
                    }
                }
                down.erase(release->detail);
            } else if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                // The insert fails for a key already down, so holding a key dispatches once
                // however many presses the server sends.
                if (down.insert(press->detail).second)
                    pressed(press->detail, press->state);
            }
            std::free(event);
        }
    }

    void pressed(xcb_keycode_t keycode, quint16 state)
    {
        // With Num Lock on Mod2, a state of 0x51 becomes 0x41 and so matches a grab for Shift and
        // Mod4.
        const quint16 modifiers = state & relevantModifiers;
        for (const auto& [ref, grab] : grabs)
            if (grab.keycode == keycode && grab.modifiers == modifiers) {
                // The handler may unregister this very grab, so the id is copied beforehand and
                // the loop is left right after the dispatch.
                const HotKeyID id = grab.id;
                handlers.dispatch({id});
                return;
            }
    }
};

X11HotKeys::X11HotKeys(const QString& displayName) : m_impl(std::make_unique<Impl>())
{
    m_impl->connect(displayName);
}

// The grabs are released while the connection is still open, and the notifier goes before the
// disconnect closes its descriptor. The drain that `ungrab` queues does not run afterwards,
// because destroying `context` discards it.
X11HotKeys::~X11HotKeys()
{
    if (m_impl->connected())
        for (const auto& [ref, grab] : m_impl->grabs)
            m_impl->ungrab(grab);
    m_impl->notifier.reset();
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
}

bool X11HotKeys::hasDisplay() const
{
    return m_impl->connected();
}

std::expected<HotKeyHandlerRef, HotKeyStatus> X11HotKeys::installHandler(HotKeyHandler handler)
{
    return m_impl->handlers.install(std::move(handler));
}

void X11HotKeys::removeHandler(HotKeyHandlerRef handler)
{
    m_impl->handlers.remove(handler);
}

// Either every lock set is grabbed or none is kept. The reference is handed out only after the
// server has answered each request.
std::expected<HotKeyRef, HotKeyStatus> X11HotKeys::registerHotKey(quint32 macKeyCode, quint32 carbonModifiers, HotKeyID id)
{
    Impl& x = *m_impl;
    if (!x.connected())
        return std::unexpected(hotKeysUnavailable);
    const auto keycode = xKeyCodeForMacKeyCode(macKeyCode);
    const auto modifiers = xModifiers(carbonModifiers);
    if (!keycode || !modifiers || *keycode < x.minKeycode || *keycode > x.maxKeycode)
        return std::unexpected(hotKeyInvalid);
    // X lets a client grab its own combination again; exclusive means not.
    for (const auto& [ref, grab] : x.grabs)
        if (grab.keycode == *keycode && grab.modifiers == *modifiers)
            return std::unexpected(hotKeyTaken);

    Grab grab{xcb_keycode_t(*keycode), *modifiers, x.lockSets(), id};
    std::vector<xcb_void_cookie_t> cookies;
    // The asynchronous modes let keyboard and pointer events go on as usual while the grabbed key
    // is held.
    for (const quint16 locks : grab.lockSets)
        cookies.push_back(xcb_grab_key_checked(x.connection, 1, x.root, quint16(grab.modifiers | locks), grab.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<HotKeyStatus> failure;
    // Goes on after a failure so that each request's error is collected and freed; the first one
    // decides the status. BadAccess means that another client holds the combination.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(x.connection, cookie)) {
            if (!failure)
                failure = error->error_code == badAccess ? hotKeyTaken : hotKeyInvalid;
            std::free(error);
        }
    }
    x.queueDrain();
    // A check on a lost connection returns no error, so without this test the loss would look like
    // a successful grab.
    if (!x.connected())
        return std::unexpected(hotKeysUnavailable);
    // Some lock sets may have been granted before another was refused, so all of them are given
    // back.
    if (failure) {
        // Ungrabbing only ever releases this client's own grabs.
        x.ungrab(grab);
        return std::unexpected(*failure);
    }
    const quint64 ref = x.nextRef++;
    x.grabs.emplace(ref, std::move(grab));
    return HotKeyRef(ref);
}

void X11HotKeys::unregisterHotKey(HotKeyRef hotKey)
{
    Impl& x = *m_impl;
    const auto found = x.grabs.find(quint64(hotKey));
    if (found == x.grabs.end())
        return;
    // With the connection gone there is nothing to ungrab on the server, and the registration is
    // only forgotten here.
    if (x.connected())
        x.ungrab(found->second);
    // The key's release may no longer arrive without the grab. If the keycode stayed in `down`,
    // the first press after a new registration would be taken for a repeat.
    x.down.erase(found->second.keycode);
    x.grabs.erase(found);
}

} // namespace scrivla::platform
