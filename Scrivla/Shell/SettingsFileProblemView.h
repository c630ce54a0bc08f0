#pragma once
// What the program's settings windows say of a settings file it cannot read
// or save: what is known of it, the file's path, why, and a command that
// mends it. The path and the command each stand whole on a line of their own,
// to read and copy as one: a read-only field that scrolls where the screen is
// narrower, never a break inside a path. Shown by the waiting window and the
// notice of a save that failed, in the dark look of the window it is in.

#include "ScrivlaCore/Support/UnreadableSettingsFile.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace scrivla {

class SettingsFileProblemView final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsFileProblemView(QWidget* parent = nullptr);

    void setProblem(const UnreadableSettingsFile& problem);

    const QLabel& leadLabel() const { return *m_lead; }
    // The file's path.
    const QLineEdit& fileField() const { return *m_file; }
    const QLabel& reasonLabel() const { return *m_reason; }
    // Hidden when no command mends it.
    const QLineEdit& commandField() const { return *m_command; }

    // The width that shows the path and the command whole.
    int wholeWidth() const;

private:
    QLabel* m_lead;
    QLineEdit* m_file;
    QLabel* m_reason;
    QLineEdit* m_command;
};

// A settings window as wide as `view` needs for its whole lines, within the
// least width and as far as the screen allows (the lines scroll beyond that),
// and as tall as its texts are at that width: no gaps spread between them.
void fitSettingsWindow(QWidget& window, const SettingsFileProblemView& view);

// Lays out a settings window in the program's dark look: `title` in bold,
// the problem's view, `note`, and `button` at the bottom right; the view.
SettingsFileProblemView* layOutSettingsWindow(QWidget& window, const QString& title, const QString& note,
                                              QPushButton* button);

} // namespace scrivla
