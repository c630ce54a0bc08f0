/*
 * Lays out a fixed-size dialog over a painted backdrop: a header with the document's name and the
 * button that accepts the dialog, and below it the text, which takes the remaining height. The
 * sheet keeps its own document, moved in at construction, and fills its widgets from it once.
 */
#include "DocumentReviewSheet.h"

#include "ComposerStyle.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace scrivla {

using namespace composer;

DocumentReviewSheet::DocumentReviewSheet(ReferenceDocument document, QWidget* parent)
    : QDialog(parent), m_document(std::move(document))
{
    setWindowModality(Qt::WindowModal);
    // Reads the member, because the constructor's parameter has been moved from.
    setWindowTitle(m_document.name);
    setPalette(VelmTheme::darkPalette());
    VelmChromeKey::set(this, true);
    styleGlassWindow(this);
    setFixedSize(sheetSize);

    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, QColor::fromRgbF(0.13, 0.13, 0.13, 0.92), this);
    // The backdrop is a sibling of the controls, so it must lie at the bottom of the stack or it
    // would cover them.
    m_backdrop->lower();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    // The full name: the list's row cuts it, the sheet does not.
    m_title = makeLabel(m_document.name, AppTypography::compactHeadline(), VelmTheme::primaryText());
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    m_done = new VelmButton(QStringLiteral("Done"));
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done);
    layout->addLayout(header);

    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(rowFont());
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setPlainText(m_document.text);
    layout->addWidget(m_text, 1);
}

void DocumentReviewSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The backdrop is in no layout, so its size is set by hand. Qt holds back a hidden widget's
    // resize event until it is shown, by which time the constructor has set m_backdrop.
    m_backdrop->setGeometry(rect());
}

} // namespace scrivla
