/*
 * Shows the saved references for a reply in a fixed-size modal sheet. The selection view inside
 * does the work on the library and the drafting model; this dialog only frames it with a backdrop,
 * a scroll area and a footer. It is built whole in the constructor, and either the Done button or
 * Return ends it through accept.
 */
#include "ReplyDocumentChooser.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/WrappingScrollBody.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int padding = 24;

} // namespace

ReplyDocumentChooser::ReplyDocumentChooser(ReplyDocumentSelectionView::Inputs inputs, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(windowTitleText);
    QPalette dark = VelmTheme::darkPalette();
    dark.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(dark);
    setFont(AppTypography::compactBody());
    VelmChromeKey::set(this, true);
    styleGlassWindow(this);
    setFixedSize(sheetSize);

    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, Qt::transparent, this);
    m_backdrop->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* padded = new WrappingScrollBody;
    auto* inside = new QVBoxLayout(padded);
    inside->setContentsMargins(padding, padding, padding, padding);
    m_selection = new ReplyDocumentSelectionView(inputs);
    inside->addWidget(m_selection);
    scroll->setWidget(padded);
    // QScrollArea::setWidget turns background filling on, so it is switched off after that call;
    // earlier it would have no effect and the glass would be covered.
    padded->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(padding, 0, padding, padding);
    m_note = makePlainLabel(u"Delete removes an item from your saved Library."_s, AppTypography::systemFont(10),
                            VelmTheme::secondaryText());
    footer->addWidget(m_note, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_done = new VelmButton(u"Done"_s, VelmButton::Style::primary);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(footer);
}

void ReplyDocumentChooser::keyPressEvent(QKeyEvent* event)
{
    // "Done" is the default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Clicking the button keeps one path to accept; the key event is accepted so that it goes
        // no further.
        m_done->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The backdrop is in no layout, so it takes its size here. setFixedSize runs before the backdrop
// exists, but the resize event of a hidden dialog waits until it is shown.
void ReplyDocumentChooser::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_backdrop->setGeometry(rect());
}

} // namespace scrivla
