// What the drafting side teaches the store: the user's choice between the two
// suggestions per recurring reply situation (kept under keyed digests only),
// the program's own replies to leave out of learning, and the style test's
// feedback.

#include "MailLearningStore.h"

#include <algorithm>

namespace scrivla {

namespace {

// The only codes recordStyleFeedback() accepts, which keeps free text out of the saved counts.
const QStringList feedbackCodes{QStringLiteral("too_formal"), QStringLiteral("too_long"),
                                QStringLiteral("not_my_style")};

// Adds one to the code's tally, creating the map on first use. A code not yet in the map starts at
// zero, and a tally at maximumFeedback stays there.
void countFeedback(LearningCheckpoint& checkpoint, const QString& code)
{
    std::map<QString, qint64>& counts = checkpoint.feedback ? *checkpoint.feedback : checkpoint.feedback.emplace();
    qint64& count = counts[code];
    count = std::min(count + 1, MailLearningStore::maximumFeedback);
}

} // namespace

QString MailLearningStore::unlessSecretStoreMissing(const QString& unlockText) const
{
    // Unlocking cannot help while no secret store runs.
    return secretStoreMissing() ? userMessage(LearningPrivacyErrorCase::noSecretStore) : unlockText;
}

// Builds the key under which a choice is kept. It needs the loaded protection, so there is no key
// while the profile is closed, and the functions taking the key treat that as nothing to look up
// or record.
std::optional<QString> MailLearningStore::replyChoiceKey(const std::optional<QString>& owner, const QString& scope,
                                                         const QString& situation) const
{
    if (!m_learnReplyChoices || !m_canSave || !owner || m_isLoading || !m_protection)
        return std::nullopt;
    // The null character keeps neighbouring parts apart: without it, "ab" and "c" would give the
    // same text as "a" and "bc".
    const QChar separator(u'\0');
    const QString account = scope.isEmpty() ? QStringLiteral("unbound") : scope;
    return m_protection->replyChoiceKey(*owner + separator + account + separator + situation);
}

// Switching the learning off hides stored choices without deleting them.
std::optional<ReplyChoicePreference> MailLearningStore::replyChoicePreference(const std::optional<QString>& key) const
{
    if (!m_learnReplyChoices || !key)
        return std::nullopt;
    const auto& table = m_saved->replyChoicePreferences;
    if (!table || table->empty())
        return std::nullopt;
    const auto found = table->find(*key);
    return found != table->end() ? std::optional(found->second) : std::nullopt;
}

bool MailLearningStore::observeReplyChoice(const std::optional<QString>& key, ReplyVariant variant,
                                           const QUuid& event)
{
    return changeReplyChoice(key, [&](ReplyChoicePreference& entry, const QDateTime& at) {
        return entry.observe(variant, event, at);
    });
}

bool MailLearningStore::reviseReplyChoice(const std::optional<QString>& key, ReplyVariant earlier,
                                          ReplyVariant variant, const QUuid& event)
{
    return changeReplyChoice(key, [&](ReplyChoicePreference& entry, const QDateTime& at) {
        return entry.revise(earlier, variant, event, at);
    });
}

// Shared path of observing and revising a choice. The result says whether the choice was taken,
// not whether it was saved: the save ends later and reports through the notice. A false from the
// change callback means that nothing is to be stored.
bool MailLearningStore::changeReplyChoice(
    const std::optional<QString>& key, const std::function<bool(ReplyChoicePreference&, const QDateTime& now)>& change)
{
    assertMainThread();
    if (!m_learnReplyChoices || !m_canSave || m_isLoading) {
        setReplyChoiceNotice(unlessSecretStoreMissing(choiceLocked));
        return false;
    }
    if (!key)
        return false;
    // Works on a copy, so an event that was already counted can return below with the saved state
    // untouched and no save started.
    std::map<QString, ReplyChoicePreference> table = m_saved->replyChoicePreferences.value_or(
        std::map<QString, ReplyChoicePreference>());
    const QDateTime at = now();
    const auto found = table.find(*key);
    ReplyChoicePreference entry = found != table.end() ? found->second : ReplyChoicePreference(at);
    // Counted before: taken all the same.
    if (!change(entry, at))
        return true;
    // Only a new key can push an old one out. In a full table, updating a known key removes
    // nothing, while a new key first removes the entry with the oldest updatedAt, so the size
    // stays the same. Among equal times the first in key order goes.
    if (found == table.end() && qsizetype(table.size()) >= maximumReplyChoices) {
        auto oldest = table.begin();
        for (auto candidate = table.begin(); candidate != table.end(); ++candidate)
            if (candidate->second.updatedAt < oldest->second.updatedAt)
                oldest = candidate;
        table.erase(oldest);
    }
    table.insert_or_assign(*key, std::move(entry));
    mutateSaved([&table](AccountLearningState& state) { state.replyChoicePreferences = std::move(table); });
    // The notice waits for the outcome of the save, so the user is not told that a choice was
    // learned before it is written.
    saveInBackground([](MailLearningStore& store, bool saved) {
        store.setReplyChoiceNotice(saved ? choiceLearned : store.unlessSecretStoreMissing(choiceNotSaved));
    });
    return true;
}

// Sums both variants over all situations: entries with 3 and 1, and with 0 and 2, give 6.
qint64 MailLearningStore::learnedReplyChoiceCount() const
{
    qint64 count = 0;
    if (m_saved->replyChoicePreferences)
        for (const auto& [key, preference] : *m_saved->replyChoicePreferences)
            count += preference.natural + preference.alternative;
    return count;
}

// Stricter than recording a choice: anything isBusy() reports turns the reset away. The table is
// dropped from memory at once, and a failed save changes only the notice.
void MailLearningStore::resetReplyChoices()
{
    assertMainThread();
    if (!m_canSave || isBusy())
        return;
    mutateSaved([](AccountLearningState& state) { state.replyChoicePreferences.reset(); });
    callOnPrivacyChange();
    saveInBackground([](MailLearningStore& store, bool saved) {
        store.setReplyChoiceNotice(saved ? choicesReset : resetNotSaved);
    });
}

// Saves without a callback, so unlike the reply choices it sets no notice for either outcome.
void MailLearningStore::rememberGenerated(const QList<DraftSuggestion>& suggestions, const QString& accountID)
{
    assertMainThread();
    if (!m_canSave || m_isLoading)
        return;
    const std::vector<DraftSuggestion> generated(suggestions.begin(), suggestions.end());
    mutateSaved([&](AccountLearningState& state) { state.rememberGenerated(generated, accountID); });
    saveInBackground();
}

// True means the feedback was counted in memory and a background save was started. An unknown
// code, or an account without a scan, is refused with nothing changed.
bool MailLearningStore::recordStyleFeedback(const QString& code, const QString& accountID)
{
    assertMainThread();
    // Counts made while locked or loading would be replaced by the loaded
    // state, although the style test says they were saved.
    if (!m_canSave || m_isLoading)
        return false;
    if (!feedbackCodes.contains(code))
        return false;
    const auto scan = std::ranges::find_if(
        m_saved->scans, [&accountID](const LearningCheckpoint& checkpoint) { return checkpoint.folder.accountID == accountID; });
    if (scan == m_saved->scans.end())
        return false;
    const std::size_t scanIndex = std::size_t(scan - m_saved->scans.begin());
    // Scan and profile are separate checkpoints with their own tallies, so the code is counted in
    // both. An account that has no profile yet gets the count in its scan alone.
    mutateSaved([&](AccountLearningState& state) {
        if (state.profiles) {
            const auto profile = std::ranges::find_if(*state.profiles, [&accountID](const LearningCheckpoint& checkpoint) {
                return checkpoint.folder.accountID == accountID;
            });
            if (profile != state.profiles->end())
                countFeedback(*profile, code);
        }
        countFeedback(state.scans[scanIndex], code);
    });
    saveInBackground();
    callOnChange();
    return true;
}

} // namespace scrivla
