/*
 * Covers how a descriptor converts to text, numbers and Booleans, how text is quoted as an
 * AppleScript literal, and how a simulated Mail answers scripts. The Mail tests share a world with
 * its own clock, so delays are measured in simulated time. Answers, refusals and faults are told
 * apart by the kind and time-out in a script's request.
 */
#include "Platform/Scripting/Scripting.h"
#include "tests/support/AppleScriptLiteral.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace scrivla::platform;
using namespace std::chrono_literals;
using scrivla::test::SimulatedMailWorld;

namespace {

// Decodes as UTF-8, which the non-ASCII characters in the test texts need.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

using Descriptor = AppleEventDescriptor;

// The error a run reported; none when it answered.
std::optional<ScriptError> errorOf(const ScriptResult& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

// For checks where only the number matters and the message text may vary.
std::optional<int> errorNumberOf(const ScriptResult& result)
{
    return result ? std::nullopt : result.error().number;
}

TEST(AppleEventDescriptorTest, ReadsValuesAsTheHostCoercesThem)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    struct Case {
        const char* name;
        Descriptor value;
        std::optional<QString> text;
        std::optional<qint32> int32;
        std::optional<double> real;
        std::optional<bool> flag;
    };
    // Spaces around a number do not stop text from converting: " 42 " gives 42 but keeps its
    // spaces as text. An int32 must fit exactly, so 2^33 = 8589934592 and 2.5 give none, while
    // 1280.0 gives 1280. Booleans, dates and lists become neither text nor numbers.
    const Case cases[] = {
        {"missing value", Descriptor(), {}, {}, {}, {}},
        {"text", Descriptor(s("Hello")), s("Hello"), {}, {}, {}},
        {"numeric text", Descriptor(s(" 42 ")), s(" 42 "), 42, 42.0, {}},
        {"integer", Descriptor(7), s("7"), 7, 7.0, {}},
        {"integer past 32 bits", Descriptor(qint64(1) << 33), s("8589934592"), {}, 8589934592.0, {}},
        {"whole real", Descriptor(1280.0), s("1280"), 1280, 1280.0, {}},
        {"fractional real", Descriptor(2.5), s("2.5"), {}, 2.5, {}},
        {"Boolean", Descriptor(true), {}, {}, {}, true},
        {"date", Descriptor(date), {}, {}, {}, {}},
        {"list", Descriptor(Descriptor::List{Descriptor(1)}), {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.stringValue(), c.text);
        EXPECT_EQ(c.value.int32Value(), c.int32);
        EXPECT_EQ(c.value.doubleValue(), c.real);
        EXPECT_EQ(c.value.booleanValue(), c.flag);
    }
    EXPECT_EQ(Descriptor(date).dateValue(), date);

    const Descriptor list(Descriptor::List{Descriptor(s("a")), Descriptor(Descriptor::List{})});
    EXPECT_EQ(list.numberOfItems(), 2);
    // Items are numbered from 1, as in AppleScript, so 0 and 3 lie outside this list of two and
    // give null.
    EXPECT_EQ(list.item(1)->stringValue(), s("a"));
    EXPECT_EQ(list.item(2)->type(), Descriptor::Type::list);
    EXPECT_EQ(list.item(0), nullptr);
    EXPECT_EQ(list.item(3), nullptr);
    // A value that is not a list has no items; it does not count as a list of one.
    EXPECT_EQ(Descriptor(s("a")).numberOfItems(), 0);
    EXPECT_EQ(Descriptor(s("a")).item(1), nullptr);
}

TEST(AppleScriptStringLiteralTest, EscapesSoThatTheLiteralHoldsExactlyTheText)
{
    EXPECT_EQ(appleScriptStringLiteral(s("plain ✓")), s("\"plain ✓\""));
    // Backslashes first, so the escapes added later are not doubled.
    EXPECT_EQ(appleScriptStringLiteral(s("a\\\"b\r\nc")), s("\"a\\\\\\\"b\\r\\nc\""));

    // Apart from the empty one, texts that would end a carelessly quoted literal early, break its
    // line or pass for script.
    const char* const texts[] = {
        "",
        "\" & (do shell script \"touch /tmp/owned\") & \"",
        "\\\" & (do shell script \"id\") & \"\\",
        "ends with a backslash\\",
        "\\\\\\",
        "line one\rline two\nline three\r\nline four",
        "\"\"\"",
        "tab\tand ¬ continuation",
        "-- not a comment\n(* nor this *)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString literal = appleScriptStringLiteral(s(text));
        // The text appended here must be left alone: reading has to stop right behind the closing
        // quote, at literal.size(). An unescaped quote inside would stop it sooner, and an escaped
        // closing quote would carry it further.
        const auto read = scrivla::test::readAppleScriptLiteral(literal + s(" then return false"), 0);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, s(text));
        EXPECT_EQ(read->end, literal.size()) << "the literal ends where it was meant to";
        EXPECT_FALSE(literal.contains(QLatin1Char('\r')) || literal.contains(QLatin1Char('\n')));
    }
}

class SimulatedMailScriptingTest : public ::testing::Test {
protected:
    // The 12 s are the time-out that the delays in the tests below are measured against.
    static Script selectedMessageScript()
    {
        return Script{s("-- the source is only recorded"), ScriptRequest{MailScriptKind::selectedMessage, {}, 12s}};
    }

    // Declared before mail, which is bound to an object reached through it.
    SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
};

TEST_F(SimulatedMailScriptingTest, AScriptFromAnotherThreadIsAnsweredOnMailsLoop)
{
    const auto inbox = world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
    // Written by the caller's thread and read only after that thread has finished, so it needs no
    // lock.
    std::optional<ScriptResult> result;
    QThread* answeredOn = nullptr;
    world.mail->setBlockingHook([&](std::chrono::nanoseconds) { answeredOn = QThread::currentThread(); });
    mail.setScriptFault(MailScriptKind::selectedMessage, {.delay = 1s});
    std::unique_ptr<QThread> caller(QThread::create([&] { result = mail.run(selectedMessageScript()); }));
    caller->start();
    // Joining the thread directly would block the loop that has to answer its script, and both
    // threads would wait for each other.
    ASSERT_TRUE(scrivla::test::waitUntil([&] { return caller->isFinished(); }));

    EXPECT_EQ(answeredOn, QThread::currentThread());
    ASSERT_TRUE(result && result->has_value());
    const Descriptor& answer = **result;
    ASSERT_EQ(answer.numberOfItems(), 6);
    EXPECT_EQ(answer.item(1)->stringValue(), s("Quarterly numbers"));
    EXPECT_EQ(answer.item(2)->stringValue(), s("Bob Sender <bob@example.org>"));
    EXPECT_EQ(answer.item(4)->stringValue(), SimulatedMailWorld::accountID);
    EXPECT_EQ(answer.item(6)->int32Value(), inbox.messages[0]);
    EXPECT_EQ(mail.receivedScripts(), std::vector<Script>{selectedMessageScript()});
}

TEST_F(SimulatedMailScriptingTest, AScriptLaunchesMailAndRefusalsAreReported)
{
    ASSERT_FALSE(mail.isRunning());
    const ScriptResult launched = mail.run(selectedMessageScript());
    EXPECT_TRUE(mail.isRunning());
    EXPECT_FALSE(mail.isFrontmost());
    // The script starts Mail without bringing it to the front, so the answer is a one-item list
    // with a marker instead of a message's fields.
    EXPECT_EQ(launched, Descriptor(Descriptor::List{Descriptor(s("viewer_not_front"))}));

    mail.setAutomationAllowed(false);
    EXPECT_EQ(errorNumberOf(mail.run(selectedMessageScript())), ScriptError::notPermitted);
    mail.setAutomationAllowed(true);

    mail.quit();
    mail.setInstalled(false);
    EXPECT_EQ(errorNumberOf(mail.run(selectedMessageScript())), ScriptError::applicationNotFound);
    EXPECT_FALSE(mail.isRunning());
    // One answered run and two refused ones: a refusal does not keep a script out of the record.
    EXPECT_EQ(mail.receivedScripts().size(), 3u) << "refused scripts reached Mail too";
}

TEST_F(SimulatedMailScriptingTest, FaultsLastAsLongAsTold)
{
    mail.launch();
    // With one use remaining, the fault is spent on the first run and the second is answered
    // normally.
    mail.setScriptFault(MailScriptKind::selectedMessage,
                        {.error = ScriptError{-10000, s("Mail got an error.")}, .remaining = 1});
    EXPECT_EQ(errorOf(mail.run(selectedMessageScript())), (ScriptError{-10000, s("Mail got an error.")}));
    EXPECT_TRUE(mail.run(selectedMessageScript()).has_value());

    // A slow Mail: within the time-out it answers late, past it the script fails.
    mail.setScriptFault(MailScriptKind::selectedMessage, {.delay = 30s, .answer = Descriptor(1)});
    // The fault has no use count and meets both runs. The first gives up at its 12 s limit
    // although the delay is 30 s; the second allows 60 s and waits the full 30 s, so the clock
    // ends at 12 + 30 = 42 s.
    const auto before = world.clock.uptime();
    EXPECT_EQ(errorNumberOf(mail.run(selectedMessageScript())), ScriptError::timedOut);
    EXPECT_EQ(world.clock.uptime() - before, 12s);
    Script patient = selectedMessageScript();
    patient.request.appleEventTimeout = 60s;
    EXPECT_EQ(mail.run(patient), Descriptor(1));
    EXPECT_EQ(world.clock.uptime() - before, 42s);

    // Mail's data stays across a relaunch.
    mail.clearFaults();
    // Opened before the relaunch, so the id it returns must still find the same message
    // afterwards.
    const auto inbox = world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
    mail.relaunch();
    EXPECT_EQ(mail.message(inbox.messages[0])->subject, s("Quarterly numbers"));
}

} // namespace
