/*
 * Wraps a reference to a store and forwards calls to it. Some setters go through the store's own
 * functions, so whatever those do happens too; others assign a member directly, so nothing else
 * runs and nobody is told of the change. No state is kept here, so two wrappers of one store see
 * each other's writes.
 */
#pragma once
// Reaches the pre-draft store's unpublished fields and private steps, for
// tests of what depends on them.

#include "Scrivla/PreDraft/InboxPreDraftStore.h"

namespace scrivla {

struct InboxPreDraftStoreTestAccess {
    // Borrowed, not owned: the store must outlive this object, and a test that replaces its store
    // needs a new wrapper.
    InboxPreDraftStore& store;

    void setSaved(std::optional<InboxPreDraftState> state) { store.setSaved(std::move(state)); }
    void setEditingReply(std::optional<QUuid> id) { store.m_editingReply = id; }
    void setError(std::optional<QString> text) { store.setError(std::move(text)); }
    void setAccounts(QList<InboxAccount> accounts) { store.setAccountsList(std::move(accounts)); }
    void setConnection(QString text) { store.setConnection(std::move(text)); }
    void setServiceUsage(std::optional<PreDraftUsage> usage) { store.setServiceUsage(std::move(usage)); }
    void reportWorkError(const Error& error) { store.reportWorkError(error); }
    // A reference into the store, so it shows later writes and must not be used after the store is
    // gone.
    const QDateTime& nextCheck() const { return store.m_nextCheck; }
    const QDateTime& retryAfter() const { return store.m_retryAfter; }
    void setNextCheck(QDateTime date) { store.m_nextCheck = std::move(date); }
    void setRetryAfter(QDateTime date) { store.m_retryAfter = std::move(date); }
    const std::optional<QUuid>& session() const { return store.m_session; }
    const std::optional<bool>& online() const { return store.m_online; }
    bool awake() const { return store.m_awake; }
    void networkDidChange(bool online) { store.networkDidChange(online); }
    void workspaceDidChange(bool awake) { store.workspaceDidChange(awake); }
    bool loopRunning() const { return store.m_looping; }
    qint64 accountCursor() const { return store.m_accountCursor; }
    void setAccountCursor(qint64 cursor) { store.m_accountCursor = cursor; }
    qint64 validationCursor() const { return store.m_validationCursor; }
    void setValidationCursor(qint64 cursor) { store.m_validationCursor = cursor; }
    void setAwake(bool awake) { store.m_awake = awake; }
    std::size_t observers() const { return store.m_observers.size(); }
};

} // namespace scrivla
