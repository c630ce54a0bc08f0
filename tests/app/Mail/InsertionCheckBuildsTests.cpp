/*
 * Checks the record of a passed insertion check, which is kept in the user defaults and names the
 * program build, system and Mail build it was made with. The first test writes the keys by hand
 * and varies one part at a time, the second goes through recordPass, and the last fixes the key
 * names. Reading gives back a set that holds the recorded Mail build, or nothing when the record
 * belongs to another run.
 */
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
namespace check = scrivla::insertionCheck;

TEST(InsertionCheckBuilds, VerifiedMailBuildsNeedTheRecordedProgramAndSystem)
{
    const QString os = QStringLiteral("Debian 12 (6.1)");
    const QString mailBuild = QStringLiteral("3826.500.181");
    struct Case {
        const char* name;
        std::optional<QString> recordedApp;
        std::optional<QString> recordedOS;
        std::optional<QString> recordedMail;
        std::optional<QString> runningApp;
        std::set<QString> expected;
    };
    // An absent program build is a value of its own: absent on both sides matches, while absent on
    // one side only does not. The system has no such case, since the running one is always given.
    const Case cases[] = {
        {"all recorded for this run", QStringLiteral("7"), os, mailBuild, QStringLiteral("7"), {mailBuild}},
        {"both program builds absent", std::nullopt, os, mailBuild, std::nullopt, {mailBuild}},
        {"another program build", QStringLiteral("6"), os, mailBuild, QStringLiteral("7"), {}},
        {"program build recorded, running one unknown", QStringLiteral("7"), os, mailBuild, std::nullopt, {}},
        {"program build not recorded", std::nullopt, os, mailBuild, QStringLiteral("7"), {}},
        {"another system", QStringLiteral("7"), QStringLiteral("Debian 11 (5.10)"), mailBuild, QStringLiteral("7"), {}},
        {"system not recorded", QStringLiteral("7"), std::nullopt, mailBuild, QStringLiteral("7"), {}},
        {"no Mail build", QStringLiteral("7"), os, std::nullopt, QStringLiteral("7"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and defaults file, so no key from an earlier row can
        // satisfy a later one.
        test::TempFolder folder;
        UserDefaults defaults(folder.file(QStringLiteral("defaults.json")));
        const std::pair<QString, std::optional<QString>> entries[] = {
            {check::appBuildKey, c.recordedApp}, {check::osBuildKey, c.recordedOS}, {check::mailBuildKey, c.recordedMail}};
        // An absent value leaves its key unwritten instead of storing an empty string.
        for (const auto& [key, value] : entries)
            if (value)
                defaults.setString(key, *value);
        EXPECT_EQ(check::verifiedMailBuilds(defaults, c.runningApp, os), c.expected);
    }
}

TEST(InsertionCheckBuilds, ARecordedPassIsReadBackForTheBuildsItWasRecordedWith)
{
    const QString os = QStringLiteral("Debian 12 (6.1)");
    const QString mailBuild = QStringLiteral("3826.500.181");
    test::TempFolder folder;
    UserDefaults defaults(folder.file(QStringLiteral("defaults.json")));
    // A program without a build replaces the record of one with a build.
    for (const std::optional<QString>& appBuild : {std::optional(QStringLiteral("7")), std::optional<QString>()}) {
        check::recordPass(defaults, appBuild, os, mailBuild);
        EXPECT_EQ(check::verifiedMailBuilds(defaults, appBuild, os), std::set<QString>{mailBuild});
    }
    // The last pass was recorded without a program build, so asking for build 7 must now find
    // nothing. A leftover 7 from the first round would show up here.
    EXPECT_EQ(check::verifiedMailBuilds(defaults, QStringLiteral("7"), os), std::set<QString>{});
}

TEST(InsertionCheckBuilds, KeysAreTheSelfChecksOwn)
{
    EXPECT_EQ(check::pendingKey, QStringLiteral("insertionCheck.pending"));
    EXPECT_EQ(check::appBuildKey, QStringLiteral("insertionCheck.appBuild"));
    EXPECT_EQ(check::osBuildKey, QStringLiteral("insertionCheck.osBuild"));
    EXPECT_EQ(check::mailBuildKey, QStringLiteral("insertionCheck.mailBuild"));
    EXPECT_FALSE(check::operatingSystemVersion().isEmpty());
}
