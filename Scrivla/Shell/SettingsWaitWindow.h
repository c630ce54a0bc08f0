#pragma once
// The one window the program shows while its settings file cannot be read
// or is out of reach: what is known of it, which file (its path whole, on a
// line of its own), why, a command that mends it (on a line of its own, to
// copy), that the program starts by itself once the file can be read, and
// Quit. Nothing else runs meanwhile. It takes the program's dark look.

#include "Scrivla/Shell/SettingsFileProblemView.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QWidget>

class QPushButton;

namespace scrivla {

class SettingsWaitWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWaitWindow(const UnreadableSettingsFile& problem, QWidget* parent = nullptr);

    // The file was read again and still cannot be: the reason may differ.
    void setProblem(const UnreadableSettingsFile& problem);

    const SettingsFileProblemView& problemView() const { return *m_problem; }
    QPushButton& quitButton() const { return *m_quit; }

Q_SIGNALS:
    // Quit, or the window closed: nothing would be left to show the wait.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_quit;
    SettingsFileProblemView* m_problem;
};

} // namespace scrivla
