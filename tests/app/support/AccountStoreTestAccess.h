/*
 * Lets a test set single published values of an account store without going through the work that
 * would normally produce them. Each call goes straight to the store's own setter, so anything that
 * setter does besides storing the value happens here too. No state is kept between calls, so a
 * temporary object is enough.
 */
#pragma once
// Puts an account store's published fields into a given state, for the
// tests of what reads them; the store keeps its setters to itself.
//
//   AccountStoreTestAccess(*store).setIsSignedIn(true);

#include "Scrivla/Account/AccountStore.h"

#include <utility>

namespace scrivla {

// The access rests on the store admitting this class by name and namespace; renaming it or moving
// it into the test namespace would break that.
class AccountStoreTestAccess {
public:
    explicit AccountStoreTestAccess(AccountStore& store) : m_store(store) {}

    void setCanRestoreSession(bool value) { m_store.setCanRestoreSession(value); }
    void setIsRestoringSession(bool value) { m_store.setIsRestoringSession(value); }
    // Calls no other setter: a test that also needs an email or account info sets them itself.
    void setIsSignedIn(bool value) { m_store.setIsSignedIn(value); }
    void setRequiresReauthentication(bool value) { m_store.setRequiresReauthentication(value); }
    void setIsRenewingSession(bool value) { m_store.setIsRenewingSession(value); }
    // An empty optional is passed on as it is, to set the store's value to none.
    void setEmail(std::optional<QString> value) { m_store.setEmail(std::move(value)); }
    void setConnection(AccountStore::Connection value) { m_store.setConnection(std::move(value)); }
    void setNotice(std::optional<QString> value) { m_store.setNotice(std::move(value)); }
    void setError(std::optional<QString> value) { m_store.setError(std::move(value)); }
    void setPrivateAIError(std::optional<QString> value) { m_store.setPrivateAIError(std::move(value)); }
    void setAccountInfo(std::optional<ServiceAccount> value) { m_store.setAccountInfo(std::move(value)); }
    void setIsRefreshingUsage(bool value) { m_store.setIsRefreshingUsage(value); }
    void setUsageError(std::optional<QString> value) { m_store.setUsageError(std::move(value)); }
    void setUsageUpdatedAt(std::optional<QDateTime> value) { m_store.setUsageUpdatedAt(std::move(value)); }
    void setLastDiagnostics(std::optional<ReplyEngineMetadata> value)
    {
        m_store.setLastDiagnostics(std::move(value));
    }
    void setAIServiceStatus(AccountStore::AIServiceStatus value) { m_store.setAIServiceStatus(value); }
    void setAIServiceCheckedAt(std::optional<QDateTime> value) { m_store.setAIServiceCheckedAt(std::move(value)); }
    void setIsSigningOut(bool value) { m_store.setIsSigningOut(value); }
    void setIsSwitchingMode(bool value) { m_store.setIsSwitchingMode(value); }

private:
    // Not owned: the store must outlive this object, which dangles once the fixture makes a new
    // store.
    AccountStore& m_store;
};

} // namespace scrivla
