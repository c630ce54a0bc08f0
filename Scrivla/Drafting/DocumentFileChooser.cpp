/*
 * Builds file dialogs for importable documents and wraps them as a chooser that answers through a
 * callback. Each dialog starts in a folder remembered for the whole process, which an accepted
 * dialog updates.
 */
#include "DocumentFileChooser.h"

#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Library/DocumentImporter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace scrivla {

namespace {

// The folder the last accepted dialog of this run showed.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    // The remembered folder may have been removed or unmounted since, so it is checked at each
    // use.
    const QString& last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

} // namespace

QString DocumentFileChooser::nameFilter()
{
    // Extensions pdf and txt would give "Documents (*.pdf *.txt)".
    QStringList patterns;
    for (const QString& extension : DocumentImporter::extensions())
        patterns.append(QStringLiteral("*.") + extension);
    return QStringLiteral("Documents (%1)").arg(patterns.join(u' '));
}

QFileDialog* DocumentFileChooser::dialog(const QString& title, QFileDialog::FileMode mode, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, title, startFolder());
    // The dark look and matching names in any case are the Qt dialog's; a
    // desktop's own dialog may have neither.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    VelmTheme::darken(*dialog);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, acceptLabel);
    dialog->setNameFilter(nameFilter());
    dialog->setWindowModality(Qt::NonModal);
    // The dialog is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(dialog, &QFileDialog::accepted, dialog,
                     [dialog] { lastFolder() = dialog->directory().absolutePath(); });
    return dialog;
}

DraftComposerModel::FileChooser DocumentFileChooser::make(QWidget* parent)
{
    // The guarded pointer turns null if the parent is deleted before the chooser is called; the
    // dialog then opens without one.
    return [parent = QPointer(parent)](std::function<void(std::optional<QList<QUrl>>)> answer) {
        QFileDialog* chooser = dialog(title, QFileDialog::ExistingFiles, parent);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        // Shared by the copies of the handler, so that a second finished signal cannot answer
        // again.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(chooser, &QFileDialog::finished, chooser, [chooser, answer, answered](int result) {
            if (*answered)
                return;
            *answered = true;
            if (result == QDialog::Accepted)
                answer(chooser->selectedUrls());
            else
                answer(std::nullopt);
        });
        // Returns without waiting; the answer comes later through the finished signal.
        chooser->open();
    };
}

} // namespace scrivla
