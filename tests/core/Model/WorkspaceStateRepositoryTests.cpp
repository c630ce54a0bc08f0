/*
 * Checks the repository that remembers the selected workspace section and whether the assistant is
 * paused, each under its own key in UserDefaults. Tests plant raw values in the defaults, go
 * through the repository, and compare what it returns with what is stored. Section names are
 * normalized on both reading and saving, and a save over a value that cannot be read first keeps a
 * copy of it.
 */
#include "ScrivlaCore/Model/WorkspaceStateRepository.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString sectionKey = u"workspace.selectedSection.v1"_s;
const QString pausedKey = u"workspace.assistantPaused.v1"_s;

class WorkspaceState : public ::testing::Test {
protected:
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    WorkspaceStateRepository repository{defaults};
};

} // namespace

TEST_F(WorkspaceState, DefaultsWhenNothingIsStored)
{
    EXPECT_EQ(repository.section(), u"Setup"_s);
    EXPECT_FALSE(repository.paused());
}

TEST_F(WorkspaceState, SectionsAreNormalizedExactlyOnReadAndSave)
{
    // The first seven names are current and map to themselves, and the next three are older names
    // that now mean Library. The rest show that matching is exact: a different case, a leading
    // space or an empty name all fall back to Setup.
    const std::pair<QString, QString> cases[] = {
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
        {u"setup"_s, u"Setup"_s},
        {u"Writing Style"_s, u"Setup"_s},
        {u" Library"_s, u"Setup"_s},
        {QString(), u"Setup"_s},
    };
    for (const auto& [given, expected] : cases) {
        // Written directly so that the name reaches the store unnormalized, which makes the read
        // do the work. The save below then tests the other direction with the same name.
        defaults.setString(sectionKey, given);
        EXPECT_EQ(repository.section(), expected) << "stored " << given.toStdString();
        repository.saveSection(given);
        EXPECT_EQ(defaults.stringValue(sectionKey), expected) << "saved " << given.toStdString();
    }
}

TEST_F(WorkspaceState, PausedIsAStoredBool)
{
    repository.savePaused(true);
    EXPECT_EQ(defaults.boolValue(pausedKey), true);
    // A second repository on the same defaults sees the change, so the paused state is kept in the
    // store and not in the repository object.
    EXPECT_TRUE(WorkspaceStateRepository(defaults).paused());
    repository.savePaused(false);
    EXPECT_FALSE(repository.paused());

    defaults.setInteger(pausedKey, 1); // another type reads as absent
    EXPECT_FALSE(repository.paused());
    // A value of the wrong type under the section key is treated like a missing one.
    defaults.setBool(sectionKey, true);
    EXPECT_EQ(repository.section(), u"Setup"_s);
}

TEST_F(WorkspaceState, SurvivesARestart)
{
    repository.saveSection(u"Documents"_s);
    repository.savePaused(true);
    // Without this wait the file might not hold the new values yet when it is opened again.
    UserDefaults::TestAccess::waitForFile(defaults);
    UserDefaults reopened(defaults.filePath());
    const WorkspaceStateRepository restored(reopened);
    EXPECT_EQ(restored.section(), u"Library"_s);
    EXPECT_TRUE(restored.paused());
}

TEST_F(WorkspaceState, ASaveOverAValueThatDoesNotReadKeepsItAside)
{
    const QString sectionAside = UserDefaults::unreadableKey(sectionKey);
    const QString pausedAside = UserDefaults::unreadableKey(pausedKey);

    // Readable values, old page names included, are simply replaced.
    defaults.setString(sectionKey, u"Documents"_s);
    defaults.setBool(pausedKey, true);
    repository.saveSection(u"Account"_s);
    repository.savePaused(false);
    EXPECT_FALSE(defaults.contains(sectionAside));
    EXPECT_FALSE(defaults.contains(pausedAside));

    // Text can be unreadable too: this name is neither current nor an older one, so it is kept
    // aside, unlike Documents above. The integer is kept because the paused key accepts only a
    // bool.
    defaults.setString(sectionKey, u"Unknown page"_s);
    defaults.setInteger(pausedKey, 1);
    repository.saveSection(u"Library"_s);
    repository.savePaused(true);
    EXPECT_EQ(defaults.stringValue(sectionAside), u"Unknown page"_s);
    // The copy keeps its original type and can be read back as an integer.
    EXPECT_EQ(defaults.integerValue(pausedAside), 1);
    EXPECT_EQ(defaults.stringValue(sectionKey), u"Library"_s);
    EXPECT_EQ(defaults.boolValue(pausedKey), true);

    // A section of another type is kept as well, beside the first copy.
    defaults.setBool(sectionKey, false);
    repository.saveSection(u"Setup"_s);
    EXPECT_EQ(defaults.boolValue(sectionAside + u".2"_s), false);
    EXPECT_EQ(defaults.stringValue(sectionAside), u"Unknown page"_s);
}
