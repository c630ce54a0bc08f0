#pragma once
// The row of alternatives to typing instructions: the user's confirm and
// decline quick answers, translating the incoming e-mail, an online research
// request and, while a reply is prepared, the stop button. The row keeps no
// state: the reply view sets its inputs on every change and gives it its
// four actions.

#include "ScrivlaCore/Model/QuickReplyAction.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"

#include <QList>
#include <QLocale>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace scrivla {

class QuickAnswerButton;
class ReplyAuxiliaryButton;

struct ReplyAlternativesInputs {
    bool isNewMessage = false;
    QList<QuickReplyAction> quickActions = {};
    QuickReplyIntent intent = QuickReplyIntent::automatic;
    QString shortAnswer = {};
    bool isDemo = false;
    bool isTranslating = false;
    bool isResearching = false;
    bool needsTranslation = false;
    bool isBusy = false;
    bool isInserting = false;
    bool canGenerate = false;
    bool canSubmit = false;

    bool operator==(const ReplyAlternativesInputs&) const = default;
};

struct ReplyAlternativesActions {
    // Drafts with that intent, not automatically.
    std::function<void(QuickReplyIntent)> quickAnswer = {};
    std::function<void()> translate = {};
    std::function<void()> research = {};
    std::function<void()> stop = {};
};

// The quick actions the row shows: confirm and decline, in order.
QList<QuickReplyAction> rowQuickActions(const QList<QuickReplyAction>& actions);
// Selected exactly for the current intent with no instruction typed (a
// space is text).
bool quickAnswerSelected(QuickReplyIntent action, QuickReplyIntent current, const QString& shortAnswer);
QString translateHelp(bool needsTranslation);
// Where the incoming e-mail is translated to: the first native language, else
// the language of `locale` alone (no region or script), else "en".
QString translationTarget(const QStringList& nativeLanguages, const QLocale& locale);
// The stop button closes the panel while Mail is read or a reply generated,
// and otherwise cancels the work.
enum class StopAction { closePanel, cancelWork };
StopAction stopAction(bool loading);

class ReplyAlternativesRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int chipHeight = 32;

    explicit ReplyAlternativesRow(ReplyAlternativesActions actions, QWidget* parent = nullptr);

    const ReplyAlternativesInputs& inputs() const { return m_inputs; }
    void setInputs(const ReplyAlternativesInputs& inputs);

    // The items on screen, in order (the flexible space left out).
    QList<QWidget*> shownItems() const;
    QList<QuickReplyAction> quickActions() const { return m_quickActions; }
    QList<QuickAnswerButton*> quickAnswerChips() const { return m_quickChips; }
    QuickAnswerButton* translateChip() const { return m_translate; }
    QuickAnswerButton* researchChip() const { return m_research; }
    ReplyAuxiliaryButton* stopButton() const { return m_stop; }

private:
    void rebuild();
    void refresh();

    ReplyAlternativesActions m_actions;
    ReplyAlternativesInputs m_inputs;
    QHBoxLayout* m_row;
    QList<QuickReplyAction> m_quickActions;
    QList<QuickAnswerButton*> m_quickChips;
    QWidget* m_space;
    QuickAnswerButton* m_translate;
    QuickAnswerButton* m_research;
    QWidget* m_researchText;
    ReplyAuxiliaryButton* m_stop;
};

} // namespace scrivla
