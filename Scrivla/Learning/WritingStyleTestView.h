#pragma once
// The Writing Style page's test card: the user picks one account with a
// ready learned profile, has a reply drafted to a short fictional message in
// that profile's language and style, reads both suggestions and says what
// was wrong with them. The feedback is kept with the account's learning and
// shapes its later prompts; the drafted replies are handed to the learning
// store so that learning never takes them for the user's own mail.
//
// The card's own state (the chosen account, the replies, the running
// generation with its token, the confirmation and the error) lives as long
// as the card; it reads everything else from the learning and account
// stores. A new choice of account, learned styles switched on or off, a
// sign-in change or another signed-in address stops the generation and
// clears the sample; a new learning state stops it only when the chosen
// account is no longer ready or the request would now carry another style
// text or language. Removing or hiding the card stops it too. Main thread
// only.

#include "ScrivlaCore/Learning/LearningCheckpoint.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Support/Task.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AccountStore;
class Clock;
class MailLearningSource;
class PlainSymbolButton;
class ProgressSpinner;
class SettingsSection;
class VelmButton;
template <typename T>
class CompactPreferencePicker;

class WritingStyleTestView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString savedFeedback =
        QStringLiteral("Saved for this account. Generate another sample to try the adjustment.");
    static inline const QString feedbackNotSaved = QStringLiteral("Couldn’t save this feedback. Please try again.");

    // A feedback button's title and the key it stores.
    struct FeedbackChoice {
        QString title;
        QString key;
    };
    static const std::vector<FeedbackChoice>& feedbackChoices();

    // The fictional incoming mail in the language `code` (exact, case
    // sensitive), English for a language without its own.
    static QString sampleMessage(const QString& code);
    // What the sample asks of the reply: confirm the review and answer in the
    // language named in English (the code itself when it has no name).
    static QString sampleInstructions(const QString& code);

    // All given outlive the card.
    WritingStyleTestView(MailLearningSource& store, AccountStore& ai, Clock& clock, QWidget* parent = nullptr);
    ~WritingStyleTestView() override;

    const QString& accountID() const { return m_accountID; }
    const QList<DraftSuggestion>& replies() const { return m_replies; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& feedback() const { return m_feedback; }
    // The request of the last generation started; none before the first.
    const std::optional<DraftInput>& lastRequest() const { return m_request; }
    // The language code of the sample: the chosen profile's, else "en".
    QString sampleLanguage() const;
    // The text an option of the account picker shows.
    QString accountLabel(const QString& accountID) const;

    SettingsSection* section() const { return m_section; }
    CompactPreferencePicker<QString>* accountPicker() const { return m_picker; }
    QWidget* accountRow() const { return m_accountRow; }
    QLabel* messageLabel() const { return m_message; }
    // One card per reply, each with its label and its text.
    struct ReplyCard {
        QWidget* card = nullptr;
        QLabel* label = nullptr;
        QLabel* text = nullptr;
    };
    const std::vector<ReplyCard>& replyCards() const { return m_cards; }
    VelmButton* mainButton() const { return m_main; }
    ProgressSpinner* spinner() const { return m_spinner; }
    PlainSymbolButton* cancelButton() const { return m_cancel; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* feedbackRow() const { return m_feedbackRow; }
    const std::vector<VelmButton*>& feedbackButtons() const { return m_feedbackButtons; }
    QLabel* feedbackLabel() const { return m_feedbackLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The chosen account's ready profile now; none without a choice.
    std::optional<LearningCheckpoint> readyProfile(const QDateTime& now) const;
    // The request a generation for `profile` sends now.
    DraftInput sampleRequest(const LearningCheckpoint& profile, const QDateTime& now) const;

    void selectDefaultAccount();
    void setAccountID(const QString& accountID);
    void generateSample();
    QCoro::Task<void> generate(DraftInput request, QUuid token, CancellationToken cancelled);
    void cancel();
    void reset();
    void profileChanged();
    void storeChanged();
    void accountChanged();
    void sendFeedback(const QString& key);
    void refresh();
    void showReplies();

    MailLearningSource& m_store;
    AccountStore& m_ai;
    Clock& m_clock;
    CancellationToken m_lifetime;

    QString m_accountID;
    QList<DraftSuggestion> m_replies;
    TaskHandle m_task;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_feedback;
    QUuid m_generation = QUuid::createUuid();
    std::optional<DraftInput> m_request;
    // The values last seen, so that only a real change resets.
    bool m_seenUseStyle;
    bool m_seenSignedIn;
    std::optional<QString> m_seenEmail;

    SettingsSection* m_section;
    QWidget* m_accountRow;
    CompactPreferencePicker<QString>* m_picker;
    QLabel* m_message;
    QWidget* m_cardsHolder;
    QVBoxLayout* m_cardsLayout;
    std::vector<ReplyCard> m_cards;
    QList<DraftSuggestion> m_shownReplies;
    VelmButton* m_main;
    ProgressSpinner* m_spinner;
    PlainSymbolButton* m_cancel;
    QLabel* m_caption;
    QWidget* m_feedbackRow;
    std::vector<VelmButton*> m_feedbackButtons;
    QLabel* m_feedbackLabel;
    QLabel* m_errorLabel;
};

} // namespace scrivla
