/*
 * Follows a SettingsFileSource: each change makes update() read the current save problem and
 * compare it with the one last shown, then hide, leave or refill the window. Here update() is this
 * class's own method, not QWidget's repaint.
 */
#include "SettingsSaveNotice.h"

#include <QPushButton>

namespace scrivla {

SettingsSaveNotice::SettingsSaveNotice(SettingsFileSource& source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(source), m_ok(new QPushButton(QStringLiteral("OK")))
{
    m_problem = layOutSettingsWindow(*this, QStringLiteral("Scrivla can’t save your settings"),
                                     QStringLiteral("Your changes hold while Scrivla runs, and Scrivla saves them by "
                                                    "itself as soon as it can. If you quit before then, they are "
                                                    "lost."),
                                     m_ok);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    // Told from the store's worker: queued to this thread.
    connect(&m_source, &SettingsFileSource::changed, this, &SettingsSaveNotice::update);
    // A save may have failed before this window existed, with no further signal to tell of it.
    update();
}

void SettingsSaveNotice::update()
{
    const std::optional<UnreadableSettingsFile> problem = m_source.saveProblem();
    if (!problem) {
        // Forgetting the reason lets the same one show the window again after a save has landed.
        m_shown.reset();
        hide();
        return;
    }
    if (problem == m_shown)
        return;
    m_shown = problem;
    m_problem->setProblem(*problem);
    fitSettingsWindow(*this, *m_problem);
    show();
    raise();
    activateWindow();
}

} // namespace scrivla
