/*
 * Stores two independent values, a section name and a pause flag, each under its own key. Section
 * names pass through knownSection() both when read and when written, so callers of section() get
 * only current page names. The save methods look at the old value before they overwrite it.
 */
#include "WorkspaceStateRepository.h"

#include "ScrivlaCore/Support/UserDefaults.h"

#include <array>
#include <optional>
#include <utility>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Changing a key's text would leave the value saved under the old key unread, and the defaults
// would apply again.
const QString sectionKey = u"workspace.selectedSection.v1"_s;
const QString pausedKey = u"workspace.assistantPaused.v1"_s;
const QString defaultSection = u"Setup"_s;

// The section a known name stands for; none for anything else.
std::optional<QString> knownSection(const QString& name)
{
    // The last three rows map old names to the current page, so "Documents" gives "Library". The
    // current names map to themselves, which makes normalizing twice harmless.
    static const std::array<std::pair<QString, QString>, 10> names = {{
        {u"Setup"_s, u"Setup"_s},
        {u"Account"_s, u"Account"_s},
        {u"Writing style"_s, u"Writing style"_s},
        {u"Pre-drafts"_s, u"Pre-drafts"_s},
        {u"Library"_s, u"Library"_s},
        {u"Preferences"_s, u"Preferences"_s},
        {u"Feedback & Contact"_s, u"Feedback & Contact"_s},
        {u"Knowledge"_s, u"Library"_s},
        {u"Documents"_s, u"Library"_s},
        {u"Reply knowledge"_s, u"Library"_s},
    }};
    for (const auto& [given, result] : names)
        if (name == given)
            return result;
    return std::nullopt;
}

} // namespace

WorkspaceStateRepository::WorkspaceStateRepository(UserDefaults& defaults) : m_defaults(&defaults) {}

QString WorkspaceStateRepository::normalizedSection(const QString& name)
{
    return knownSection(name).value_or(defaultSection);
}

QString WorkspaceStateRepository::section() const
{
    return normalizedSection(m_defaults->stringValue(sectionKey).value_or(defaultSection));
}

bool WorkspaceStateRepository::paused() const
{
    return m_defaults->boolValue(pausedKey).value_or(false);
}

void WorkspaceStateRepository::saveSection(const QString& name) const
{
    // A stored value this version cannot read is kept aside, not lost.
    if (!m_defaults->stringValue(sectionKey).and_then(knownSection))
        m_defaults->keepUnreadable(sectionKey);
    // The name is normalized before it is stored, so an old name is replaced by its current one
    // and an unknown name is saved as "Setup".
    m_defaults->setString(sectionKey, normalizedSection(name));
}

void WorkspaceStateRepository::savePaused(bool paused) const
{
    // This tests whether a flag can be read, not whether it is true: a stored false counts as
    // readable.
    if (!m_defaults->boolValue(pausedKey))
        m_defaults->keepUnreadable(pausedKey);
    m_defaults->setBool(pausedKey, paused);
}

} // namespace scrivla
