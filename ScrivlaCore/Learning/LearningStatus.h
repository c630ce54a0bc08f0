#pragma once
// What the user is told about style learning: the status of the learning
// step of first-run setup, the overall readiness of the learned style, and
// the status line of one account's learning row. Plain values computed from
// the learning state on demand.

#include "AccountLearningState.h"

#include "ScrivlaCore/Support/Error.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace scrivla {

// What the learning store is doing while a status is made.
struct LearningActivity {
    // Loading, saving or unlocking the state.
    bool loading = false;
    // Reading Mail's accounts and Sent folders.
    bool connecting = false;
    // A learning run is under way.
    bool scanning = false;
    // The sealed state waits for the user to unlock it.
    bool locked = false;
    // Locked because no secret store runs: there is nothing to unlock.
    bool noSecretStore = false;
};

struct StyleLearningSetup {
    enum class Status {
        loading,
        connecting,
        locked,
        noSecretStore,
        learning,
        noSelection,
        chooseFolders,
        ready,
        canLearn,
    };

    Status status = Status::noSelection;
    qint64 selectedCount = 0;
    qint64 readyCount = 0;
    // Observations in the windows of the ready profiles.
    qint64 learnedExamples = 0;
    // Selected plans without a folder or whose account is unavailable.
    std::vector<AccountLearningPlan> blockedAccounts;

    StyleLearningSetup(const AccountLearningState& state, const std::set<QString>& unavailableAccountIDs,
                       LearningActivity activity, const QDateTime& now);

    bool canContinue() const;
    bool needsLearning() const;
    QString message() const;

    bool operator==(const StyleLearningSetup&) const = default;
};

enum class WritingStyleReadiness { checking, learning, needsExamples, disabled, ready };

namespace WritingStyleReadinessRules {
// `personalization`: the user has it switched on.
WritingStyleReadiness evaluate(const LearningActivity& activity, bool personalization,
                               const std::set<QString>& readyAccounts);
QString title(WritingStyleReadiness readiness);
QString explanation(WritingStyleReadiness readiness);
// Drafting never waits for a learned style.
inline bool canDraft(WritingStyleReadiness) { return true; }
// No generation is refused for want of a learned style: always none.
std::optional<QString> generationProblem(const QString& accountID, bool applyStyle,
                                         const std::set<QString>& readyAccounts);
} // namespace WritingStyleReadinessRules

struct AccountLearningSummary {
    // Observations of the current scan in its window.
    qint64 sampledExamples = 0;
    // Observations of the retained profile in its window.
    qint64 learnedExamples = 0;
    bool sampleFinished = false;
    bool folderUnavailable = false;
    // A tone sample of the account runs now.
    bool sampling = false;

    // What the caller knows of the account now.
    struct Conditions {
        bool folderUnavailable = false;
        bool sampling = false;
    };

    AccountLearningSummary(const LearningCheckpoint* scan, const LearningCheckpoint* profile, Conditions conditions,
                           const QDateTime& now);

    QString title() const;

    bool operator==(const AccountLearningSummary&) const = default;
};

// A generation that needs a learned style it does not have.
class WritingStyleRequired : public Error {
public:
    explicit WritingStyleRequired(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }

private:
    QString m_message;
};

} // namespace scrivla
