#pragma once
// The sheet over the composer window that shows one document's extracted
// text: its name, "Done", and the text, selectable and read-only. It shows
// the document as it was when opened and changes nothing. Window-modal;
// "Done" and Escape dismiss it.

#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace scrivla {

class VelmButton;

class DocumentReviewSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize sheetSize{580, 480};

    DocumentReviewSheet(ReferenceDocument document, QWidget* parent);

    const ReferenceDocument& document() const { return m_document; }
    QLabel* titleLabel() const { return m_title; }
    VelmButton* doneButton() const { return m_done; }
    QPlainTextEdit* textView() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ReferenceDocument m_document;
    QWidget* m_backdrop;
    QLabel* m_title;
    VelmButton* m_done;
    QPlainTextEdit* m_text;
};

} // namespace scrivla
