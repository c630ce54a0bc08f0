#pragma once
// The application's chooser of documents for a draft: a free-standing,
// non-modal file dialog for several existing files of the importable types.

#include "Scrivla/Drafting/DraftComposerModel.h"

#include <QStringList>

class QWidget;

namespace scrivla {

class DocumentFileChooser {
public:
    static inline const QString title = QStringLiteral("Add documents or scanned letters");
    static inline const QString acceptLabel = QStringLiteral("Import");

    // The name filter of the importable extensions. Filters match case-
    // sensitively on Linux, so each extension is listed in both cases.
    static QString nameFilter();
    // A chooser opening its dialog over `parent` (none: free-standing); each
    // dialog is deleted once answered.
    static DraftComposerModel::FileChooser make(QWidget* parent = nullptr);
};

} // namespace scrivla
