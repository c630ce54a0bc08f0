/*
 * Checks how MessageInsertionService leads a reply through its backend: take a snapshot, validate
 * it, insert, verify, and put the focus back in the body. A scripted backend can fail at a chosen
 * step and lists the steps that ran, so a test sees both the result and how far the service got.
 * The dividing line is the write: an error before it is a refusal, while an unclear error during
 * it asks the user to inspect the draft. A transaction id is good for one attempt at writing.
 */
#include "ScrivlaCore/Compose/MessageInsertionService.h"

#include "tests/support/ComposeFixtures.h"
#include "tests/support/Printers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using enum InsertionRefusalCase;

namespace {

// Must be a text the policy accepts, so that the outcome depends on the backend and the drafts.
const QString reply = QStringLiteral("Thanks, the numbers follow on Friday.");

// A backend that answers as told and records which of its steps ran.
struct ScriptedBackend final : MailInsertionBackend {
    // The draft that snapshot reports. It equals the expected one until a test changes it.
    ComposeSnapshot current = test::insertableSnapshot();
    // Empty means that the step succeeds; otherwise it is called to throw.
    std::function<void()> snapshotFails;
    std::function<void()> insertFails;
    // What verify answers; false stands for a write that reported no error but cannot be proven.
    bool verifies = true;
    QStringList steps;

    ComposeSnapshot snapshot() override
    {
        // Noted before the step can throw, so that a failing step still appears in the list.
        steps.push_back(QStringLiteral("snapshot"));
        if (snapshotFails)
            snapshotFails();
        return current;
    }
    void insert(const QString&, const ComposeSnapshot&) override
    {
        steps.push_back(QStringLiteral("insert"));
        if (insertFails)
            insertFails();
    }
    bool verify(const QString&, const ComposeSnapshot&) override
    {
        steps.push_back(QStringLiteral("verify"));
        return verifies;
    }
    // Only leaves its name, as this step has no result for the service to map.
    void focusBody(const ComposeSnapshot&) override { steps.push_back(QStringLiteral("focusBody")); }
};

} // namespace

TEST(MessageInsertionService, MapsEachOutcomeOfTheBackend)
{
    // Focus returns to the body even when verify says no, so both rows that get past the write
    // expect this full list.
    const QStringList all{u"snapshot"_s, u"insert"_s, u"verify"_s, u"focusBody"_s};
    const QStringList checkedOnly{u"snapshot"_s};
    const QStringList written{u"snapshot"_s, u"insert"_s};
    struct Case {
        const char* name;
        // Changes the backend's draft, and the one the reply was written for.
        std::function<void(ScriptedBackend&, ComposeSnapshot&)> setUp;
        InsertionResult expected;
        QStringList steps;
    };
    // The same runtime_error gives two results. From snapshot nothing has been written, so it is
    // refused as noCompose; from insert the text may already be in the draft, so it needs
    // inspection. A refusal thrown by insert keeps its reason, since it says that nothing was
    // written. After an error in insert neither verify nor focusBody runs.
    const Case cases[] = {
        {"written and proven", {}, InsertionResult::inserted(), all},
        {"written, not proven", [](ScriptedBackend& b, ComposeSnapshot&) { b.verifies = false; }, InsertionResult::needsInspection(), all},
        {"no draft in front",
         [](ScriptedBackend& b, ComposeSnapshot&) { b.snapshotFails = [] { throw InsertionRefusal(noCompose); }; },
         InsertionResult::refused(noCompose), checkedOnly},
        {"another draft", [](ScriptedBackend& b, ComposeSnapshot&) { b.current.revision = QString(64, u'b'); },
         InsertionResult::refused(staleSession), checkedOnly},
        {"text selected",
         [](ScriptedBackend& b, ComposeSnapshot& expected) {
             // Both drafts get the selection, because a change in one alone would be refused as
             // stale before the policy looked at it.
             b.current.selection = expected.selection = TextSelection{0, 1};
         },
         InsertionResult::refused(selectedContent), checkedOnly},
        {"unexpected error before the id is spent",
         [](ScriptedBackend& b, ComposeSnapshot&) { b.snapshotFails = [] { throw std::runtime_error("lost"); }; },
         InsertionResult::refused(noCompose), checkedOnly},
        {"caret moved before the write",
         [](ScriptedBackend& b, ComposeSnapshot&) { b.insertFails = [] { throw InsertionRefusal(unsafeLocation); }; },
         InsertionResult::refused(unsafeLocation), written},
        {"the write reported an error",
         [](ScriptedBackend& b, ComposeSnapshot&) { b.insertFails = [] { throw UncertainWriteError(); }; },
         InsertionResult::needsInspection(), written},
        {"unexpected error during the write",
         [](ScriptedBackend& b, ComposeSnapshot&) { b.insertFails = [] { throw std::runtime_error("lost"); }; },
         InsertionResult::needsInspection(), written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<ScriptedBackend>();
        ComposeSnapshot expected = test::insertableSnapshot();
        // The first row has no setup, and calling an empty std::function would throw.
        if (c.setUp)
            c.setUp(*backend, expected);
        // A new service for each row, so that no spent id carries over.
        MessageInsertionService service(backend);
        EXPECT_EQ(service.insert(reply, expected, QUuid::createUuid()), c.expected);
        EXPECT_EQ(backend->steps, c.steps);
    }
}

TEST(MessageInsertionService, ATransactionIdIsSpentOncePastThePolicyCheck)
{
    // The test keeps its own share of the backend, to change its behaviour after the service has
    // been built.
    auto backend = std::make_shared<ScriptedBackend>();
    MessageInsertionService service(backend);
    const QUuid id = QUuid::createUuid();
    const ComposeSnapshot expected = test::insertableSnapshot();

    // Refused by the policy: the id stays usable.
    EXPECT_EQ(service.insert(u" \n"_s, expected, id), InsertionResult::refused(emptyResponse));
    // The write fails: the id is spent all the same, and a retry never reaches Mail.
    backend->insertFails = [] { throw UncertainWriteError(); };
    EXPECT_EQ(service.insert(reply, expected, id), InsertionResult::needsInspection());
    // The backend would now succeed, so the refusal below can come only from the spent id.
    backend->insertFails = {};
    backend->steps.clear();
    EXPECT_EQ(service.insert(reply, expected, id), InsertionResult::refused(staleSession));
    // Not even a snapshot was taken: the id is looked up before the backend is asked for anything.
    EXPECT_TRUE(backend->steps.empty());

    // Another id goes through.
    EXPECT_EQ(service.insert(reply, expected, QUuid::createUuid()), InsertionResult::inserted());
}
