#pragma once
// The composer's bottom bar: while work runs, the progress with its status
// and "Cancel" (none while Mail opens); otherwise "Generate & open Mail",
// also reached with Ctrl+Return anywhere in the window.

#include <QWidget>

class QLabel;
class QShortcut;

namespace scrivla {

class NewEmailComposerModel;
class NewEmailComposerView;
class ProgressSpinner;
class VelmButton;

class ComposerGenerateBar final : public QWidget {
    Q_OBJECT

public:
    static inline const QString generateTitle = QStringLiteral("Generate & open Mail");
    static inline const QString generateToolTip =
        QStringLiteral("Generate and open an unsent Mail draft (Ctrl+Return)");
    static inline const QString openingStatus = QStringLiteral("Opening Apple Mail…");
    static inline const QString readingStatus = QStringLiteral("Reading documents…");
    static inline const QString preparingStatus = QStringLiteral("Preparing your documents…");

    // The busy line's text, first that applies: Mail opening, documents
    // read, dropped files prepared, else the generation's stage.
    static QString busyStatus(const NewEmailComposerModel& composition);

    explicit ComposerGenerateBar(NewEmailComposerView& view);

    void refresh();

    ProgressSpinner* spinner() const { return m_spinner; }
    QLabel* statusLabel() const { return m_status; }
    VelmButton* cancelButton() const { return m_cancel; }
    VelmButton* generateButton() const { return m_generate; }
    QShortcut* generateShortcut() const { return m_shortcut; }

private:
    NewEmailComposerView& m_view;
    ProgressSpinner* m_spinner;
    QLabel* m_status;
    VelmButton* m_cancel;
    VelmButton* m_generate;
    QShortcut* m_shortcut;
};

} // namespace scrivla
