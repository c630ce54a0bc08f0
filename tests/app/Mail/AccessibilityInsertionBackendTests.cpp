/*
 * Runs the Accessibility insertion path against a simulated Mail: the detector reads a reply
 * window into a snapshot, and a MessageInsertionService writes through the backend and asks it to
 * verify the result. The tests disturb one stage at a time, before the snapshot, between snapshot
 * and write, during the write or before verification, then check both the result and the text left
 * in the body. A refusal must leave the body as it was, while needsInspection covers outcomes that
 * are not proven, whether or not the text arrived. Events are processed after a change to the
 * simulation so that queued notifications are delivered.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/AccessibilityInsertionBackend.h"
#include "ScrivlaCore/Compose/MessageInsertionService.h"
#include "tests/support/Printers.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace scrivla::platform;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using scrivla::test::processEvents;
using enum InsertionRefusalCase;

namespace {

// The two trailing newlines separate the reply from whatever the body already held, since the text
// goes in at the start.
const QString reply = u"Numbers attached — see the sheet.\n\n"_s;

// A new message with an empty body that has the focus.
SimulatedMail::ComposeSetup blankDraft()
{
    SimulatedMail::ComposeSetup setup;
    setup.to = {{u"Bob"_s, u"bob@example.org"_s}};
    setup.focus = SimulatedMail::ComposeField::body;
    return setup;
}

// The Accessibility backend with something happening in Mail between the
// write and its verification.
struct InterruptedBackend final : MailInsertionBackend {
    explicit InterruptedBackend(AccessibilityInsertionBackend& inner) : inner(inner) {}
    ComposeSnapshot snapshot() override { return inner.snapshot(); }
    void insert(const QString& text, const ComposeSnapshot& expected) override
    {
        inner.insert(text, expected);
        // An unset hook is skipped because calling an empty std::function throws.
        if (afterWrite)
            afterWrite();
    }
    bool verify(const QString& text, const ComposeSnapshot& expected) override { return inner.verify(text, expected); }
    void focusBody(const ComposeSnapshot& expected) override { inner.focusBody(expected); }

    // Held by reference, so the wrapped backend has to outlive this object; the fixture owns it
    // for the whole test.
    AccessibilityInsertionBackend& inner;
    std::function<void()> afterWrite;
};

class AccessibilityInsertionBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window and the recorded check both exist before the detector starts, so its first
        // reading can already find the reply and a check for this Mail build.
        window = world.openReply();
        processEvents();
        insertionCheck::recordPass(defaults, u"1"_s, insertionCheck::operatingSystemVersion(), u"3826.500.181"_s);
        detector.start();
        mail.setText(window.subject, u"Re: Quarterly numbers"_s);
        processEvents();
    }

    void TearDown() override
    {
        // Stopping comes first; the event loop then runs while the world and its clock are still
        // alive, so that cancelled waits can finish.
        detector.stop();
        processEvents();
    }

    // The snapshot a reply is written for: the draft as it is now.
    ComposeSnapshot expected()
    {
        // Reads the draft on demand instead of waiting for a debounced refresh. The snapshot is
        // returned by value, so later readings do not alter it.
        detector.update(true);
        EXPECT_TRUE(detector.target());
        return detector.target()->snapshot;
    }

    // Takes a new snapshot and a new id per call. Tests that change something after the snapshot
    // or reuse an id call the service directly.
    InsertionResult insert(MessageInsertionService& service, const QString& text = reply)
    {
        return service.insert(text, expected(), QUuid::createUuid());
    }

    // Members are built in this order and destroyed in reverse: the detector needs the world and
    // the defaults, and the backend needs the detector.
    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    ComposeSessionDetector detector{mail, *world.workspace, world.clock, defaults};
    std::shared_ptr<AccessibilityInsertionBackend> backend = std::make_shared<AccessibilityInsertionBackend>(detector, mail, *world.workspace);
    MessageInsertionService service{backend};
    SimulatedMail::ComposeWindow window;
};

} // namespace

TEST_F(AccessibilityInsertionBackendTest, WritesAtTheStartAndProvesTheRestUntouched)
{
    // The quoted message keeps its styling.
    AXAttributedText styled = mail.attributedText(window.body);
    // A run with its own font makes the body's attributes uneven, so lost styling shows in the
    // attributed comparison even when the characters match.
    styled.insert(styled.length(), AXAttributedText(u"\nBold closing"_s, {{AXAttribute::font, u"Helvetica-Bold"_s}}));
    mail.setAttributedText(window.body, styled);
    mail.setSelection(window.body, {0, 0});
    processEvents();

    EXPECT_EQ(insert(service), InsertionResult::inserted());
    EXPECT_EQ(mail.text(window.body), reply + styled.string());
    EXPECT_EQ(mail.attributedText(window.body).mid(reply.size(), styled.length()), styled);
    EXPECT_EQ(mail.focusedElement(), window.body);
    // The text went in through an attribute write, not through Mail's Paste command.
    EXPECT_EQ(mail.pasteCommandCount(), 0);

    // An empty body ends up holding exactly the reply.
    const auto blank = mail.openCompose(blankDraft());
    processEvents();
    EXPECT_EQ(insert(service), InsertionResult::inserted());
    EXPECT_EQ(mail.text(blank.body), reply);
}

TEST_F(AccessibilityInsertionBackendTest, RefusesWithoutWriting)
{
    // `before` runs ahead of the snapshot, so the snapshot records its effect; `after` runs once
    // the snapshot is taken, so the draft or Mail no longer fits it.
    struct Case {
        const char* name;
        // Before the reply is written, and after.
        std::function<void()> before;
        std::function<void()> after;
        InsertionRefusalCase refusal;
    };
    const Case cases[] = {
        {"text selected at the start", [this] { mail.setSelection(window.body, {0, 1}); }, {}, selectedContent},
        {"Mail in the background", {}, [this] { world.workspace->activate(100); }, noCompose},
        {"rich text disagrees with the plain text", {},
         [this] {
             // The plain text still reads correctly; the mismatch with the attributed answer is
             // what causes the refusal.
             mail.setFault(window.body, AXParameterizedAttribute::attributedStringForRange,
                           {.value = AXValue(AXAttributedText(u"something else"_s))});
         },
         unsafeLocation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row: faults go, Mail returns to the front and the caret goes back to
        // 0.
        mail.clearFaults();
        mail.activate();
        mail.focus(window.body);
        mail.setSelection(window.body, {0, 0});
        if (c.before)
            c.before();
        processEvents();
        const QString before = mail.text(window.body);
        const ComposeSnapshot snapshot = expected();
        if (c.after)
            c.after();
        processEvents();
        EXPECT_EQ(service.insert(reply, snapshot, QUuid::createUuid()), InsertionResult::refused(c.refusal));
        EXPECT_EQ(mail.text(window.body), before);
    }
}

TEST_F(AccessibilityInsertionBackendTest, AWriteThatReportsAnErrorNeedsInspection)
{
    struct Case {
        const char* name;
        SimulatedMail::Fault fault;
        bool applied;
    };
    // The result is the same in all rows because a late or failed answer does not tell whether the
    // text arrived. The last row leaves appliedAnyway unset, so its body keeps "Earlier text".
    const Case cases[] = {
        {"answered too late, applied", {.delay = 1s, .appliedAnyway = true, .writesOnly = true}, true},
        {"reported an error, applied", {.error = AXError::cannotComplete, .appliedAnyway = true, .writesOnly = true}, true},
        {"reported an error", {.error = AXError::cannotComplete, .writesOnly = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mail.clearFaults();
        mail.setText(window.body, u"Earlier text"_s);
        mail.focus(window.body);
        mail.setSelection(window.body, {0, 0});
        processEvents();
        // The fault affects writes alone, so the reading in expected() below still succeeds.
        mail.setFault(window.body, AXAttribute::selectedText, c.fault);
        const QUuid id = QUuid::createUuid();
        const ComposeSnapshot snapshot = expected();

        EXPECT_EQ(service.insert(reply, snapshot, id), InsertionResult::needsInspection());
        EXPECT_EQ(mail.text(window.body), c.applied ? reply + u"Earlier text"_s : u"Earlier text"_s);
        // The id is spent: a retry never writes.
        mail.clearFaults();
        const QString now = mail.text(window.body);
        EXPECT_EQ(service.insert(reply, snapshot, id), InsertionResult::refused(staleSession));
        EXPECT_EQ(mail.text(window.body), now);
    }
}

TEST_F(AccessibilityInsertionBackendTest, AChangeBetweenWriteAndVerificationNeedsInspection)
{
    auto interrupted = std::make_shared<InterruptedBackend>(*backend);
    MessageInsertionService guarded(interrupted);

    // The reply arrives intact, but the subject belongs to the draft that the snapshot describes,
    // so its change is enough to leave the insertion unproven.
    interrupted->afterWrite = [this] { mail.setText(window.subject, u"Re: Quarterly numbers (revised)"_s); };
    EXPECT_EQ(insert(guarded), InsertionResult::needsInspection());

    // Verified in another draft: not proven, and the before-image is gone.
    mail.setText(window.body, u"Earlier text"_s);
    mail.setSelection(window.body, {0, 0});
    processEvents();
    interrupted->afterWrite = [this] { mail.openCompose(blankDraft()); };
    const ComposeSnapshot snapshot = expected();
    EXPECT_EQ(guarded.insert(reply, snapshot, QUuid::createUuid()), InsertionResult::needsInspection());
    mail.focusWindow(window.window);
    processEvents();
    EXPECT_EQ(mail.text(window.body), reply + u"Earlier text"_s);
    // The body now holds exactly the expected text, yet a second verification fails because the
    // first one used up the before-image.
    EXPECT_FALSE(backend->verify(reply, snapshot));
}

TEST_F(AccessibilityInsertionBackendTest, ACaretThatMovesBeforeTheWriteIsRefused)
{
    mail.setSelection(window.body, {0, 0});
    processEvents();
    const QString before = mail.text(window.body);
    // Every reading of the caret takes a moment; the last one, right before
    // the write, finds that the user has just moved it.
    int reads = 0;
    // While this is empty the comparison in the hook is false, so reads are counted and the caret
    // stays put.
    std::optional<int> moveAt;
    mail.setBlockingHook([&](std::chrono::nanoseconds waited) {
        world.clock.block(waited);
        if (++reads == moveAt)
            mail.setSelection(window.body, {3, 0});
    });
    // The delay sends each caret read through the blocking hook, which is what makes it countable.
    mail.setFault(window.body, AXAttribute::selectedTextRange, {.delay = 1ms});
    const ComposeSnapshot snapshot = expected();
    ASSERT_EQ(snapshot.selection, (TextSelection{0, 0}));
    // The service and the backend each re-read the draft once before the write.
    moveAt = 3 * reads + 1;

    EXPECT_EQ(service.insert(reply, snapshot, QUuid::createUuid()), InsertionResult::refused(unsafeLocation));
    EXPECT_EQ(reads, *moveAt);
    EXPECT_EQ(mail.text(window.body), before);
    // The hook refers to local variables, so it is replaced before they go out of scope; teardown
    // still uses the simulation.
    mail.clearFaults();
    mail.setBlockingHook([this](std::chrono::nanoseconds waited) { world.clock.block(waited); });
}
