/*
 * Replaces the drafting model's sources with plain fields that a test writes and the overridden
 * getters read back. Calls that would store something are appended to lists instead, for the test
 * to compare. The context preparer is a coroutine handed over through a factory: it notes the
 * request, waits on the test clock if told to, then runs `answer`. The lists and fields have no
 * lock, so they suit use from one thread.
 */
#pragma once
// Stand-ins for what a drafting model is given: a document library and a
// learning store whose answers a test sets, and a context preparer that
// records its requests, answers from `answer` (which may throw) and can hold
// each answer for a second of the test clock.

#include "Scrivla/Drafting/DocumentLibrarySource.h"
#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Drafting/StyleLearningSource.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <functional>
#include <memory>
#include <optional>

namespace scrivla::test {

class FakeDocumentLibrary final : public DocumentLibrarySource {
public:
    QList<ReferenceDocument> documents() const override { return saved; }
    bool isBusy() const override { return busy; }
    LibraryRetentionPolicy retention() const override { return policy; }

    // Sets the fields and announces the change.
    void update(std::function<void(FakeDocumentLibrary&)> edit)
    {
        // The edit comes before the signal, so a listener that reads the library at once finds the
        // new values. Writing a field directly announces nothing.
        edit(*this);
        Q_EMIT changed();
    }

    QList<ReferenceDocument> saved;
    bool busy = false;
    LibraryRetentionPolicy policy;
};

class FakeStyleLearning final : public StyleLearningSource {
public:
    bool useStyle() const override { return style; }
    bool keepExamples() const override { return keep; }
    bool shareExamples() const override { return share; }
    bool isBusy() const override { return busy; }
    // Points into `key` itself, so the result holds only until a test resets that field.
    const LearningProtection* protection() const override { return key ? &*key : nullptr; }
    QList<ReadyScan> readyScans(const QDateTime&) const override { return scans; }
    QList<Account> accounts() const override { return known; }
    QStringList ownAddresses() const override { return addresses; }
    std::optional<QString> replyChoiceKey(const std::optional<QString>& owner, const QString& scope,
                                          const QString& situation) const override
    {
        if (!choiceKeys || !owner)
            return std::nullopt;
        // The null characters keep the parts apart, so "ab" with "c" and "a" with "bc" give
        // different keys. Owner "a1", an empty scope and situation "s" give a1, unbound and s,
        // with a null between them.
        return *owner + u'\0' + (scope.isEmpty() ? QStringLiteral("unbound") : scope) + u'\0' + situation;
    }
    std::optional<ReplyChoicePreference> replyChoicePreference(const std::optional<QString>& key) const override
    {
        // Whatever the key says, the same preference comes back; only a missing key gives none.
        if (!key)
            return std::nullopt;
        return preference;
    }
    void rememberGenerated(const QList<DraftSuggestion>& suggestions, const QString& accountID) override
    {
        remembered.append({suggestions, accountID});
    }
    bool observeReplyChoice(const std::optional<QString>& key, ReplyVariant variant, const QUuid& event) override
    {
        // Recorded before the answer, so a refused report shows up in the list too.
        observed.append({key, variant, event});
        return !refusesChoices;
    }
    bool reviseReplyChoice(const std::optional<QString>& key, ReplyVariant earlier, ReplyVariant variant,
                           const QUuid& event) override
    {
        revised.append({key, earlier, variant, event});
        return !refusesChoices;
    }

    bool style = true;
    bool keep = true;
    bool share = true;
    bool busy = false;
    std::optional<LearningProtection> key;
    QList<ReadyScan> scans;
    QList<Account> known;
    QStringList addresses;
    bool choiceKeys = false;
    // Reports of choices are refused, as by a locked profile.
    bool refusesChoices = false;
    std::optional<ReplyChoicePreference> preference;
    QList<std::pair<QList<DraftSuggestion>, QString>> remembered;
    // Compared field by field, so a test can check the whole list against the reports it expects,
    // event identifiers included.
    struct Choice {
        std::optional<QString> key;
        ReplyVariant variant;
        QUuid event;

        bool operator==(const Choice&) const = default;
    };
    QList<Choice> observed;
    struct Revision {
        std::optional<QString> key;
        ReplyVariant earlier;
        ReplyVariant variant;
        QUuid event;

        bool operator==(const Revision&) const = default;
    };
    QList<Revision> revised;
};

class ScriptedContextPreparer {
public:
    QCoro::Task<ReplyContextPreparer::Result> prepare(ReplyContextPreparer::Request request, CancellationToken)
    {
        // Noted before any wait, so a test can see that a request has arrived while its answer is
        // still held.
        requests.append(request);
        if (holdOn) {
            // Deaf to cancellation, so its answer can arrive after a newer
            // request, as a busy worker's would.
            QCoro::Task<void> held = sleepFor(*holdOn, std::chrono::seconds(1), CancellationToken());
            co_await std::move(held);
        }
        // Looked up after the wait: an `answer` replaced during the hold is the one that runs.
        // What it throws reaches whoever awaits the task.
        ReplyContextPreparer::Result result = answer(request);
        co_return result;
    }

    DraftComposerModel::PreparerFactory factory()
    {
        // Both lambdas keep a bare pointer to this object, which must outlive the factory and the
        // preparations made from it. They all share one request list and one `answer`.
        return [this] {
            return DraftComposerModel::ContextPreparation(
                [this](ReplyContextPreparer::Request request, CancellationToken token) {
                    return prepare(std::move(request), std::move(token));
                });
        };
    }

    // Throws to fail the preparation.
    std::function<ReplyContextPreparer::Result(const ReplyContextPreparer::Request&)> answer =
        [](const ReplyContextPreparer::Request& request) {
            // By default the request's own documents come back, with an empty plan and no personal
            // writing.
            return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(),
                                                PersonalWritingContext::empty(), SmartReplyContext{}};
        };
    // Not owned. When set, a test has to advance this clock by a second to let an answer through;
    // null answers without a wait.
    TestClock* holdOn = nullptr;
    QList<ReplyContextPreparer::Request> requests;
};

} // namespace scrivla::test
