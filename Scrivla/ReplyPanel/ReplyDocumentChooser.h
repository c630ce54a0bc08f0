#pragma once
// The reply panel's documents chooser: a window-modal sheet, exactly 590 ×
// 510 on the sheet backdrop, holding the reply's saved references in a
// scroll area, the note that deleting removes an item from the saved
// library, and "Done", the default action. Main thread only.

#include "ReplyDocumentSelectionView.h"

#include <QDialog>

class QLabel;

namespace scrivla {

class VelmButton;
class VelmGlassBackdrop;

class ReplyDocumentChooser final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize sheetSize{590, 510};
    static inline const QString windowTitleText = QStringLiteral("Saved references");

    explicit ReplyDocumentChooser(ReplyDocumentSelectionView::Inputs inputs, QWidget* parent = nullptr);

    ReplyDocumentSelectionView* selection() const { return m_selection; }
    QLabel* noteLabel() const { return m_note; }
    VelmButton* doneButton() const { return m_done; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VelmGlassBackdrop* m_backdrop;
    ReplyDocumentSelectionView* m_selection;
    QLabel* m_note;
    VelmButton* m_done;
};

} // namespace scrivla
