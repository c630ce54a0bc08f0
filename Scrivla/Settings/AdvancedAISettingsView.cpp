/*
 * Builds the AI settings page once and keeps its changing parts in step with two stores. The
 * constructor connects both stores' changed signals to render(), which rereads the switch, the
 * evaluation button and the last-generation line. Two things come and go outside render(): the
 * usage card, made and deleted by setUsageOpen() as the disclosure toggles, and the evaluation
 * window, which openEvaluation() gets from the factory. Both are held in QPointers, so they read
 * as null once deleted.
 */
#include "AdvancedAISettingsView.h"

#include "ModelsUsedCard.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/ReplyEngineMetadata.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Dividing by 1000.0 keeps the fraction, and the locale writes one decimal: 2340 ms reads as 2.3 s
// in English. Tokens are input and output added up, so 900 and 150 count as 1050.
QString AdvancedAISettingsView::lastGenerationLine(const ReplyEngineMetadata& diagnostics, const QLocale& locale)
{
    return u"Last generation: "_s + diagnostics.model + u" · "_s
        + locale.toString(diagnostics.completeMs / 1000.0, 'f', 1) + u" s · "_s
        + counted(diagnostics.attempts, u"attempt"_s, u"attempts"_s) + u" · "_s
        + counted(diagnostics.inputTokens + diagnostics.outputTokens, u"token"_s, u"tokens"_s);
}

// Both stores are held by reference, and the switch's functions also capture the preferences, so
// the stores must outlive the page.
AdvancedAISettingsView::AdvancedAISettingsView(AccountStore& store, PreferencesStore& preferences,
                                               EvaluationFactory evaluation, QWidget* parent)
    : QWidget(parent), m_store(store), m_preferences(preferences), m_evaluationFactory(std::move(evaluation))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop);

    auto* engine = new CompactPreferenceGroup(u"Reply engine"_s);
    auto* routing = new CompactPreferenceRow(
        u"Routing"_s, std::nullopt,
        u"Automatic uses the fast engine for everyday replies and a stronger engine when the request needs more "
        u"care. Model selection is managed by Scrivla's service."_s,
        makePlainLabel(u"Automatic"_s, AppTypography::compactCaption(), VelmTheme::coral()));
    m_extraCare = new CompactPreferenceSwitch(u"Prefer extra care"_s,
                                              {[&preferences] { return preferences.value().moreCare; },
                                               [&preferences](const bool& on) {
                                                   // setValue() takes the whole set of preferences, so
                                                   // a copy is changed and handed back; the other
                                                   // preferences keep their values.
                                                   ReplyPreferences value = preferences.value();
                                                   value.moreCare = on;
                                                   preferences.setValue(std::move(value));
                                               }});
    engine->addRows({routing, new CompactPreferenceRow(u"Prefer extra care"_s, std::nullopt,
                                            u"Requests more reasoning for every reply and may take longer. Automatic "
                                            u"routing is normally fastest. This uses your existing extra-care "
                                            u"preference."_s,
                                            m_extraCare)});
    column->addWidget(engine);

    m_disclosure = new DisclosureButton(u"Model usage"_s, AppTypography::compactBodyMedium(), VelmTheme::primaryText(),
                                        VelmTheme::secondaryText());
    // Folded: the page is made anew at every opening.
    m_disclosure->setCheckable(true);
    column->addWidget(m_disclosure, 0, Qt::AlignLeading);
    // An empty layout that holds the card's place between the disclosure and the evaluation group.
    m_usageSlot = new QVBoxLayout;
    m_usageSlot->setContentsMargins(0, 4, 0, 0);
    column->addLayout(m_usageSlot);

    auto* evaluationGroup = new CompactPreferenceGroup(u"Evaluation"_s);
    m_evaluate = new VelmButton(u"Open evaluation…"_s);
    evaluationGroup->addRow(new CompactPreferenceRow(
        u"Writing evaluation"_s, std::nullopt,
        u"Compare replies using sample emails. Open the tool to review the sample and generation requirements before "
        u"running an evaluation."_s,
        m_evaluate));
    column->addWidget(evaluationGroup);

    m_lastGeneration = makeWrappingLabel({}, AppTypography::compactFootnote(), VelmTheme::secondaryText());
    column->addWidget(m_lastGeneration);
    // Height to spare stays below the page, not inside its cards: the top
    // alignment alone does not hold once wrapping labels are laid out.
    column->addStretch(1);

    connect(m_disclosure, &QAbstractButton::toggled, this, &AdvancedAISettingsView::setUsageOpen);
    connect(m_evaluate, &QAbstractButton::clicked, this, &AdvancedAISettingsView::openEvaluation);
    connect(&store, &AccountStore::changed, this, &AdvancedAISettingsView::render);
    connect(&preferences, &PreferencesStore::changed, this, &AdvancedAISettingsView::render);
    // The signals tell only of later changes, so the first state is drawn here, once the widgets
    // render() touches exist.
    render();
}

void AdvancedAISettingsView::setUsageOpen(bool open)
{
    // Checking m_card as well makes a repeated call with the same state do nothing, so the slot
    // holds at most one card.
    if (open && !m_card) {
        m_card = new ModelsUsedCard(m_store);
        m_usageSlot->addWidget(m_card);
    } else if (!open && m_card) {
        m_usageSlot->removeWidget(m_card);
        // Deleting clears the QPointer, so the next opening makes a new card.
        delete m_card;
    }
}

void AdvancedAISettingsView::openEvaluation()
{
    // Checked here although render() disables the button, since this method is public and can be
    // called without it.
    if (!m_store.isSignedIn() || !m_evaluationFactory)
        return;
    QDialog* dialog = m_evaluationFactory(this);
    if (!dialog)
        return;
    dialog->setWindowModality(Qt::WindowModal);
    // deleteLater waits until control is back in the event loop, so other handlers of finished
    // still find the dialog; m_evaluation then turns null by itself.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    m_evaluation = dialog;
    dialog->open();
}

void AdvancedAISettingsView::render()
{
    m_extraCare->refresh();
    m_evaluate->setEnabled(m_store.isSignedIn() && static_cast<bool>(m_evaluationFactory));
    if (const std::optional<ReplyEngineMetadata>& diagnostics = m_store.lastDiagnostics()) {
        m_lastGeneration->setText(lastGenerationLine(*diagnostics, QLocale()));
        m_lastGeneration->show();
    } else {
        // A hidden label takes no room in the column; its old text stays in it until the next
        // summary.
        m_lastGeneration->hide();
    }
}

} // namespace scrivla
