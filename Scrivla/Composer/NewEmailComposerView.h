#pragma once
// The composer window's content: the header with the mode badge, the
// scrolling form of seven sections, the privacy line and the generate bar,
// over the floating glass backdrop in the dark look. It follows its four
// sources (composition, drafting model, account store, learning source):
// every `changed()` re-applies what each piece shows and enables. It holds
// no logic beyond that and the change reactions; controls call the models.
// Main thread only.

#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyTone.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class AccountSource;
class AppTypography;
class ComposerDocumentsSection;
class ComposerGenerateBar;
class ComposerInstructionsSection;
class ComposerOutcomeStates;
class ComposerWritingStyleSection;
class DocumentReviewSheet;
class DraftComposerModel;
class NewEmailComposerModel;
class StyleLearningSource;
class SymbolLabel;

class NewEmailComposerView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Write a new email");
    static inline const QString subtitle = QStringLiteral("Add documents and tell us what you want to say.");
    static inline const QString badgeText = QStringLiteral("Private");
    static inline const QString badgeToolTip = QStringLiteral("AI processing stays on this computer");
    static inline const QString privateLine =
        QStringLiteral("AI processing stays on this computer. Files stay in this session.");
    static inline const QString cloudLine =
        QStringLiteral("Selected text and instructions are sent for AI processing. Files stay in this session.");

    struct Sources {
        NewEmailComposerModel& composition;
        AccountSource& ai;
        // None until the learning store exists: no learned style is ready.
        StyleLearningSource* learning = nullptr;
        // The display face of the title; the desktop's font without one.
        AppTypography* typography = nullptr;
    };

    // `configure` opens the account settings.
    NewEmailComposerView(Sources sources, std::function<void()> configure, QWidget* parent = nullptr);
    ~NewEmailComposerView() override;

    NewEmailComposerModel& composition() const { return m_composition; }
    DraftComposerModel& model() const { return m_model; }
    AccountSource& ai() const { return m_ai; }
    StyleLearningSource* learning() const { return m_learning; }
    void configure() const;

    // The document the review sheet shows; setting one opens the sheet,
    // dismissing the sheet sets none.
    const std::optional<ReferenceDocument>& inspectedDocument() const { return m_inspectedDocument; }
    void setInspectedDocument(std::optional<ReferenceDocument> document);
    DocumentReviewSheet* reviewSheet() const { return m_sheet; }

    // Whether the instructions field has the keyboard focus; the field
    // follows it and reports its own focus changes back.
    bool instructionsFocused() const { return m_instructionsFocused; }
    void setInstructionsFocused(bool focused);

    // The pickers' titles: every case reads "Auto tone" / "Auto length"
    // while the model chooses them.
    static QString toneTitle(ReplyTone tone, bool automaticStyle);
    static QString lengthTitle(ReplyLength length, bool automaticStyle);

    // Re-applies what every piece shows and enables.
    void refresh();

    // The pieces, in the order shown.
    SymbolLabel* privateBadge() const { return m_badge; }
    QScrollArea* form() const { return m_form; }
    ComposerDocumentsSection* documentsSection() const { return m_documents; }
    ComposerInstructionsSection* instructionsSection() const { return m_instructions; }
    ComposerWritingStyleSection* writingStyleSection() const { return m_writingStyle; }
    ComposerOutcomeStates* outcomeStates() const { return m_outcomes; }
    QLabel* privacyLine() const { return m_privacy; }
    ComposerGenerateBar* generateBar() const { return m_generateBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The watched values as last seen; each reaction runs on a difference.
    struct Watched;
    void sourcesChanged();
    void reactToChanges();

    NewEmailComposerModel& m_composition;
    DraftComposerModel& m_model;
    AccountSource& m_ai;
    QPointer<StyleLearningSource> m_learning;
    std::function<void()> m_configure;
    std::optional<ReferenceDocument> m_inspectedDocument;
    bool m_instructionsFocused = false;
    std::unique_ptr<Watched> m_watched;
    bool m_reacting = false;

    QWidget* m_backdrop;
    SymbolLabel* m_badge;
    QScrollArea* m_form;
    ComposerDocumentsSection* m_documents;
    ComposerInstructionsSection* m_instructions;
    ComposerWritingStyleSection* m_writingStyle;
    ComposerOutcomeStates* m_outcomes;
    QLabel* m_privacy;
    ComposerGenerateBar* m_generateBar;
    DocumentReviewSheet* m_sheet = nullptr;
};

} // namespace scrivla
