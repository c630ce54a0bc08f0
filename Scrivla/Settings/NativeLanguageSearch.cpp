/*
 * Narrows a fixed list of languages by typed text and hands the chosen code to a callback. The
 * constructor builds the candidates once, with folded copies of code and name, and leaves the
 * excluded codes out. Each change of the text runs showResults(), which rebuilds the row buttons
 * from results(); Return runs submit(), which judges the same results(). A row click and submit()
 * both end in m_add, and the candidates stay as they are afterwards, so a pick does not take its
 * own row away.
 */
#include "NativeLanguageSearch.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// One result: the name on one line and a teal plus, all clickable.
class LanguageResultRow final : public QAbstractButton {
public:
    LanguageResultRow(const QString& code, const QString& name) : m_code(code)
    {
        setText(name);
        setAccessibleName(name);
        // Focus by Tab only: a click on a row leaves the keyboard focus where it was, normally in
        // the search field.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(29);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        new VelmButtonFocus(this, 6);
    }

    const QString& code() const { return m_code; }
    // The width is the view's 290 less the column's margins of 12 on either side, so 266.
    QSize sizeHint() const override { return {NativeLanguageSearch::width - 24, 29}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown())
            painter.fillRect(rect(), VelmTheme::white(0.06));
        const QRectF plus(width() - 9 - 10, (height() - 10) / 2.0, 10, 10);
        SymbolImage::paint(painter, plus, u"plus"_s, VelmTheme::teal());
        painter.setPen(VelmTheme::primaryText());
        painter.setFont(font());
        // The text keeps clear of the plus: in a row 266 wide it runs from 9 to 241, and the plus
        // starts 6 further on, at 247. A longer name is cut with an ellipsis.
        const QRect text = rect().adjusted(9, 0, -9 - 10 - 6, 0);
        painter.drawText(text, Qt::AlignLeading | Qt::AlignVCenter,
                         fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
    }

    // paintEvent reads underMouse() for the hover fill, so entering has to ask for a repaint, as
    // leaving does.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }

    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString m_code;
};

// The search row's glass control background.
class SearchRow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VelmGlassControl::paint(painter, QRectF(rect()), 9, this, false, false);
    }
};

} // namespace

NativeLanguageSearch::NativeLanguageSearch(QStringList excluding, std::function<void(const QString&)> add,
                                           QWidget* parent, std::optional<QStringList> codes)
    : QWidget(parent), m_add(std::move(add))
{
    // Only a missing list falls back to the translation codes; a given but empty one is used as it
    // is and leaves nothing to find.
    for (const QString& code : codes ? *codes : TranslationLanguages::codes()) {
        if (excluding.contains(code))
            continue;
        const QString name = TranslationLanguages::name(code);
        // Folded with the same flags as the query in results(), since the two are compared as
        // plain text.
        m_candidates.push_back(
            {code, name, text::folded(code, true, true), text::folded(name, true, true)});
    }

    setFixedWidth(width);
    setPalette(VelmTheme::darkPalette());
    setFont(AppTypography::systemFont(11, QFont::Medium));
    VelmChromeKey::set(this, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* search = new SearchRow;
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(6);
    searchRow->addWidget(makeSymbolLabel(u"magnifyingglass"_s, 12, VelmTheme::secondaryText()));
    m_field = new QLineEdit;
    m_field->setPlaceholderText(u"Search languages"_s);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    searchRow->addWidget(m_field, 1);
    column->addWidget(search);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(listHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar shows only when the results overflow, as an indicator would.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    m_rows->setAlignment(Qt::AlignTop);
    // This label stays in the layout for good and is only shown or hidden; showResults() replaces
    // just the buttons around it.
    m_empty = makePlainLabel(u"No languages found"_s, AppTypography::systemFont(10), VelmTheme::secondaryText());
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 20, 0, 20);
    m_rows->addWidget(m_empty);
    scroll->setWidget(m_list);
    column->addWidget(scroll);

    connect(m_field, &QLineEdit::textChanged, this, &NativeLanguageSearch::showResults);
    connect(m_field, &QLineEdit::returnPressed, this, &NativeLanguageSearch::submit);
    // The first fill, which needs the field, the layout and the empty label made above.
    showResults();
}

QStringList NativeLanguageSearch::results() const
{
    // A query of spaces alone trims to nothing and so lists every candidate.
    const QString search = text::folded(text::trimmed(m_field->text()), true, true);
    QStringList codes;
    for (const Candidate& candidate : m_candidates)
        if (search.isEmpty() || candidate.foldedName.contains(search) || candidate.foldedCode.contains(search))
            codes.append(candidate.code);
    return codes;
}

// Looks first for an exact code or name among the listed results, so a full name wins even when
// longer names contain it. Without one, it adds only a sole remaining result; with several or
// none, Return does nothing.
void NativeLanguageSearch::submit()
{
    const QString search = text::trimmed(m_field->text());
    if (search.isEmpty())
        return;
    // Codes are compared with accents kept: "dé" may list the code "de", but does not count as
    // typing it exactly.
    const QString byCase = text::folded(search, true, false);
    const QString byCaseAndAccent = text::folded(search, true, true);
    const QStringList codes = results();
    for (const QString& code : codes) {
        // The search cannot miss, because results() takes its codes from m_candidates.
        const auto candidate = std::ranges::find(m_candidates, code, &Candidate::code);
        if (text::folded(code, true, false) == byCase || candidate->foldedName == byCaseAndAccent) {
            m_add(code);
            return;
        }
    }
    if (codes.size() == 1)
        m_add(codes.first());
}

// The cast leaves out the empty label, which shares the layout with the buttons.
QList<QAbstractButton*> NativeLanguageSearch::rows() const
{
    QList<QAbstractButton*> rows;
    for (int index = 0; index < m_rows->count(); ++index)
        if (auto* row = qobject_cast<QAbstractButton*>(m_rows->itemAt(index)->widget()))
            rows.append(row);
    return rows;
}

void NativeLanguageSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

void NativeLanguageSearch::showResults()
{
    for (QAbstractButton* row : rows()) {
        // Taken out of the layout at once, so that rows() no longer reports a button that is
        // waiting to be deleted.
        m_rows->removeWidget(row);
        // Hidden at once: deleting waits for the loop, and until then it would be drawn under the new rows.
        row->hide();
        row->deleteLater();
    }
    const QStringList codes = results();
    m_empty->setVisible(codes.isEmpty());
    for (const QString& code : codes) {
        const auto candidate = std::ranges::find(m_candidates, code, &Candidate::code);
        auto* row = new LanguageResultRow(code, candidate->name);
        // The code is captured by value, as the local list is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, code] { m_add(code); });
        m_rows->addWidget(row);
    }
}

} // namespace scrivla
