/*
 * Builds the composer's content and keeps it in step with the models behind it. The constructor
 * lays out the pieces, notes the watched values, connects the sources and then refreshes once.
 * From then on a change signal arrives in sourcesChanged(), which runs the reactions first and
 * refresh() second. The pieces receive this view by reference, so the models, the focus flag and
 * the inspected document can be reached through its accessors. The review sheet is the one part
 * outside the layout's widget tree: it is parented to the enclosing window and deleted by this
 * view.
 */
#include "NewEmailComposerView.h"

#include "ComposerDocumentsSection.h"
#include "ComposerGenerateBar.h"
#include "ComposerInstructionsSection.h"
#include "ComposerOutcomeStates.h"
#include "ComposerStyle.h"
#include "ComposerWritingStyleSection.h"
#include "DocumentReviewSheet.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/Drafting/NewEmailComposerModel.h"
#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivla {

using namespace composer;

// The constructor fills this by position, so the order of the fields must match the order of the
// values there. The first field comes from the composition, the others from the drafting model.
struct NewEmailComposerView::Watched {
    bool isPreparingDrop;
    QString styleAccountID;
    bool automaticStyle;
    ReplyTone tone;
    ReplyLength length;
    bool applyStyle;
};

// The composition, its drafting model and the account source are held as references and must
// outlive the view. The learning source is optional and held in a QPointer, which turns null if
// the source is destroyed first.
NewEmailComposerView::NewEmailComposerView(Sources sources, std::function<void()> configure, QWidget* parent)
    : QWidget(parent), m_composition(sources.composition), m_model(sources.composition.composer()),
      m_ai(sources.ai), m_learning(sources.learning), m_configure(std::move(configure))
{
    assertMainThread();
    // The look every piece inside inherits: dark palette with the tint as
    // the controls' highlight, the default font, the glass chrome.
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Highlight, VelmTheme::withOpacity(tintColor(), 0.45));
    setPalette(palette);
    setFont(defaultFont());
    VelmChromeKey::set(this, true);
    setMinimumWidth(500);

    // The backdrop is a plain child outside the layout, so nothing but resizeEvent() gives it its
    // size. Lowering it keeps it beneath the widgets that the layout places over the same area.
    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::floating, QColor::fromRgbF(0.13, 0.13, 0.13, 0.92), this);
    m_backdrop->lower();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(10);

    // 1. The header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new VelmMark(28), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    // The typography source may be null; the title then takes the system font at the same size of
    // 22.
    QLabel* titleLabel = makeLabel(title, sources.typography
                                              ? sources.typography->font(AppTypography::Weight::semibold, 22)
                                              : AppTypography::systemFont(22, QFont::DemiBold),
                                   VelmTheme::primaryText());
    titles->addWidget(titleLabel);
    titles->addWidget(makeLabel(subtitle, smallFont(), mutedColor()));
    header->addLayout(titles);
    header->addStretch(1);
    m_badge = new SymbolLabel(QStringLiteral("lock.shield"), badgeText, smallFont(), accentColor(), false);
    m_badge->setToolTip(badgeToolTip);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    root->addLayout(header);

    // 2. The form: the seven sections, each shown only while it applies.
    m_form = new QScrollArea;
    // The content follows the viewport's width, which is why the form can do without a horizontal
    // scroll bar.
    m_form->setWidgetResizable(true);
    m_form->setFrameShape(QFrame::NoFrame);
    m_form->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_form->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_form->viewport()->setAutoFillBackground(false);
    auto* formContent = new QWidget;
    auto* sections = new QVBoxLayout(formContent);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(10);
    m_documents = new ComposerDocumentsSection(*this);
    m_instructions = new ComposerInstructionsSection(*this);
    m_writingStyle = new ComposerWritingStyleSection(*this);
    m_outcomes = new ComposerOutcomeStates(*this);
    sections->addWidget(m_documents);
    sections->addWidget(m_instructions);
    sections->addWidget(m_writingStyle);
    // The outcome object is not placed in the layout itself; the widgets it hands out are added
    // one by one, after the three fixed sections.
    for (QWidget* state : m_outcomes->states())
        sections->addWidget(state);
    // The stretch takes up spare height, so a short form stays packed at the top.
    sections->addStretch(1);
    // QScrollArea::setWidget() turns the widget's background filling on, so the call that turns it
    // off has to come after this one.
    m_form->setWidget(formContent);
    // The scroll area fills its content by default; the glass shows through.
    formContent->setAutoFillBackground(false);
    // The stretch factor of 1 gives the form the window's extra height; the rows above and below
    // it keep their own.
    root->addWidget(m_form, 1);

    // 3. The divider; 4. the privacy line; 5. the generate bar.
    root->addWidget(new Divider(0.5));
    // Created empty: refresh() sets the text, since it depends on the AI mode.
    m_privacy = makeLabel(QString(), smallFont(), mutedColor());
    m_privacy->setWordWrap(true);
    root->addWidget(m_privacy);
    m_generateBar = new ComposerGenerateBar(*this);
    root->addWidget(m_generateBar);

    // Noted before the connections are made, because reactToChanges() dereferences this without a
    // check.
    m_watched = std::make_unique<Watched>(Watched{m_composition.isPreparingDrop(), m_model.styleAccountID(),
                                                  m_model.automaticStyle(), m_model.tone(), m_model.length(),
                                                  m_model.applyStyle()});
    connect(&m_composition, &NewEmailComposerModel::changed, this, &NewEmailComposerView::sourcesChanged);
    connect(&m_model, &DraftComposerModel::changed, this, &NewEmailComposerView::sourcesChanged);
    m_ai.observeChanges(this, [this] { sourcesChanged(); });
    if (m_learning)
        connect(m_learning, &StyleLearningSource::changed, this, &NewEmailComposerView::sourcesChanged);
    // Comes last because refresh() touches every piece, and the piece pointers have no value until
    // they are built above.
    refresh();
}

NewEmailComposerView::~NewEmailComposerView()
{
    // The sheet is a window of its own over this view's window; it goes with
    // the view.
    delete m_sheet;
}

void NewEmailComposerView::configure() const
{
    // Calling an empty std::function would throw, so without a callback the request does nothing.
    if (m_configure)
        m_configure();
}

QString NewEmailComposerView::toneTitle(ReplyTone tone, bool automaticStyle)
{
    // The automatic style wins over the stored tone: formal gives "Auto tone" while it is on and
    // "Formal" once it is off.
    if (automaticStyle)
        return QStringLiteral("Auto tone");
    switch (tone) {
    case ReplyTone::personal:
        return QStringLiteral("Match my writing style");
    case ReplyTone::balanced:
        return QStringLiteral("Professional");
    case ReplyTone::friendly:
        return QStringLiteral("Warm & friendly");
    case ReplyTone::formal:
        return QStringLiteral("Formal");
    case ReplyTone::direct:
        return QStringLiteral("Direct");
    }
    // Reached only by a value without a case above, so a tone added to the enum shows an empty
    // title until it gets one.
    return {};
}

QString NewEmailComposerView::lengthTitle(ReplyLength length, bool automaticStyle)
{
    // Works as in toneTitle(): adaptive reads "Auto length" with the automatic style on and "As
    // needed" without it.
    if (automaticStyle)
        return QStringLiteral("Auto length");
    switch (length) {
    case ReplyLength::adaptive:
        return QStringLiteral("As needed");
    case ReplyLength::brief:
        return QStringLiteral("Brief");
    case ReplyLength::detailed:
        return QStringLiteral("Detailed");
    }
    return {};
}

void NewEmailComposerView::sourcesChanged()
{
    // The reactions run before the refresh so that the pieces show the state they leave behind. A
    // change signalled during a reaction enters here again, so refresh() may run more than once
    // for one change.
    reactToChanges();
    refresh();
}

void NewEmailComposerView::reactToChanges()
{
    // A reaction's own changes arrive here again; the values were noted
    // before it ran, so each difference is acted on once.
    Watched& seen = *m_watched;
    if (std::exchange(seen.isPreparingDrop, m_composition.isPreparingDrop()) != seen.isPreparingDrop) {
        // The caret goes to the field once dropped files are read while it is
        // still empty.
        if (!seen.isPreparingDrop && !m_composition.isBusy() && text::isBlank(m_composition.problem()))
            setInstructionsFocused(true);
    }
    if (std::exchange(seen.styleAccountID, m_model.styleAccountID()) != seen.styleAccountID)
        m_composition.refreshEnvelope();
    if (std::exchange(seen.automaticStyle, m_model.automaticStyle()) != seen.automaticStyle)
        m_composition.refreshEnvelope();
    if (std::exchange(seen.tone, m_model.tone()) != seen.tone)
        m_composition.refreshEnvelope();
    if (std::exchange(seen.length, m_model.length()) != seen.length)
        m_composition.refreshEnvelope();
    if (std::exchange(seen.applyStyle, m_model.applyStyle()) != seen.applyStyle)
        m_composition.refreshEnvelope();
}

void NewEmailComposerView::refresh()
{
    assertMainThread();
    // Read once so that the badge and the privacy line agree. Any mode other than privateAI hides
    // the badge and shows the cloud line.
    const bool privateMode = m_ai.aiMode() == AIMode::privateAI;
    m_badge->setVisible(privateMode);
    m_privacy->setText(privateMode ? privateLine : cloudLine);
    m_documents->refresh();
    m_instructions->refresh();
    m_writingStyle->refresh();
    m_outcomes->refresh();
    m_generateBar->refresh();
}

void NewEmailComposerView::setInspectedDocument(std::optional<ReferenceDocument> document)
{
    assertMainThread();
    m_inspectedDocument = std::move(document);
    // With no document, only a visible sheet is closed. The pointer is kept, so
    // inspectedDocument(), not reviewSheet(), tells whether a document is under review.
    if (!m_inspectedDocument) {
        if (m_sheet && m_sheet->isVisible())
            m_sheet->close();
        return;
    }
    // The sheet shows the document as it is now, and is made anew for it.
    delete m_sheet;
    m_sheet = new DocumentReviewSheet(*m_inspectedDocument, window());
    // Dismissing the sheet by hand clears the document too. When the close came from the branch
    // above, the document is already empty and the reset changes nothing.
    connect(m_sheet, &QDialog::finished, this, [this] {
        m_inspectedDocument.reset();
    });
    // open() returns at once and leaves the sheet window-modal, so the result arrives through the
    // finished signal.
    m_sheet->open();
}

void NewEmailComposerView::setInstructionsFocused(bool focused)
{
    // The field reports its own focus changes back here. With the flag set before followFocus(), a
    // report of the same value ends at this test instead of going round again.
    if (m_instructionsFocused == focused)
        return;
    m_instructionsFocused = focused;
    m_instructions->followFocus();
}

void NewEmailComposerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The backdrop covers the whole view, including the margins that the layout leaves free.
    m_backdrop->setGeometry(rect());
}

} // namespace scrivla
