/*
 * Builds the whole reply context sheet in one pass of the constructor and then only waits to be
 * closed. The content is moved into the dialog first, and the blocks are made from that stored
 * copy, top to bottom: title, model line, totals, issues, request cards, redactions, sources,
 * closing note. The static line helpers turn plan and evidence values into display text, and the
 * constructor places the results. Long texts go into views that grow to their full height, so one
 * outer scroll area moves everything. A reference-only content leaves out the model line and the
 * three request cards.
 */
#include "ReplyContextPreview.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

QFont smallFont() { return AppTypography::systemFont(10); }
QFont cardTitleFont() { return AppTypography::systemFont(13, QFont::DemiBold); }

// A card of a title over a whole selectable text.
class SectionCard final : public QWidget {
public:
    // The card sets no height of its own: the text view below the title is fixed to its full text
    // height, so the card grows with it and the sheet's scroll area does the scrolling.
    SectionCard(const QString& title, const QString& text, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"sectionCard"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        auto* heading = makeWrappingLabel(title, cardTitleFont(), VelmTheme::primaryText());
        heading->setObjectName(u"cardTitle"_s);
        column->addWidget(heading);
        auto* body = new FittedPlainTextView(text);
        body->setObjectName(u"cardText"_s);
        column->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmTheme::withOpacity(VelmTheme::primaryText(), 0.035));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

QLabel* smallLabel(const QString& text, const QColor& color, const char* name)
{
    QLabel* label = makeWrappingLabel(text, smallFont(), color);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// MARK: fitted text

FittedPlainTextView::FittedPlainTextView(const QString& text, QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would replace these.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no horizontal scroll bar, a long unbroken string must be allowed to break anywhere, or
    // its end would be out of reach.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Keeps the enclosing scroll area scrolling over the wheel.
    setFocusPolicy(Qt::ClickFocus);
    document()->setDocumentMargin(0);
    setPlainText(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fitHeight();
}

// Adds up the laid-out height of each block in pixels, because the plain-text document layout
// reports its own size in lines, not pixels. Wrapping depends on the width, so the result holds
// just for the current one. An empty text still has one block and so keeps one line of height.
int FittedPlainTextView::contentHeight() const
{
    qreal height = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    const QMargins margins = contentsMargins();
    // Rounded up so that the last line is not cut: 51.2 pixels of text give 52, plus the widget's
    // top and bottom margins.
    return int(std::ceil(height + 2 * document()->documentMargin())) + margins.top() + margins.bottom();
}

QSize FittedPlainTextView::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), contentHeight()}; }

QSize FittedPlainTextView::minimumSizeHint() const { return {0, contentHeight()}; }

// A new width rewraps the text, so the height is measured again after the base class has taken the
// new size. Fixing the height can bring another resize, which settles in fitHeight because the
// measured height depends on the width alone.
void FittedPlainTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void FittedPlainTextView::fitHeight()
{
    const int height = contentHeight();
    // Both checks are needed: the view may happen to have the right height before it is fixed to
    // it. When both agree nothing is set, which ends the chain of resize and refit.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        // The whole text shows: nothing to scroll inside.
        verticalScrollBar()->setValue(0);
    }
}

// MARK: preview

QStringList ReplyContextPreview::evidenceLines(const SmartReplyContext::Evidence& evidence, const QLocale& locale,
                                               const QTimeZone& zone)
{
    // Gives exactly three strings, which the constructor reads by index as 0, 1 and 2; keep the
    // number and order in step with it. With no match reasons the second string is empty, not left
    // out.
    const QString date = localizedDateTime(evidence.savedAt, locale, zone, LocalizedDateStyle::medium,
                                           LocalizedDateStyle::shortStyle);
    return {evidence.kind + u" · "_s + date + u" · "_s
                + (evidence.shared ? u"Shared across accounts"_s : u"Sending account only"_s),
            QStringList(evidence.signals).join(u" · "_s),
            u"Source "_s + evidence.id.toString(QUuid::WithoutBraces).toUpper()};
}

QString ReplyContextPreview::totalsLine(const ReplyContextPlan& plan, const QLocale& locale)
{
    // Both numbers use the given locale's digits and grouping, and each picks its own word form:
    // 800 of 1200 in English reads "800 reference characters included from 1,200 saved
    // characters."
    return locale.toString(plan.sentCharacters()) + u' '
        + forCount(plan.sentCharacters(), u"reference character"_s, u"reference characters"_s) + u" included from "_s
        + locale.toString(plan.originalCharacters()) + u' '
        + forCount(plan.originalCharacters(), u"saved character"_s, u"saved characters"_s) + u'.';
}

QString ReplyContextPreview::redactionLine(qint64 count)
{
    return counted(count, u"sensitive pattern"_s, u"sensitive patterns"_s)
        + u" omitted from reference context. Check the preview before generating."_s;
}

QString ReplyContextPreview::modelDetail(bool moreCare)
{
    return (moreCare ? u"More care"_s : u"Standard"_s) + u" · 1 generation, 2 suggestions"_s;
}

QString ReplyContextPreview::cardTitle(const ReplyContextPlan::Source& source)
{
    return source.name + (source.isPartial ? u" · selected passages"_s : u" · complete text"_s);
}

ReplyContextPreview::ReplyContextPreview(Content content, AppTypography* typography, QWidget* parent)
    : QDialog(parent), m_content(std::move(content))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(u"Reply context"_s);
    setFixedSize(sheetWidth, sheetHeight);
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setAutoFillBackground(true);
    QPalette window = this->palette();
    window.setColor(QPalette::Window, VelmTheme::opaqueWindow());
    setPalette(window);
    setFont(AppTypography::compactBody());
    VelmChromeKey::set(this, true);
    VelmControlSize::set(this, ControlSize::small);

    auto* backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, Qt::transparent, this);
    // The backdrop is outside the layout, so it is placed by hand and lowered beneath the content.
    // Once is enough because the sheet's size is fixed.
    backdrop->setGeometry(0, 0, sheetWidth, sheetHeight);
    backdrop->lower();

    const QLocale locale;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Read the content through this name from here on: the constructor's parameter was moved from
    // and no longer holds it.
    const Content& c = m_content;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    const QFont titleFont = typography ? typography->font(AppTypography::Weight::semibold, 22)
                                       : AppTypography::systemFont(22, QFont::DemiBold);
    auto* title = new SymbolLabel(u"lock.doc"_s, u"Reply context"_s, titleFont, VelmTheme::primaryText(), false);
    title->setObjectName(u"title"_s);
    column->addWidget(title);
    column->addWidget(smallLabel(
        c.referenceOnly ? u"Read only · saved evidence included when this reply was prepared."_s
                        : u"Read only · the exact message, preferences and reference text for this request."_s,
        VelmTheme::secondaryText(), "subtitle"));

    if (!c.referenceOnly) {
        auto* modelLine = new QWidget;
        modelLine->setObjectName(u"modelLine"_s);
        auto* row = new QHBoxLayout(modelLine);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel* name = makePlainLabel(c.modelName, AppTypography::systemFont(12, QFont::Medium), VelmTheme::primaryText());
        name->setObjectName(u"modelName"_s);
        row->addWidget(name);
        row->addStretch(1);
        QLabel* detail = makePlainLabel(modelDetail(c.moreCare), smallFont(), VelmTheme::primaryText());
        detail->setObjectName(u"modelDetail"_s);
        row->addWidget(detail);
        column->addWidget(modelLine);
    }

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is kept on so that the viewport's width does not depend on the content's height. A
    // bar that came and went would change the width, rewrap the texts and change their height in
    // turn.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setObjectName(u"blocks"_s);
    body->setAutoFillBackground(false);
    auto* blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 8, 0, 8);
    blocks->setSpacing(18);

    if (!c.plan.sources.isEmpty()) {
        auto* totals = new QWidget;
        totals->setObjectName(u"totals"_s);
        auto* lines = new QVBoxLayout(totals);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        QLabel* line = makeWrappingLabel(totalsLine(c.plan, locale), cardTitleFont(), VelmTheme::primaryText());
        line->setObjectName(u"totalsLine"_s);
        lines->addWidget(line);
        if (c.plan.isPartial())
            lines->addWidget(smallLabel(partialNote, VelmTheme::coral(), "partialNote"));
        blocks->addWidget(totals);
    }

    // Issues show in both modes. A historical one is muted with a clock; the rest get the warning
    // colour.
    for (const SmartReplyContext::Issue& issue : c.issues) {
        const bool historical = issue.kind == SmartReplyContext::Issue::Kind::historical;
        auto* row = new SymbolLabel(historical ? u"clock"_s : u"exclamationmark.circle"_s, issue.detail, smallFont(),
                                    historical ? VelmTheme::white(0.68) : VelmTheme::coral(), true);
        row->setObjectName(u"issue"_s);
        blocks->addWidget(row);
    }

    if (!c.referenceOnly) {
        blocks->addWidget(new SectionCard(u"Message to answer"_s, c.message));
        blocks->addWidget(new SectionCard(u"Your instructions"_s, c.directions));
        // Only an absent style gets the fallback sentence; a style that is present but empty shows
        // an empty card.
        blocks->addWidget(new SectionCard(u"Style summary"_s, c.style.value_or(u"No learned style selected."_s)));
    }

    if (c.plan.redactionCount() > 0) {
        auto* redactions = new SymbolLabel(u"lock.shield"_s, redactionLine(c.plan.redactionCount()), smallFont(),
                                           VelmTheme::coral(), true);
        redactions->setObjectName(u"redactions"_s);
        blocks->addWidget(redactions);
    }

    // Sources keep the plan's order. Evidence is matched to a source by id, so evidence without a
    // source in the plan is not shown, and a source without evidence shows just its text card.
    for (const ReplyContextPlan::Source& source : c.plan.sources) {
        auto* part = new QWidget;
        part->setObjectName(u"source"_s);
        auto* parts = new QVBoxLayout(part);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(6);
        const auto evidence = std::find_if(c.evidence.begin(), c.evidence.end(),
                                           [&](const SmartReplyContext::Evidence& item) { return item.id == source.id; });
        if (evidence != c.evidence.end()) {
            const QStringList lines = evidenceLines(*evidence, locale, zone);
            parts->addWidget(smallLabel(lines[0], VelmTheme::secondaryText(), "evidenceLine"));
            parts->addWidget(smallLabel(lines[1], VelmTheme::teal(), "evidenceSignals"));
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            setFontSize(mono, 10);
            QLabel* identifier = makePlainLabel(lines[2], mono, VelmTheme::secondaryText());
            identifier->setObjectName(u"evidenceSource"_s);
            identifier->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            parts->addWidget(identifier);
        }
        parts->addWidget(new SectionCard(cardTitle(source), source.context.text));
        blocks->addWidget(part);
    }

    blocks->addWidget(smallLabel(closingNote, VelmTheme::secondaryText(), "closingNote"));
    blocks->addStretch(1);
    // Called after the body's layout is in place, as QScrollArea needs it to size the widget;
    // ownership of the body passes to the scroll area.
    m_scroll->setWidget(body);
    // The scroll area fills what it holds; the sheet's glass shows through.
    body->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_done = new VelmButton(u"Done"_s);
    m_done->setObjectName(u"done"_s);
    new VelmButtonFocus(m_done, 9);
    footer->addWidget(m_done);
    column->addLayout(footer);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
}

void ReplyContextPreview::keyPressEvent(QKeyEvent* event)
{
    // "Done" is the default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button, so the key and the mouse take the same path to accept. Other
        // keys go to QDialog, where Escape rejects the sheet.
        m_done->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace scrivla
