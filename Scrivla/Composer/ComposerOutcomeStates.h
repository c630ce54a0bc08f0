#pragma once
// What became of the composer's work, under the writing-style card, each
// shown only while it applies (several at once): the generation error with
// "Try again", the hand-off notice, the ready card with the generated body,
// and the sign-in row.

#include <QList>
#include <QObject>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace scrivla {

class ExactPlainText;
class NewEmailComposerView;
class SymbolLabel;
class VelmButton;
class VelmGlassCard;

class ComposerOutcomeStates final : public QObject {
    Q_OBJECT

public:
    static inline const QString tryAgainTitle = QStringLiteral("Try again");
    static inline const QString openedTitle = QStringLiteral("Draft opened in Apple Mail");
    static inline const QString readyTitle = QStringLiteral("Your email is ready");
    static inline const QString reviewLine = QStringLiteral("Review the factual details before sending.");
    static inline const QString previewTitle = QStringLiteral("Preview generated email");
    static inline const QString openSavedTitle = QStringLiteral("Open saved draft in Mail");
    static inline const QString signInText = QStringLiteral("Sign in to generate your email.");
    static inline const QString signInTitle = QStringLiteral("Sign in");

    // The error's tooltip: its support reference when the service gave one,
    // else the message itself.
    static QString errorToolTip(const QString& message, const std::optional<QString>& reference);

    explicit ComposerOutcomeStates(NewEmailComposerView& view);

    // The four states in the order the form shows them.
    QList<QWidget*> states() const;
    void refresh();

    VelmGlassCard* errorCard() const { return m_errorCard; }
    SymbolLabel* errorLabel() const { return m_error; }
    VelmButton* tryAgainButton() const { return m_tryAgain; }
    SymbolLabel* handoffNotice() const { return m_handoff; }
    VelmGlassCard* readyCard() const { return m_readyCard; }
    SymbolLabel* readyLabel() const { return m_ready; }
    QLabel* reviewLabel() const { return m_review; }
    QToolButton* previewDisclosure() const { return m_disclosure; }
    QPlainTextEdit* previewBody() const { return m_body; }
    VelmButton* openSavedButton() const { return m_openSaved; }
    QWidget* signInRow() const { return m_signInRow; }
    VelmButton* signInButton() const { return m_signIn; }

private:
    NewEmailComposerView& m_view;
    VelmGlassCard* m_errorCard;
    SymbolLabel* m_error;
    VelmButton* m_tryAgain;
    SymbolLabel* m_handoff;
    VelmGlassCard* m_readyCard;
    SymbolLabel* m_ready;
    QLabel* m_review;
    QToolButton* m_disclosure;
    QPlainTextEdit* m_body;
    ExactPlainText* m_bodyText;
    VelmButton* m_openSaved;
    QWidget* m_signInRow;
    VelmButton* m_signIn;
};

} // namespace scrivla
