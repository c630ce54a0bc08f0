#pragma once
// What the learning views read of writing-style learning and what they ask of
// it: the learning state in memory, the Mail folders found, the activity
// flags, the status line and last error, the user's learning settings (each
// stored the moment it is assigned), the per-account answers of the learning
// pane, and the operations behind its buttons. It is also the drafting
// models' `StyleLearningSource`, so a view can hand the same object to the
// model it drives. The learning store implements it and emits `changed()`
// after every assignment of a published value, equal values included, and
// `savedAssigned()` besides for the learning state.
// Main thread only.

#include "Scrivla/Drafting/StyleLearningSource.h"

#include "ScrivlaCore/Learning/AccountLearningState.h"
#include "ScrivlaCore/Learning/LearningStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace scrivla {

// What a learning run is asked to do.
struct LearningStartRequest {
    // Continue the unfinished samples instead of starting afresh.
    bool resume = false;
    // Only this account; none: every account enabled for learning.
    std::optional<QString> accountID;
    // A background pass over newly sent mail.
    bool incremental = false;

    bool operator==(const LearningStartRequest&) const = default;
};

class MailLearningSource : public StyleLearningSource {
    Q_OBJECT

public:
    using StyleLearningSource::StyleLearningSource;

    // The learning state in memory.
    virtual const AccountLearningState& saved() const = 0;
    // The plans' ids and names, read from `saved()`.
    QList<Account> accounts() const override
    {
        QList<Account> result;
        for (const AccountLearningPlan& plan : saved().plans)
            result.append({plan.id, plan.name});
        return result;
    }
    // The Mail folders found by the last folder refresh.
    virtual const std::vector<MailFolder>& folders() const = 0;
    // A folder refresh has listed Mail's folders since launch.
    virtual bool foldersChecked() const = 0;

    // Activity: opening, saving or removing the state; a learning run;
    // listing Mail's folders; a pause asked of the run; a sample prepared.
    virtual bool isLoading() const = 0;
    virtual bool isScanning() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isStopping() const = 0;
    virtual bool isPreparing() const = 0;
    // Loading, scanning or connecting: every starter refuses meanwhile.
    virtual bool isBusy() const = 0;
    // The account whose sample a run is gathering.
    virtual std::optional<QString> activeAccountID() const = 0;
    // The last error or notice shown to the user.
    virtual std::optional<QString> error() const = 0;
    // The one-line learning status.
    virtual QString phase() const = 0;
    virtual std::optional<QString> replyChoiceNotice() const = 0;
    // False while the sealed profile is locked or still opening.
    virtual bool canSave() const = 0;
    // The profile stays closed because no secret store runs: unlocking
    // cannot help, and it opens by itself once one starts.
    virtual bool secretStoreMissing() const = 0;
    // The first profile load after launch has ended.
    virtual bool profileStartupFinished() const = 0;
    // The start of the last background pass.
    virtual QDateTime lastIncremental() const = 0;

    // The languages (two-letter codes) whose names can be taken out of
    // excerpts now, and those whose excerpts are neither kept nor shared for
    // want of a usable dictionary.
    struct NameRemovalCoverage {
        QStringList served;
        QStringList unserved;

        bool operator==(const NameRemovalCoverage&) const = default;
    };
    virtual NameRemovalCoverage nameRemovalCoverage() const = 0;

    // Settings; every setter stores its value at once, equal values included.
    virtual void setUseStyle(bool value) = 0;
    virtual void setKeepExamples(bool value) = 0;
    virtual void setShareExamples(bool value) = 0;
    virtual bool incrementalLearning() const = 0;
    virtual void setIncrementalLearning(bool value) = 0;
    // How many usable sent mails a new sample aims at.
    virtual int sampleGoal() const = 0;
    virtual void setSampleGoal(int value) = 0;
    virtual bool learnReplyChoices() const = 0;
    virtual void setLearnReplyChoices(bool value) = 0;
    // The user allowed on-device analysis of Sent mail.
    virtual bool hasAnalysisConsent() const = 0;
    // Records that consent and stores it; it is never taken back.
    virtual void grantAnalysisConsent() = 0;

    // Runs: each start refuses while busy, locked or without anything to do.
    virtual void startLearning(const LearningStartRequest& request) = 0;
    // Pauses the run after its current small batch.
    virtual void stopLearning() = 0;
    // Earlier work of the enabled plans can be continued.
    virtual bool canResume() const = 0;
    // Opens the sealed profile, allowing the system to ask the user.
    virtual void unlockProfile() = 0;
    // Forgets every saved style; works while locked, not while busy.
    virtual void removeSavedStyles() = 0;
    // Lists Mail's accounts and Sent folders and reconciles the plans.
    virtual void refreshFolders() = 0;
    // Stores a changed plan of a known account.
    virtual void updatePlan(const AccountLearningPlan& plan) = 0;

    // Answers of the learning pane, computed from the state now.
    virtual std::vector<AccountLearningPlan> enabledPlans() const = 0;
    virtual std::vector<LearningCheckpoint> currentScans() const = 0;
    // The plan's name for the checkpoint's account, else Mail's name.
    virtual QString accountName(const LearningCheckpoint& checkpoint) const = 0;
    virtual std::optional<LearningCheckpoint> scan(const AccountLearningPlan& plan) const = 0;
    virtual std::optional<LearningCheckpoint> readyProfile(const QString& accountID) const = 0;
    virtual bool isFolderUnavailable(const AccountLearningPlan& plan) const = 0;
    virtual qint64 checkedCount() const = 0;
    virtual qint64 learnedCount() const = 0;
    virtual qint64 completedCount() const = 0;
    virtual bool allScansComplete() const = 0;
    virtual bool isStyleReady() const = 0;
    virtual StyleLearningSetup setup() const = 0;

    // Reply-choice learning and style feedback.
    virtual qint64 learnedReplyChoiceCount() const = 0;
    virtual void resetReplyChoices() = 0;
    // "too_formal", "too_long" or "not_my_style"; true when it was counted.
    virtual bool recordStyleFeedback(const QString& code, const QString& accountID) = 0;

Q_SIGNALS:
    // Every assignment of the learning state, equal values included; always
    // followed by `changed()`.
    void savedAssigned();
};

} // namespace scrivla
