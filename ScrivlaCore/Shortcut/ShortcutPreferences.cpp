/*
 * Loads, saves and reconciles the two stored shortcuts. Both preference classes go through
 * loadSaved() and writeSaved() and differ in their keys and in the older form they fall back to.
 * The migration and the merge check share replyOffCapture(), which settles a clash by moving the
 * reply shortcut and leaving the capture shortcut alone. Nothing is held between calls, so a load
 * after a save or a merge sees the new state of the store.
 */
#include "ShortcutPreferences.h"

#include "Platform/Accessibility/AXNames.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

const QString ShortcutPreferences::key = u"keyboardShortcut.v1"_s;
const QString ShortcutPreferences::legacyKey = u"shortcut"_s;
const QString ShortcutPreferences::separatedKey = u"globalCaptureShortcuts.v1"_s;
const QString CaptureShortcutPreferences::key = u"captureShortcut.v2"_s;
const QString CaptureShortcutPreferences::legacyKey = u"captureShortcut.v1"_s;

namespace {

struct SavedShortcut {
    qint64 version = 1;
    std::optional<KeyboardShortcut> shortcut;

    json::Json toJson() const
    {
        return json::ObjectWriter().set("version", version).setOptional("shortcut", shortcut).take();
    }
    static SavedShortcut fromJson(const json::Json& value)
    {
        const json::ObjectReader reader(value);
        return {reader.required<qint64>("version"), reader.optional<KeyboardShortcut>("shortcut")};
    }
};

// The current stored form: a value when it says "off" (absent inside) or
// holds a valid shortcut; no value when the reader must fall through.
std::optional<std::optional<KeyboardShortcut>> loadSaved(const UserDefaults& defaults, const QString& key)
{
    const auto saved = defaults.decoded<SavedShortcut>(key);
    if (!saved || saved->version != 1)
        return std::nullopt;
    // The outer optional holds a value here and the inner one is empty, which tells "turned off"
    // from "nothing usable stored". Returning std::nullopt instead would make a shortcut that was
    // turned off come back as the standard one.
    if (!saved->shortcut)
        return std::optional<KeyboardShortcut>();
    if (saved->shortcut->isValid())
        return saved->shortcut;
    return std::nullopt;
}

void writeSaved(UserDefaults& defaults, const QString& key, const std::optional<KeyboardShortcut>& shortcut)
{
    if (shortcut && !shortcut->isValid())
        return;
    // A stored form this version cannot read (a damaged or newer record) is
    // kept aside, not lost.
    if (!loadSaved(defaults, key))
        defaults.keepUnreadable(key);
    defaults.setEncoded(key, SavedShortcut{1, shortcut});
}

// The reply shortcut off the capture shortcut's keys: the alternative, or
// Command + Option + Control + R when the capture shortcut is that.
std::optional<KeyboardShortcut> replyOffCapture(const std::optional<KeyboardShortcut>& reply,
                                                const std::optional<KeyboardShortcut>& capture)
{
    // A shortcut that is turned off cannot clash, so a missing value on either side leaves the
    // reply shortcut as it is.
    if (!capture || !reply || !reply->usesSameKeys(capture))
        return reply;
    const KeyboardShortcut alternative = KeyboardShortcut::alternative();
    if (capture->usesSameKeys(alternative))
        return KeyboardShortcut{keycode::r,
                                {ShortcutModifiers::command(), ShortcutModifiers::option(), ShortcutModifiers::control()},
                                u"R"_s};
    return alternative;
}

bool onSameKeys(const std::optional<KeyboardShortcut>& reply, const std::optional<KeyboardShortcut>& capture)
{
    return reply && reply->usesSameKeys(capture);
}

} // namespace

std::optional<KeyboardShortcut> ShortcutPreferences::load() const
{
    // This unwraps the outer optional only: a record that says "off" returns no value here and
    // does not reach the fallbacks below.
    if (auto saved = loadSaved(m_defaults, key))
        return *saved;
    if (const auto legacy = m_defaults.stringValue(legacyKey)) {
        if (*legacy == u"Disabled"_s)
            return std::nullopt;
        // Two older texts have a meaning of their own; with another text, or none, the standard
        // shortcut is returned.
        if (*legacy == u"Control + Option + Shift + R"_s)
            return KeyboardShortcut::alternative();
    }
    return KeyboardShortcut::standard();
}

void ShortcutPreferences::save(const std::optional<KeyboardShortcut>& shortcut) const
{
    writeSaved(m_defaults, key, shortcut);
}

void ShortcutPreferences::migrateForGlobalCapture() const
{
    if (m_defaults.boolValue(separatedKey) == true)
        return;
    const CaptureShortcutPreferences capturePreferences(m_defaults);
    const auto capture = capturePreferences.load();
    // With nothing stored, both load as the standard shortcut, so the reply shortcut moves to
    // other keys and the capture shortcut stays. The flag is set last: a run that ends before it
    // repeats the whole migration, and repeating it on shortcuts already apart moves nothing.
    save(replyOffCapture(load(), capture));
    capturePreferences.save(capture);
    m_defaults.setBool(separatedKey, true);
}

std::optional<KeyboardShortcut> CaptureShortcutPreferences::load() const
{
    if (auto saved = loadSaved(m_defaults, key))
        return *saved;
    // The older form is a bare shortcut without a version record, so it has no way to say "off";
    // an invalid one counts as missing.
    if (const auto legacy = m_defaults.decoded<KeyboardShortcut>(legacyKey); legacy && legacy->isValid())
        return legacy;
    return KeyboardShortcut::standard();
}

void CaptureShortcutPreferences::save(const std::optional<KeyboardShortcut>& shortcut) const
{
    writeSaved(m_defaults, key, shortcut);
}

void ShortcutPairMergeCheck::check(UserDefaults& defaults, const UserDefaults::Merge& merge)
{
    const ShortcutPreferences replyPreferences(defaults);
    const CaptureShortcutPreferences capturePreferences(defaults);
    if (!onSameKeys(replyPreferences.load(), capturePreferences.load()))
        return;
    // When the run changed neither key this is false, so the capture key is the one that takes the
    // run's value.
    const bool captureChosenLast = merge.changedLast({ShortcutPreferences::key, CaptureShortcutPreferences::key})
                                   == CaptureShortcutPreferences::key;
    merge.takeRunValue(captureChosenLast ? ShortcutPreferences::key : CaptureShortcutPreferences::key);
    // Both are loaded again because takeRunValue() has just changed one of them in the store. If
    // they still clash, only the reply shortcut is rewritten.
    const std::optional<KeyboardShortcut> reply = replyPreferences.load();
    const std::optional<KeyboardShortcut> capture = capturePreferences.load();
    if (onSameKeys(reply, capture))
        replyPreferences.save(replyOffCapture(reply, capture));
}

CaptureShortcutAction resolveCaptureShortcutAction(const std::optional<QString>& frontmostApplicationID)
{
    // A missing application ID compares unequal to the identifier and so resolves to capture.
    return frontmostApplicationID == platform::MailAX::bundleIdentifier ? CaptureShortcutAction::reply
                                                                        : CaptureShortcutAction::capture;
}

} // namespace scrivla
