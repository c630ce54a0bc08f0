#pragma once
// The model behind one new-email window, on the main thread: the user's
// instructions and up to four documents become one complete e-mail, written
// by its drafting model and handed to Mail as an unsent draft through a
// mailto link. It never sends mail; every failure leaves the generated e-mail
// in the window with its message.

#include "Scrivla/Drafting/DraftComposerModel.h"

#include "Platform/Accessibility/AXNames.h"

#include "ScrivlaCore/Compose/NewEmailDraft.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace scrivla::platform {
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class NewEmailComposerModel final : public QObject {
    Q_OBJECT

public:
    static inline const QString mailBundleIdentifier = platform::MailAX::bundleIdentifier;
    static inline const QString mailMissingMessage =
        QStringLiteral("Apple Mail isn’t available on this computer. Install or restore Mail, then try again.");
    static inline const QString pausedMessage = QStringLiteral("Resume Scrivla before opening the draft in Mail.");
    static inline const QString noLinkMessage = QStringLiteral(
        "The generated email couldn’t be passed to Mail. Try a shorter request; the subject and recipient can be "
        "changed in Mail.");
    static inline const QString mailMissingAtHandoffMessage =
        QStringLiteral("Apple Mail isn’t available. Your generated email remains here for review.");
    static inline const QString handoffFailedMessage =
        QStringLiteral("Mail couldn’t open the draft. Your generated email is saved in this window");
    static inline const QString emptyResultMessage =
        QStringLiteral("No readable email was returned. Try generating again.");
    static inline const QString alreadyIncludedStatus =
        QStringLiteral("These files are already included. No new generation was started.");
    static inline const QString addWordsStatus =
        QStringLiteral("Documents ready. Add a few words and press Return to open your draft in Mail.");
    static inline const QString checkInstructionsStatus = QStringLiteral(
        "Documents ready. Check your instructions and account, then choose Generate & open Mail.");

    // `composer` is this window's drafting model and outlives this model;
    // `canUse` is false while the assistant is paused.
    NewEmailComposerModel(DraftComposerModel& composer, platform::Workspace& workspace,
                          std::function<bool()> canUse, QObject* parent = nullptr);
    ~NewEmailComposerModel() override;

    DraftComposerModel& composer() const { return m_composer; }

    const QString& problem() const { return m_problem; }
    // Followed by `refreshEnvelope`.
    void setProblem(QString value);
    const QString& recipient() const { return m_recipient; }
    // Typed by the user: kept by later envelope refreshes until emptied.
    void setRecipient(QString value);
    const QString& subject() const { return m_subject; }
    // Typed by the user: kept by later envelope refreshes until emptied.
    void setSubject(QString value);
    const QStringList& candidates() const { return m_candidates; }
    const std::optional<NewEmailDraft>& generated() const { return m_generated; }
    bool isOpeningMail() const { return m_isOpeningMail; }
    bool openedInMail() const { return m_openedInMail; }
    const std::optional<QString>& handoffError() const { return m_handoffError; }
    bool needsReview() const { return m_needsReview; }
    bool isPreparingDrop() const { return m_isPreparingDrop; }
    const std::optional<QString>& dropStatus() const { return m_dropStatus; }

    bool isBusy() const;
    bool canGenerate() const;

    // Recomputes recipient candidates, the envelope and the drafting model's
    // message and directions, and forgets a generated draft.
    void refreshEnvelope();
    // Imports dropped files and, when allowed, generates once they are
    // prepared; false when the drop was not taken.
    bool acceptDroppedFiles(const QList<QUrl>& locations);
    // "Generate & open Mail".
    void generate();
    void openInMail();
    void cancel();

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void publish(T& field, T value)
    {
        assertMainThread();
        field = std::move(value);
        Q_EMIT changed();
    }

    // The user's own addresses: the learning store's accounts', then the
    // signed-in e-mail.
    std::set<QString> ownAddresses() const;
    void acceptSuggestions(const QList<DraftSuggestion>& suggestions);
    void forgetPendingEnvelope();
    void finishDropImport(const QUuid& token, bool added, const QString& noted, const std::optional<QString>& owner);
    QCoro::Task<void> draftAfterDrop(QUuid token, QString noted, std::optional<QString> owner,
                                     CancellationToken cancellation);
    void finishMailHandoff(const NewEmailDraft& draft, bool failed);
    std::optional<QString> signedInOwner() const;

    DraftComposerModel& m_composer;
    platform::Workspace& m_workspace;
    std::function<bool()> m_canUse;

    QString m_problem;
    QString m_recipient;
    QString m_subject;
    bool m_recipientTyped = false;
    bool m_subjectTyped = false;
    QStringList m_candidates;
    std::optional<NewEmailDraft> m_generated;
    bool m_isOpeningMail = false;
    bool m_openedInMail = false;
    std::optional<QString> m_handoffError;
    bool m_needsReview = false;
    bool m_isPreparingDrop = false;
    std::optional<QString> m_dropStatus;
    TaskHandle m_dropTask;
    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
    QUuid m_dropID = QUuid::createUuid();
    std::optional<std::pair<QString, QString>> m_pendingEnvelope;

    // Kept per set of temporary documents: only the instructions change at
    // each keystroke.
    struct DocumentFacts {
        QList<ReferenceDocument> documents;
        std::set<QString> excluded;
        QStringList candidates;
        QString subject; // of a subject line in the documents; "" when none
    };
    std::optional<DocumentFacts> m_documentFacts;
};

} // namespace scrivla
