/*
 * Drives KnowledgeAccess through its states with a test clock and an in-memory owner check, so no
 * real dialog or delay is involved. A test calls unlock(), lets answer() release the held request,
 * and reads the state through flags(). Moving the clock then runs out the wait for activation or
 * the open period. The last test compares the polkit policy's wording with the reason the program
 * gives.
 */
#include "ScrivlaCore/Learning/KnowledgeAccess.h"

#include "Platform/OwnerAuthentication/InMemoryOwnerAuthentication.h"
#include "Platform/OwnerAuthentication/PolkitOwnerAuthentication.h"

#include "tests/support/TestHelpers.h"
#include "tests/support/ThisComputerText.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace std::chrono_literals;
using platform::InMemoryOwnerAuthentication;
using platform::OwnerAuthenticationError;
using Qt::Literals::StringLiterals::operator""_s;

namespace {

class KnowledgeAccessTest : public ::testing::Test {
protected:
    // Cancelled waits end on the event loop.
    void TearDown() override { processEvents(); }

    // The 5s is how long a successful answer may wait for the application to become active.
    // Without a provider, the lock goes by what applicationActivityChanged() last reported.
    std::unique_ptr<KnowledgeAccess> makeAccess(std::function<bool()> provider = {})
    {
        return std::make_unique<KnowledgeAccess>(std::make_shared<DeviceKnowledgeAuthentication>(owner), clock, 5s,
                                                 std::move(provider));
    }

    // Ends one held request, with success if no answer is given. The events have to run afterwards
    // so that the result reaches the lock before the test reads its flags.
    void answer(std::optional<InMemoryOwnerAuthentication::Answer> with = std::nullopt)
    {
        owner->release(with);
        processEvents();
    }

    // Locked, authenticating, waiting, unlocked.
    static std::array<bool, 3> flags(const KnowledgeAccess& access)
    {
        return {access.isUnlocked(), access.isAuthenticating(), access.waitingForActivation()};
    }

    TestClock clock;
    std::shared_ptr<InMemoryOwnerAuthentication> owner = [] {
        auto made = std::make_shared<InMemoryOwnerAuthentication>();
        // Requests stay open until release(), which lets a test look at the lock while the dialog
        // would be showing.
        made->holds = true;
        return made;
    }();
};

// The positions follow flags(): unlocked, authenticating, waiting for activation.
constexpr std::array<bool, 3> locked{false, false, false};
constexpr std::array<bool, 3> authenticating{false, true, false};
// An attempt that waits for activation still counts as authenticating, so two flags are set.
constexpr std::array<bool, 3> waiting{false, true, true};
constexpr std::array<bool, 3> unlocked{true, false, false};

} // namespace

TEST_F(KnowledgeAccessTest, UnlockOpensForFiveMinutesWhileActive)
{
    const auto access = makeAccess();
    int changes = 0;
    QObject::connect(access.get(), &KnowledgeAccess::changed, [&changes] { ++changes; });
    access->unlock();
    EXPECT_EQ(flags(*access), authenticating);
    EXPECT_EQ(owner->reasons(), QStringList{u"Unlock your Scrivla reply knowledge on this computer."_s});
    // A second unlock() during an attempt joins it: one request is waiting, not two.
    access->unlock();
    EXPECT_EQ(owner->waiting(), 1);

    answer();
    EXPECT_EQ(flags(*access), unlocked);
    EXPECT_GT(changes, 1);
    // Unlocking an open lock asks nothing again, so the number of recorded reasons stays at one.
    access->unlock();
    EXPECT_EQ(owner->reasons().size(), 1);

    // The open period is 300 seconds: still open at 299, locked at 300. Running out is a normal
    // end and leaves no error text.
    clock.advance(299s);
    EXPECT_TRUE(access->isUnlocked());
    clock.advance(1s);
    EXPECT_EQ(flags(*access), locked);
    EXPECT_FALSE(access->error());
}

TEST_F(KnowledgeAccessTest, SuccessWhileInactiveWaitsForActivation)
{
    const auto access = makeAccess();
    access->applicationActivityChanged(false);
    access->unlock();
    answer();
    EXPECT_EQ(flags(*access), waiting);
    // Four of the five seconds pass, so activation still comes in time.
    clock.advance(4s);
    access->applicationActivityChanged(true);
    EXPECT_EQ(flags(*access), unlocked);
    // Ten seconds go well past the activation limit. A timer left over from the wait would lock
    // the open knowledge here.
    clock.advance(10s);
    EXPECT_TRUE(access->isUnlocked());

    access->lock();
    access->applicationActivityChanged(false);
    access->unlock();
    answer();
    // Nothing activates the application within the five seconds, so the successful answer is given
    // up and the error tells the user why.
    clock.advance(5s);
    EXPECT_EQ(flags(*access), locked);
    EXPECT_EQ(access->error(),
              u"Authentication completed, but Scrivla didn’t regain focus. Bring it forward and unlock again."_s);
}

TEST_F(KnowledgeAccessTest, TheProvidersAnswerBeatsTheReportedValue)
{
    bool active = false;
    const auto access = makeAccess([&active] { return active; });
    access->unlock();
    answer();
    EXPECT_EQ(flags(*access), waiting);
    // The reported true is not believed, because the provider still answers false. The call only
    // makes the lock ask the provider again, which is why a reported false opens it below.
    access->applicationActivityChanged(true);
    EXPECT_EQ(flags(*access), waiting);
    active = true;
    access->applicationActivityChanged(false);
    EXPECT_EQ(flags(*access), unlocked);
}

TEST_F(KnowledgeAccessTest, DeactivationLocksOnlyAnOpenLock)
{
    const auto access = makeAccess();
    access->unlock();
    // A system dialog can take the focus from the application. Ending the attempt on deactivation
    // would then make unlocking impossible, so only an open lock reacts.
    access->applicationActivityChanged(false);
    EXPECT_EQ(flags(*access), authenticating);
    access->applicationActivityChanged(true);
    answer();
    EXPECT_EQ(flags(*access), unlocked);
    access->applicationActivityChanged(false);
    EXPECT_EQ(flags(*access), locked);
    EXPECT_FALSE(access->error());
}

TEST_F(KnowledgeAccessTest, LockDuringTheDialogCancelsItWithoutText)
{
    const auto access = makeAccess();
    access->unlock();
    access->lock();
    EXPECT_EQ(owner->cancels(), 1);
    EXPECT_EQ(owner->waiting(), 0);
    // The cancelled request finishes on the event loop, so an error text it might set would show
    // only after this.
    processEvents();
    EXPECT_EQ(flags(*access), locked);
    EXPECT_FALSE(access->error());
}

TEST_F(KnowledgeAccessTest, ALateResultOfAnOlderAttemptChangesNothing)
{
    // Keeps the first request alive through lock(), so that two attempts are outstanding after the
    // second unlock().
    owner->ignoresCancel = true;
    const auto access = makeAccess();
    access->unlock();
    access->lock();
    access->unlock();
    answer(); // the first attempt's success
    EXPECT_EQ(flags(*access), authenticating);
    // This answer belongs to the current attempt, so it does take effect and sets the error.
    answer(InMemoryOwnerAuthentication::Answer{false, OwnerAuthenticationError::failed});
    EXPECT_EQ(flags(*access), locked);
    EXPECT_EQ(access->error(), u"Authentication wasn’t accepted. Try your login password again."_s);
}

TEST_F(KnowledgeAccessTest, EveryOutcomeGivesItsText)
{
    const QString cancelled = u"Unlock cancelled. Inspection stays locked; you can try again."_s;
    const QString general = u"The unlock couldn’t be completed. Try again with your login password."_s;
    struct Case {
        InMemoryOwnerAuthentication::Answer answer;
        QString text;
    };
    // Several codes share a text: -2, -4 and -9 all read as cancelled, while a code without a text
    // of its own, such as -42, gets the general one. A failure without a code has separate
    // wording.
    const Case cases[] = {
        {{false, std::nullopt}, u"Authentication wasn’t completed. Inspection stays locked."_s},
        {{false, -1}, u"Authentication wasn’t accepted. Try your login password again."_s},
        {{false, -2}, cancelled},
        {{false, -4}, cancelled},
        {{false, -9}, cancelled},
        {{false, -5}, u"A login password is required before you can unlock inspection."_s},
        {{false, -1004},
         u"No authentication dialog could be shown. Start your desktop’s authentication agent and install "
         u"com.corvane.mac.unlock-knowledge.policy in /usr/share/polkit-1/actions (installing Scrivla puts it there), then try "
         u"again."_s},
        {{false, -3}, general},
        {{false, -7}, general},
        {{false, -42}, general},
    };
    for (const Case& c : cases) {
        // A new lock for each case keeps an earlier error from passing for the current one.
        const auto access = makeAccess();
        access->unlock();
        answer(c.answer);
        EXPECT_EQ(flags(*access), locked);
        EXPECT_EQ(access->error(), c.text) << (c.answer.errorCode ? *c.answer.errorCode : 0);
    }
    // An exception that is not an authentication error falls back to the general text too.
    EXPECT_EQ(KnowledgeAccess::message(std::make_exception_ptr(std::runtime_error("other"))), general);
}

// Destroys the lock in three stages: dialog open, waiting for activation, and unlocked. Each time
// the event it was waiting for comes afterwards, as an answer or as 10 or 400 seconds on the
// clock, past the 5 and 300 second limits. Nothing may reach the destroyed object, and no timer
// may remain.
TEST_F(KnowledgeAccessTest, DestroyingTheLockWhileItWaitsIsClean)
{
    auto access = makeAccess();
    access->unlock();
    access.reset();
    answer();

    access = makeAccess();
    access->applicationActivityChanged(false);
    access->unlock();
    answer();
    access.reset();
    clock.advance(10s);

    access = makeAccess();
    access->unlock();
    answer();
    access.reset();
    clock.advance(400s);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The desktop's dialog shows the installed action's own texts, not the
// reason the program passes: the message is that reason, true here.
TEST(KnowledgeUnlockAction, TheDialogSaysWhatTheProgramAsks)
{
    // The ":/" path reads the policy from the Qt resources built into the test program, so the
    // result doesn't depend on what is installed on the computer.
    QFile policy(u":/com.corvane.mac.unlock-knowledge.policy"_s);
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&policy);
    QStringList actions;
    QString description;
    QString message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"action")
            actions.append(xml.attributes().value(u"id"_s).toString());
        else if (xml.name() == u"description")
            description = xml.readElementText();
        else if (xml.name() == u"message")
            message = xml.readElementText();
    }
    // atEnd() also turns true on malformed XML, so the loop ending proves nothing by itself.
    // Without this check a half-read policy could be compared.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The list has to hold exactly one id, equal to the one the program requests; a second action
    // in the policy fails here.
    EXPECT_EQ(actions, QStringList{QString::fromLatin1(platform::PolkitOwnerAuthentication::unlockKnowledgeAction)});
    EXPECT_EQ(message, DeviceKnowledgeAuthentication::reason());
    EXPECT_EQ(message, u"Unlock your Scrivla reply knowledge on this computer."_s);
    EXPECT_FALSE(test::callsThisComputerAMac(message));
    EXPECT_FALSE(description.isEmpty());
    EXPECT_FALSE(test::callsThisComputerAMac(description)) << description.toStdString();
}
