/*
 * Builds the row of chips offered beside a reply: quick confirm and decline answers, translation,
 * online research and a stop button. The owner pushes a full snapshot of state through setInputs,
 * which either rebuilds the layout or only refreshes selection, enablement and visibility. Clicks
 * travel the other way, through callbacks handed over at construction, and the row changes none of
 * its own state on a click. The free functions hold the small decisions about filtering,
 * selection, wording and target language, so they work without a widget.
 */
#include "ReplyAlternativesRow.h"

#include "QuickAnswerButton.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SystemColors.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace scrivla {

namespace {

// The icon's side is the font's ascent, so a symbol scales with text of the given point size and
// weight.
qreal symbolSide(qreal points, QFont::Weight weight = QFont::Normal)
{
    return QFontMetricsF(AppTypography::systemFont(points, weight)).ascent();
}

// A chip that shares the row's width with its neighbours.
void makeFlexible(QAbstractButton* chip)
{
    chip->setFixedHeight(ReplyAlternativesRow::chipHeight);
    chip->setMinimumWidth(0);
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new VelmButtonFocus(chip, 8);
}

} // namespace

// Keeps only confirm and decline, in the order given; other intents are dropped, and an empty
// result simply leaves the row without quick chips.
QList<QuickReplyAction> rowQuickActions(const QList<QuickReplyAction>& actions)
{
    QList<QuickReplyAction> shown;
    for (const QuickReplyAction& action : actions)
        if (action.intent() == QuickReplyIntent::confirm || action.intent() == QuickReplyIntent::decline)
            shown.append(action);
    return shown;
}

// A non-empty short answer deselects the chip even when its intent is the current one, so confirm
// with "Yes, at 3" lights nothing.
bool quickAnswerSelected(QuickReplyIntent action, QuickReplyIntent current, const QString& shortAnswer)
{
    return action == current && shortAnswer.isEmpty();
}

QString translateHelp(bool needsTranslation)
{
    return u"Translate this email · "_s
           + (needsTranslation ? u"recommended for this language"_s : u"read in your native language"_s);
}

// The first native language wins over the locale. With an empty list a German locale gives "de";
// the C locale names no real language, so it falls through to "en".
QString translationTarget(const QStringList& nativeLanguages, const QLocale& locale)
{
    if (!nativeLanguages.isEmpty())
        return nativeLanguages.first();
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage) {
        const QString code = QLocale::languageToCode(locale.language());
        if (!code.isEmpty())
            return code;
    }
    return u"en"_s;
}

StopAction stopAction(bool loading)
{
    return loading ? StopAction::closePanel : StopAction::cancelWork;
}

ReplyAlternativesRow::ReplyAlternativesRow(ReplyAlternativesActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Children from the start: only some of them are in the row at a time.
    m_space = new QWidget(this);
    m_space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_space->setMinimumWidth(0);

    m_translate = new QuickAnswerButton(new TintedSymbol(u"translate"_s, symbolSide(14)), this);
    m_translate->setAccent(VelmTheme::teal());
    m_translate->setAccessibleName(u"Translate email"_s);
    makeFlexible(m_translate);
    // Each callback may be empty, and calling an empty std::function throws, hence the test before
    // the call.
    connect(m_translate, &QAbstractButton::clicked, this, [this] {
        if (m_actions.translate)
            m_actions.translate();
    });

    auto* research = new QWidget;
    auto* researchRow = new QHBoxLayout(research);
    researchRow->setContentsMargins(0, 0, 0, 0);
    researchRow->setSpacing(6);
    researchRow->addWidget(new TovinEngineIcon(17), 0, Qt::AlignVCenter);
    m_researchText = makePlainLabel(u"Research"_s, AppTypography::systemFont(10), SystemColors::blue());
    researchRow->addWidget(m_researchText, 0, Qt::AlignVCenter);
    m_research = new QuickAnswerButton(research, this);
    m_research->setAccent(SystemColors::blue());
    m_research->setAccessibleName(u"Tovin Engine"_s);
    m_research->setToolTip(u"Tovin Engine uses online AI and sends this reply’s context to the cloud"_s);
    makeFlexible(m_research);
    connect(m_research, &QAbstractButton::clicked, this, [this] {
        if (m_actions.research)
            m_actions.research();
    });

    m_stop = new ReplyAuxiliaryButton(8, new TintedSymbol(u"stop.fill"_s, symbolSide(10)), this);
    m_stop->setFixedSize(30, chipHeight);
    m_stop->setToolTip(u"Cancel preparation"_s);
    m_stop->setAccessibleName(u"Cancel preparation"_s);
    new VelmButtonFocus(m_stop, 8);
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_actions.stop)
            m_actions.stop();
    });

    rebuild();
}

// Equal inputs return early, so the owner may call this on every change. Chips are recreated only
// when the message kind or the quick actions differ; a change such as isBusy keeps the existing
// widgets.
void ReplyAlternativesRow::setInputs(const ReplyAlternativesInputs& inputs)
{
    if (m_inputs == inputs)
        return;
    // Must be worked out before m_inputs is overwritten, or the comparison would never find a
    // difference.
    const bool reorder = inputs.isNewMessage != m_inputs.isNewMessage || inputs.quickActions != m_inputs.quickActions;
    m_inputs = inputs;
    if (reorder)
        rebuild();
    else
        refresh();
}

// Empties the layout and fills it again in order: quick chips, then translate or the spacer, then
// research and stop. Ends in refresh, because new chips carry no selection or enabled state yet.
void ReplyAlternativesRow::rebuild()
{
    // Deleting a layout item leaves its widget alive as a child of the row, so translate,
    // research, stop and the spacer can be added again. The quick chips are deleted separately.
    while (QLayoutItem* item = m_row->takeAt(0))
        delete item;
    qDeleteAll(m_quickChips);
    m_quickChips.clear();

    // m_quickActions and m_quickChips stay parallel: refresh reads the intent for chip i from
    // action i, so both must change together.
    m_quickActions = m_inputs.isNewMessage ? QList<QuickReplyAction>() : rowQuickActions(m_inputs.quickActions);
    for (const QuickReplyAction& action : std::as_const(m_quickActions)) {
        const bool confirm = action.intent() == QuickReplyIntent::confirm;
        auto* chip = new QuickAnswerButton(
            new TintedSymbol(confirm ? u"checkmark"_s : u"xmark"_s, symbolSide(13, QFont::Medium)));
        chip->setAccent(confirm ? VelmTheme::teal() : VelmTheme::coral());
        chip->setAccessibleName(action.title());
        chip->setToolTip(action.title() + u" · prepare a reply using this email and your context"_s);
        makeFlexible(chip);
        const QuickReplyIntent intent = action.intent();
        connect(chip, &QAbstractButton::clicked, this, [this, intent] {
            if (m_actions.quickAnswer)
                m_actions.quickAnswer(intent);
        });
        m_quickChips.append(chip);
        m_row->addWidget(chip, 1);
        chip->show();
    }
    if (m_inputs.isNewMessage) {
        // Out of the layout it is still a child of the row and would keep its old place on screen
        // unless hidden.
        m_translate->hide();
        m_row->addWidget(m_space, 1);
        m_space->show();
        // Only the icon and its word, with room on either side, at the end.
        m_research->content()->setContentsMargins(10, 0, 10, 0);
        m_research->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_row->addWidget(m_research, 0);
    } else {
        m_space->hide();
        m_row->addWidget(m_translate, 1);
        m_translate->show();
        // Undoes the new-message margins and fixed width, since the same button serves both
        // layouts.
        m_research->content()->setContentsMargins(0, 0, 0, 0);
        m_research->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_row->addWidget(m_research, 1);
    }
    m_researchText->setVisible(m_inputs.isNewMessage);
    m_research->updateGeometry();
    m_row->addWidget(m_stop, 0);
    refresh();
}

// Needs the chips to match m_inputs already. Translate follows canGenerate while research follows
// canSubmit, and a demonstration disables both.
void ReplyAlternativesRow::refresh()
{
    for (qsizetype i = 0; i < m_quickChips.size(); ++i) {
        QuickAnswerButton* chip = m_quickChips[i];
        chip->setSelected(quickAnswerSelected(m_quickActions[i].intent(), m_inputs.intent, m_inputs.shortAnswer));
        chip->setEnabled(m_inputs.canGenerate);
    }
    m_translate->setSelected(m_inputs.isTranslating);
    m_translate->setEnabled(m_inputs.canGenerate && !m_inputs.isDemo);
    m_translate->setToolTip(translateHelp(m_inputs.needsTranslation));
    m_research->setSelected(m_inputs.isResearching);
    m_research->setEnabled(m_inputs.canSubmit && !m_inputs.isDemo);
    // Hidden during insertion even though the row is busy, so stop is not offered at that stage.
    m_stop->setVisible(m_inputs.isBusy && !m_inputs.isInserting);
}

// Returns the items in layout order without the spacer. It tests isHidden rather than isVisible
// because the latter is also false whenever an ancestor is not on screen.
QList<QWidget*> ReplyAlternativesRow::shownItems() const
{
    QList<QWidget*> items;
    for (int i = 0; i < m_row->count(); ++i)
        if (QWidget* widget = m_row->itemAt(i)->widget(); widget && widget != m_space && !widget->isHidden())
            items.append(widget);
    return items;
}

} // namespace scrivla
