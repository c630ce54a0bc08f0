#pragma once
// The state of one quick reply, from reading the Mail message to the
// inserted, copied or abandoned reply. Main thread; no widgets: the reply
// panel observes `changed()` and calls the operations below.
//
// The session owns its drafting model (`composer`) and its reader, and
// reacts to the model's results itself; what it asks of Mail goes through
// its `ReplyDelivery`. The quick reply creates one per opened panel. Long work (reading, preparing a Mail draft, the draft
// run, the delivery) runs in main-thread tasks held in `loadingTask`; each
// holds the session weakly and applies its result only when it was not
// cancelled and `revision` is still the one it started under. Storing a new
// task releases the previous one without cancelling it; only `cancel()`
// cancels and renews `revision`.

#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Usage/RecentActivity.h"

#include "ScrivlaCore/Compose/ComposeKind.h"
#include "ScrivlaCore/Compose/ComposeSnapshot.h"
#include "ScrivlaCore/Compose/ReplyDelivery.h"
#include "ScrivlaCore/Compose/ReplyInsertionOutcome.h"
#include "ScrivlaCore/Compose/ReplyInsertionRecovery.h"
#include "ScrivlaCore/Compose/ReplyPhase.h"
#include "ScrivlaCore/Compose/SelectedMailMessage.h"
#include "ScrivlaCore/Compose/SelectedMailReader.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/QuickReplyAction.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Model/ReplyTone.h"
#include "ScrivlaCore/Model/SuggestionSelection.h"
#include "ScrivlaCore/Service/ResearchReply.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Translation/TranslatedEmail.h"

#include "Platform/Language/SentenceTokenizer.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Scripting/Scripting.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace scrivla {

class AccountStore;
class RecentActivityStore;

class MailReplySession final : public QObject {
    Q_OBJECT

public:
    // The panel's current choices, carried over a new read of the Mail
    // draft and handed over with dropped files.
    struct Edits {
        QString answer;
        QuickReplyIntent intent = QuickReplyIntent::automatic;
        ReplyTone tone = ReplyTone::personal;
        ReplyLength length = ReplyLength::adaptive;
        bool automaticStyle = false;
        bool applyStyle = true;
        std::set<QUuid> selectedDocuments;
        bool automaticDocuments = true;
        bool fullReferenceText = false;
        std::optional<ComposeKind> composeKind;

        bool operator==(const Edits&) const = default;
    };

    // One Bool option of the drafting model, named for `setComposerOption`.
    struct ComposerFlag {
        enum class Field { applyStyle, automaticDocumentSelection, fullReferenceText, includeAlternative, moreCare };
        Field field;
        bool value;
    };
    using ComposerOption = std::variant<ReplyTone, ReplyLength, ComposerFlag>;

    // What the session works with besides the stores.
    struct Services {
        // Mail's scripting, for the session's own reader.
        std::shared_ptr<platform::Scripting> scripting;
        Clock& clock;
        const platform::SentenceTokenizer& tokenizer;
        DraftComposerModel::Workers workers;
        // Where copied replies go; none: nothing can be copied.
        std::shared_ptr<platform::Pasteboard> pasteboard;
        // Where inserted and copied replies are recorded; none records nothing.
        RecentActivityStore* recentActivity;
        // Mail and the program around the session. None: nothing is
        // inserted, rechecked or opened in Mail (as if the draft were gone),
        // nothing is drafted by itself, and a reply that needs review is not
        // used.
        ReplyDelivery* delivery = nullptr;
        // Replies prepared earlier; none offers none.
        const PreparedReplySource* preparedReplies = nullptr;
    };

    static constexpr qsizetype insertionLimit = 12'000;
    static constexpr qsizetype newMessageAnswerLimit = 1'400;
    static constexpr int automaticDraftWaits = 50;
    static constexpr Duration automaticDraftWaitInterval = std::chrono::milliseconds(100);

    // Reads nothing until asked to. The drafting model takes the same
    // stores and preferences.
    MailReplySession(AccountStore& ai, DocumentLibrarySource* documents, StyleLearningSource* learning,
                     const ReplyPreferences& preferences, Services services, QObject* parent = nullptr);
    ~MailReplySession() override;

    DraftComposerModel& composer() const { return *m_composer; }
    AccountStore& ai() const { return m_ai; }

    // --- Published fields ------------------------------------------------------------
    const std::optional<SelectedMailMessage>& source() const { return m_source; }
    // Where the reply stands; every change emits `changed()` once.
    const ReplyPhase& phase() const { return m_phase; }
    // Loading, waiting for Mail, generating or inserting.
    bool busy() const { return m_phase.busy(); }
    bool loading() const { return m_phase.loading(); }
    bool waitingForMail() const { return m_phase.step == ReplyPhase::Step::waitingForMail; }
    const std::optional<QString>& readError() const { return m_readError; }
    bool accessibilityRequired() const { return m_accessibilityRequired; }
    const QList<DraftSuggestion>& suggestions() const { return m_suggestions; }
    // Also drops the reviewed translation and research; the first one is on
    // show.
    void setSuggestions(QList<DraftSuggestion> value);
    // The suggestion on show: the delivery policy's at first, then the user's.
    const SuggestionSelection& suggestionSelection() const { return m_selection; }
    // Two suggestions the user may switch between now: nothing is read,
    // drafted or inserted, no reply goes in by itself, and Mail cannot hold
    // the reply yet.
    bool canChooseSuggestion() const;
    // Shows suggestion `index` (a click) or the one `step` away (the arrow
    // keys), while the user may choose. The reply follows; an edit stays
    // with the suggestion it was made on.
    void showSuggestion(qsizetype index);
    void moveSuggestion(qsizetype step);
    const std::optional<TranslatedEmail>& reviewedTranslation() const { return m_reviewedTranslation; }
    void setReviewedTranslation(std::optional<TranslatedEmail> value);
    const std::optional<ResearchReply>& reviewedResearch() const { return m_reviewedResearch; }
    const QString& reply() const { return m_reply; }
    // The reply in the editor; also clears `copied`.
    void setReply(QString value);
    const QString& shortAnswer() const { return m_shortAnswer; }
    // A different text stops an automatic draft and drops the reply and
    // suggestions; an equal one does nothing.
    void setShortAnswer(QString value);
    QuickReplyIntent intent() const { return m_intent; }
    void setIntent(QuickReplyIntent value);
    const QList<QuickReplyAction>& quickActions() const { return m_quickActions; }
    void setQuickActions(QList<QuickReplyAction> value) { publish(m_quickActions, std::move(value)); }
    bool insertRepliesAutomatically() const { return m_insertRepliesAutomatically; }
    void setInsertRepliesAutomatically(bool value);
    bool copied() const { return m_copied; }
    void setCopied(bool value);
    bool isDemo() const { return m_isDemo; }
    void setIsDemo(bool value);
    ComposeKind detectedComposeKind() const { return m_detectedComposeKind; }
    const std::optional<ComposeKind>& composeKindOverride() const { return m_composeKindOverride; }
    bool usingPreparedReply() const { return m_usingPreparedReply; }
    const ReplyInsertionRecovery& insertionRecovery() const { return m_insertionRecovery; }
    bool pasteSucceeded() const { return m_phase.step == ReplyPhase::Step::inserted; }
    bool isDeliveringDirectly() const { return m_phase.delivery == ReplyPhase::Delivery::direct; }
    const std::optional<ComposeSnapshot>& composeTarget() const { return m_composeTarget; }
    const std::optional<QString>& insertionMessage() const { return m_insertionMessage; }
    // A new value asks the view to focus the instruction field.
    const QUuid& focusRequest() const { return m_focusRequest; }
    bool isPassivePresentation() const { return m_isPassivePresentation; }
    void setIsPassivePresentation(bool value);
    bool isAutomaticallyDrafting() const { return m_phase.automatic(); }

    // --- Plain fields ------------------------------------------------------------------
    const std::optional<QString>& automaticReplyOwner() const { return m_automaticReplyOwner; }
    bool automaticFromShortcut() const { return m_phase.automation == ReplyPhase::Automation::shortcut; }
    const QUuid& revision() const { return m_revision; }
    // A long task is held (running or finished, until replaced or cancelled).
    bool hasLoadingTask() const { return m_loadingTask.has_value(); }

    // --- Options -----------------------------------------------------------------------
    // Both do nothing for an equal value or while loading, generating or
    // inserting; otherwise they set the option and clear the reply.
    void setAutomaticStyle(bool value);
    void setComposerOption(const ComposerOption& option);

    // --- Presentation, reading, cancelling -------------------------------------------
    void markPresented(bool activating);
    // Stops all work: automatic work, a running insertion (which then needs
    // inspection), the long task and the drafting model's work.
    void cancel();
    // Only while drafting automatically: cancels and shows the insertion
    // outcome's blocked message, else `message`.
    void interruptAutomaticDrafting(const std::optional<QString>& message);
    void showReadFailure(const std::optional<QString>& message, bool accessibilityRequired);
    // The compose text is not complete yet: the waiting state.
    void failIncompleteRead();
    // Reads the message selected in Mail's viewer; `edits` are applied once
    // it is loaded.
    void startReading(bool autoDraft, const std::optional<Edits>& edits);
    // `bounds`: the compose window's frame as {minX, minY, maxX, maxY}.
    void loadComposeMessage(const SelectedMailMessage& message, const ComposeSnapshot& snapshot,
                            const std::vector<double>& bounds);
    bool isNewMessageDraft() const;
    bool canInsert() const;

    // --- Replies ---------------------------------------------------------------------------
    // Drops research, translation, the prepared-reply flag, suggestions,
    // reply and copied state; shows the recovery's blocked message.
    void clearReply();

    // --- Instructions and the draft request --------------------------------------------
    QString directions() const;
    qsizetype shortAnswerLimit() const;
    // The budget of a new message's instructions under the model's limit.
    static qsizetype newMessageShortAnswerLimit(qsizetype directionsLimit);
    Edits currentEdits() const;
    // Only documents still available for the message's account are chosen.
    void apply(const Edits& edits);
    // `newMessage`, `reply` or none, for a compose window's message only.
    void overrideComposeKind(const std::optional<ComposeKind>& kind);
    // The draft request: Return, a quick answer (`intent`) or an automatic
    // draft; refused while busy or once the reply may be in Mail.
    void submit(const std::optional<QuickReplyIntent>& intent, bool automatic);
    // `consent`: the user has just allowed online research from Private Mode.
    void startResearch(bool consent);
    void prepareForResearch();
    // Call right before asking the drafting model to translate.
    void prepareForTranslation();
    void startAutomaticDraft(bool fromShortcut);
    // Ends automatic delivery and drafting and shows `message`.
    void pauseAutomation(const QString& message);
    bool automaticReplyStillAllowed() const;

    // --- Results -------------------------------------------------------------------------
    // What the drafting model reports; the session connects them itself.
    void receivePreview(const QString& text);
    void receiveSuggestions(const QList<DraftSuggestion>& suggestions);
    void generationFailed();
    // Takes over the model's research reply while it is current.
    void useResearchReply(const ResearchReply& research);

    // --- Insertion -------------------------------------------------------------------------
    // The insert action: drafts first when there are no suggestions yet.
    void insertChosenReply();
    void requestInsertion(bool direct, bool userRequested);
    // The verification gate; false once the reason is shown. With neither
    // flag it may ask the delivery to confirm (a modal alert).
    bool confirmReplyUse(bool direct, bool userRequested);
    bool allowsDirectDelivery(const std::optional<QString>& owner, bool userRequested) const;
    void deliver(bool direct, bool userRequested);
    void copyReply();
    // Copies the reply ready to paste and brings the Mail draft forward.
    void copyAndOpenMail();
    // "Review in Mail" and "Recheck & insert".
    void insertForReview();
    // "Inspect in Mail" after an insertion that needs inspection.
    void showOriginalDraft();

Q_SIGNALS:
    void changed();
    // The user switched the learned style on or off for quick replies.
    void automaticStyleChanged(bool automatic);
    // The reply went into the Mail draft.
    void replyInserted();
    // The panel belongs beside this frame of the Mail window:
    // {minX, minY, maxX, maxY}.
    void positionRequested(const std::vector<double>& bounds);

private:
    using Body = std::function<QCoro::Task<void>(CancellationToken)>;

    template <typename T>
    void publish(T& field, T value)
    {
        field = std::move(value);
        Q_EMIT changed();
    }

    // Holds `body` as the long task, releasing the previous one.
    void startLoadingTask(Body body);
    static QCoro::Task<void> runLoadingTask(Body body, CancellationToken token);
    // The task may still apply what it awaited.
    bool stillCurrent(const CancellationToken& token, const QUuid& revision) const
    {
        return !token.isCancelled() && m_revision == revision;
    }

    // Member tasks wait on `LinkedToken(m_lifetime, token)`.
    QCoro::Task<void> runReading(std::shared_ptr<SelectedMailReader> reader, QUuid revision,
                                 std::optional<Edits> edits, bool autoDraft, CancellationToken token);
    void applyReadMessage(const SelectedMailMessage& message);
    // A Mail hook's snapshot, or the message of its failure.
    using MailAnswer = std::expected<ComposeSnapshot, QString>;
    // Without a delivery it fails as the refusal `noCompose`.
    static QCoro::Task<MailAnswer> refreshTarget(ReplyDelivery* delivery, ComposeSnapshot target, bool recheck);
    // Without a delivery it fails as `SelectedMailError::viewerRequired`.
    static QCoro::Task<MailAnswer> openReplyDraft(ReplyDelivery* delivery, SelectedMailMessage message);
    QCoro::Task<void> runDraft(QUuid revision, bool automatic, QString shortAnswer, CancellationToken token);
    QCoro::Task<void> runAutomaticDraft(QUuid revision, Clock& clock, CancellationToken token);
    // The drafting model prepares its context or the library is busy.
    bool contextStillLoading() const;
    // The owner of the account signed in now, if any.
    std::optional<QString> signedInOwner() const;
    // The owner the draft was generated for, if any.
    std::optional<QString> draftOwner() const;
    // A request counts as the user's unless an automatic opening drafted it.
    bool effectiveUserRequest(bool userRequested) const;
    QList<std::optional<ReplyVerificationReport>> reportsFor(const QList<DraftSuggestion>& suggestions) const;
    void offerPreparedReply(const SelectedMailMessage& message);
    // Delivers, has Mail open a reply draft first, or falls back to a copy.
    void handOver(bool direct, bool userRequested, const std::optional<QString>& owner);
    struct Delivery;
    QCoro::Task<void> runDelivery(std::shared_ptr<const Delivery> delivery, CancellationToken token);
    void failDelivery(const QString& message);
    QCoro::Task<void> prepareComposeTarget(SelectedMailMessage message, QUuid revision, bool direct,
                                           std::optional<QString> owner, bool userRequested, CancellationToken token);
    // Clears the pasteboard and writes the text; whether it took it.
    bool writePasteboard(const QString& text);
    void recordCopied(const QString& reply);
    // The user takes the reply on show: a pick between the drafting model's
    // pair when the other one could have been taken instead.
    void notePick();
    void recordActivity(RecentActivityAction action);
    void failRead(const QString& message);
    void resetRecovery();
    void setDetectedKinds(ComposeKind detected);
    void setInsertionMessage(std::optional<QString> value) { publish(m_insertionMessage, std::move(value)); }
    // Takes the phase through `events`, then emits `changed()` once.
    void transition(std::initializer_list<ReplyEvent> events);
    void libraryChanged();
    // Without the signal, for an operation that emits once at its end. The
    // automatic reply's owner is kept only while drafting by itself.
    void advance(ReplyEvent event);
    bool optionsLocked() const;

    AccountStore& m_ai;
    Services m_services;
    std::unique_ptr<DraftComposerModel> m_composer;
    std::shared_ptr<SelectedMailReader> m_reader;

    std::optional<SelectedMailMessage> m_source;
    ReplyPhase m_phase;
    std::optional<QString> m_readError;
    bool m_accessibilityRequired = false;
    QList<DraftSuggestion> m_suggestions;
    SuggestionSelection m_selection{0};
    // The reply of each suggestion as last shown, the user's edits included.
    QStringList m_suggestionReplies;
    // The label of the suggestion the user last inserted or copied while
    // both could be chosen; dropped with the suggestions.
    std::optional<QString> m_pick;
    std::optional<TranslatedEmail> m_reviewedTranslation;
    std::optional<ResearchReply> m_reviewedResearch;
    QString m_reply;
    QString m_shortAnswer;
    QuickReplyIntent m_intent = QuickReplyIntent::automatic;
    QList<QuickReplyAction> m_quickActions;
    bool m_insertRepliesAutomatically = false;
    bool m_copied = false;
    bool m_isDemo = false;
    ComposeKind m_detectedComposeKind = ComposeKind::reply;
    std::optional<ComposeKind> m_composeKindOverride;
    bool m_usingPreparedReply = false;
    ReplyInsertionRecovery m_insertionRecovery;
    std::optional<ComposeSnapshot> m_composeTarget;
    std::optional<QString> m_insertionMessage;
    QUuid m_focusRequest = QUuid::createUuid();
    bool m_isPassivePresentation = false;
    std::optional<QString> m_automaticReplyOwner;
    // The library's documents when last seen, to tell a change of them from
    // other changes of the library.
    QList<ReferenceDocument> m_libraryDocuments;
    // The token of the long task held now.
    std::optional<CancellationToken> m_loadingTask;
    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
    QUuid m_revision = QUuid::createUuid();
};

} // namespace scrivla
