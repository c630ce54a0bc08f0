// The sealed profile over the program's life: the quiet start-up load and its
// adoption, the Keychain notice, the user's unlock, the incremental beat, and
// the removal of every saved style.
//
// A load publishes its result only while the profile load revision it began
// with is still current, so a late answer of an older load never overwrites
// a newer one. The sealed file is never written on a failed load.

#include "MailLearningStore.h"

#include "Scrivla/Drafting/DraftComposerModel.h"

namespace scrivla {

namespace {

// Why a load found no key, from the error of its key step: the keychain is
// locked or no secret store runs. Anything else is no shortage of a key.
std::optional<LearningPrivacyErrorCase> keyShortageOf(const std::exception& error)
{
    const auto* privacy = dynamic_cast<const LearningPrivacyError*>(&error);
    if (!privacy || privacy->code() == LearningPrivacyErrorCase::damaged)
        return std::nullopt;
    return privacy->code();
}

} // namespace

QCoro::Task<void> MailLearningStore::startupLoad(int revision, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    const std::shared_ptr<AccountLearningRepository> repository = m_repository;
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (alive.ownerGone())
        co_return;
    std::optional<LearningProtection> protection;
    AccountLearningState state;
    bool loaded = false;
    std::optional<LearningPrivacyErrorCase> shortage;
    const bool keyHeld = m_keys.holdsKey();
    m_secretStores.loadBegins();
    try {
        // Only a key that can be had without asking the user.
        auto obtaining = repository->protection(false);
        protection = co_await std::move(obtaining);
        if (alive.ownerGone())
            co_return;
        auto loading = repository->load();
        state = co_await std::move(loading);
        loaded = true;
    } catch (const std::exception& error) {
        if (!protection)
            shortage = keyShortageOf(error);
    }
    if (alive.ownerGone())
        co_return;
    if (loaded) {
        adoptStartupLoad(std::move(protection), std::move(state), revision);
        co_return;
    }
    const bool keyCame = shortage == LearningPrivacyErrorCase::locked && !keyHeld && m_keys.holdsKey();
    const bool storeCame = shortage == LearningPrivacyErrorCase::noSecretStore && m_secretStores.appearedSinceLoad();
    if (m_profileLoadRevision == revision && (keyCame || storeCame)) {
        // The key, or a secret store, came while this load waited for it:
        // once more, quietly.
        m_profileStartupFinished = true;
        openProfile(false);
        co_return;
    }
    if (m_profileLoadRevision == revision)
        showClosedProfile(shortage);
    m_profileStartupFinished = true;
}

void MailLearningStore::showClosedProfile(std::optional<LearningPrivacyErrorCase> shortage)
{
    m_keyShortage = shortage;
    setError(shortage == LearningPrivacyErrorCase::noSecretStore ? userMessage(*shortage) : lockedText);
    m_canSave = false;
    setIsLoading(false);
    callOnChange();
}

void MailLearningStore::adoptStartupLoad(std::optional<LearningProtection> protection, AccountLearningState state,
                                         int revision)
{
    if (m_profileLoadRevision == revision) {
        m_protection = std::move(protection);
        // Excerpts switched off while the profile was locked stay gone.
        const bool stripped = stripExamples(state);
        setSaved(std::move(state));
        m_canSave = true;
        m_profileOpened = true;
        m_keyShortage.reset();
        setError(std::nullopt);
        setPhase(statusLine());
        setIsLoading(false);
        callOnChange();
        if (stripped)
            saveInBackground();
    }
    m_profileStartupFinished = true;
}

QCoro::Task<void> MailLearningStore::keychainWaitNotice(int revision, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    try {
        auto sleeping = sleepForContinuous(m_clock, keychainNoticeDelay, alive.token());
        co_await std::move(sleeping);
    } catch (const CancellationError&) {
    }
    if (alive.ownerGone())
        co_return;
    if (m_isLoading && !m_profileStartupFinished && m_profileLoadRevision == revision) {
        setIsLoading(false);
        m_canSave = false;
        setError(keychainWaiting);
        callOnChange();
    }
}

QCoro::Task<void> MailLearningStore::incrementalTimerLoop(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    for (;;) {
        if (alive.isCancelled())
            co_return;
        auto sleeping = sleepForContinuous(m_clock, incrementalTick, alive.token());
        co_await std::move(sleeping);
        if (alive.ownerGone())
            co_return;
        runIncrementalLearningIfDue();
    }
}

void MailLearningStore::unlockProfile()
{
    assertMainThread();
    if (m_isLoading || m_isScanning || m_isConnecting)
        return;
    openProfile(true);
}

void MailLearningStore::loadAgainWithKey()
{
    assertMainThread();
    // Only a profile closed for want of the key (not a damaged one); a load
    // still running, the start-up load included, retries itself.
    if (!m_keyShortage || isBusy() || !m_profileStartupFinished)
        return;
    openProfile(false);
}

void MailLearningStore::loadAgainWithSecretStore()
{
    assertMainThread();
    if (m_keyShortage != LearningPrivacyErrorCase::noSecretStore || isBusy() || !m_secretStores.appearedSinceLoad())
        return;
    openProfile(false);
}

void MailLearningStore::setBusyPart(bool& part, bool value)
{
    publish(part, value);
    if (!isBusy())
        m_secretStores.retryWhenFree(this, secretStoreMissing(), &MailLearningStore::loadAgainWithSecretStore);
}

void MailLearningStore::openProfile(bool allowInteraction)
{
    setIsLoading(true);
    const int revision = ++m_profileLoadRevision;
    m_task.replace([this, revision, allowInteraction](CancellationToken token) {
        return unlockTask(revision, allowInteraction, std::move(token));
    });
}

QCoro::Task<void> MailLearningStore::unlockTask(int revision, bool allowInteraction, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    const std::shared_ptr<AccountLearningRepository> repository = m_repository;
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (alive.ownerGone())
        co_return;
    std::optional<LearningProtection> protection;
    AccountLearningState state;
    std::optional<QString> failure;
    std::optional<LearningPrivacyErrorCase> shortage;
    m_secretStores.loadBegins();
    try {
        // Asked by the user, the system may now ask for access.
        auto obtaining = repository->protection(allowInteraction);
        protection = co_await std::move(obtaining);
        if (alive.ownerGone())
            co_return;
        auto loading = repository->load();
        state = co_await std::move(loading);
    } catch (const std::exception& error) {
        failure = DraftComposerModel::describe(error);
        if (!protection)
            shortage = keyShortageOf(error);
    }
    if (alive.ownerGone())
        co_return;
    if (failure) {
        if (m_profileLoadRevision != revision)
            co_return;
        // A quiet load stands in for the start-up load: the profile is
        // shown closed. The user's unlock says what failed and changes
        // nothing else, unless there is no store to unlock.
        if (!allowInteraction) {
            showClosedProfile(shortage);
            co_return;
        }
        if (shortage == LearningPrivacyErrorCase::noSecretStore || m_keyShortage)
            m_keyShortage = shortage;
        setError(*failure);
        if (m_profileLoadRevision == revision)
            setIsLoading(false);
        co_return;
    }
    bool stripped = false;
    if (m_profileLoadRevision == revision) {
        m_protection = std::move(protection);
        stripped = stripExamples(state);
        setSaved(std::move(state));
        m_canSave = true;
        m_profileOpened = true;
        m_keyShortage.reset();
        setError(std::nullopt);
        // A quiet load stands in for the start-up load, status line included.
        if (!allowInteraction)
            setPhase(statusLine());
        callOnChange();
    }
    if (m_profileLoadRevision == revision)
        setIsLoading(false);
    if (stripped)
        saveInBackground();
}

void MailLearningStore::removeSavedStyles()
{
    assertMainThread();
    // Works while locked: forgetting needs no key.
    if (m_isLoading || m_isScanning || m_isConnecting)
        return;
    callOnPrivacyChange();
    setIsLoading(true);
    m_task.replace([this](CancellationToken token) { return removalTask(std::move(token)); });
}

QCoro::Task<void> MailLearningStore::removalTask(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    const std::shared_ptr<AccountLearningRepository> repository = m_repository;
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (alive.ownerGone())
        co_return;
    bool removed = true;
    try {
        auto clearing = repository->clear();
        co_await std::move(clearing);
    } catch (const std::exception&) {
        removed = false;
    }
    if (alive.ownerGone())
        co_return;
    if (!removed) {
        setError(removalFailed);
        setIsLoading(false);
        co_return;
    }
    setSaved(AccountLearningState());
    m_canSave = true;
    m_profileOpened = true;
    m_keyShortage.reset();
    setError(std::nullopt);
    setPhase(notScanned);
    callOnChange();
    setIsLoading(false);
}

} // namespace scrivla
