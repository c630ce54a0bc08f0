/*
 * Shows the selected fixture's records as side-by-side cards and sends the evaluator's edits and
 * choice back to the model. The model holds all lasting state; the cards keep just widget pointers
 * and the keys needed to look that state up. Each `changed` signal runs `update`, which rebuilds
 * the cards if the list of record ids differs and then refreshes labels, editors and edit counts
 * in place. A user's action takes the same path: a handler copies the model's map, alters it and
 * sets it, and the resulting signal brings the widgets up to date.
 */
#include "WritingEvaluationResultSets.h"

#include "WritingEvaluationModel.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include "ScrivlaCore/Usage/WritingEvaluationScore.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::StringLiterals;

namespace {

// Plain text format is set explicitly because drafts and error messages pass through here: left to
// detect the format, a label would render text that looks like markup instead of showing its
// characters.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The greeting and sign-off checks share the word for success, while the caller supplies the word
// for failure.
QString verdict(bool matches, const QString& otherwise)
{
    return matches ? u"matches"_s : otherwise;
}

} // namespace

QString WritingEvaluationResultSets::scoreLine(const WritingEvaluationScore& score)
{
    // The language check has three outcomes: an empty value means it reached no answer and must be
    // tested before the value is read, since dereferencing it when empty is undefined.
    const QString language = !score.languageMatches ? u"uncertain"_s
                             : *score.languageMatches ? u"matches"_s
                                                      : u"needs review"_s;
    return counted(score.words, u"word"_s, u"words"_s) + u" · language "_s + language + u" · greeting "_s
           + verdict(score.greetingMatches, u"review"_s) + u" · sign-off "_s
           + verdict(score.closingMatches, u"review"_s) + u" · required facts "_s
           + (score.anchorsCovered ? u"covered"_s : u"review"_s);
}

// Both times come in as milliseconds and are shown in seconds with two decimals, so 3420 and 870
// give 3.42 s and 0.87 s. Without a first preview that part is dropped rather than shown as zero.
QString WritingEvaluationResultSets::timingLine(double elapsedMs, std::optional<double> firstPreviewMs)
{
    // Point decimals whatever the locale.
    QString line = QString::asprintf("Complete %.2f s", elapsedMs / 1000.0);
    if (firstPreviewMs)
        line += QString::asprintf(" \u00B7 preview %.2f s", *firstPreviewMs / 1000.0);
    return line;
}

// Until the arms are revealed the name depends on the position alone, so it gives no hint of which
// arm a card holds. Position 0 is set A and any other position is set B.
QString WritingEvaluationResultSets::setLabel(qsizetype position, bool personalized, bool reveal)
{
    if (reveal)
        return personalized ? u"Personalized"_s : u"Unpersonalized"_s;
    return position == 0 ? u"Draft set A"_s : u"Draft set B"_s;
}

WritingEvaluationResultSets::WritingEvaluationResultSets(WritingEvaluationModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    // The hint is added to the row here because the first `update` does no rebuild when the model
    // has no records: the empty id list already equals `m_shownIDs`.
    m_empty = plainLabel(u"Run the synthetic benchmark to compare two blinded sets of replies. Results stay in "
                         u"memory until you explicitly export them."_s,
                         AppTypography::systemFont(12), VelmTheme::secondaryText(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_row->addWidget(m_empty);
    connect(&m_model, &WritingEvaluationModel::changed, this, &WritingEvaluationResultSets::update);
    update();
}

// Runs on every model change, including each keystroke in an editor. The comparison covers ids and
// their order, not the content of the records: suggestions, scores, error and timing are read only
// while a card is built, so a record that changed under the same id would keep its old card.
void WritingEvaluationResultSets::update()
{
    const QList<WritingEvaluationRecord> records = m_model.selectedResults();
    QStringList ids;
    for (const WritingEvaluationRecord& record : records)
        ids.append(record.id);
    if (ids != m_shownIDs)
        rebuild(records);
    // Also needed straight after a rebuild, because `makeCard` and `makeDraft` leave the set
    // label, the editor text and the edit count empty.
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        Card& card = m_cards[i];
        card.label->setText(setLabel(i, card.personalized, m_model.reveal()));
        for (Draft& draft : card.drafts)
            refreshDraft(draft);
    }
}

void WritingEvaluationResultSets::rebuild(const QList<WritingEvaluationRecord>& records)
{
    // Cleared before the widgets go, so that no card or draft is left holding pointers to widgets
    // about to be deleted.
    m_cards.clear();
    // Taking an item out of the layout hands over the item but not its widget, so the two are
    // disposed of separately. The hint label is spared because it is reused whenever the records
    // become empty again.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (item->widget() && item->widget() != m_empty) {
            // Deferred deletion leaves the old card a child of this widget until control returns
            // to the event loop, so it is hidden now to keep it from showing beside the new ones.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    m_shownIDs.clear();
    m_empty->setVisible(records.isEmpty());
    if (records.isEmpty())
        m_row->addWidget(m_empty);
    m_cards.reserve(records.size());
    for (const WritingEvaluationRecord& record : records) {
        m_shownIDs.append(record.id);
        // The card is stored first and then filled through the reference to the last element. That
        // reference is used only within this pass; the signal handlers capture ids and keys by
        // value, so they do not depend on where the list keeps its cards.
        m_cards.append(Card{record.id, record.personalized, nullptr, {}});
        QWidget* card = makeCard(record, m_cards.back());
        m_row->addWidget(card, 1, Qt::Alignment());
        // Not a turn later: the window may be on screen already.
        card->show();
    }
}

// Builds the widgets of one record and fills in `card.label` and `card.drafts`, which `update`
// later works through. The drafts scroll, while the label above and the timing and button below
// stay in view.
QWidget* WritingEvaluationResultSets::makeCard(const WritingEvaluationRecord& record, Card& card)
{
    auto* frame = new VelmGlassCard(12, false, this);
    frame->setObjectName(u"evaluationSet"_s);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    card.label = plainLabel(QString(), AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::primaryText(), frame);
    layout->addWidget(card.label);

    auto* scroll = new QScrollArea(frame);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A permanent bar keeps the width for wrapped text the same when an editor is unfolded and the
    // content grows taller.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* drafts = new QVBoxLayout(content);
    drafts->setContentsMargins(0, 0, 0, 0);
    drafts->setSpacing(8);
    card.drafts.reserve(record.suggestions.size());
    for (qsizetype i = 0; i < record.suggestions.size(); ++i) {
        card.drafts.append(Draft{});
        drafts->addWidget(makeDraft(record, i, card.drafts.back()));
    }
    // Comes after the drafts and does not replace them: a record with both suggestions and an
    // error shows both.
    if (record.error)
        drafts->addWidget(plainLabel(*record.error, AppTypography::systemFont(12), VelmTheme::coral(), content));
    drafts->addStretch(1);
    scroll->setWidget(content);
    // Set after `setWidget`, which turns the filling on: the drafts stand on
    // the card, not on a black ground.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    layout->addWidget(plainLabel(timingLine(record.elapsedMs, record.firstPreviewMs), AppTypography::systemFont(10),
                                 VelmTheme::secondaryText(), frame));
    auto* choose = new VelmButton(u"I would send this set"_s, VelmButton::Style::quiet, frame);
    choose->setFont(AppTypography::systemFont(10));
    // Stores one choice per fixture, so picking the other set replaces the earlier pick. The id is
    // captured by value because the record reference does not outlive the rebuild.
    connect(choose, &QAbstractButton::clicked, this, [this, id = record.id] {
        QMap<QString, QString> choices = m_model.choices();
        choices.insert(m_model.fixtureID(), id);
        m_model.setChoices(std::move(choices));
    });
    layout->addWidget(choose, 0, Qt::AlignLeft);
    return frame;
}

// Requires a position within `record.suggestions`. The generated text is kept in the draft, both
// as the editor's content while there is no edit and as the base for counting word edits.
QWidget* WritingEvaluationResultSets::makeDraft(const WritingEvaluationRecord& record, qsizetype position, Draft& draft)
{
    draft.key = record.editKey(position);
    draft.generated = record.suggestions[position].text;

    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    QLabel* text = plainLabel(draft.generated, AppTypography::systemFont(12), VelmTheme::primaryText(), row);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text);
    // The score line is left out when the record has fewer scores than suggestions.
    if (position < record.scores.size())
        layout->addWidget(plainLabel(scoreLine(record.scores[position]), AppTypography::systemFont(10),
                                     VelmTheme::secondaryText(), row));

    auto* disclosure = new DisclosureButton(u"Edit this synthetic draft"_s, AppTypography::systemFont(10),
                                            VelmTheme::primaryText(), VelmTheme::secondaryText(), row);
    layout->addWidget(disclosure, 0, Qt::AlignLeft);
    auto* box = new QWidget(row);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(4);
    // The editor on a glass card with room around its text, as the program's
    // other editors on dark cards.
    auto* editorCard = new VelmGlassCard(10, false, box);
    auto* editorLayout = new QVBoxLayout(editorCard);
    editorLayout->setContentsMargins(8, 8, 8, 8);
    draft.editor = new QPlainTextEdit(editorCard);
    draft.editor->setFont(AppTypography::systemFont(10));
    draft.editor->setMinimumHeight(100);
    draft.editor->setFrameShape(QFrame::NoFrame);
    draft.editor->viewport()->setAutoFillBackground(false);
    draft.editor->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    draft.exact = new ExactPlainText(draft.editor);
    editorLayout->addWidget(draft.editor);
    boxLayout->addWidget(editorCard);
    draft.wordEdits = plainLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText(), box);
    boxLayout->addWidget(draft.wordEdits);
    box->setVisible(false);
    layout->addWidget(box);
    connect(disclosure, &QAbstractButton::toggled, box, &QWidget::setVisible);

    const QString key = draft.key;
    // Typing stores the whole text under this draft's key, which signals `changed` and leads back
    // to `refreshDraft` with the same text. The map is copied first because the model hands it out
    // read-only and signals only through its setter.
    connect(draft.exact, &ExactPlainText::edited, this, [this, key](const QString& text) {
        QMap<QString, QString> edited = m_model.editedTexts();
        edited.insert(key, text);
        m_model.setEditedTexts(std::move(edited));
    });

    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // The colour is written with its alpha part, so a translucent hairline stays translucent in
    // the style sheet.
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(VelmTheme::hairline().name(QColor::HexArgb)));
    layout->addWidget(divider);
    return row;
}

// The presence of the key decides whether there is an edit, not a difference in text. An editor
// that was cleared therefore stays empty instead of falling back to the generated draft, and text
// typed back to the original still shows the count line.
void WritingEvaluationResultSets::refreshDraft(Draft& draft)
{
    const auto edited = m_model.editedTexts().constFind(draft.key);
    const bool hasEdit = edited != m_model.editedTexts().constEnd();
    const QString shown = hasEdit ? *edited : draft.generated;
    // Only when the model holds something else: never under the caret.
    draft.exact->setText(shown);
    draft.wordEdits->setVisible(hasEdit);
    if (hasEdit)
        draft.wordEdits->setText(counted(WritingEvaluationScore::wordEdits(draft.generated, *edited), u"word edit"_s,
                                         u"word edits"_s)
                                 + u" from the generated draft"_s);
}

} // namespace scrivla
