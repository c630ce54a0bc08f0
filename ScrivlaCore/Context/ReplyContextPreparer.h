#pragma once
// Prepares the context of one reply before anything is generated: the
// documents and passages a request may use, the smart context's evidence and
// issues, and the personalization. Each owner (the drafting model, the
// pre-draft store) keeps its own preparer: calls on one preparer run one at a
// time, in order, on its own thread, and its smart context engine keeps its
// per-document caches from one call to the next.

#include "SmartReplyContext.h"

#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include "Platform/Language/LanguageRecognizer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace scrivla {

class SmartContextEngine;

class ReplyContextPreparer {
public:
    // What a caller knows about the reply being prepared. Made with the three
    // main fields; the others start at their defaults and are set one by one.
    struct Request {
        QString message;    // the message answered, or the body of the draft written
        QString directions; // the whole directions, fixed lines included
        QList<ReferenceDocument> documents; // offered library items, in the caller's order
        std::set<QUuid> selection;          // ids picked by hand
        bool automaticDocuments = true;     // may choose documents of its own accord
        QString accountID;                  // the sending account
        bool fullText = false;              // send chosen documents whole
        std::optional<QString> recipientKey;
        QString recipient;
        bool allowExamples = false;
        bool isComposeDraft = false; // the message is the body of a compose window
        bool isNewMessage = false;
        std::optional<LibraryRetentionPolicy> retention;
        QDateTime now;
        // The learned profile to personalise with; none: the conversation
        // and the directions alone.
        std::optional<LearningCheckpoint> scan;
        // Read again when the personalization is built.
        const Clock* clock = nullptr;

        // `now` is the clock's time at this moment.
        Request(QString message, QString directions, QList<ReferenceDocument> documents, const Clock& clock);
    };

    struct Result {
        QList<ReferenceDocument> documents; // exactly smartContext.documents
        ReplyContextPlan plan;              // exactly smartContext.plan
        PersonalWritingContext personalization;
        SmartReplyContext smartContext;
    };

    using EngineFactory = std::function<SmartContextEngine()>;

    // The recognizer finds the language of the message when the directions
    // ask for none; it must outlive the preparer. The engine is made on the
    // first call that needs it, without a word embedding or name tagger
    // (Linux has neither).
    explicit ReplyContextPreparer(const platform::LanguageRecognizer& recognizer);
    // The same with an engine of the caller's making.
    ReplyContextPreparer(const platform::LanguageRecognizer& recognizer, EngineFactory makeEngine);
    ~ReplyContextPreparer();
    ReplyContextPreparer(const ReplyContextPreparer&) = delete;
    ReplyContextPreparer& operator=(const ReplyContextPreparer&) = delete;

    // Throws CancellationError when `token` is cancelled before retrieval,
    // after it or after the personalization, and whatever retrieval throws.
    // An engine made or updated before a throw is kept.
    QCoro::Task<Result> prepare(Request request, CancellationToken token);

    // Whether a call has made the engine yet.
    bool hasEngine() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    SerialWorker m_worker;
};

} // namespace scrivla
