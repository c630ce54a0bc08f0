/*
 * Presents the learning store through two narrower interfaces, one for setup and one for
 * preferences. Each call goes straight to the store and nothing is cached, so an answer is as
 * current as the store itself. The store's change signal is connected directly to each adapter's
 * own, so listeners also hear assignments of equal values. The adapters hold only a reference,
 * which means the store must outlive every call made through them.
 */
#include "LearningSourceAdapters.h"

#include "Scrivla/Learning/MailLearningSource.h"

namespace scrivla {

SetupLearningAdapter::SetupLearningAdapter(MailLearningSource& store) : m_store(store)
{
    connect(&store, &MailLearningSource::changed, this, &SetupLearningSource::changed);
}

bool SetupLearningAdapter::isLoading() const
{
    return m_store.isLoading();
}

bool SetupLearningAdapter::canSave() const
{
    return m_store.canSave();
}

bool SetupLearningAdapter::secretStoreMissing() const
{
    return m_store.secretStoreMissing();
}

bool SetupLearningAdapter::isScanning() const
{
    return m_store.isScanning();
}

bool SetupLearningAdapter::useStyle() const
{
    return m_store.useStyle();
}

// The caller supplies the time against which scans count as ready, so the same state can give
// another count later.
int SetupLearningAdapter::readyScanCount(const QDateTime& now) const
{
    return int(m_store.saved().readyScans(now).size());
}

// Only switches the setting on; calling it again stores the same value once more.
void SetupLearningAdapter::enableLearnedStyle()
{
    m_store.setUseStyle(true);
}

PreferencesLearningAdapter::PreferencesLearningAdapter(MailLearningSource& store) : m_store(store)
{
    connect(&store, &MailLearningSource::changed, this, &PreferencesLearningSource::changed);
}

bool PreferencesLearningAdapter::learnReplyChoices() const
{
    return m_store.learnReplyChoices();
}

void PreferencesLearningAdapter::setLearnReplyChoices(bool on)
{
    m_store.setLearnReplyChoices(on);
}

bool PreferencesLearningAdapter::shareExamples() const
{
    return m_store.shareExamples();
}

bool PreferencesLearningAdapter::canSave() const
{
    return m_store.canSave();
}

bool PreferencesLearningAdapter::secretStoreMissing() const
{
    return m_store.secretStoreMissing();
}

bool PreferencesLearningAdapter::isBusy() const
{
    return m_store.isBusy();
}

qint64 PreferencesLearningAdapter::learnedReplyChoiceCount() const
{
    return m_store.learnedReplyChoiceCount();
}

std::optional<QString> PreferencesLearningAdapter::replyChoiceNotice() const
{
    return m_store.replyChoiceNotice();
}

void PreferencesLearningAdapter::resetReplyChoices()
{
    m_store.resetReplyChoices();
}

} // namespace scrivla
