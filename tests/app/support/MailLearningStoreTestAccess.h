#pragma once
// Puts a learning store into a given state, and holds its batch analysis,
// for the tests of the store and of what reads it; the store keeps its
// setters to itself.
//
//   MailLearningStoreTestAccess(store).setSaved(state);

#include "Scrivla/Learning/MailLearningStore.h"

#include <utility>

namespace scrivla {

struct MailLearningStoreTestAccess {
    explicit MailLearningStoreTestAccess(MailLearningStore& store) : store(store) {}

    void setSaved(AccountLearningState value) { store.setSaved(std::move(value)); }
    void setFolders(std::vector<MailFolder> value) { store.setFolders(std::move(value)); }
    void setFoldersChecked(bool value) { store.setFoldersChecked(value); }
    void setIsLoading(bool value) { store.setIsLoading(value); }
    void setIsScanning(bool value) { store.setIsScanning(value); }
    void setIsConnecting(bool value) { store.setIsConnecting(value); }
    void setIsStopping(bool value) { store.setIsStopping(value); }
    void setIsPreparing(bool value) { store.setIsPreparing(value); }
    void setError(std::optional<QString> value) { store.setError(std::move(value)); }
    void setPhase(QString value) { store.setPhase(std::move(value)); }
    void setReplyChoiceNotice(std::optional<QString> value) { store.setReplyChoiceNotice(std::move(value)); }
    void setCanSave(bool value) { store.m_canSave = value; }
    void setHasAnalysisConsent(bool value) { store.setHasAnalysisConsent(value); }
    void setProtection(std::optional<LearningProtection> value) { store.m_protection = std::move(value); }
    void setLastIncremental(QDateTime value) { store.m_lastIncremental = std::move(value); }
    // How batches are analysed from now on; none: on the thread pool.
    void setAnalysis(MailLearningStore::Analysis analysis) { store.m_analysis = std::move(analysis); }
    const StyleAnalyzers& analyzers() const { return store.m_analyzers; }
    const platform::NameTaggerFactory* nameTaggers() const { return store.m_nameTaggers.get(); }
    bool activityRunning() const { return store.m_task.isRunning(); }
    bool timerRunning() const { return store.m_timerTask.isRunning(); }
    std::size_t savesRunning() const { return store.m_saves.runningCount(); }
    CancellationToken activityToken() const { return store.m_task.token(); }

    MailLearningStore& store;
};

} // namespace scrivla
