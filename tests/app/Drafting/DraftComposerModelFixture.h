/*
 * Gives drafting tests a model whose outside work is scripted. SetUp() fixes the preparer's
 * answer; a test then puts in an importer or chooser if it needs one, calls makeModel(), changes
 * the model and calls settle() to let pending preparation run. makeModel() passes on the workers
 * as they stand at that call, so those two fields are set first. failWith can change later,
 * because it is read at each request.
 */
#pragma once
// A drafting model over the signed-out account store of the fixture, a fake
// library and learning store, a scripted context preparer and the test clock.

#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Platform/Language/IcuSentenceTokenizer.h"

#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/DraftingFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>

namespace scrivla::test {

// Each call draws a new id, so equal texts still give documents that can be told apart.
inline ReferenceDocument libraryDocument(const QString& text, const QDateTime& at)
{
    ReferenceDocument document(QUuid::createUuid(), QStringLiteral("Doc"), text, at, false);
    document.sharedAcrossAccounts = true;
    return document;
}

// An importer that answers only when the test says so.
struct HeldImporter {
    // Both lambdas keep this object's address, so it must stay in place and outlive the model's
    // use of the factory. The token is dropped here, so cancelling does not end the wait.
    DraftComposerModel::ImporterFactory factory()
    {
        return [this] {
            return DraftComposerModel::DocumentImport([this](QList<QUrl> locations, CancellationToken) {
                return run(std::move(locations));
            });
        };
    }
    // The locations come by value because the coroutine still reads them after its suspension.
    QCoro::Task<QList<ReferenceDocument>> run(QList<QUrl> locations)
    {
        // Recorded before the wait, so a test can see which import began while it is still
        // pending.
        calls.append(locations);
        QCoro::Task<void> wait = sleepFor(*clock, std::chrono::seconds(1), CancellationToken());
        co_await std::move(wait);
        QList<ReferenceDocument> documents;
        for (const QUrl& location : locations)
            documents.append(libraryDocument(QStringLiteral("Text of ") + location.fileName(), clock->now()));
        co_return documents;
    }

    TestClock* clock = nullptr;
    QList<QList<QUrl>> calls;
};

class DraftComposerModelTest : public AuthorizedStoreFixture {
protected:
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        preparer.answer = [this](const ReplyContextPreparer::Request& request) {
            if (failWith)
                throw GenericError(*failWith);
            ReplyContextPlan plan;
            plan.sources.append(ReplyContextPlan::Source{QUuid::createUuid(), QStringLiteral("Plan"), 4, {QStringLiteral("Plan"), QStringLiteral("text")},
                                                         false, true, 0});
            PersonalWritingContext personal = PersonalWritingContext::empty();
            personal.prompt = QStringLiteral("Write warmly.");
            personal.language = QStringLiteral("de");
            return ReplyContextPreparer::Result{request.documents, plan, personal, SmartReplyContext{}};
        };
    }

    std::unique_ptr<DraftComposerModel> makeModel(bool withLibrary = true, bool withLearning = true,
                                                  const ReplyPreferences& preferences = {})
    {
        return std::make_unique<DraftComposerModel>(*store, withLibrary ? &library : nullptr,
                                                    withLearning ? &learning : nullptr, preferences, clock,
                                                    tokenizer, workers());
    }

    // Writes a file into the fixture's folder.
    QUrl writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.file(name);
        QFile out(path);
        // An ASSERT would need a function returning void, so a failed open is reported here
        // without ending the call.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    // The account owner the store holds now.
    void setOwner(std::optional<QString> owner)
    {
        ServiceAccount account = store->accountInfo().value_or(ServiceAccount{});
        account.ownerID = owner;
        store->setAccountInfo(account);
    }

    platform::IcuSentenceTokenizer tokenizer;

    DraftComposerModel::Workers workers() { return {preparer.factory(), importer, chooser, &timeSavings}; }

    // Lets every due preparation run: the quiet period, then the preparer.
    void settle()
    {
        // A preparation needs the quiet period to pass and its events delivered; several turns
        // also cover one started by an earlier turn. The clock ends four times contextDelay later,
        // which adds to the age of anything made before.
        for (int turn = 0; turn < 4; ++turn) {
            processEvents();
            clock.advance(DraftComposerModel::contextDelay);
            processEvents();
        }
    }

    FakeDocumentLibrary library;
    FakeStyleLearning learning;
    ScriptedContextPreparer preparer;
    std::optional<QString> failWith;
    DraftComposerModel::ImporterFactory importer;
    DraftComposerModel::FileChooser chooser;
    // The UTC calendar keeps day limits independent of the machine's time zone.
    TimeSavingsStore timeSavings{defaults, clock, [] { return UserCalendar{QCalendar(), QTimeZone::utc()}; }};
};

} // namespace scrivla::test
