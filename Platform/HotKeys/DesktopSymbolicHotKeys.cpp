/*
 * Lists the key combinations the desktop has already taken, in the form of symbolic hot key
 * entries. Each source reads one settings store and gives keysyms with Carbon modifier bits;
 * copySymbolicHotKeys then asks the current keyboard layout for the Mac key code of each keysym.
 * Both parsers here end in keysymFromName, so GTK and KDE spellings of a key meet in one keysym.
 * No result means that nothing could be read, an empty list that nothing usable was found.
 */
#include "DesktopSymbolicHotKeys.h"

#include "Platform/HotKeys/HotKeys.h"

#include <QFile>
#include <QStandardPaths>

#include <xkbcommon/xkbcommon.h>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::platform {

namespace {

// A key name as a keysym: its X name (any case), or the character it is.
std::optional<quint32> keysymFromName(const QString& name)
{
    // The exact name goes first because some X names differ only by case; then any case, then a
    // single character such as +, counted in code points so that a surrogate pair is one. The
    // result is lowercased, so A and a are one key and Shift shows only in the modifiers.
    if (name.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = name.toUtf8();
    xkb_keysym_t keysym = xkb_keysym_from_name(utf8.constData(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        keysym = xkb_keysym_from_name(utf8.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (keysym == XKB_KEY_NoSymbol) {
        const QList<uint> scalars = name.toUcs4();
        if (scalars.size() == 1)
            keysym = xkb_utf32_to_keysym(scalars.front());
    }
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return xkb_keysym_to_lower(keysym);
}

// KConfig's escapes in a value: \\ \, \t \n \s.
QStringList splitKConfigList(const QString& value)
{
    // Starts with one empty field, so the caller can always take front(). From a\,b,c come the two
    // fields a,b and c; a lone backslash at the end stays as it is.
    QStringList fields(1);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            fields.back() += next == u't' ? u'\t' : next == u'n' ? u'\n' : next == u's' ? u' ' : next;
        } else if (c == u',') {
            fields.append(QString());
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

// Primary and Alt in angle brackets before a t give controlKey, optionKey and the keysym t. One
// unknown modifier rejects the whole text, since leaving it out would report a different
// combination. Empty text, or modifiers with no key, give no result.
std::optional<DesktopShortcut> parseGtkAccelerator(const QString& accelerator)
{
    // Meta, Hyper and mod2 to mod5 share otherModifierMask, so they cannot be told apart later;
    // release adds nothing.
    static const std::map<QString, quint32> modifiers = {
        {u"shift"_s, shiftKey}, {u"control"_s, controlKey}, {u"ctrl"_s, controlKey}, {u"ctl"_s, controlKey},
        {u"primary"_s, controlKey}, {u"alt"_s, optionKey}, {u"mod1"_s, optionKey}, {u"super"_s, cmdKey},
        {u"meta"_s, otherModifierMask}, {u"hyper"_s, otherModifierMask}, {u"mod2"_s, otherModifierMask},
        {u"mod3"_s, otherModifierMask}, {u"mod4"_s, otherModifierMask}, {u"mod5"_s, otherModifierMask},
        {u"release"_s, 0},
    };
    DesktopShortcut result;
    qsizetype index = 0;
    while (index < accelerator.size() && accelerator.at(index) == u'<') {
        const qsizetype end = accelerator.indexOf(u'>', index);
        if (end < 0)
            return std::nullopt;
        const auto found = modifiers.find(accelerator.mid(index + 1, end - index - 1).toLower());
        if (found == modifiers.end())
            return std::nullopt;
        result.carbonModifiers |= found->second;
        index = end + 1;
    }
    const auto keysym = keysymFromName(accelerator.mid(index));
    if (!keysym)
        return std::nullopt;
    result.keysym = *keysym;
    return result;
}

// Meta here gives the cmdKey that Super gives in GTK text: Meta+Shift+S becomes cmdKey, shiftKey
// and the keysym s.
std::optional<DesktopShortcut> parseKdeShortcut(const QString& shortcut)
{
    static const std::map<QString, quint32> modifiers = {
        {u"ctrl"_s, controlKey}, {u"alt"_s, optionKey}, {u"shift"_s, shiftKey}, {u"meta"_s, cmdKey},
        {u"num"_s, 0},
    };
    static const std::map<QString, QString> keyNames = {
        {u"esc"_s, u"Escape"_s},      {u"del"_s, u"Delete"_s},        {u"ins"_s, u"Insert"_s},
        {u"pgup"_s, u"Prior"_s},      {u"pgdown"_s, u"Next"_s},       {u"backtab"_s, u"ISO_Left_Tab"_s},
        {u"enter"_s, u"KP_Enter"_s},  {u"capslock"_s, u"Caps_Lock"_s}, {u"numlock"_s, u"Num_Lock"_s},
        {u"scrolllock"_s, u"Scroll_Lock"_s}, {u"sysreq"_s, u"Sys_Req"_s}, {u"space"_s, u"space"_s},
    };
    DesktopShortcut result;
    // One pass over views: each modifier is looked at once, however long the value.
    QStringView rest = QStringView(shortcut).trimmed();
    for (;;) {
        const qsizetype plus = rest.indexOf(u'+');
        // In Ctrl++ the first plus ends the modifier; what remains is a plus at position 0, which
        // stops the loop and is the key.
        if (plus <= 0 || plus == rest.size() - 1)
            break; // the "+" key itself, or no modifier left
        const auto found = modifiers.find(rest.first(plus).toString().toLower());
        if (found == modifiers.end())
            return std::nullopt;
        result.carbonModifiers |= found->second;
        rest = rest.sliced(plus + 1);
    }
    const auto alias = keyNames.find(rest.toString().toLower());
    const auto keysym = keysymFromName(alias != keyNames.end() ? alias->second : rest.toString());
    if (!keysym)
        return std::nullopt;
    result.keysym = *keysym;
    return result;
}

// A file that cannot be opened or is too large gives no result, but a single shortcut that does
// not parse is only left out.
std::optional<QList<DesktopShortcut>> readKdeGlobalShortcuts(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > maximumKdeShortcutsFileSize)
        return std::nullopt;
    QList<DesktopShortcut> result;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine(maximumKdeShortcutsLineSize);
        // A piece without a line end is fine only at the end of the file; elsewhere its remainder
        // would be read as a line of its own.
        if (!bytes.endsWith('\n') && !file.atEnd())
            return std::nullopt; // a longer line
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || line.left(equals).startsWith(u"_k_friendly_name"_s))
            continue;
        // "active shortcuts,default shortcuts,description"; the active ones
        // are separated by tabs, "none" when there is none.
        const QString active = splitKConfigList(line.mid(equals + 1)).front();
        // An escaped \t in the file has become a real tab by now, so several shortcuts of one
        // action come apart here.
        for (const QString& one : active.split(u'\t', Qt::SkipEmptyParts)) {
            if (one.trimmed() == u"none"_s)
                continue;
            if (const auto parsed = parseKdeShortcut(one))
                result.append(*parsed);
        }
    }
    return result;
}

DesktopSymbolicHotKeys::DesktopSymbolicHotKeys(std::shared_ptr<KeyboardLayoutSource> layouts, std::vector<Source> sources)
    : m_layouts(std::move(layouts))
    , m_sources(std::move(sources))
{
}

// Only the path of KDE's file is fixed here; the sources run again at each copySymbolicHotKeys
// call and so see later changes.
std::shared_ptr<DesktopSymbolicHotKeys> DesktopSymbolicHotKeys::forThisDesktop(std::shared_ptr<KeyboardLayoutSource> layouts)
{
    const QString kdeFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/kglobalshortcutsrc"_s;
    return std::make_shared<DesktopSymbolicHotKeys>(
        std::move(layouts), std::vector<Source>{[] { return readGSettingsShortcuts({}); },
                                                [kdeFile] { return readKdeGlobalShortcuts(kdeFile); }});
}

std::optional<QList<QVariantMap>> DesktopSymbolicHotKeys::copySymbolicHotKeys() const
{
    const auto layout = m_layouts ? m_layouts->currentLayout() : nullptr;
    if (!layout)
        return std::nullopt;
    bool readable = false;
    QList<QVariantMap> entries;
    for (const Source& source : m_sources) {
        const auto shortcuts = source();
        // One unreadable source does not hide the others; only when all fail is there no result.
        if (!shortcuts)
            continue;
        readable = true;
        for (const DesktopShortcut& shortcut : *shortcuts) {
            const auto keyCode = layout->macKeyCodeForKeysym(shortcut.keysym);
            if (!keyCode)
                continue; // a key the Mac has no code for cannot clash
            entries.append(QVariantMap{{symbolicHotKeyEnabledKey, true},
                                       {symbolicHotKeyCodeKey, uint(*keyCode)},
                                       {symbolicHotKeyModifiersKey, uint(shortcut.carbonModifiers)}});
        }
    }
    if (!readable)
        return std::nullopt;
    return entries;
}

} // namespace scrivla::platform
