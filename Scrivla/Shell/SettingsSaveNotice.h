#pragma once
// The window that tells the person, as soon as a save of the settings file
// fails, what cannot be saved, where and why, with the command that mends it
// where one does, and that the changes hold in the program and are saved by
// themselves once the folder allows. It shows itself for each new reason
// (closed, it stays closed while the reason is the same) and goes once a
// save lands. It takes the program's dark look.

#include "Scrivla/Shell/SettingsFileProblemView.h"
#include "ScrivlaCore/Support/SettingsFileSource.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace scrivla {

class SettingsSaveNotice final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSaveNotice(SettingsFileSource& source, QWidget* parent = nullptr);

    const SettingsFileProblemView& problemView() const { return *m_problem; }
    QPushButton& okButton() const { return *m_ok; }

private:
    void update();

    SettingsFileSource& m_source;
    QPushButton* m_ok;
    SettingsFileProblemView* m_problem;
    // The reason shown last, until a save lands.
    std::optional<UnreadableSettingsFile> m_shown;
};

} // namespace scrivla
