#pragma once
// The one window the program shows while its settings file cannot be read
// or is out of reach: what is known of it, which file (its path whole, on a
// line of its own), why, a command that mends it (on a line of its own, to
// copy), that the program starts by itself once the file can be read, and
// Quit. Nothing else runs meanwhile. It takes the program's dark look.

#include "ScrivlaCore/Support/UserDefaults.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace scrivla {

class SettingsWaitWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWaitWindow(const UnreadableSettingsFile& problem, QWidget* parent = nullptr);

    // The file was read again and still cannot be: the reason may differ.
    void setProblem(const UnreadableSettingsFile& problem);

    const QLabel& leadLabel() const { return *m_lead; }
    // The file's path.
    const QLabel& fileLabel() const { return *m_file; }
    const QLabel& reasonLabel() const { return *m_reason; }
    // Hidden when no command mends it.
    const QLabel& commandLabel() const { return *m_command; }
    QPushButton& quitButton() const { return *m_quit; }

Q_SIGNALS:
    // Quit, or the window closed: nothing would be left to show the wait.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fitToTexts();

    QLabel* m_lead;
    QLabel* m_file;
    QLabel* m_reason;
    QLabel* m_command;
    QPushButton* m_quit;
};

} // namespace scrivla
