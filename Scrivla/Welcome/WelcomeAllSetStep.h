#pragma once
// The last welcome step: the summary of the choices, the Mail permissions,
// the learned styles and the shortcuts, then the sign-in line (signed in;
// a sign-in or unlock under way; else the prompt with "Sign in…" or "Unlock
// login…") and the account's error. It follows every store it reads and
// writes nothing but through the sign-in button and the shortcut card.

#include "WelcomeStepTable.h"

#include "ScrivlaCore/Learning/AccountLearningState.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace scrivla {

class ProgressSpinner;
class SymbolLabel;
class VelmButton;

class WelcomeAllSetStep final : public QWidget {
    Q_OBJECT

public:
    enum class SignInLine { signedIn, inProgress, prompt };

    struct SignInState {
        bool signedIn = false;
        bool signingIn = false;
        bool restoring = false;
    };

    WelcomeAllSetStep(const WelcomeStepContext& context, QWidget* parent = nullptr);

    // The value of the "Personal writing style" row.
    static QString writingStyleValue(bool scanning, qsizetype readyCount);
    static SignInLine signInLine(const SignInState& state);

    // The value shown in the summary row labelled `label`; empty when absent.
    QString summaryValue(const QString& label) const;
    SignInLine shownSignInLine() const { return m_line; }
    QLabel* progressText() const { return m_progressText; }
    VelmButton* signInButton() const { return m_signIn; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* captureRow() const { return m_captureRow; }

    void signInOrRestore();

private:
    void refresh();

    WelcomeCoordinator& m_coordinator;
    WelcomePermissions& m_permissions;
    Clock& m_clock;
    std::vector<std::pair<QString, QLabel*>> m_rows;
    QWidget* m_captureRow = nullptr;
    QLabel* m_captureValue = nullptr;
    QWidget* m_captureCaption = nullptr;
    SymbolLabel* m_signedIn = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QWidget* m_prompt = nullptr;
    VelmButton* m_signIn = nullptr;
    QLabel* m_error = nullptr;
    SignInLine m_line = SignInLine::prompt;
};

} // namespace scrivla
