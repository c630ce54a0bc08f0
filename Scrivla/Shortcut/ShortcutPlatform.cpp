/*
 * Names keys and reports which uses of a combination are already taken. check() relabels the key
 * under the current layout, translates its modifiers into Mail's, gathers Mail's standard and
 * custom commands, and then looks for an enabled system hot key. Each service pointer is tested
 * before use, and its absence turns into a defined result rather than a failure. No answer is kept
 * between calls, so two calls may differ when the layout or the preferences change.
 */
#include "ShortcutPlatform.h"

#include "Platform/Accessibility/AXValue.h"
#include "Platform/HotKeys/HotKeys.h"
#include "ScrivlaCore/Shortcut/MailShortcutConflicts.h"
#include "ScrivlaCore/Support/LocalizedOrder.h"
#include "ScrivlaCore/Support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

// A dictionary of text to text under `key` of the domain; empty otherwise.
std::map<QString, QString> keyEquivalents(const std::optional<QVariantMap>& domain)
{
    std::map<QString, QString> result;
    if (!domain)
        return result;
    const QVariant value = domain->value(u"NSUserKeyEquivalents"_s);
    if (value.typeId() != QMetaType::QVariantMap)
        return result;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // One value that is not text discards the whole dictionary, including the entries already
        // copied, not just that entry.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        result.emplace(it.key(), it.value().toString());
    }
    return result;
}

// Checks the stored type rather than asking whether a conversion would work, because QVariant
// would also turn text such as "1" into a number. An invalid QVariant, which a missing key yields,
// is refused as well.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The number's low 32 bits, as an unsigned value.
quint32 unsigned32(const QVariant& value)
{
    // The step through qint64 matters for negative values: converting a negative double straight
    // to an unsigned type is undefined, whereas -1.0 becomes -1 and then 0xFFFFFFFF.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return quint32(qint64(value.toDouble()));
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return quint32(value.toULongLong());
    return quint32(value.toLongLong());
}

// The Mac modifiers of "AXMenuItemCmdModifiers" bits.
ShortcutModifiers ofMenuItem(int bits)
{
    ShortcutModifiers result;
    // Command works the other way round from the rest: its bit says that the key is absent. Bits
    // of 0 therefore mean Command alone, and the shift bit alone means Command and Shift.
    if (!(bits & platform::menuItemModifierNoCommand))
        result.insert(ShortcutModifiers::command());
    if (bits & platform::menuItemModifierControl)
        result.insert(ShortcutModifiers::control());
    if (bits & platform::menuItemModifierOption)
        result.insert(ShortcutModifiers::option());
    if (bits & platform::menuItemModifierShift)
        result.insert(ShortcutModifiers::shift());
    return result;
}

// The combination as Mail's menus read the desktop keys it holds. Bits that
// name no key stay, so that nothing matches them.
ShortcutModifiers inMail(ShortcutModifiers modifiers)
{
    constexpr quint32 members = ShortcutModifiers::commandBit | ShortcutModifiers::optionBit
                                | ShortcutModifiers::controlBit | ShortcutModifiers::shiftBit;
    // The desktop keys are first turned into menu item bits and then read by the same function
    // that mailBinds() applies to Mail's menu entries, so both sides of that comparison are in the
    // same terms.
    ShortcutModifiers result = ofMenuItem(platform::mailMenuItemModifiers(modifiers.keys()));
    result.rawValue |= modifiers.rawValue & ~members;
    return result;
}

} // namespace

ShortcutPlatform::ShortcutPlatform(std::shared_ptr<platform::KeyboardLayoutSource> layouts,
                                   std::shared_ptr<platform::PreferenceDomains> domains,
                                   std::shared_ptr<platform::SymbolicHotKeys> systemHotKeys,
                                   std::shared_ptr<platform::MailMenuKeys> mailMenus)
    : m_layouts(std::move(layouts))
    , m_domains(std::move(domains))
    , m_systemHotKeys(std::move(systemHotKeys))
    , m_mailMenus(std::move(mailMenus))
{
}

const std::map<quint32, QString>& ShortcutPlatform::namedKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::map<quint32, QString> names = {
        {36, u"Return"_s},  {48, u"Tab"_s},    {49, u"Space"_s},      {51, u"Delete"_s},
        {53, u"Esc"_s},     {76, u"Enter"_s},  {71, u"Clear"_s},      {117, u"Forward Delete"_s},
        {123, u"Left"_s},   {124, u"Right"_s}, {125, u"Down"_s},      {126, u"Up"_s},
        {115, u"Home"_s},   {119, u"End"_s},   {116, u"Page Up"_s},   {121, u"Page Down"_s},
        {122, u"F1"_s},     {120, u"F2"_s},    {99, u"F3"_s},         {118, u"F4"_s},
        {96, u"F5"_s},      {97, u"F6"_s},     {98, u"F7"_s},         {100, u"F8"_s},
        {101, u"F9"_s},     {109, u"F10"_s},   {103, u"F11"_s},       {111, u"F12"_s},
        {105, u"F13"_s},    {107, u"F14"_s},   {113, u"F15"_s},       {106, u"F16"_s},
        {64, u"F17"_s},     {79, u"F18"_s},    {80, u"F19"_s},        {90, u"F20"_s},
    };
    return names;
}

QString ShortcutPlatform::keyName(const platform::KeyboardLayout* layout, quint32 keyCode, const QString& fallback)
{
    // The fixed names come before the layout, so Space or Return keeps its word whatever text the
    // layout gives for that key.
    const auto& names = namedKeys();
    if (const auto named = names.find(keyCode); named != names.end())
        return named->second;
    if (layout)
        if (const auto text = layout->keyText(keyCode); text && !text->isEmpty())
            return text->toUpper();
    if (!fallback.isEmpty())
        return fallback.toUpper();
    return u"Key "_s + QString::number(keyCode);
}

QString ShortcutPlatform::keyName(quint32 keyCode, const QString& fallback) const
{
    // The local keeps the layout alive while the other overload works with its raw pointer.
    const auto layout = m_layouts ? m_layouts->currentLayout() : nullptr;
    return keyName(layout.get(), keyCode, fallback);
}

QList<quint32> ShortcutPlatform::manualKeyCodes() const
{
    // The layout is read once for all 128 codes, so the labels in one list cannot come from two
    // different layouts.
    const auto layout = m_layouts ? m_layouts->currentLayout() : nullptr;
    std::vector<std::pair<quint32, QString>> keys;
    for (quint32 code = 0; code < 128; ++code) {
        // With an empty fallback, a key that has neither a fixed name nor text becomes "Key " and
        // its code, for example "Key 127". The prefix test below uses this to drop it.
        QString label = keyName(layout.get(), code, QString());
        if (KeyboardShortcut{code, ShortcutModifiers(), label}.isValid() && !label.startsWith(u"Key "_s)
            && !containsControlCharacter(label))
            keys.emplace_back(code, std::move(label));
    }

    // Letter case is not a difference; equal names keep key-code order.
    const text::LocalizedStandardOrder order;
    const auto less = [&](const std::pair<quint32, QString>& a, const std::pair<quint32, QString>& b) {
        return order.compare(a.second, b.second) < 0;
    };
    std::ranges::stable_sort(keys, less);

    QList<quint32> result;
    for (const auto& [code, label] : keys)
        result.append(code);
    return result;
}

ShortcutPlatform::Check ShortcutPlatform::check(const KeyboardShortcut& shortcut) const
{
    // The key code decides the label: a shortcut recorded under another layout is renamed for the
    // current one, and its stored label serves only as the fallback.
    const KeyboardShortcut labelled{shortcut.keyCode, shortcut.modifiers, keyName(shortcut.keyCode, shortcut.key)};
    Check result;
    result.typing = labelled.affectsTyping();

    // Mail's commands are those of the Mail beside the program, pressed the
    // way its windows bind them.
    const KeyboardShortcut inMailsKeys{labelled.keyCode, inMail(labelled.modifiers), labelled.key};
    QStringList mail;
    // The menu check gates only the standard commands. The user's own key equivalents are added
    // below whether or not mailBinds() agrees.
    if (mailBinds(inMailsKeys))
        mail = MailShortcutConflicts::knownActions(inMailsKeys);
    for (const QString& domain : {platform::mailPreferenceDomain, platform::globalPreferenceDomain}) {
        const auto equivalents = keyEquivalents(m_domains ? m_domains->persistentDomain(domain) : std::nullopt);
        for (const QString& title : MailShortcutConflicts::customActions(inMailsKeys, equivalents))
            mail.append(u"Custom: "_s + title);
    }
    // std::unique removes only equal neighbours, so the list has to be sorted first. A custom
    // title found in both domains then appears once.
    std::ranges::sort(mail, text::scalarLess);
    mail.erase(std::unique(mail.begin(), mail.end()), mail.end());
    result.mail = mail;

    // An empty list still counts as checked and gives no clash. Only an unavailable list leaves
    // both flags false, which keeps "no clash" apart from "not known".
    if (const auto entries = m_systemHotKeys ? m_systemHotKeys->copySymbolicHotKeys() : std::nullopt) {
        result.checkedSystem = true;
        // System entries are matched against the original modifiers; the translated ones apply to
        // Mail alone.
        result.system = std::ranges::any_of(*entries, [&](const QVariantMap& entry) {
            return systemHotKeyMatches(entry, labelled.keyCode, labelled.modifiers);
        });
    }
    return result;
}

bool ShortcutPlatform::mailBinds(const KeyboardShortcut& inMailsKeys) const
{
    if (!m_mailMenus)
        return true;
    const QString key = MailShortcutConflicts::comparableKeyName(inMailsKeys.key);
    return std::ranges::any_of(m_mailMenus->menuKeyEquivalents(), [&](const platform::MenuKeyEquivalent& bound) {
        // The modifiers must be equal, not merely contained: a menu entry with Shift added does
        // not match the combination without it. Both key names pass through the same normalisation
        // before they are compared.
        return ofMenuItem(bound.modifiers) == inMailsKeys.modifiers
               && MailShortcutConflicts::comparableKeyName(bound.character) == key;
    });
}

// An entry matches when it is enabled and its key code and modifier mask both equal the given
// ones. A field that is missing or not a number makes the entry no match, so a malformed entry
// cannot raise a clash.
bool ShortcutPlatform::systemHotKeyMatches(const QVariantMap& entry, quint32 keyCode, ShortcutModifiers modifiers)
{
    if (entry.isEmpty())
        return false;
    const QVariant enabled = entry.value(platform::symbolicHotKeyEnabledKey);
    // The enabled flag may be a boolean or a number; any number other than 0 counts as enabled.
    if (!isNumber(enabled) || !(enabled.typeId() == QMetaType::Bool ? enabled.toBool() : enabled.toDouble() != 0))
        return false;
    const QVariant code = entry.value(platform::symbolicHotKeyCodeKey);
    if (!isNumber(code) || unsigned32(code) != keyCode)
        return false;
    const QVariant mask = entry.value(platform::symbolicHotKeyModifiersKey);
    // The whole 32-bit mask is compared, so an entry carrying any further bit does not match.
    return isNumber(mask) && unsigned32(mask) == carbonModifiers(modifiers);
}

bool ShortcutPlatform::containsControlCharacter(const QString& text)
{
    // Whole code points are needed here, since a character beyond 16 bits would otherwise be
    // classified as two surrogate halves.
    const QList<uint> scalars = text.toUcs4();
    return std::ranges::any_of(scalars, [](uint scalar) {
        const int8_t type = u_charType(UChar32(scalar));
        return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
    });
}

// Builds the mask bit by bit, so raw bits outside the four modifiers are dropped. Command with
// Shift gives 0x100 | 0x200 = 0x300; no modifier gives 0.
quint32 ShortcutPlatform::carbonModifiers(ShortcutModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers.contains(ShortcutModifiers::command()))
        mask |= platform::cmdKey;
    if (modifiers.contains(ShortcutModifiers::shift()))
        mask |= platform::shiftKey;
    if (modifiers.contains(ShortcutModifiers::option()))
        mask |= platform::optionKey;
    if (modifiers.contains(ShortcutModifiers::control()))
        mask |= platform::controlKey;
    return mask;
}

} // namespace scrivla
