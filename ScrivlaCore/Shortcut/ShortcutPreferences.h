#pragma once
// The stored reply and capture shortcuts.
//
// Each is kept as a JSON record {"version": 1, "shortcut"} in a data value
// ("keyboardShortcut.v1", "captureShortcut.v2"); an absent shortcut means the
// shortcut is turned off. Reading falls back to the older stored forms and
// then to the standard shortcut, and never fails. Saving drops an invalid
// shortcut silently, and keeps a stored record it replaces but cannot read
// under the key + ".unreadable". No cache: every load reads the store again.

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <optional>

namespace scrivla {

class ShortcutPreferences {
public:
    static const QString key;            // "keyboardShortcut.v1"
    static const QString legacyKey;      // "shortcut", read only
    static const QString separatedKey;   // "globalCaptureShortcuts.v1"

    explicit ShortcutPreferences(UserDefaults& defaults) : m_defaults(defaults) {}

    std::optional<KeyboardShortcut> load() const;
    void save(const std::optional<KeyboardShortcut>& shortcut) const;

    // Runs once per settings store (then sets "globalCaptureShortcuts.v1"):
    // keeps the reply shortcut off the capture shortcut's combination and
    // rewrites both in the current form.
    void migrateForGlobalCapture() const;

private:
    UserDefaults& m_defaults;
};

class CaptureShortcutPreferences {
public:
    static const QString key;        // "captureShortcut.v2"
    static const QString legacyKey;  // "captureShortcut.v1", read only

    explicit CaptureShortcutPreferences(UserDefaults& defaults) : m_defaults(defaults) {}

    std::optional<KeyboardShortcut> load() const;
    void save(const std::optional<KeyboardShortcut>& shortcut) const;

private:
    UserDefaults& m_defaults;
};

// After the settings file was read again and the run's changes merged over
// it, keeps the reply and capture shortcuts on different keys, checked as
// the shortcut editor checks them: the merge takes each key from its own
// side, so a shortcut set while the file could not be read and one the file
// brought back can land on the same keys. The one the person chose last in
// this run stays, and the other takes again what the run held for it, as
// the editor leaves the other shortcut when it refuses a clash; when the run
// changed neither, the reply shortcut stays, as at every start. When the run
// itself held both on one key, the reply shortcut moves off the capture
// shortcut's as `migrateForGlobalCapture` moves it.
class ShortcutPairMergeCheck final : public UserDefaults::MergeCheck {
public:
    void check(UserDefaults& defaults, const UserDefaults::Merge& merge) override;
};

// What the capture shortcut does where it is pressed: inside Apple Mail it
// acts as the reply command, anywhere else it captures the screen text.
enum class CaptureShortcutAction { reply, capture };

CaptureShortcutAction resolveCaptureShortcutAction(const std::optional<QString>& frontmostApplicationID);

} // namespace scrivla
