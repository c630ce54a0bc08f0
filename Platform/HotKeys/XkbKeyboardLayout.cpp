/*
 * Maps Mac virtual key codes to the text their keys give, and keysyms back to Mac codes, through
 * an xkbcommon keymap. A source holds either one compiled keymap or a connection to the X server,
 * and `currentLayout` makes from it a layout object with its own keymap, group and state. Both
 * lookups first turn the Mac code into an X key code, then ask the keymap. A layout does not
 * follow later changes, so a caller asks for a new one after the user switches.
 */
#include "XkbKeyboardLayout.h"

#include "Platform/Keyboard/MacKeyCodes.h"
#include "Platform/X11/XcbConnection.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>

namespace scrivla::platform {

namespace {

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;
using State = std::unique_ptr<xkb_state, StateDeleter>;

Context newContext()
{
    return Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
}

class XkbLayout final : public KeyboardLayout {
public:
    XkbLayout(Keymap keymap, xkb_layout_index_t group) : m_keymap(std::move(keymap)), m_group(group)
    {
        // No modifier held, the group in use, and Num Lock lit so keypad
        // keys give their digits, as the keypad always does on a Mac.
        m_state = State(xkb_state_new(m_keymap.get()));
        // The keymap gives an index, the state wants a bit: index 4 becomes mask 16. A keymap
        // without Num Lock gives `XKB_MOD_INVALID`, which must not be used as a shift count, so
        // nothing is locked then.
        const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(m_keymap.get(), XKB_MOD_NAME_NUM);
        const xkb_mod_mask_t locked = numLock == XKB_MOD_INVALID ? 0 : (xkb_mod_mask_t(1) << numLock);
        xkb_state_update_mask(m_state.get(), 0, 0, locked, 0, 0, m_group);
    }

    std::optional<QString> keyText(quint32 macKeyCode) const override
    {
        // On an ordinary keymap Mac code 0 is evdev 30, so X key code 38, and a US layout gives
        // "a". A code missing from the table, such as 52, ends here.
        const auto keycode = xKeyCodeForMacKeyCode(macKeyCode);
        if (!keycode || !xkb_keycode_is_legal_ext(*keycode) || !hasKey(*keycode))
            return std::nullopt;
        // A key that yields several keysyms at once also comes back as `XKB_KEY_NoSymbol`, so it
        // counts as having no text.
        const xkb_keysym_t keysym = xkb_state_key_get_one_sym(m_state.get(), *keycode);
        const uint32_t scalar = xkb_keysym_to_utf32(keysym);
        if (keysym == XKB_KEY_NoSymbol || scalar == 0)
            return std::nullopt; // dead keys and keys without text
        const char32_t text[] = {char32_t(scalar)};
        return QString::fromUcs4(text, 1);
    }

    // Finds the key that types a keysym, preferring one that needs no Shift. With a French layout
    // the keysym for "1" sits on the second level of Mac code 18, so 18 is returned only after no
    // key was found to give it unshifted.
    std::optional<quint32> macKeyCodeForKeysym(quint32 keysym) const override
    {
        // Both sides are lowered, so "Q" and "q" find the same key at its first level.
        const xkb_keysym_t wanted = xkb_keysym_to_lower(keysym);
        std::optional<quint32> shifted;
        // The table's codes end at 126, so this range covers it. Going upwards, the lowest Mac
        // code wins among equals.
        for (quint32 mac = 0; mac < 128; ++mac) {
            const auto keycode = xKeyCodeForMacKeyCode(mac);
            if (!keycode || !xkb_keycode_is_legal_ext(*keycode) || !hasKey(*keycode))
                continue;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap.get(), *keycode, m_group);
            // Levels past the second, such as those reached with AltGr, are not searched.
            for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
                const xkb_keysym_t* symbols = nullptr;
                const int count =
                    xkb_keymap_key_get_syms_by_level(m_keymap.get(), *keycode, m_group, level, &symbols);
                for (int i = 0; i < count; ++i) {
                    if (xkb_keysym_to_lower(symbols[i]) != wanted)
                        continue;
                    if (level == 0)
                        return mac;
                    // The search goes on after this, since a later key may still give the keysym
                    // unshifted.
                    if (!shifted)
                        shifted = mac;
                }
            }
        }
        return shifted;
    }

private:
    // Checks the keymap's range only; a key code inside it may still have no symbols.
    bool hasKey(xkb_keycode_t keycode) const
    {
        return keycode >= xkb_keymap_min_keycode(m_keymap.get()) && keycode <= xkb_keymap_max_keycode(m_keymap.get());
    }

    Keymap m_keymap;
    xkb_layout_index_t m_group;
    State m_state;
};

} // namespace

// Either `fixed` is set, or the connection and device are used; `fixed` wins in `currentLayout`.
// The connection is owned here and closed with the source.
struct XkbKeyboardLayoutSource::Impl {
    Context context = newContext();
    // The X server's keymap, or a fixed one.
    xcb_connection_t* connection = nullptr;
    // Stays negative until a core keyboard is found; xkbcommon reports failure with -1 too.
    int32_t deviceID = -1;
    Keymap fixed;

    ~Impl()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

XkbKeyboardLayoutSource::XkbKeyboardLayoutSource(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because destroying the `unique_ptr` needs the complete `Impl`.
XkbKeyboardLayoutSource::~XkbKeyboardLayoutSource() = default;

// Returns a source even when the display or its keyboard cannot be reached; the failure shows
// later as a null `currentLayout`.
std::shared_ptr<XkbKeyboardLayoutSource> XkbKeyboardLayoutSource::fromDisplay(const QString& displayName)
{
    auto impl = std::make_unique<Impl>();
    if (impl->context) {
        if (xcb_connection_t* connection = connectToDisplay(displayName)) {
            // Stored before the XKB setup, so `Impl` closes it even if that setup fails.
            impl->connection = connection;
            if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
                impl->deviceID = xkb_x11_get_core_keyboard_device_id(connection);
        }
    }
    return std::make_shared<XkbKeyboardLayoutSource>(std::move(impl));
}

std::shared_ptr<XkbKeyboardLayoutSource> XkbKeyboardLayoutSource::fromNames(const QString& layout, const QString& variant)
{
    auto impl = std::make_unique<Impl>();
    if (!impl->context)
        return nullptr;
    // Named variables, because `names` keeps bare pointers into these bytes until the keymap is
    // compiled.
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    const xkb_rule_names names{"evdev", "pc105", layoutName.constData(),
                               variant.isEmpty() ? nullptr : variantName.constData(), nullptr};
    impl->fixed = Keymap(xkb_keymap_new_from_names(impl->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!impl->fixed)
        return nullptr;
    return std::make_shared<XkbKeyboardLayoutSource>(std::move(impl));
}

std::shared_ptr<const KeyboardLayout> XkbKeyboardLayoutSource::currentLayout() const
{
    if (m_impl->fixed) {
        // The new layout's `Keymap` will release one reference and `fixed` another, so one is
        // added here; otherwise the keymap would be freed while still in use.
        xkb_keymap_ref(m_impl->fixed.get());
        return std::make_shared<XkbLayout>(Keymap(m_impl->fixed.get()), 0);
    }
    if (!m_impl->connection || m_impl->deviceID < 0 || xcb_connection_has_error(m_impl->connection))
        return nullptr;
    Keymap keymap(xkb_x11_keymap_new_from_device(m_impl->context.get(), m_impl->connection, m_impl->deviceID,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return nullptr;
    // Needed only to read the active group. `XkbLayout` builds its own state, so modifiers held at
    // this moment do not alter the text it reports.
    State state(xkb_x11_state_new_from_device(keymap.get(), m_impl->connection, m_impl->deviceID));
    // Counted from 0: with "us" and "fr" loaded and "fr" active, this is 1. If the state cannot be
    // read, the first group is used.
    const xkb_layout_index_t group =
        state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : xkb_layout_index_t(0);
    return std::make_shared<XkbLayout>(std::move(keymap), group);
}

} // namespace scrivla::platform
