/*
 * Runs an account store on fakes and can hold its credential reads and saves at gates that a test
 * opens and closes. Making a store destroys the previous one, then wraps a keychain store in the
 * gated one and hands that over. A held call blocks inside the gate, on the thread that made it,
 * until the gate opens or a permit is given. The saved-login helpers use the keychain directly and
 * so bypass the gates.
 */
#include "AccountStoreFixture.h"

#include "ScrivlaCore/Support/Json.h"

namespace scrivla::test {

void CallGate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void CallGate::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
        // Unused permits are dropped, so a gate closed again later holds its very next call.
        m_permits = 0;
    }
    m_changed.notify_all();
}

void CallGate::letOnePass()
{
    {
        std::lock_guard lock(m_mutex);
        // Permits add up: two given before anyone arrives let two calls through a closed gate. One
        // given while the gate is open stays for after the next close, as an open gate uses none.
        ++m_permits;
    }
    // Every waiter wakes, but the first to get the lock takes the permit and the others wait
    // again: with three held, two remain.
    m_changed.notify_all();
}

bool CallGate::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

int CallGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void CallGate::pass()
{
    std::unique_lock lock(m_mutex);
    // Counted before the wait, which frees the mutex, so a test can poll for the held call. A call
    // that passes at once never shows as waiting.
    ++m_waiting;
    m_changed.wait(lock, [this] { return !m_closed || m_permits > 0; });
    // Only a closed gate charges a permit.
    if (m_closed)
        --m_permits;
    --m_waiting;
    ++m_passed;
}

int CallGate::passed() const
{
    std::lock_guard lock(m_mutex);
    return m_passed;
}

GatedCredentialStore::GatedCredentialStore(std::unique_ptr<CredentialStore> inner, std::shared_ptr<CallGate> reads,
                                           std::shared_ptr<CallGate> saves)
    : m_inner(std::move(inner)), m_reads(std::move(reads)), m_saves(std::move(saves))
{
}

std::optional<QString> GatedCredentialStore::read(bool allowInteraction)
{
    // The inner read starts after the gate, so nothing is fetched while the call is held.
    m_reads->pass();
    return m_inner->read(allowInteraction);
}

void GatedCredentialStore::save(const QString& text, bool allowInteraction)
{
    m_saves->pass();
    m_inner->save(text, allowInteraction);
}

void GatedCredentialStore::remove()
{
    // Removal has no gate and goes ahead even while reads and saves are held.
    m_inner->remove();
}

void AccountStoreFixture::SetUp()
{
    make();
}

void AccountStoreFixture::TearDown()
{
    destroy();
}

void AccountStoreFixture::make(Options options)
{
    // The old store goes first, so two stores never share the defaults, keychain and gates at
    // once.
    destroy();
    std::optional<ManagedServiceClient> client;
    if (options.withClient)
        client.emplace(options.baseURL,
                       options.transport ? options.transport : std::make_shared<FakeTransport>(script), gate,
                       clock);
    auto credentials = std::make_unique<GatedCredentialStore>(
        std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::accountService(), keychain), vaultReads,
        vaultSaves);
    store = std::make_unique<AccountStore>(defaults, clock, std::move(credentials), std::move(client), gate,
                                           workspace, activation, languageRecognizer, std::move(options.privateEngine),
                                           std::move(options.webAuthentication));
    // Connected after construction, so changes signalled by the constructor are not counted. The
    // count is not reset here and runs on across stores.
    QObject::connect(store.get(), &AccountStore::configurationChanged, [this] { ++configurationChanges; });
}

void AccountStoreFixture::destroy()
{
    // TearDown may come after a test has already destroyed the store.
    if (!store)
        return;
    // The vault lets queued calls finish before it goes: none may stay held.
    // A gate the test closed stays closed for the next store.
    const bool readsClosed = vaultReads->isClosed();
    const bool savesClosed = vaultSaves->isClosed();
    vaultReads->open();
    vaultSaves->open();
    store->stop();
    store.reset();
    processEvents();
    // Requests still passing the gate must be through before the gate goes:
    // each round trip through its worker lets the jobs queued before it, and
    // their callers' next steps, run first.
    for (int trip = 0; trip < 4; ++trip)
        runTask(gate.authorize(QStringLiteral("health"), std::nullopt, std::nullopt));
    // Only the closed state comes back; permits left over were dropped by the opening above.
    if (readsClosed)
        vaultReads->close();
    if (savesClosed)
        vaultSaves->close();
}

ServiceSession AccountStoreFixture::signedInSession(const QString& email) const
{
    // Expiry follows the test clock in whole seconds: at 1000 the token lasts until 4600.
    return ServiceSession{
        .accessToken = QStringLiteral("access-") + email,
        .expiresAt = double(clock.now().toSecsSinceEpoch() + 3600),
        .refreshToken = QStringLiteral("refresh-") + email,
        .email = email,
    };
}

void AccountStoreFixture::putSavedLogin(const ServiceSession& session, const QString& origin)
{
    const AccountSessionKeeper::StoredSession record{.origin = origin, .session = session};
    putSavedBytes(json::serialize(record.toJson()));
}

void AccountStoreFixture::putSavedBytes(const QByteArray& bytes)
{
    keychain->put({KeychainCredentialStore::accountService(), QStringLiteral("api-key")},
                  {.data = bytes, .label = QStringLiteral("Scrivla account")});
}

std::optional<AccountSessionKeeper::StoredSession> AccountStoreFixture::savedLogin() const
{
    const auto item = keychain->item({KeychainCredentialStore::accountService(), QStringLiteral("api-key")});
    if (!item)
        return std::nullopt;
    return json::decode<AccountSessionKeeper::StoredSession>(json::parse(item->data));
}

void AccountStoreFixture::waitForStartupRestore()
{
    // A failed assertion leaves only this method; the calling test goes on.
    ASSERT_TRUE(waitUntil([this] { return store->startupRestoreFinished(); }))
        << "the start-up restore did not finish";
}

void AccountStoreFixture::drainVault()
{
    // The vault runs one call at a time, in order: once this one is done,
    // all before it are, and their results are queued for the main thread.
    const QFuture<std::optional<QString>> last = store->sessionKeeper().vault().read(false);
    ASSERT_TRUE(waitUntil([&last] { return last.isFinished(); })) << "the vault did not finish its calls";
    // A finished future only means the result is ready; the handlers queued for it run here.
    processEvents();
}

} // namespace scrivla::test
