#pragma once
// The application's chooser of documents: a free-standing, non-modal file
// dialog of the program's own dark look for existing files of the importable
// types, whatever the case of their extension. It opens in the folder a
// chooser of this run last took files from, or in the person's home.

#include "Scrivla/Drafting/DraftComposerModel.h"

#include <QFileDialog>
#include <QStringList>

class QWidget;

namespace scrivla {

class DocumentFileChooser {
public:
    static inline const QString title = QStringLiteral("Add documents or scanned letters");
    static inline const QString acceptLabel = QStringLiteral("Import");

    // The name filter of the importable extensions, each once: the dialog
    // matches names without regard to case.
    static QString nameFilter();
    // A dialog titled `title` for one existing file or several (`mode`),
    // over `parent` (none: free-standing), not yet shown. Accepted, it
    // leaves its folder as the one the next dialog opens in.
    static QFileDialog* dialog(const QString& title, QFileDialog::FileMode mode, QWidget* parent = nullptr);
    // A chooser of several documents opening its dialog over `parent`; each
    // dialog is deleted once answered.
    static DraftComposerModel::FileChooser make(QWidget* parent = nullptr);
};

} // namespace scrivla
