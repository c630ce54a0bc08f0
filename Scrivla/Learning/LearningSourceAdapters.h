#pragma once
// The learning store as the setup checklist and the Preferences page read
// it: each forwards to the store and announces the store's changes. The
// store owns them. Main thread only.

#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Settings/SetupLearningSource.h"

namespace scrivla {

class MailLearningSource;

class SetupLearningAdapter final : public SetupLearningSource {
    Q_OBJECT

public:
    explicit SetupLearningAdapter(MailLearningSource& store);

    bool isLoading() const override;
    bool canSave() const override;
    bool secretStoreMissing() const override;
    bool isScanning() const override;
    bool useStyle() const override;
    int readyScanCount(const QDateTime& now) const override;
    void enableLearnedStyle() override;

private:
    MailLearningSource& m_store;
};

class PreferencesLearningAdapter final : public PreferencesLearningSource {
    Q_OBJECT

public:
    explicit PreferencesLearningAdapter(MailLearningSource& store);

    bool learnReplyChoices() const override;
    void setLearnReplyChoices(bool on) override;
    bool shareExamples() const override;
    bool canSave() const override;
    bool secretStoreMissing() const override;
    bool isBusy() const override;
    qint64 learnedReplyChoiceCount() const override;
    std::optional<QString> replyChoiceNotice() const override;
    void resetReplyChoices() override;

private:
    MailLearningSource& m_store;
};

} // namespace scrivla
