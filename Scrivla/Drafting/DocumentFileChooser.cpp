#include "DocumentFileChooser.h"

#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Library/DocumentImporter.h"

#include <QFileDialog>
#include <QPointer>

namespace scrivla {

QString DocumentFileChooser::nameFilter()
{
    QStringList patterns;
    for (const QString& extension : DocumentImporter::extensions()) {
        patterns.append(QStringLiteral("*.") + extension.toLower());
        patterns.append(QStringLiteral("*.") + extension.toUpper());
    }
    return QStringLiteral("Documents (%1)").arg(patterns.join(u' '));
}

DraftComposerModel::FileChooser DocumentFileChooser::make(QWidget* parent)
{
    return [parent = QPointer(parent)](std::function<void(std::optional<QList<QUrl>>)> answer) {
        auto* dialog = new QFileDialog(parent, title);
        VelmTheme::darken(*dialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, acceptLabel);
        dialog->setNameFilter(nameFilter());
        dialog->setWindowModality(Qt::NonModal);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, answered](int result) {
            if (*answered)
                return;
            *answered = true;
            if (result == QDialog::Accepted)
                answer(dialog->selectedUrls());
            else
                answer(std::nullopt);
        });
        dialog->open();
    };
}

} // namespace scrivla
