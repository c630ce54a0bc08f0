#pragma once
// The one window the program shows while its settings file is there but
// cannot be read: which file (its path whole, on a line of its own), why,
// that the program starts by itself once the file can be read, and Quit.
// Nothing else runs meanwhile.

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

    // The file's path.
    const QLabel& fileLabel() const { return *m_file; }
    const QLabel& reasonLabel() const { return *m_reason; }
    QPushButton& quitButton() const { return *m_quit; }

Q_SIGNALS:
    // Quit, or the window closed: nothing would be left to show the wait.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fitToTexts();

    QLabel* m_file;
    QLabel* m_reason;
    QPushButton* m_quit;
};

} // namespace scrivla
