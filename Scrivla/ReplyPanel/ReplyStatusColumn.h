#pragma once
// The scrolling middle of the reply panel: ten sections in a fixed order,
// each shown only in its own state, so the column reads top to bottom as
// what went wrong reading Mail, the translated incoming e-mail, what to
// write, the alternatives to writing, the online-research consent and
// progress, the insertion result and the last generation error.
//
// The column keeps no state: the reply view computes its inputs on every
// change and carries out its actions. The read-error notice, the instruction
// prompt, the insertion recovery actions and the reply review block belong
// to the prompt's and the recovery's own views, which are put into the
// places this column keeps for them.

#include "ReplyAlternativesRow.h"

#include "ScrivlaCore/Compose/ReplyInsertionOutcome.h"
#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/Model/ReplyMailDetection.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class MailReplyView;
class PlainSymbolButton;
class PrivateResearchConsentView;
class ProgressSpinner;
class SymbolLabel;
class TintedSymbol;
class VelmButton;
class VelmGlassCard;

// The insertion message the recovery card shows, when it shows one.
std::optional<QString> insertionNotice(bool busy, const QString& reply, bool pasteSucceeded,
                                       const std::optional<QString>& message,
                                       const std::optional<ReplyInsertionOutcome>& outcome,
                                       const std::optional<ReplyVerificationReport>& report);

// What the recovery card is told about the reply, decided when it is built.
struct InsertionRecoveryFlags {
    // Mail may already hold the reply.
    bool mayAlreadyBeInMail = false;
    // Nothing was pasted and the reply has a check report.
    bool hasCheckReport = false;

    bool operator==(const InsertionRecoveryFlags&) const = default;
};

InsertionRecoveryFlags insertionRecoveryFlags(const std::optional<ReplyInsertionOutcome>& outcome, bool hasReport);

struct ReplyStatusInputs {
    ReplyMailDetection detection = ReplyMailDetection::findingEmail;
    std::optional<QString> readError = std::nullopt;
    bool isTranslating = false;
    QString translatedIncoming = {};
    QString translatedLanguage = {};
    bool isNewMessage = false;
    bool confirmOnlineResearch = false;
    bool canSubmit = false;
    bool isResearching = false;
    QString generationStage = {};
    bool isBusy = false;
    bool pasteSucceeded = false;
    // `insertionNotice` of the view.
    std::optional<QString> insertionNotice = std::nullopt;
    InsertionRecoveryFlags recoveryFlags = {};
    bool hasSuggestions = false;
    std::optional<QString> insertionMessage = std::nullopt;
    bool replyEmpty = true;
    std::optional<QString> generationError = std::nullopt;
    bool needsSignIn = false;
    std::optional<QString> generationFailureReference = std::nullopt;
    bool canRetryGeneration = false;
    bool canGenerate = false;

    bool operator==(const ReplyStatusInputs&) const = default;
};

// Section 8: one of three, or nothing.
enum class InsertionResultSection { none, inserted, recoveryCard, reviewBlock };

struct ReplyStatusSections {
    bool readError = false;
    bool translation = false;
    bool orSeparator = false;
    bool consent = false;
    bool researchLine = false;
    InsertionResultSection insertionResult = InsertionResultSection::none;
    bool insertionMessage = false;
    bool generationError = false;
    bool tryAgain = false;

    bool operator==(const ReplyStatusSections&) const = default;
};

ReplyStatusSections replyStatusSections(const ReplyStatusInputs& inputs);

// "Translating into " + name + "…" or "Email in " + name, the name in the
// current locale (the code itself when the locale has none).
QString translationHeader(bool translating, const QString& language);

// What the sections do; each action is the reply view's.
struct ReplyStatusActions {
    std::function<void()> hideTranslation = {};
    // The consent's three buttons.
    std::function<void()> proceedResearch = {};
    std::function<void()> cancelResearch = {};
    std::function<void()> inspectContext = {};
    std::function<void()> recheck = {};
    std::function<void()> tryAgain = {};
};

class ReplyStatusColumn final : public QWidget {
    Q_OBJECT

public:
    ReplyStatusColumn(ReplyStatusActions actions, ReplyAlternativesActions rowActions, QWidget* parent = nullptr);

    const ReplyStatusInputs& inputs() const { return m_inputs; }
    void setInputs(const ReplyStatusInputs& inputs);
    ReplyAlternativesRow* alternativesRow() const { return m_row; }

    // The places kept for other views' content.
    QVBoxLayout* readErrorPlace() const { return m_readErrorPlace; }
    QVBoxLayout* promptPlace() const { return m_promptPlace; }
    QVBoxLayout* recoveryPlace() const { return m_recoveryPlace; }
    QVBoxLayout* reviewPlace() const { return m_reviewPlace; }

    // The ten sections, in order.
    QList<QWidget*> sections() const;
    QList<QWidget*> shownSections() const;
    QWidget* readErrorSection() const { return m_readError; }
    VelmGlassCard* translationCard() const { return m_translation; }
    QLabel* translationHeaderLabel() const { return m_translationHeader; }
    ProgressSpinner* translationSpinner() const { return m_translationSpinner; }
    PlainSymbolButton* hideTranslationButton() const { return m_hideTranslation; }
    QLabel* translationText() const { return m_translationText; }
    QWidget* promptSection() const { return m_prompt; }
    QWidget* orSeparator() const { return m_or; }
    PrivateResearchConsentView* consent() const { return m_consent; }
    SymbolLabel* researchLine() const { return m_researchLine; }
    SymbolLabel* insertedLine() const { return m_inserted; }
    VelmGlassCard* recoveryCard() const { return m_recovery; }
    QWidget* reviewSection() const { return m_review; }
    QWidget* insertionMessageSection() const { return m_message; }
    SymbolLabel* insertionMessageLabel() const { return m_messageLabel; }
    VelmButton* recheckButton() const { return m_recheck; }
    QWidget* generationErrorSection() const { return m_error; }
    SymbolLabel* generationErrorLabel() const { return m_errorLabel; }
    VelmButton* tryAgainButton() const { return m_tryAgain; }

private:
    void refresh();

    ReplyStatusActions m_actions;
    ReplyStatusInputs m_inputs;

    QWidget* m_readError;
    QVBoxLayout* m_readErrorPlace;
    VelmGlassCard* m_translation;
    ProgressSpinner* m_translationSpinner;
    TintedSymbol* m_translationSymbol;
    QLabel* m_translationHeader;
    PlainSymbolButton* m_hideTranslation;
    QLabel* m_translationText;
    QWidget* m_prompt;
    QVBoxLayout* m_promptPlace;
    QWidget* m_or;
    ReplyAlternativesRow* m_row;
    PrivateResearchConsentView* m_consent;
    SymbolLabel* m_researchLine;
    SymbolLabel* m_inserted;
    VelmGlassCard* m_recovery;
    QVBoxLayout* m_recoveryPlace;
    QWidget* m_review;
    QVBoxLayout* m_reviewPlace;
    QWidget* m_message;
    SymbolLabel* m_messageLabel;
    VelmButton* m_recheck;
    QWidget* m_error;
    SymbolLabel* m_errorLabel;
    VelmButton* m_tryAgain;
};

// --- Over the reply view --------------------------------------------------------------

// What the column and its row show for the view's current state.
ReplyStatusInputs replyStatusInputs(const MailReplyView& view);
ReplyAlternativesInputs replyAlternativesInputs(const MailReplyView& view);

// The view's operations of the row. Translating clears the shown translation
// and starts a new one into `translationTarget`; research in Private Mode
// only asks for the consent; stopping closes the panel while Mail is read or
// a reply generated, and otherwise cancels the work.
void translateIncoming(MailReplyView& view, const QLocale& locale = QLocale::system());
void requestResearch(MailReplyView& view);
void stopPreparation(MailReplyView& view);

// The column over `view`: it follows every change of the view and carries
// out its actions there.
ReplyStatusColumn* makeReplyStatusColumn(MailReplyView& view);

} // namespace scrivla
