#pragma once
// Everything kept about learning the user's writing style from Mail: one
// plan per Mail account (Sent folder, period, selected), the current scan of
// each account, the profiles retained while a newer scan runs, the folder
// counts, the fingerprints of replies this program generated, and the learned
// choice between the two drafted variants. One plain value, stored sealed by
// `AccountLearningRepository`; `valid` holds every limit the file relies on.

#include "HistoryWindow.h"
#include "LearningCheckpoint.h"
#include "MailFolder.h"
#include "MailIndexCheckpoint.h"
#include "WritingExamples.h"

#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/ReplyChoicePreference.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>

namespace scrivla::platform {
class NameTaggerSession;
} // namespace scrivla::platform

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace scrivla {

struct AccountLearningPlan {
    // The Mail account's identifier (`MailFolder::accountID`).
    QString id;
    // The account's name at the last reconcile.
    QString name;
    // The Sent folder to learn from; absent until one is chosen.
    std::optional<MailFolder> folder;
    HistoryWindow window = HistoryWindow::sixMonths;
    // The user selected the account for learning.
    bool enabled = false;

    // The plan has a folder, and `checkpoint` scans that folder over the
    // plan's period.
    bool matches(const LearningCheckpoint& checkpoint) const;

    bool operator==(const AccountLearningPlan&) const = default;

    json::Json toJson() const;
    static AccountLearningPlan fromJson(const json::Json& value);
};

struct AccountLearningState {
    static constexpr qint64 currentVersion = 1;
    static constexpr std::size_t maximumEntries = 100; // plans, scans, profiles, indexes, exclusion keys
    static constexpr std::size_t maximumPreferences = 300;
    static constexpr std::size_t maximumExclusions = 1'000; // fingerprints per key
    static constexpr std::size_t maximumExamples = 1'000;   // per checkpoint
    // Observations in the window that make a finished scan a usable profile.
    static constexpr qint64 readyObservations = 5;
    // The exclusion key of replies that belong to no known plan.
    static inline const QString unknownAccountKey = QStringLiteral("*");
    // The redaction the excerpts of a state made now have been through.
    static constexpr qint64 currentExcerptRedaction = 1;

    qint64 version = currentVersion;
    std::vector<AccountLearningPlan> plans;
    // The current scan of each account.
    std::vector<LearningCheckpoint> scans;
    // Copies of scans that were usable, one per account, by account id.
    std::optional<std::vector<LearningCheckpoint>> profiles;
    std::optional<std::vector<MailIndexCheckpoint>> indexes;
    // By plan id, or "*".
    std::optional<std::map<QString, std::vector<GeneratedWritingFingerprint>>> generationExclusions;
    // By a 64-character lower-case hexadecimal key.
    std::optional<std::map<QString, ReplyChoicePreference>> replyChoicePreferences;
    // The redaction the kept excerpts have been through; absent in states
    // whose excerpts were kept before names were replaced by their ranges.
    std::optional<qint64> excerptRedaction = currentExcerptRedaction;

    AccountLearningState() = default;
    AccountLearningState(std::vector<AccountLearningPlan> plans, std::vector<LearningCheckpoint> scans);

    // The usable writing profile of each enabled plan, at most one per plan,
    // in plan order: a scan before a retained profile. The checkpoints are
    // this state's own: keep the state while using them.
    std::vector<std::reference_wrapper<const LearningCheckpoint>> readyScans(const QDateTime& now) const;
    // Copies every usable scan into `profiles` (one per account) and moves
    // its old-style fingerprints into `generationExclusions`.
    void retainReadyProfiles(const QDateTime& now);
    // Brings the plans in line with the folders Mail reports, then sorts them
    // by name in the user's locale.
    void reconcile(const std::vector<MailFolder>& folders, HistoryWindow defaultWindow);
    // Remembers the fingerprints of the suggestions generated for an account
    // (the newest 1,000 per account).
    void rememberGenerated(const std::vector<DraftSuggestion>& suggestions, const QString& accountID);
    // What tone sampling of the account skips: the "*" entries, then the
    // account's own.
    std::vector<GeneratedWritingFingerprint> excludedGenerated(const QString& accountID) const;
    bool valid() const;
    // The kept excerpts have not been through the current redaction.
    bool needsExcerptCleaning() const;
    // Runs every kept excerpt through the current redaction again with a
    // tagger of its language from `nameTaggers` (none: no excerpt can be),
    // drops those that cannot be cleaned, and records that it was done.
    void cleanExcerpts(platform::NameTaggerSession* nameTaggers);

    // Whether `checkpoint` has a `completedAt` and at least five observations
    // in its window at `now`; counting stops at the fifth.
    static bool usable(const LearningCheckpoint& checkpoint, const QDateTime& now);
    // The validity the state asks of each of its scans and profiles.
    static bool validCheckpoint(const LearningCheckpoint& checkpoint);

    bool operator==(const AccountLearningState&) const = default;

    json::Json toJson() const;
    static AccountLearningState fromJson(const json::Json& value);
};

} // namespace scrivla
