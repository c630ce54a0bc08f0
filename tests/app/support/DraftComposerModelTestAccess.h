#pragma once
// Puts a drafting model's own state (what its generation, import, research
// and translation set) into a given state, for the tests of what reads it;
// the model keeps those setters to itself.
//
//   DraftComposerModelTestAccess(session->composer()).setIsGenerating(true);

#include "Scrivla/Drafting/DraftComposerModel.h"

#include <utility>

namespace scrivla {

class DraftComposerModelTestAccess {
public:
    explicit DraftComposerModelTestAccess(DraftComposerModel& model) : m_model(model) {}

    void setIsPreparingContext(bool value) { m_model.setIsPreparingContext(value); }
    void setPreviewText(QString value) { m_model.setPreviewText(std::move(value)); }
    void setGenerationStage(QString value) { m_model.setGenerationStage(std::move(value)); }
    void setIsImporting(bool value) { m_model.setIsImporting(value); }
    void setIsGenerating(bool value) { m_model.setIsGenerating(value); }
    void setCanRetryGeneration(bool value) { m_model.setCanRetryGeneration(value); }
    void setGenerationFailureReference(std::optional<QString> value)
    {
        m_model.setGenerationFailureReference(std::move(value));
    }
    void setIsResearching(bool value) { m_model.setIsResearching(value); }
    void setTranslationResult(std::optional<TranslatedEmail> value) { m_model.setTranslationResult(std::move(value)); }
    void setIsTranslating(bool value) { m_model.setIsTranslating(value); }
    // Whether an import's task, cancelled or not, has yet to end.
    bool importRunning() const { return m_model.m_importTask.isRunning(); }
    // Whether a generation, research or translation task, cancelled or not,
    // has yet to end.
    bool taskRunning() const { return m_model.m_task.isRunning(); }

private:
    DraftComposerModel& m_model;
};

} // namespace scrivla
