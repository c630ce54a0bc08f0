#pragma once
// The learning progress card: what style learning does for the selected
// accounts (a status title with its symbol, how many accounts are selected),
// what the next sample aims at, how far the selected samples have come, and
// the one action that fits now: learn, continue, relearn or pause. It keeps
// nothing of its own and is drawn again from the learning store after each
// of its publications. Main thread only.

#include "Scrivla/UI/GlassAppearance.h"

class QLabel;

namespace scrivla {

class LearningScanButton;
class LinearProgressBar;
class MailLearningSource;
class ProgressSpinner;
class SymbolLabel;
class VelmButton;

class LearningProgressView final : public VelmGlassCard {
    Q_OBJECT

public:
    explicit LearningProgressView(MailLearningSource& store, QWidget* parent = nullptr);

    // "checkmark.circle.fill" or "text.magnifyingglass".
    const QString& headerSymbol() const { return m_symbolName; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* selectionLabel() const { return m_selection; }
    QLabel* targetLabel() const { return m_target; }
    // The opening-folder line, and the figures block: one at most is shown.
    QWidget* preparingRow() const { return m_preparing; }
    QWidget* figuresBlock() const { return m_figures; }
    LinearProgressBar* progressBar() const { return m_bar; }
    // The numbers and labels of the three figures, in order.
    QLabel* figure(int index) const { return m_figureValues[index]; }
    QLabel* figureLabel(int index) const { return m_figureLabels[index]; }
    // "Pause scan" while a run is under way; otherwise the learn button.
    VelmButton* pauseButton() const { return m_pause; }
    LearningScanButton* learnButton() const { return m_learn; }

    // Reads the store again.
    void refresh();

private:
    MailLearningSource& m_store;
    QString m_symbolName;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_selection;
    QLabel* m_target;
    QWidget* m_preparing;
    ProgressSpinner* m_spinner;
    QWidget* m_figures;
    LinearProgressBar* m_bar;
    QLabel* m_figureValues[3];
    QLabel* m_figureLabels[3];
    VelmButton* m_pause;
    LearningScanButton* m_learn;
};

} // namespace scrivla
