/*
 * Checks how a snapshot of the app's state turns into three setup rows and a drafting status line,
 * and how the header and the checklist widget show them. The tests start from ready(), change a
 * few fields and pass the result to SetupStatus::evaluate, so a failure points at the changed
 * fields. Rows are found by position: 0 is Apple Mail, 1 is drafting and the account, 2 is the
 * writing style. The first three tests look at the evaluated values alone; the last two hand them
 * to the header and the checklist through present().
 */
#include "Scrivla/Settings/SetupChecklist.h"

#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using Access = WelcomePermissions::MailAccess;
using Service = AccountStore::AIServiceStatus;

namespace {

// Everything ready, in Cloud AI mode.
SetupSnapshot ready()
{
    // Fields not set here, such as paused, mode and usageError, keep the snapshot's defaults. The
    // tests rely on those defaults leaving nothing in the way of drafting.
    SetupSnapshot s;
    s.signedIn = true;
    s.accountInfoLoaded = true;
    s.aiServiceStatus = Service::enabled;
    s.mailRunning = true;
    s.accessibilityTrusted = true;
    s.mailAccess = Access::allowed;
    // The Mail row shows this text after "Automation: ". It is held apart from mailAccess, so a
    // test that changes the access has to set both, or the row would show the old text.
    s.mailStatus = WelcomePermissions::mailStatus(Access::allowed);
    s.useStyle = true;
    // With 0 profiles the writing style row is not ready in any case below, so the baseline needs
    // at least one.
    s.readyProfiles = 2;
    return s;
}

// The cases fix which rule wins. A pause beats being signed out: with both, the line is "Assistant
// paused", not "Sign in to draft". Private mode goes by its own readiness, so a disabled cloud
// service or a usage error does not stop it.
TEST(SetupStatus, DraftingStatusTakesTheFirstRuleThatHolds)
{
    // Taken from the error's own message, so rewording that message does not break the case, while
    // showing some other text does.
    const QString incompatible = userMessage(PrivateAIErrorCase::incompatible);
    struct Case {
        const char* name;
        std::function<void(SetupSnapshot&)> change;
        QString line;
        // Not tied to one wording: the private cases are ready under lines other than "Ready to
        // draft".
        bool aiReady;
    };
    const Case cases[] = {
        {"ready", [](SetupSnapshot&) {}, u"Ready to draft"_s, true},
        {"paused", [](SetupSnapshot& s) { s.paused = true; }, u"Assistant paused"_s, false},
        {"paused and signed out", [](SetupSnapshot& s) { s.paused = true; s.signedIn = false; }, u"Assistant paused"_s, false},
        {"signed out", [](SetupSnapshot& s) { s.signedIn = false; }, u"Sign in to draft"_s, false},
        {"private, ready", [](SetupSnapshot& s) { s.mode = AIMode::privateAI; s.privateReadiness = LocalModelReadiness::ready(); s.aiServiceStatus = Service::disabled; },
         u"Private AI is ready on your computer."_s, true},
        {"private, cloud ready", [](SetupSnapshot& s) { s.mode = AIMode::privateAI; s.privateReadiness = LocalModelReadiness::cloudReady(); },
         u"Cloud AI is ready."_s, true},
        {"private, incompatible", [](SetupSnapshot& s) { s.mode = AIMode::privateAI; s.privateReadiness = LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible); },
         incompatible, false},
        {"private ignores a usage error", [](SetupSnapshot& s) { s.mode = AIMode::privateAI; s.privateReadiness = LocalModelReadiness::ready(); s.usageError = true; },
         u"Private AI is ready on your computer."_s, true},
        {"usage error", [](SetupSnapshot& s) { s.usageError = true; }, u"Account connection needs attention"_s, false},
        {"no account information", [](SetupSnapshot& s) { s.accountInfoLoaded = false; }, u"Checking account access…"_s, false},
        {"unknown", [](SetupSnapshot& s) { s.aiServiceStatus = Service::unknown; }, u"Checking service"_s, false},
        {"checking", [](SetupSnapshot& s) { s.aiServiceStatus = Service::checking; }, u"Checking service"_s, false},
        {"disabled", [](SetupSnapshot& s) { s.aiServiceStatus = Service::disabled; }, u"Generation not enabled"_s, false},
        {"unavailable", [](SetupSnapshot& s) { s.aiServiceStatus = Service::unavailable; }, u"Status unavailable"_s, false},
    };
    for (const Case& c : cases) {
        // A new baseline for each case, so that no change carries over to the next.
        SetupSnapshot s = ready();
        c.change(s);
        const SetupStatus status = SetupStatus::evaluate(s);
        EXPECT_EQ(status.draftingStatus, c.line) << c.name;
        EXPECT_EQ(status.aiReady, c.aiReady) << c.name;
        // Row 1 repeats the drafting status. Checking both against the same expected values
        // catches one of them changing without the other.
        EXPECT_EQ(status.rows[1].detail, c.line) << c.name;
        EXPECT_EQ(status.rows[1].ready, c.aiReady) << c.name;
    }
    // Checking account access: not ready, and "Review" until the account is.
    SetupSnapshot loading = ready();
    // Only the account information is missing here; signedIn stays true, so the label depends on
    // more than being signed in.
    loading.accountInfoLoaded = false;
    EXPECT_EQ(SetupStatus::evaluate(loading).rows[1].actionLabel, u"Review"_s);
    EXPECT_EQ(SetupStatus::evaluate(ready()).rows[1].actionLabel, u"Account"_s);
}

// A closed Mail wins over everything else: the second case also lacks Accessibility and has
// automation denied, yet it reads "Mail is closed" and offers to open Mail. While Mail runs, a
// missing permission of either kind leads to the privacy page.
TEST(SetupStatus, TheMailRowByMailTrustAndAutomation)
{
    struct Case {
        bool running, trusted;
        Access access;
        // A permission request under way: the access is still notRequested while the status text
        // already says "Awaiting approval". The row must therefore take its text from mailStatus,
        // not work it out from mailAccess.
        bool requesting;
        QString detail, action;
        bool ready;
        SetupAction does;
    };
    const Case cases[] = {
        {false, true, Access::allowed, false, u"Mail is closed"_s, u"Open Mail"_s, false, SetupAction::openMail},
        {false, false, Access::denied, false, u"Mail is closed"_s, u"Open Mail"_s, false, SetupAction::openMail},
        {true, true, Access::allowed, false, u"Mail access ready"_s, u"Check"_s, true, SetupAction::recheckCompose},
        {true, false, Access::allowed, false, u"Accessibility needed"_s, u"Set up"_s, false, SetupAction::showPrivacy},
        {true, true, Access::denied, false, u"Automation: Denied"_s, u"Set up"_s, false, SetupAction::showPrivacy},
        {true, true, Access::notRequested, false, u"Automation: Not requested"_s, u"Set up"_s, false, SetupAction::showPrivacy},
        {true, true, Access::notRequested, true, u"Automation: Awaiting approval"_s, u"Set up"_s, false, SetupAction::showPrivacy},
        {true, true, Access::checking, false, u"Automation: Checking…"_s, u"Set up"_s, false, SetupAction::showPrivacy},
    };
    for (const Case& c : cases) {
        SetupSnapshot s = ready();
        s.mailRunning = c.running;
        s.accessibilityTrusted = c.trusted;
        s.mailAccess = c.access;
        s.mailStatus = c.requesting ? u"Awaiting approval"_s : WelcomePermissions::mailStatus(c.access);
        // A copy, so the row does not depend on the evaluated status staying alive.
        const SetupRow row = SetupStatus::evaluate(s).rows[0];
        EXPECT_EQ(row.title, u"Apple Mail"_s);
        EXPECT_EQ(row.symbol, u"envelope"_s);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.actionLabel, c.action) << c.detail.toStdString();
        EXPECT_EQ(row.ready, c.ready) << c.detail.toStdString();
        EXPECT_EQ(row.action, c.does) << c.detail.toStdString();
        // The two texts use opposite orders. For a closed Mail they are "Open Mail · Mail is
        // closed" and "Apple Mail: Mail is closed. Open Mail".
        EXPECT_EQ(row.toolTip(), c.action + u" · "_s + c.detail);
        EXPECT_EQ(row.accessibleName(), u"Apple Mail: "_s + c.detail + u". "_s + c.action);
    }
}

// Loading wins over a store that cannot save, and that wins over a running scan. After those, the
// row depends on whether personalization is on and how many profiles are ready.
TEST(SetupStatus, TheWritingStyleRow)
{
    struct Case {
        bool loading, canSave, scanning, useStyle;
        int profiles;
        // "Enable" appears only where personalization is off and there are profiles to use, even
        // while loading. Off with 2 profiles gives "Enable"; off with 0 gives "Review", as there
        // is nothing to turn on yet.
        QString detail, action;
        // A locked store still counts as ready when personalization is on and profiles exist.
        bool ready;
        // Changes the detail text alone: the second and third cases differ only in this flag and
        // agree on label and readiness.
        bool noSecretStore = false;
    };
    // The last count is 1234 so that a number written with a thousands separator, such as 1,234,
    // would fail.
    const Case cases[] = {
        {true, false, true, false, 2, u"Checking saved profiles…"_s, u"Enable"_s, false},
        {false, false, true, true, 2, u"Unlock saved profiles"_s, u"Review"_s, true},
        // Nothing to unlock without a secret store.
        {false, false, true, true, 2, u"No keyring running"_s, u"Review"_s, true, true},
        {false, true, true, true, 0, u"Learning · 0 saved styles ready"_s, u"Review"_s, false},
        {false, true, false, false, 2, u"Personalization off"_s, u"Enable"_s, false},
        {false, true, false, false, 0, u"Personalization off"_s, u"Review"_s, false},
        {false, true, false, true, 0, u"Not learned yet · basic replies available"_s, u"Review"_s, false},
        {false, true, false, true, 1234, u"1234 account styles ready"_s, u"Review"_s, true},
    };
    for (const Case& c : cases) {
        SetupSnapshot s = ready();
        s.learningLoading = c.loading;
        s.learningCanSave = c.canSave;
        s.learningSecretStoreMissing = c.noSecretStore;
        s.learningScanning = c.scanning;
        s.useStyle = c.useStyle;
        s.readyProfiles = c.profiles;
        const SetupRow row = SetupStatus::evaluate(s).rows[2];
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.actionLabel, c.action) << c.detail.toStdString();
        EXPECT_EQ(row.ready, c.ready) << c.detail.toStdString();
        // The action has to agree with the label: a row reading "Review" must not switch
        // personalization on.
        EXPECT_EQ(row.action, c.action == u"Enable"_s ? SetupAction::enableStyle : SetupAction::showWritingStyle);
    }
}

// The writing style row is left out of the count, so styleOff still reads "Mail and AI ready"
// although its own row is not ready.
TEST(SetupStatus, TheHeaderCountsMailAndAIOnly)
{
    // The summary contains a number and a plural, so the locale is fixed to keep the machine's own
    // settings out of the result.
    const test::ScopedDefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    SetupSnapshot paused = ready();
    paused.paused = true;
    // Starts from paused, so both counted rows fail: AI through the pause and Mail because it is
    // closed.
    SetupSnapshot none = paused;
    none.mailRunning = false;
    SetupSnapshot styleOff = ready();
    styleOff.useStyle = false;
    styleOff.readyProfiles = 0;
    const std::pair<SetupSnapshot, QString> cases[] = {
        {ready(), u"Mail and AI ready"_s},
        {styleOff, u"Mail and AI ready"_s},
        {paused, u"1 item needs attention"_s},
        {none, u"2 items need attention"_s},
    };
    // One header takes all four snapshots in turn, so present() must replace the earlier summary
    // and colour each time.
    SetupStatusHeader header;
    for (const auto& [snapshot, summary] : cases) {
        const SetupStatus status = SetupStatus::evaluate(snapshot);
        header.present(status);
        EXPECT_EQ(header.summary(), summary);
        EXPECT_EQ(header.dotColor(), summary == u"Mail and AI ready"_s ? VelmTheme::teal() : VelmTheme::coral());
    }
}

TEST(SetupChecklist, RowsShowTheirTextsAndActAsTheyReadWhenPressed)
{
    // Collects the actions in the order they arrive. It is declared before the checklist so that
    // it outlives the callback that refers to it.
    std::vector<SetupAction> done;
    SetupChecklist checklist([&](SetupAction action) { done.push_back(action); });
    SetupSnapshot s = ready();
    // With 2 profiles ready, turning the style off gives row 2 the "Enable" label that the checks
    // below look for.
    s.useStyle = false;
    checklist.present(SetupStatus::evaluate(s));
    EXPECT_EQ(checklist.rowButton(0)->accessibleName(), u"Apple Mail: Mail access ready. Check"_s);
    EXPECT_EQ(checklist.rowButton(2)->toolTip(), u"Enable · Personalization off"_s);
    // The action reads in teal, not in the text colour of the button around it.
    const QLabel* action = nullptr;
    for (const QLabel* label : checklist.rowButton(2)->findChildren<QLabel*>())
        if (label->text() == u"Enable"_s)
            action = label;
    ASSERT_NE(action, nullptr);
    // Asks for the colour of the role the label really draws with, so a colour set on some other
    // role would not pass.
    EXPECT_EQ(action->palette().color(action->foregroundRole()), VelmTheme::teal());
    for (int i = 0; i < 3; ++i)
        checklist.rowButton(i)->click();
    // Row 0 is ready and still acts when pressed: it checks Mail again.
    EXPECT_EQ(done, (std::vector<SetupAction>{SetupAction::recheckCompose, SetupAction::showAccount,
                                              SetupAction::enableStyle}));
}

} // namespace
