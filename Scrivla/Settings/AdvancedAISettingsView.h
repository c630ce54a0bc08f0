#pragma once
// The "AI engine & evaluation" page: the reply engine's routing and the
// extra-care switch, the model usage card behind a "Model usage" disclosure
// (folded at every opening; the card exists, and loads, only while it is
// open), the writing evaluation tool and a one-line summary of the last
// cloud generation. It owns no data and redraws on every change of the
// account and preferences stores. Main thread only.

#include "ModelsUsedCard.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AccountStore;
class CompactPreferenceSwitch;
class DisclosureButton;
class PreferencesStore;
class VelmButton;
struct ReplyEngineMetadata;

class AdvancedAISettingsView final : public QWidget {
    Q_OBJECT

public:
    // Makes a new writing evaluation window over `parent`, with a fresh
    // model each time.
    using EvaluationFactory = std::function<QDialog*(QWidget* parent)>;

    // "Last generation: <model> · <seconds> s · <attempts> attempt(s) · <tokens> tokens".
    static QString lastGenerationLine(const ReplyEngineMetadata& diagnostics, const QLocale& locale);

    // Without an evaluation factory "Open evaluation…" stays disabled.
    AdvancedAISettingsView(AccountStore& store, PreferencesStore& preferences, EvaluationFactory evaluation = {},
                           QWidget* parent = nullptr);

    CompactPreferenceSwitch* extraCareSwitch() const { return m_extraCare; }
    DisclosureButton* usageDisclosure() const { return m_disclosure; }
    // The card while "Model usage" is open.
    ModelsUsedCard* usageCard() const { return m_card; }
    VelmButton* evaluationButton() const { return m_evaluate; }
    // The evaluation window while it is open.
    QDialog* evaluation() const { return m_evaluation; }
    // The last-generation line, while there is one.
    QLabel* lastGenerationLabel() const { return m_lastGeneration; }

    void openEvaluation();

private:
    void render();
    void setUsageOpen(bool open);

    AccountStore& m_store;
    PreferencesStore& m_preferences;
    EvaluationFactory m_evaluationFactory;
    CompactPreferenceSwitch* m_extraCare;
    DisclosureButton* m_disclosure;
    QVBoxLayout* m_usageSlot;
    QPointer<ModelsUsedCard> m_card;
    VelmButton* m_evaluate;
    QLabel* m_lastGeneration;
    QPointer<QDialog> m_evaluation;
};

} // namespace scrivla
