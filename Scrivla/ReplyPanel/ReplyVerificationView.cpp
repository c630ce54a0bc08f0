/*
 * Turns a ReplyVerificationReport into widgets and into a blocking confirmation. verificationLook
 * and verdictLook map the report's enums to texts, symbols and colours, and the views draw on them
 * so that one state reads alike everywhere. The review block stores its report and rebuilds its
 * rows whenever content or expansion changes. The badge also stores one and passes it to a sheet
 * on each opening, while the sheet lays out its rows once in the constructor and keeps no report.
 * confirmUseAfterReview stands apart from the widgets: it reads the state, builds its text and
 * waits in a nested event loop for the answer.
 */
#include "ReplyVerificationView.h"

#include "ScrivlaCore/Support/LocalizedDate.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace scrivla {

namespace {

QFont smallFont()
{
    return AppTypography::systemFont(10);
}

QFont bodyFont()
{
    return AppTypography::systemFont(13);
}

// Outside text that the user may select and copy, never edit.
QLabel* makeSelectableText(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makePlainLabel(text, font, color);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

QLabel* makeLine(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makePlainLabel(text, font, color);
    label->setWordWrap(true);
    return label;
}

// A symbol the size of a line of `font`, in one colour.
class LineSymbol final : public QWidget {
public:
    LineSymbol(const QFont& font, QWidget* parent = nullptr) : QWidget(parent)
    {
        // The ascent, not the full line height, sets the side, so the symbol is as tall as the
        // part of the text above the baseline.
        const int side = QFontMetrics(font).ascent();
        setFixedSize(side, side);
        // Mouse events go to the widget underneath, so the symbol never takes a click or hover
        // from its row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Nothing is drawn usefully until this has been called, since the constructor leaves symbol
    // and colour unset; update() schedules the repaint that shows a later change.
    void set(const QString& symbol, const QColor& color)
    {
        m_symbol = symbol;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolImage::paint(painter, QRectF(rect()), m_symbol, m_color);
    }

private:
    QString m_symbol;
    QColor m_color;
};

// Plain text wrapped onto at most `maxLines` lines, the last one elided.
class LineLimitedLabel final : public QWidget {
public:
    // maxLines has to be 1 or more: lines() recognises the last permitted line by comparing with
    // maxLines - 1, and with 0 that comparison never matches, leaving the text unlimited.
    LineLimitedLabel(const QString& text, const QFont& font, const QColor& color, int maxLines)
        : m_text(text), m_color(color), m_maxLines(maxLines)
    {
        setFont(font);
        // Assistive tools get the full text even when the painted one is elided.
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets a layout ask for the height that the wrapped text needs at the width it is about to
        // give.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    // Rounded up so that a fractional line height doesn't cut off the last line: two lines of 12.3
    // make 24.6, reported as 25.
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * lineHeight())); }

    // Asks for the width of the whole text on one line. The extra pixel covers rounding in the
    // measured advance, which could otherwise make the layout wrap text that just fits.
    QSize sizeHint() const override
    {
        const int width = QFontMetrics(font()).horizontalAdvance(m_text) + 1;
        return {width, heightForWidth(width)};
    }

    // Without a small minimum a long name would push its row as wide as the text; 40 pixels and
    // one line let the layout squeeze it, and lines() then wraps or elides.
    QSize minimumSizeHint() const override { return {40, int(std::ceil(lineHeight()))}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_color);
        qreal y = 0;
        // Breaks the text again with the same function that heightForWidth uses, so the painted
        // lines match the height that was reserved. Each string is already one finished line, and
        // TextSingleLine keeps drawText from breaking it further.
        for (const QString& line : lines(width())) {
            painter.drawText(QRectF(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             line);
            y += lineHeight();
        }
    }

private:
    qreal lineHeight() const { return QFontMetricsF(font()).lineSpacing(); }

    // Splits the text for a width by running a QTextLayout over it and copying out each line's
    // characters. With maxLines 2, the first line is copied as it was broken; at the second,
    // result.size() is 1, equal to maxLines - 1, so everything left goes into that line, elided if
    // too long, and the loop stops.
    QStringList lines(int width) const
    {
        QStringList result;
        // One empty string rather than an empty list: the label keeps the height of one line, and
        // no layout is attempted at a width that can't hold text.
        if (m_text.isEmpty() || width <= 0)
            return {QString()};
        QTextLayout layout(m_text, font());
        QTextOption option;
        // Breaks between words where possible, but inside a word when it alone is too wide, as
        // with a long file name without spaces.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before textLength() is read, because it decides how many
            // characters the line takes.
            line.setLineWidth(width);
            if (result.size() == m_maxLines - 1) {
                // Takes the text up to its end, not just this line's share: elidedText adds the
                // ellipsis only when the string is wider than the space, and returns a rest that
                // fits unchanged.
                const QString rest = m_text.mid(line.textStart());
                result.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
                break;
            }
            result.append(m_text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return result;
    }

    QString m_text;
    QColor m_color;
    int m_maxLines;
};

// The accent dot beside the first line of a note.
class NoteDot final : public QWidget {
public:
    NoteDot()
    {
        // The dot fills y 5 to 8 of this 8-pixel height, so aligning the widget to the top of the
        // row still sets the dot 5 pixels down, beside the first line of text.
        setFixedSize(3, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmTheme::coral());
        painter.drawEllipse(QRectF(0, 5, 3, 3));
    }
};

// Returns the row without a parent; the layout it is added to takes it over. The label comes back
// through the reference so that the caller can later read the note's text from it.
QWidget* makeNoteRow(const QString& note, QLabel*& label)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new NoteDot, 0, Qt::AlignTop);
    label = makeLine(note, smallFont(), VelmTheme::secondaryText());
    layout->addWidget(label, 1, Qt::AlignTop);
    return row;
}

// An evidence box: a faint rounded ground under the source and its excerpt.
class EvidenceBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, VelmTheme::white(0.035));
    }
};

// Deletes the rows at once, not on a later event, so the layout is empty when the caller refills
// it. takeAt hands over the item but not its widget, hence the two deletes. It suits layouts that
// hold widgets directly: widgets inside a nested layout would stay behind. Pointers to the old
// rows dangle afterwards and have to be dropped by the caller.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
}

} // namespace

// MARK: looks

ReplyVerificationLook verificationLook(std::optional<ReplyVerificationReport::State> state)
{
    using State = ReplyVerificationReport::State;
    if (!state)
        return {u"Recheck the reply context"_s, u"exclamationmark.bubble"_s, {}, {}, {}, VelmTheme::coral()};
    switch (*state) {
    case State::ready:
        return {u"Ready to review in Mail"_s, u"doc.text.magnifyingglass"_s, u"Ready"_s, u"checkmark.circle"_s,
                u"Ready"_s, VelmTheme::teal()};
    case State::needsReview:
        return {u"A quick check is needed"_s, u"exclamationmark.bubble"_s, u"Needs review"_s,
                u"exclamationmark.circle"_s, u"Needs review"_s, VelmTheme::coral()};
    // Leaves the switch for the return below, so the function also returns a look for a value
    // outside the enum. With no default case, a compiler can warn when a new state is added but
    // not handled here.
    case State::missingInformation:
        break;
    }
    return {u"A detail is missing"_s, u"exclamationmark.bubble"_s, u"Missing information"_s,
            u"exclamationmark.circle"_s, u"Missing information"_s, VelmTheme::coral()};
}

VerdictLook verdictLook(ReplyVerificationReport::Verdict verdict)
{
    using Verdict = ReplyVerificationReport::Verdict;
    switch (verdict) {
    case Verdict::supported:
        return {u"Source match"_s, VelmTheme::teal()};
    case Verdict::contradicted:
        return {u"Conflicting evidence"_s, VelmTheme::coral()};
    // Shares the warning colour with contradicted, so only a supported claim appears in teal; the
    // label tells the other two apart.
    case Verdict::unverifiable:
        break;
    }
    return {u"Not evidenced"_s, VelmTheme::coral()};
}

QList<QString> compactReviewNotes(const std::optional<ReplyVerificationReport>& report)
{
    // Only an absent report yields this note. A report without notes gives an empty list, which
    // rebuildNotes replaces with its own closing line.
    if (!report)
        return {u"The email or supporting context needs to be checked again."_s};
    return report->reviewNotes();
}

QString checkedAtLine(const QDateTime& checkedAt, const QLocale& locale, const QTimeZone& zone)
{
    return u"Checked "_s + localizedDateTime(checkedAt, locale, zone, LocalizedDateStyle::medium, LocalizedDateStyle::shortStyle);
}

QString evidenceDateLine(const QDateTime& savedAt, const QLocale& locale, const QTimeZone& zone)
{
    return localizedDateTime(savedAt, locale, zone, LocalizedDateStyle::medium, std::nullopt);
}

// MARK: review block

class CompactReplyReview::StateIcon final : public QWidget {
public:
    // Keeps a reference to the block instead of a copy of the look, so paintEvent finds the
    // current symbol and colour and rebuildHeader need only call update(). The icon is a child of
    // the block and doesn't outlive it.
    StateIcon(CompactReplyReview& owner, int side) : m_owner(owner)
    {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolImage::paint(painter, QRectF(rect()), m_owner.m_look.blockIcon, m_owner.m_look.color);
    }

private:
    CompactReplyReview& m_owner;
};

CompactReplyReview::CompactReplyReview(std::optional<ReplyVerificationReport> report, QString approach,
                                       QList<QString> sourceNames, QWidget* parent)
    : VelmGlassCard(10, false, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    const QFont heading = AppTypography::systemFont(12, QFont::Medium);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new StateIcon(*this, QFontMetrics(heading).ascent());
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_title = makePlainLabel(QString(), heading, VelmTheme::primaryText());
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    auto* notesArea = new QWidget;
    auto* notesColumn = new QVBoxLayout(notesArea);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(6);
    m_notes = new QWidget;
    m_notesLayout = new QVBoxLayout(m_notes);
    m_notesLayout->setContentsMargins(0, 0, 0, 0);
    m_notesLayout->setSpacing(6);
    notesColumn->addWidget(m_notes);
    m_countButton = new PlainSymbolButton(QString(), QString(), smallFont(), VelmTheme::teal());
    m_countButton->setContentAlignment(Qt::AlignLeft);
    // The click rebuilds the notes while the button is still handling it. That works because the
    // button lies outside m_notesLayout, so clearLayout doesn't delete it.
    connect(m_countButton, &QAbstractButton::clicked, this, [this] { setShowAllChecks(!m_showAllChecks); });
    notesColumn->addWidget(m_countButton, 0, Qt::AlignLeft);
    column->addWidget(notesArea);

    auto* context = new QWidget;
    auto* contextColumn = new QVBoxLayout(context);
    contextColumn->setContentsMargins(0, 0, 0, 0);
    contextColumn->setSpacing(0);
    m_contextToggle = new DisclosureButton(u"What informed this draft"_s, smallFont(), VelmTheme::teal(),
                                           VelmTheme::teal());
    connect(m_contextToggle, &QAbstractButton::toggled, this, &CompactReplyReview::setShowContext);
    contextColumn->addWidget(m_contextToggle, 0, Qt::AlignLeft);
    m_contextContent = new QWidget;
    m_contextLayout = new QVBoxLayout(m_contextContent);
    m_contextLayout->setContentsMargins(0, 6, 0, 0);
    m_contextLayout->setSpacing(6);
    // Matches m_showContext, which starts as false; setShowContext keeps the two in step from then
    // on.
    m_contextContent->hide();
    contextColumn->addWidget(m_contextContent);
    column->addWidget(context);

    // Must come last: the rebuild methods it calls write into the labels, layouts and buttons
    // created above.
    setContent(std::move(report), std::move(approach), std::move(sourceNames));
}

void CompactReplyReview::setContent(std::optional<ReplyVerificationReport> report, QString approach,
                                    QList<QString> sourceNames)
{
    // Stored before the rebuilds, which read these members and take no arguments. The two
    // expansion flags are left alone, so rebuildNotes applies the current one to the new notes.
    m_report = std::move(report);
    m_approach = std::move(approach);
    m_sourceNames = std::move(sourceNames);
    rebuildHeader();
    rebuildNotes();
    rebuildContext();
}

// Reached both from code and from the toggle's own signal. A call from code changes the toggle,
// whose toggled signal enters here again with the same value; the isChecked() test then ends the
// loop.
void CompactReplyReview::setShowContext(bool show)
{
    m_showContext = show;
    if (m_contextToggle->isChecked() != show)
        m_contextToggle->setChecked(show);
    m_contextContent->setVisible(show);
}

void CompactReplyReview::setShowAllChecks(bool show)
{
    // Avoids deleting and recreating the labels when nothing changes.
    if (m_showAllChecks == show)
        return;
    m_showAllChecks = show;
    rebuildNotes();
}

QStringList CompactReplyReview::visibleNotes() const
{
    QStringList notes;
    for (const QLabel* label : m_noteLabels)
        notes.append(label->text());
    return notes;
}

QStringList CompactReplyReview::contextLines() const
{
    return m_contextLines;
}

void CompactReplyReview::rebuildHeader()
{
    // m_look has to be replaced before the icon repaints, since the icon reads it while painting.
    // Wrapping the state in std::optional gives both branches a common type, as a bare enum value
    // and nullopt have none.
    m_look = verificationLook(m_report ? std::optional(m_report->state()) : std::nullopt);
    m_title->setText(m_look.blockTitle);
    m_icon->update();
}

void CompactReplyReview::rebuildNotes()
{
    clearLayout(m_notesLayout);
    // clearLayout has just deleted these labels; leaving them listed would make visibleNotes read
    // freed memory.
    m_noteLabels.clear();
    const QList<QString> notes = compactReviewNotes(m_report);
    // Happens only with a report at hand, because compactReviewNotes returns one note when there
    // is none. The line is recorded like a note so that visibleNotes reports it too.
    if (notes.isEmpty()) {
        QLabel* line = makeLine(u"Check the final wording in your Mail draft before sending."_s, smallFont(),
                                VelmTheme::secondaryText());
        m_noteLabels.append(line);
        m_notesLayout->addWidget(line);
        m_countButton->hide();
        return;
    }
    // Five notes give 2 rows while collapsed and 5 when expanded; one or two notes are shown in
    // full either way.
    const qsizetype shown = m_showAllChecks || notes.size() <= 2 ? notes.size() : 2;
    for (qsizetype i = 0; i < shown; ++i) {
        QLabel* label = nullptr;
        m_notesLayout->addWidget(makeNoteRow(notes[i], label));
        m_noteLabels.append(label);
    }
    // Tests the total and not the number hidden, so the button stays for collapsing the list
    // again. Three notes while collapsed read "1 more check", five read "3 more checks".
    if (notes.size() >= 3) {
        m_countButton->setText(m_showAllChecks ? u"Show fewer checks"_s
                                               : forCount(notes.size() - 2, u"%1 more check"_s, u"%1 more checks"_s)
                                                     .arg(QLocale().toString(notes.size() - 2)));
        // The new caption may be wider or narrower, so the layout is told to ask for the size
        // again.
        m_countButton->updateGeometry();
        m_countButton->show();
    } else {
        m_countButton->hide();
    }
}

// Fills the section even while it is collapsed, so opening it only changes visibility. Each text
// is also kept in m_contextLines, because a source name may be elided on screen and its label is
// not a QLabel; contextLines() therefore returns names in full.
void CompactReplyReview::rebuildContext()
{
    clearLayout(m_contextLayout);
    m_contextLines.clear();
    const QFont font = smallFont();
    m_contextLayout->addWidget(makeLine(m_approach, font, VelmTheme::secondaryText()));
    m_contextLines.append(m_approach);
    // std::as_const keeps the range-based loop from detaching, and so copying, a shared list.
    for (const QString& name : std::as_const(m_sourceNames)) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* icon = new LineSymbol(font);
        icon->set(u"doc.text"_s, VelmTheme::secondaryText());
        layout->addWidget(icon, 0, Qt::AlignTop);
        layout->addWidget(new LineLimitedLabel(name, font, VelmTheme::secondaryText(), 2), 1);
        m_contextLayout->addWidget(row);
        m_contextLines.append(name);
    }
    const QString closing = u"These are local checks and selected sources, not a guarantee of accuracy."_s;
    m_contextLayout->addWidget(makeLine(closing, font, VelmTheme::secondaryText()));
    m_contextLines.append(closing);
}

// MARK: indicator

ReplyVerificationIndicator::ReplyVerificationIndicator(ReplyVerificationReport report, AppTypography& typography,
                                                       QWidget* parent)
    : PlainSymbolButton(QString(), QString(), AppTypography::systemFont(11, QFont::Medium), QColor(), parent),
      m_typography(typography)
{
    // The base class was given an empty text and an invalid colour; setReport below supplies the
    // real ones before the badge is first shown. m_typography is held by reference, so the
    // AppTypography passed in must outlive the badge.
    setToolTip(u"Inspect factual checks and supporting excerpts. These checks do not guarantee correctness."_s);
    setReport(std::move(report));
    connect(this, &QAbstractButton::clicked, this, &ReplyVerificationIndicator::inspect);
}

// Changes the badge alone. A sheet that is already open keeps the rows built from the earlier
// report, and the next one opened shows the new report.
void ReplyVerificationIndicator::setReport(ReplyVerificationReport report)
{
    m_report = std::move(report);
    // Read from the member, as the parameter has been moved from.
    const ReplyVerificationReport::State state = m_report.state();
    const ReplyVerificationLook look = verificationLook(state);
    setText(look.indicatorLabel);
    setAccessibleName(look.indicatorLabel);
    setSymbol(look.indicatorIcon);
    setColor(state == ReplyVerificationReport::State::ready ? VelmTheme::teal() : VelmTheme::coral());
    updateGeometry();
}

void ReplyVerificationIndicator::inspect()
{
    // One sheet at a time: while one is open, further clicks do nothing.
    if (m_details)
        return;
    // Parented to the window that contains the badge, which is the window a window-modal sheet
    // blocks.
    auto* details = new ReplyVerificationDetails(m_report, m_typography, window());
    details->setAttribute(Qt::WA_DeleteOnClose);
    m_details = details;
    // However the sheet ends: finished, or destroyed with its window.
    auto ended = [this, details] {
        // Runs for finished and again for destroyed, but only the first call finds its own pointer
        // in m_details, so inspectingChanged(false) is emitted once per sheet. If another sheet
        // was opened in between, the late call from the old one leaves it alone. The pointer is
        // only compared, never followed, because the sheet may be half destroyed by then.
        if (m_details != details)
            return;
        m_details = nullptr;
        Q_EMIT inspectingChanged(false);
    };
    connect(details, &QDialog::finished, this, ended);
    connect(details, &QObject::destroyed, this, ended);
    // Sent after m_details is set, so a slot that asks inspecting() gets true.
    Q_EMIT inspectingChanged(true);
    details->open();
}

// MARK: details sheet

ReplyVerificationDetails::ReplyVerificationDetails(const ReplyVerificationReport& report, AppTypography& typography,
                                                   QWidget* parent, const QLocale& locale, const QTimeZone& zone)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    // The size never follows the content: a long report scrolls inside the sheet.
    setFixedSize(sheetSize);
    QPalette palette = VelmTheme::darkPalette();
    // Highlight is the role Qt uses behind selected text, and claim sentences and excerpts can be
    // selected.
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setFont(bodyFont());
    VelmControlSize::set(this, ControlSize::regular);

    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::floating, Qt::transparent, this);
    // The backdrop is in no layout, so its place below the other children is set here and its size
    // in resizeEvent.
    m_backdrop->lower();

    const ReplyVerificationLook look = verificationLook(report.state());
    setWindowTitle(look.detailsTitle);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    m_title = makePlainLabel(look.detailsTitle, typography.font(AppTypography::Weight::semibold, 20),
                             VelmTheme::primaryText());
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_done = new VelmButton(u"Done"_s);
    new VelmButtonFocus(m_done, 10);
    // Takes the same path as Escape, so both end in QDialog::finished, which the badge listens to.
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(makeLine(u"Checks match supported claim types against the context supplied for this reply. "
                               u"They cannot confirm live business records or guarantee accuracy."_s,
                               smallFont(), VelmTheme::secondaryText()));
    m_checked = makeLine(checkedAtLine(report.checkedAt, locale, zone), smallFont(), VelmTheme::secondaryText());
    column->addWidget(m_checked);

    auto* scroll = new QScrollArea;
    // The content takes the viewport's width, so long lines wrap instead of running out sideways
    // where no scroll bar could reach them.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto* list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    contentColumn->addWidget(list);
    // Takes up spare height so that a few rows stay at the top. It sits in the outer column,
    // leaving m_list with nothing but rows.
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills its widget's background: keep the glass visible.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Rows go from general to particular: limited coverage, context warnings, then the claims. The
    // line for a report without claims can therefore stand below warnings.
    if (report.coverageLimited)
        m_list->addWidget(makeLine(u"Some wording, languages or long replies exceed the local checker’s coverage."_s,
                                   bodyFont(), VelmTheme::coral()));
    for (const QString& warning : report.contextWarnings)
        m_list->addWidget(makeLine(warning, bodyFont(), VelmTheme::coral()));
    if (report.claims.isEmpty())
        m_list->addWidget(makeLine(u"No supported high-risk claim patterns were detected. Review the wording before use."_s,
                                   bodyFont(), VelmTheme::secondaryText()));
    for (const ReplyVerificationReport::Claim& claim : report.claims)
        m_list->addWidget(makeClaimCard(claim, locale, zone));
}

QList<QWidget*> ReplyVerificationDetails::listRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* widget = m_list->itemAt(i)->widget())
            rows.append(widget);
    return rows;
}

void ReplyVerificationDetails::resizeEvent(QResizeEvent* event)
{
    // Qt holds back a hidden widget's resize event until it is shown, so the setFixedSize call in
    // the constructor doesn't lead here before m_backdrop exists.
    m_backdrop->setGeometry(rect());
    QDialog::resizeEvent(event);
}

// Returns a card without a parent; adding it to m_list hands it to the sheet. From top to bottom
// it holds category and verdict, the sentence, a removal notice if one applies, the reason, and
// one box per piece of evidence, so a claim without evidence simply ends after its reason.
QWidget* ReplyVerificationDetails::makeClaimCard(const ReplyVerificationReport::Claim& claim, const QLocale& locale,
                                                 const QTimeZone& zone)
{
    auto* card = new VelmGlassCard(12, false);
    // Gives each card a name derived from its claim, by which findChild can locate it.
    card->setObjectName(u"claim-%1"_s.arg(claim.id));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    const QFont labelBold = AppTypography::systemFont(11, QFont::DemiBold);
    auto* header = new QHBoxLayout;
    header->addWidget(makePlainLabel(claim.category, labelBold, VelmTheme::primaryText()), 0, Qt::AlignVCenter);
    header->addStretch(1);
    const VerdictLook verdict = verdictLook(claim.verdict);
    header->addWidget(makePlainLabel(verdict.label, bodyFont(), verdict.color), 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(makeSelectableText(claim.sentence, bodyFont(), VelmTheme::primaryText()));
    if (claim.removed)
        column->addWidget(makeLine(u"Removed from the new draft. Review the remaining reply."_s, bodyFont(),
                                   VelmTheme::coral()));
    column->addWidget(makeLine(claim.reason, smallFont(), VelmTheme::secondaryText()));

    for (const ReplyVerificationReport::Evidence& evidence : claim.evidence) {
        auto* box = new EvidenceBox;
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(8, 8, 8, 8);
        inner->setSpacing(3);
        inner->addWidget(makeLine(evidence.name, labelBold, VelmTheme::primaryText()));
        // The date is optional; without one the excerpt follows the source name directly.
        if (evidence.savedAt)
            inner->addWidget(makeLine(evidenceDateLine(*evidence.savedAt, locale, zone), smallFont(),
                                      VelmTheme::secondaryText()));
        inner->addWidget(makeSelectableText(evidence.excerpt, smallFont(), VelmTheme::primaryText()));
        column->addWidget(box);
    }
    return card;
}

// MARK: confirmation

QString reviewConfirmationText(const ReplyVerificationReport& report)
{
    // Starts from a copy of the warnings, so appending leaves the report unchanged.
    QStringList items = report.contextWarnings;
    const QList<ReplyVerificationReport::Claim> attention = report.attention();
    // With one warning, six claims needing attention and limited coverage, the text lists 1 + 4 +
    // 1 = 6 items and leaves out the last two claims. The explicit qsizetype lets std::min compare
    // the list size with the int 4.
    for (qsizetype i = 0; i < std::min<qsizetype>(attention.size(), 4); ++i)
        items.append(u"• "_s + attention[i].sentence + u"\n"_s + attention[i].reason);
    if (report.coverageLimited)
        items.append(u"Some wording is outside the local checker's coverage."_s);
    return items.join(u"\n\n"_s) + u"\n\nContinue only after confirming the details yourself."_s;
}

bool confirmUseAfterReview(const ReplyVerificationReport& report, QWidget* parent)
{
    if (report.state() == ReplyVerificationReport::State::ready)
        return true;
    // On the heap and watched: the panel that parents it can be retired
    // while the alert waits (a configuration change, quitting), and then
    // takes the alert with it.
    QPointer<QMessageBox> alert = new QMessageBox(parent);
    VelmTheme::darken(*alert);
    alert->setText(u"Review the facts before using this reply"_s);
    alert->setInformativeText(reviewConfirmationText(report));
    // Claim sentences and reasons are model output: never rich text.
    alert->setTextFormat(Qt::PlainText);
    // setInformativeText creates this label, so the search must come after it. The name is the one
    // Qt gives the label internally, hence the check for a null result.
    if (auto* informative = alert->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* cancel = alert->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    QPushButton* use = alert->addButton(u"Use after review"_s, QMessageBox::AcceptRole);
    // Both Enter on the untouched alert and Escape mean Cancel, so going ahead takes a deliberate
    // choice.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->exec();
    // The alert was deleted along with its parent during exec(). No answer can be read from it,
    // and that counts as a refusal.
    if (!alert)
        return false;
    // Must be read before the alert is deleted. Cancel and Escape both yield false, since only the
    // `use` button compares equal.
    const bool confirmed = alert->clickedButton() == use;
    // Deleted by hand because exec() only hides the box, and with a null parent nothing else would
    // free it.
    delete alert.data();
    return confirmed;
}

} // namespace scrivla
