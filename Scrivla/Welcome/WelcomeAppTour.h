#pragma once
// The quick tour: the quick reply played in four stages on a fictional
// e-mail from Alex (open a reply, bring up the reply window with the
// shortcut, give it a few words, review and paste). Every text is fixed
// sample content but the shortcut's text, shown exactly as passed. It reads
// no store, writes nothing and reports nothing back; a new tour starts at
// stage 0 with "Confirm" chosen and nothing pasted.
//
// A stage change, also to the same stage, clears `pasted` and cross-fades
// the tour over 0.18 s (not under Reduce Motion); choosing an answer or
// pasting is never animated. Main thread only.

#include "ScrivlaCore/Model/QuickReplyIntent.h"

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace scrivla {

class AppTypography;

namespace platform {
class DisplayPreferences;
}

class WelcomeAppTour final : public QWidget {
    Q_OBJECT

public:
    static constexpr int stageCount = 4;
    static constexpr int fadeMilliseconds = 180;
    static const std::array<QString, stageCount>& titles();
    // The sample instruction and reply of a quick answer.
    static QString sampleInstruction(QuickReplyIntent intent);
    static QString sampleReply(QuickReplyIntent intent);

    // `display`: Reduce Motion; none: off.
    WelcomeAppTour(std::optional<QString> shortcut, AppTypography& typography,
                   platform::DisplayPreferences* display = nullptr, QWidget* parent = nullptr);

    const std::optional<QString>& shortcut() const { return m_shortcut; }
    int stage() const { return m_stage; }
    QuickReplyIntent intent() const { return m_intent; }
    bool pasted() const { return m_pasted; }
    QString instruction() const;

    void showStage(int stage);
    void previousStage();
    void nextStage();
    void chooseAnswer(QuickReplyIntent intent);
    void pasteSample();

    // A stage change is being cross-faded.
    bool isAnimating() const { return m_fade.state() == QAbstractAnimation::Running; }

    // The controls, for tests.
    QAbstractButton* tab(int index) const { return m_tabs[std::size_t(index)]; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* forwardButton() const { return m_forward; }
    QWidget* demoPanel() const { return m_panel; }
    QLabel* instructionLabel() const { return m_instruction; }

private:
    void setStage(int stage);
    void refresh();
    void rebuildPanel();
    bool reduceMotion() const;

    std::optional<QString> m_shortcut;
    AppTypography& m_typography;
    platform::DisplayPreferences* m_display;
    int m_stage = 0;
    QuickReplyIntent m_intent = QuickReplyIntent::confirm;
    bool m_pasted = false;

    std::array<QAbstractButton*, stageCount> m_tabs{};
    QWidget* m_panel = nullptr;
    QWidget* m_panelContent = nullptr;
    QLabel* m_number = nullptr;
    QLabel* m_stageTitle = nullptr;
    QLabel* m_instruction = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_forward = nullptr;
    QLabel* m_fadeCover = nullptr;
    QVariantAnimation m_fade;
};

} // namespace scrivla
