// The learning store's state: construction from the settings, the settings'
// setters and what each assignment stores and calls, the save, and the
// answers of the learning pane and the drafting models.

#include "MailLearningStore.h"

#include "Scrivla/Learning/LearningSourceAdapters.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <set>

namespace scrivla {

namespace {

// Accepts only 500 and 1000 from the user defaults; a missing value or another number, such as
// 250, is read as 40. An empty optional compares unequal to both numbers, so the dereference is
// reached only when a value is there.
int storedSampleGoal(const std::optional<qint64>& stored)
{
    if (stored == 500 || stored == 1000)
        return int(*stored);
    return 40;
}

QDateTime storedDate(const std::optional<double>& seconds)
{
    // NaN and infinity are replaced here because llround has no defined result for them.
    const double value = seconds && std::isfinite(*seconds) ? *seconds : 0;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(value * 1000)), QTimeZone::utc());
}

} // namespace

QString MailLearningStore::standardFolder()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Learning");
}

// The name taggers are moved out of the environment here, so the body must pass m_nameTaggers, not
// environment.nameTaggers, to the repository it creates. The steps of the body are ordered too:
// settings, repository and adapters exist before the first task starts.
MailLearningStore::MailLearningStore(Environment environment, QObject* parent)
    : MailLearningSource(parent), m_defaultWindow(std::move(environment.defaultWindow)),
      m_source(std::move(environment.source)), m_repository(std::move(environment.repository)),
      m_defaults(environment.defaults), m_clock(environment.clock), m_analyzers(environment.analyzers),
      m_nameTaggers(std::move(environment.nameTaggers)),
      m_keys(environment.keys), m_secretStores(environment.keys)
{
    assertMainThread();
    // 1–5, 8: the published values start as declared, then the settings.
    readSettings();
    // 7. The repository; nothing is touched until it is used.
    if (!m_repository)
        m_repository = std::make_shared<AccountLearningRepository>(standardFolder(), environment.keys, m_nameTaggers);

    m_setupSource = std::make_unique<SetupLearningAdapter>(*this);
    m_preferencesSource = std::make_unique<PreferencesLearningAdapter>(*this);

    // 9. The incremental beat, the start-up load, the Keychain notice.
    m_timerTask.start([this](CancellationToken token) { return incrementalTimerLoop(std::move(token)); });
    // Read once, before the load starts, so that the load and the notice carry the same revision
    // even if the member changes in between.
    const int revision = m_profileLoadRevision;
    m_task.replace([this, revision](CancellationToken token) { return startupLoad(revision, std::move(token)); });
    m_notice.start([this, revision](CancellationToken token) { return keychainWaitNotice(revision, std::move(token)); });
    m_secretStores.follow(this, [this] { loadAgainWithKey(); }, [this] { loadAgainWithSecretStore(); });
}

// Assigns the members directly instead of going through the setters: nothing is written back to
// the defaults, no signal is emitted and no callback runs. With nothing stored, the learned style
// and the learning of reply choices are on, while consent, excerpts, sharing and background
// learning are off.
void MailLearningStore::readSettings()
{
    m_learnReplyChoices = m_defaults.boolValue(learnReplyChoicesKey).value_or(true);
    m_hasAnalysisConsent = m_defaults.boolValue(analysisConsentKey).value_or(false);
    m_keepExamples = m_defaults.boolValue(keepExamplesKey).value_or(false);
    // Sharing needs kept excerpts, so a stored "share" is read as off when "keep" is off. This
    // line must stay after the one that reads m_keepExamples.
    m_shareExamples = m_defaults.boolValue(shareExamplesKey).value_or(false) && m_keepExamples;
    m_incrementalLearning = m_defaults.boolValue(incrementalKey).value_or(false);
    m_sampleGoal = storedSampleGoal(m_defaults.integerValue(sampleGoalKey));
    m_lastIncremental = storedDate(m_defaults.doubleValue(lastIncrementalKey));
    m_useStyle = m_defaults.boolValue(useStyleKey).value_or(true);
}

MailLearningStore::~MailLearningStore()
{
    // Cancelled in the destructor's body, while the members still exist. Coroutines such as
    // saveTask look at this token after they resume and leave without touching the store.
    m_lifetime.cancel();
}

// Starts the new task without cancelling the earlier one. A handle still running is parked in
// m_replaced so that it is not destroyed under its task; parked handles that have finished are
// dropped at the next call.
void MailLearningStore::ActivityTask::replace(TaskHandle::Body body)
{
    std::erase_if(m_replaced, [](const std::unique_ptr<TaskHandle>& task) { return !task->isRunning(); });
    if (m_current && m_current->isRunning())
        m_replaced.push_back(std::move(m_current));
    m_current = std::make_unique<TaskHandle>();
    m_current->start(std::move(body));
}

void MailLearningStore::ActivityTask::cancel()
{
    if (m_current)
        m_current->cancel();
}

// With no current task the answer is a token already cancelled, so code that polls it stops
// instead of running on without an owner.
CancellationToken MailLearningStore::ActivityTask::token() const
{
    if (m_current)
        return m_current->token();
    CancellationToken none;
    none.cancel();
    return none;
}

void MailLearningStore::cancelTasks()
{
    assertMainThread();
    // Closed first: the key or a secret store coming during the rest of the
    // quit starts no load and no key request.
    m_secretStores.close();
    // Reaches only the current activity; tasks parked by an earlier replace, the Keychain notice
    // and the small saves are not cancelled here.
    m_task.cancel();
    m_timerTask.cancel();
}

// Copy on write: a save or a batch analysis may hold the same state on another thread, so a shared
// state is never edited in place. With a save in flight the count is 2, the change goes to a fresh
// copy and the save still encodes the old one; the next change finds a count of 1 and edits
// directly. References into the old state must not be kept across this call.
void MailLearningStore::mutateSaved(const std::function<void(AccountLearningState&)>& change)
{
    assertMainThread();
    if (m_saved.use_count() > 1)
        m_saved = std::make_shared<AccountLearningState>(*m_saved);
    change(*m_saved);
    Q_EMIT savedAssigned();
    Q_EMIT changed();
}

// Puts a new object in place instead of overwriting the old one, so a save or analysis still
// holding the earlier state keeps reading it unchanged.
void MailLearningStore::setSaved(AccountLearningState value)
{
    assertMainThread();
    m_saved = std::make_shared<AccountLearningState>(std::move(value));
    Q_EMIT savedAssigned();
    Q_EMIT changed();
}

void MailLearningStore::callOnChange() const
{
    if (m_onChange)
        m_onChange();
}

void MailLearningStore::callOnPrivacyChange() const
{
    if (m_onPrivacyChange)
        m_onPrivacyChange();
}

std::shared_ptr<LearningCheckpoint> MailLearningStore::analyseBatch(const StyleAnalyzers& analyzers,
                                                                  BatchAnalysis input)
{
    // A copy of the account's checkpoint, so the shared state is only read. An index out of range
    // throws from `at`, which the caller meets through the future.
    auto checkpoint = std::make_shared<LearningCheckpoint>(input.state->scans.at(input.index));
    // The store changes its state in place again once nothing else holds it.
    input.state.reset();
    checkpoint->generatedFingerprints = std::move(input.exclusions);
    ToneSamplingState sampling = input.sampling;
    // The protection and tagger pointers refer to what `input` owns, so they are valid only until
    // this function returns.
    sampling.accept(input.batch, input.elapsed, *checkpoint,
                    ToneSampleMerge{.now = input.now,
                                    .analyzers = analyzers,
                                    .protection = input.protection ? &*input.protection : nullptr,
                                    .keepExamples = input.keepExamples,
                                    .nameTaggers = input.nameTaggers.get()});
    // Stored after `accept`, so the checkpoint carries the sampling state as `accept` left it, not
    // as it was when the batch was requested.
    checkpoint->sampling = sampling;
    return checkpoint;
}

QFuture<std::shared_ptr<LearningCheckpoint>> MailLearningStore::analyse(BatchAnalysis input) const
{
    if (m_analysis)
        return m_analysis(std::move(input));
    // The analyzers are copied into the closure and the input is moved in, so the worker does not
    // touch the store and can finish after the store is gone.
    return QtConcurrent::run([analyzers = m_analyzers](BatchAnalysis batch) {
        // Analysis yields to the interface and to other work.
        QThread* thread = QThread::currentThread();
        const QThread::Priority previous = thread->priority();
        thread->setPriority(QThread::LowPriority);
        // Pool threads are reused, so the priority is put back even when the analysis throws;
        // otherwise later, unrelated jobs would run at low priority.
        const auto restore = qScopeGuard([thread, previous] {
            // QThread reports InheritPriority for a thread whose priority was not set, but
            // setPriority does not accept that value, so normal priority stands in for it.
            thread->setPriority(previous == QThread::InheritPriority ? QThread::NormalPriority : previous);
        });
        return analyseBatch(analyzers, std::move(batch));
    }, std::move(input));
}

QDateTime MailLearningStore::now() const
{
    return m_clock.now();
}

// A refusal or a repository error is thrown inside the coroutine, so the caller sees it on
// awaiting the task, not on calling the method.
QCoro::Task<void> MailLearningStore::save()
{
    assertMainThread();
    // While locked or still opening, `saved` is not the file's content:
    // writing it would replace the user's learning with nothing.
    if (!m_canSave || !m_profileOpened)
        throw LearningPrivacyError(secretStoreMissing() ? LearningPrivacyErrorCase::noSecretStore
                                                        : LearningPrivacyErrorCase::locked);
    // The local pointer keeps the repository alive while the coroutine is suspended, even if the
    // store goes meanwhile. Nothing of the store is used after the await.
    const std::shared_ptr<AccountLearningRepository> repository = m_repository;
    // The repository's worker encodes the state as it is now; a change made
    // meanwhile goes to a copy.
    auto saving = repository->save(std::shared_ptr<const AccountLearningState>(m_saved));
    co_await std::move(saving);
}

void MailLearningStore::saveInBackground(std::function<void(MailLearningStore&, bool)> onSaved)
{
    // saveTask takes the callback by value, so the coroutine owns a copy and does not depend on
    // this closure staying alive.
    m_saves.run([this, onSaved = std::move(onSaved)](CancellationToken token) {
        return saveTask(onSaved, std::move(token));
    });
}

QCoro::Task<void> MailLearningStore::saveTask(std::function<void(MailLearningStore&, bool)> onSaved,
                                              CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Waits one turn of the event loop before saving, so further changes made in the current turn
    // are in the state that gets written.
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    // Checked after each wait and before a member is touched, because the store may have been
    // destroyed during the suspension.
    if (alive.ownerGone())
        co_return;
    bool saved = true;
    try {
        auto saving = save();
        co_await std::move(saving);
    } catch (const std::exception&) {
        // Failures, including the refusal while the profile is locked, end here as `false`.
        // Without a callback they pass unnoticed, so a caller that must report them has to give
        // one.
        saved = false;
    }
    if (alive.ownerGone())
        co_return;
    if (onSaved)
        onSaved(*this, saved);
}

// --- Settings -----------------------------------------------------------------

void MailLearningStore::setUseStyle(bool value)
{
    publish(m_useStyle, value);
    persistUseStyle();
}

void MailLearningStore::persistUseStyle()
{
    m_defaults.setBool(useStyleKey, m_useStyle);
    callOnPrivacyChange();
    callOnChange();
}

// Turning excerpts off also turns sharing off and deletes the excerpts already kept. Both
// callbacks then run twice, once from setShareExamples and once at the end here. Turning excerpts
// on again does not bring sharing back.
void MailLearningStore::setKeepExamples(bool value)
{
    publish(m_keepExamples, value);
    m_defaults.setBool(keepExamplesKey, value);
    if (!value) {
        setShareExamples(false);
        removeSavedExamples();
    }
    callOnPrivacyChange();
    callOnChange();
}

void MailLearningStore::setShareExamples(bool value)
{
    setShareExamplesValue(value);
    m_defaults.setBool(shareExamplesKey, value);
    callOnPrivacyChange();
    callOnChange();
}

// Takes effect without either callback: neither stored personal data nor the way replies are
// personalised changes.
void MailLearningStore::setIncrementalLearning(bool value)
{
    publish(m_incrementalLearning, value);
    m_defaults.setBool(incrementalKey, value);
}

void MailLearningStore::setSampleGoal(int value)
{
    publish(m_sampleGoal, value);
    m_defaults.setInteger(sampleGoalKey, m_sampleGoal);
}

// Calls only the privacy callback, unlike setUseStyle, which calls onChange as well.
void MailLearningStore::setLearnReplyChoices(bool value)
{
    publish(m_learnReplyChoices, value);
    m_defaults.setBool(learnReplyChoicesKey, value);
    callOnPrivacyChange();
}

void MailLearningStore::grantAnalysisConsent()
{
    setHasAnalysisConsent(true);
    m_defaults.setBool(analysisConsentKey, true);
}

void MailLearningStore::removeSavedExamples()
{
    // The excerpts leave memory at once and the file only with the save that follows. Scans and
    // profiles hold separate copies of checkpoints, so both lists must be cleared.
    mutateSaved([](AccountLearningState& state) {
        for (LearningCheckpoint& scan : state.scans)
            scan.examples.reset();
        if (state.profiles)
            for (LearningCheckpoint& profile : *state.profiles)
                profile.examples.reset();
    });
    // Refused while locked: the next adoption strips and saves instead.
    saveInBackground();
}

// Works on a state about to be adopted, not on m_saved. True tells the caller that the state now
// differs from what was loaded and needs saving. With excerpts off and one checkpoint of three
// holding some, the first call returns true and a second returns false.
bool MailLearningStore::stripExamples(AccountLearningState& state) const
{
    if (m_keepExamples)
        return false;
    bool removed = false;
    const auto strip = [&removed](LearningCheckpoint& checkpoint) {
        if (checkpoint.examples) {
            checkpoint.examples.reset();
            removed = true;
        }
    };
    std::ranges::for_each(state.scans, strip);
    if (state.profiles)
        std::ranges::for_each(*state.profiles, strip);
    return removed;
}

// --- Answers ------------------------------------------------------------------

const LearningProtection* MailLearningStore::protection() const
{
    // None while the profile is locked or still opening.
    return m_canSave && m_protection ? &*m_protection : nullptr;
}

// The ready checkpoints, each with only those excerpts whose language a tagger serves now. Without
// a tagger factory all excerpts go, but the entries themselves stay, so their styles remain
// usable.
QList<StyleLearningSource::ReadyScan> MailLearningStore::readyScans(const QDateTime& now) const
{
    // Remembers the answer for each language during this call: 40 excerpts in two languages ask
    // the factory twice, not 40 times.
    QHash<QString, bool> served;
    const auto shareable = [&](const HistoricalWritingExample& example) {
        const auto known = served.constFind(example.language);
        if (known != served.constEnd())
            return *known;
        return served[example.language] = m_nameTaggers && m_nameTaggers->serves(example.language);
    };
    QList<ReadyScan> ready;
    for (const LearningCheckpoint& scan : m_saved->readyScans(now)) {
        // The entry holds its own copy of the scan, so erasing excerpts below leaves the saved
        // state as it was.
        ReadyScan entry{scan.folder.accountID, accountName(scan), scan};
        if (entry.scan.examples)
            std::erase_if(*entry.scan.examples, [&](const HistoricalWritingExample& example) {
                return !shareable(example);
            });
        ready.append(std::move(entry));
    }
    return ready;
}

// Sorts the factory's languages by whether a tagger serves them now. Both lists stay empty when
// there is no factory.
MailLearningSource::NameRemovalCoverage MailLearningStore::nameRemovalCoverage() const
{
    NameRemovalCoverage coverage;
    if (m_nameTaggers)
        for (const QString& language : m_nameTaggers->languages())
            (m_nameTaggers->serves(language) ? coverage.served : coverage.unserved).append(language);
    return coverage;
}

// Covers disabled plans too, and an address listed in two plans appears twice.
QStringList MailLearningStore::ownAddresses() const
{
    QStringList addresses;
    for (const AccountLearningPlan& plan : m_saved->plans)
        if (plan.folder)
            for (const QString& address : plan.folder->addresses)
                addresses.append(address);
    return addresses;
}

// Plans returned here have a folder, so callers may dereference it without a check.
std::vector<AccountLearningPlan> MailLearningStore::enabledPlans() const
{
    std::vector<AccountLearningPlan> plans;
    std::ranges::copy_if(m_saved->plans, std::back_inserter(plans),
                         [](const AccountLearningPlan& plan) { return plan.enabled && plan.folder; });
    return plans;
}

// Can be shorter than enabledPlans(), because a plan without a matching scan adds nothing;
// allScansComplete() relies on that difference.
std::vector<LearningCheckpoint> MailLearningStore::currentScans() const
{
    std::vector<LearningCheckpoint> scans;
    for (const AccountLearningPlan& plan : enabledPlans())
        if (std::optional<LearningCheckpoint> found = scan(plan))
            scans.push_back(std::move(*found));
    return scans;
}

// The plan's present name comes before the one recorded in the checkpoint, which serves only when
// the account no longer has a plan.
QString MailLearningStore::accountName(const LearningCheckpoint& checkpoint) const
{
    const auto plan = std::ranges::find(m_saved->plans, checkpoint.folder.accountID, &AccountLearningPlan::id);
    return plan != m_saved->plans.end() ? plan->name : checkpoint.folder.accountName;
}

std::optional<LearningCheckpoint> MailLearningStore::scan(const AccountLearningPlan& plan) const
{
    const auto found = std::ranges::find_if(m_saved->scans, [&plan](const auto& scan) { return plan.matches(scan); });
    return found != m_saved->scans.end() ? std::optional(*found) : std::nullopt;
}

std::optional<LearningCheckpoint> MailLearningStore::readyProfile(const QString& accountID) const
{
    for (const LearningCheckpoint& checkpoint : m_saved->readyScans(now()))
        if (checkpoint.folder.accountID == accountID)
            return checkpoint;
    return std::nullopt;
}

bool MailLearningStore::isFolderUnavailable(const AccountLearningPlan& plan) const
{
    if (!plan.folder)
        return true;
    // Once the folders have been listed, that list decides, even against a saved scan that stopped
    // for want of its folder. Before that, the saved stop reason is the only evidence, and a plan
    // without a scan counts as available.
    if (m_foldersChecked) {
        const QString id = plan.folder->id();
        return std::ranges::none_of(m_folders, [&id](const MailFolder& folder) { return folder.id() == id; });
    }
    const std::optional<LearningCheckpoint> saved = scan(plan);
    return saved && saved->sampling && saved->sampling->stop == ToneSamplingStop::folderUnavailable;
}

qint64 MailLearningStore::checkedCount() const
{
    qint64 count = 0;
    // A scan with a sampling state counts the mails it checked, one without counts its processed
    // mails: 40 checked in one and 12 processed in another give 52.
    for (const LearningCheckpoint& scan : currentScans())
        count += scan.sampling ? scan.sampling->checked : scan.processed;
    return count;
}

qint64 MailLearningStore::learnedCount() const
{
    // Read once, so that the styles of all scans are taken at the same moment.
    const QDateTime at = now();
    qint64 count = 0;
    for (const LearningCheckpoint& scan : currentScans())
        count += scan.style(at).count;
    return count;
}

qint64 MailLearningStore::completedCount() const
{
    const std::vector<LearningCheckpoint> scans = currentScans();
    return qint64(std::ranges::count_if(scans, [](const LearningCheckpoint& scan) { return scan.completedAt.has_value(); }));
}

bool MailLearningStore::allScansComplete() const
{
    const std::vector<AccountLearningPlan> plans = enabledPlans();
    const std::vector<LearningCheckpoint> scans = currentScans();
    // The first two tests matter: all_of is true for an empty list, so no plans would otherwise
    // count as complete, and three plans with two finished scans would hide the account not yet
    // scanned.
    return !plans.empty() && scans.size() == plans.size()
        && std::ranges::all_of(scans, [](const LearningCheckpoint& scan) { return scan.completedAt.has_value(); });
}

bool MailLearningStore::isStyleReady() const
{
    if (!allScansComplete())
        return false;
    const QDateTime at = now();
    for (const LearningCheckpoint& scan : currentScans()) {
        // The minimum holds for each account alone, not for the sum: with readyCount at 5,
        // accounts with 100 and 4 mails are not ready.
        if (scan.style(at).count < readyCount)
            return false;
        // A scan can carry a completion date and still have stopped because its folder vanished or
        // changed, so completion alone is not enough.
        if (scan.sampling
            && (scan.sampling->stop == ToneSamplingStop::folderUnavailable
                || scan.sampling->stop == ToneSamplingStop::folderChanged))
            return false;
    }
    return true;
}

StyleLearningSetup MailLearningStore::setup() const
{
    std::set<QString> unavailable;
    // Goes through disabled plans as well, so the setup can show a missing folder for an account
    // that is switched off.
    for (const AccountLearningPlan& plan : m_saved->plans)
        if (isFolderUnavailable(plan))
            unavailable.insert(plan.id);
    return StyleLearningSetup(*m_saved, unavailable,
                              {.loading = m_isLoading, .connecting = m_isConnecting, .scanning = m_isScanning,
                               .locked = !m_canSave,
                               .noSecretStore = secretStoreMissing()},
                              now());
}

QString MailLearningStore::statusLine() const
{
    if (allScansComplete()) {
        // Equals the number of enabled plans here, since all their scans are complete. The ready
        // count comes from the whole saved state instead, so the two numbers can differ.
        const qint64 finished = completedCount();
        const qsizetype ready = qsizetype(m_saved->readyScans(now()).size());
        return counted(finished, QStringLiteral("sample attempt"), QStringLiteral("sample attempts"))
            + QStringLiteral(" finished · ") + counted(ready, QStringLiteral("saved style"), QStringLiteral("saved styles"))
            + QStringLiteral(" ready");
    }
    return canResume() ? resumable : notSampled;
}

} // namespace scrivla
