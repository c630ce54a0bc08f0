/*
 * Presents the state of the learning store as a card and offers the action that fits it. The
 * constructor builds all widgets once, subscribes to the store's changed signal and runs
 * refresh(), which reads the store and rewrites texts, visibility and button states. Control runs
 * in a circle: a button acts on the store, and the card follows when the store signals a change.
 * The store is held by reference and has to outlive the card.
 */
#include "LearningProgressView.h"

#include "LearningScanButton.h"
#include "LearningViewParts.h"
#include "MailLearningSource.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/LinearProgressBar.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::caption;
using LearningViewParts::captionFont;
using LearningViewParts::setShown;

namespace {

constexpr qreal symbolSide = 22; // the second title's size

} // namespace

LearningProgressView::LearningProgressView(MailLearningSource& store, QWidget* parent)
    : VelmGlassCard(12, true, parent), m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_symbol = makeSymbolLabel(QString(), symbolSide, VelmTheme::teal());
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    // The title may be the store's status line: plain text.
    m_title = makeWrappingLabel(QString(), AppTypography::compactHeadline(), VelmTheme::primaryText());
    m_selection = caption(QString());
    lines->addWidget(m_title);
    lines->addWidget(m_selection);
    header->addLayout(lines, 1);
    column->addLayout(header);

    m_target = caption(QString());
    column->addWidget(m_target);

    m_preparing = new QWidget;
    auto* preparing = new QHBoxLayout(m_preparing);
    preparing->setContentsMargins(0, 0, 0, 0);
    preparing->setSpacing(6);
    m_spinner = new ProgressSpinner(12);
    preparing->addWidget(m_spinner);
    preparing->addWidget(caption(u"Opening the selected Sent folder…"_s), 1);
    column->addWidget(m_preparing);

    m_figures = new QWidget;
    auto* figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(14);
    m_bar = new LinearProgressBar;
    m_bar->setAccessibleName(u"Selected accounts finished"_s);
    figures->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    QFont number = AppTypography::systemFont(20, QFont::Medium);
    number.setStyleHint(QFont::SansSerif);
    for (int i = 0; i < 3; ++i) {
        auto* figure = new QVBoxLayout;
        figure->setSpacing(3);
        m_figureValues[i] = makePlainLabel(QString(), number, VelmTheme::primaryText());
        m_figureLabels[i] = caption(QString());
        figure->addWidget(m_figureValues[i]);
        figure->addWidget(m_figureLabels[i]);
        // Stretches stand only between the figures, so the first sits at the left edge, the last
        // at the right, and free width is shared by the two gaps.
        if (i > 0)
            row->addStretch(1);
        row->addLayout(figure);
    }
    figures->addLayout(row);
    // The 5 is literal text here, so a change to the required number of examples has to be
    // repeated in this sentence.
    figures->addWidget(caption(u"A finished sample needs at least 5 usable examples. Samples can retain earlier "
                               u"examples; checks count only this attempt."_s));
    column->addWidget(m_figures);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_pause = new VelmButton(u"Pause scan"_s);
    m_learn = new LearningScanButton(m_store, {.title = u"Learn my tone"_s});
    m_learn->setLook(LearningScanButton::Look::primary);
    actions->addWidget(m_pause);
    actions->addWidget(m_learn);
    actions->addStretch(1);
    actions->addWidget(new SymbolLabel(u"desktopcomputer"_s, u"On this computer"_s, captionFont(),
                                       VelmTheme::secondaryText(), false));
    column->addLayout(actions);

    // The click only asks the store to stop. The button's own wording and state are left to
    // refresh(), which shows "Pausing…" for as long as the store reports that it is stopping.
    connect(m_pause, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        m_store.stopLearning();
    });
    connect(&m_store, &MailLearningSource::changed, this, &LearningProgressView::refresh);
    // Fills the empty labels and picks the visible parts for the first time. It has to stay last,
    // since refresh() touches widgets created throughout the constructor.
    refresh();
}

void LearningProgressView::refresh()
{
    const std::vector<AccountLearningPlan> plans = m_store.enabledPlans();
    const std::vector<LearningCheckpoint> scans = m_store.currentScans();
    const bool scanning = m_store.isScanning();
    const bool canResume = m_store.canResume();
    const qint64 selected = qint64(plans.size());

    const bool ready = m_store.isStyleReady();
    const QString symbol = ready ? u"checkmark.circle.fill"_s : u"text.magnifyingglass"_s;
    // The symbol is set again only when it changes, not on each publication. Comparing the name
    // also covers the colour, because both follow from the same ready flag.
    if (symbol != m_symbolName) {
        m_symbolName = symbol;
        setSymbolLabel(m_symbol, symbol, symbolSide, ready ? LearningViewParts::readyGreen() : VelmTheme::teal());
    }
    // The store's phase is used as the title once there is something to report. An error counts
    // too, so after a failure the card shows the phase and not the invitation to choose accounts.
    const bool showsPhase = scanning || canResume || m_store.allScansComplete() || m_store.error().has_value();
    m_title->setText(showsPhase ? m_store.phase() : u"Choose accounts to get started"_s);
    m_selection->setText(QString::number(selected) + u" selected · Only the chosen Sent folders and periods"_s);
    // Only the goal comes from the store; the 45 seconds are fixed wording.
    m_target->setText(u"Next sample targets "_s
                      + counted(m_store.sampleGoal(), u"useful example"_s, u"useful examples"_s) +
                      u" per account, with about 45 seconds of work plus Mail’s current request. "
                      u"Saved or incremental profiles can contain more."_s);

    const bool preparing = m_store.isPreparing();
    setShown(m_preparing, preparing);
    // Preparing takes precedence: figures from existing scans stay hidden until the folder is
    // open. With neither preparation nor scans, both blocks are hidden.
    setShown(m_figures, !preparing && !scans.empty());
    // The figures are left untouched while hidden. They cannot reappear outdated, because the same
    // refresh() that shows the block also fills it.
    if (!preparing && !scans.empty()) {
        const qint64 completed = m_store.completedCount();
        // With 2 finished out of 4 selected accounts the bar gets 2 of 4, and the first figure
        // shows 2 above "of 4 attempts finished".
        m_bar->setProgress(double(completed), selected > 0 ? double(selected) : 0);
        const QLocale locale;
        m_figureValues[0]->setText(locale.toString(completed));
        m_figureLabels[0]->setText(u"of "_s + counted(selected, u"attempt"_s, u"attempts"_s) + u" finished"_s);
        m_figureValues[1]->setText(locale.toString(m_store.checkedCount()));
        m_figureLabels[1]->setText(u"This attempt’s checks"_s);
        m_figureValues[2]->setText(locale.toString(m_store.learnedCount()));
        m_figureLabels[2]->setText(u"Sample examples"_s);
    }

    // Both calls test the same flag with opposite sense, so exactly one of the two buttons is
    // shown.
    setShown(m_pause, scanning);
    setShown(m_learn, !scanning);
    // The order of the branches matters: a running scan comes before a resumable one, and that
    // before a fresh start.
    if (scanning) {
        const bool stopping = m_store.isStopping();
        m_pause->setText(stopping ? u"Pausing…"_s : u"Pause scan"_s);
        // Disabled while stopping, so a second click cannot request the stop again.
        m_pause->setEnabled(!stopping);
        // The two wordings differ in length, so the layout is asked to measure the button again.
        m_pause->updateGeometry();
    } else if (canResume) {
        // Comparing the title is enough here, since this title is only ever set together with
        // resume. Options are replaced only on a real change.
        if (m_learn->options().title != u"Continue tone sample"_s)
            m_learn->setOptions({.title = u"Continue tone sample"_s, .resume = true});
        m_learn->setEnabled(!m_store.isBusy());
    } else {
        // Existing scans turn the offer from learning into relearning. The check below also looks
        // at resume, so that a button last used for continuing starts afresh.
        const QString title = scans.empty() ? u"Learn my tone"_s : u"Relearn writing style"_s;
        if (m_learn->options().title != title || m_learn->options().resume)
            m_learn->setOptions({.title = title, .resume = false});
        // A fresh start needs at least one selected account and a store that is not busy;
        // continuing above requires only the latter.
        m_learn->setEnabled(selected > 0 && !m_store.isBusy());
    }
}

} // namespace scrivla
