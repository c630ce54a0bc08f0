/*
 * Builds a card of controls for the learning store's privacy and depth settings and keeps it in
 * step with that store. Each handler writes to the store or opens a confirmation that does so
 * later, and refresh() then sets the controls from the stored values, so a switch never stays
 * ahead of the setting it stands for. The store's changed signal leads to the same refresh().
 * Static helpers supply the depth choices and the notice about languages whose names cannot be
 * removed.
 */
#include "PersonalizationPrivacyView.h"

#include "LearningViewParts.h"
#include "MailLearningSource.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::caption;
using LearningViewParts::switchLine;

// A goal outside the three choices is shown as its bare number, so a stored 200 reads "200". A new
// entry in depths() needs its own case here to get a worded label.
QString PersonalizationPrivacyView::depthLabel(int sampleGoal)
{
    switch (sampleGoal) {
    case 40:
        return u"Quick start · 40 examples"_s;
    case 500:
        return u"Deeper profile · up to 500"_s;
    case 1000:
        return u"Broader profile · up to 1,000"_s;
    default:
        return QString::number(sampleGoal);
    }
}

const std::vector<int>& PersonalizationPrivacyView::depths()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<int> values{40, 500, 1000};
    return values;
}

// Has three outcomes, tested in this order: no language served gives the general sentence, even
// when both lists are empty; nothing unserved gives an empty text, which hides the notice;
// otherwise the unserved languages are named.
QString PersonalizationPrivacyView::nameRemovalText(const QStringList& served, const QStringList& unserved)
{
    const QString reason = u"no dictionary to take names out of them can be used on this computer."_s;
    if (served.isEmpty())
        return u"No writing excerpts are kept or shared: "_s + reason;
    if (unserved.isEmpty())
        return {};
    QStringList names;
    for (const QString& code : unserved)
        names << QLocale::languageToString(QLocale(code).language());
    // takeLast() needs a non-empty list, which the check on unserved ensures. For de, fr and it
    // the last name is Italian and the rest join to "German, French", giving "German, French and
    // Italian". A single language leaves names empty and stands alone.
    const QString last = names.takeLast();
    const QString listed = names.isEmpty() ? last : names.join(u", "_s) + u" and "_s + last;
    return u"Writing excerpts in "_s + listed + u" are not kept or shared: "_s + reason;
}

PersonalizationPrivacyView::PersonalizationPrivacyView(MailLearningSource& store, QWidget* parent)
    : QWidget(parent), m_store(store)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* depthRow = new QHBoxLayout;
    depthRow->setSpacing(12);
    depthRow->addWidget(makePlainLabel(u"Learning depth"_s, AppTypography::compactBody(), VelmTheme::primaryText()));
    // The picker reads and writes the store through these two functions, takes its choices from
    // depths() and words them with depthLabel().
    m_depth = new NativePreferencePicker<int>(
        u"Learning depth"_s,
        {[this] { return m_store.sampleGoal(); }, [this](const int& goal) { m_store.setSampleGoal(goal); }},
        depths(), &PersonalizationPrivacyView::depthLabel);
    depthRow->addWidget(m_depth);
    depthRow->addStretch(1);
    column->addLayout(depthRow);
    column->addWidget(caption(u"Each attempt stays time-bounded. Gather more continues an unfinished sample; you "
                              u"can keep drafting while learning is incomplete."_s));

    m_keep = new VelmSwitch;
    column->addWidget(switchLine(u"Keep encrypted writing excerpts on this computer"_s, m_keep));
    m_share = new VelmSwitch;
    column->addWidget(switchLine(u"Use selected writing excerpts in cloud replies"_s, m_share));
    m_nameRemoval = caption(QString(), VelmTheme::coral());
    column->addWidget(m_nameRemoval);
    column->addWidget(caption(
        u"Off: only derived style characteristics are sent. On: up to three short, locally selected excerpts may "
        u"pass through Scrivla to OpenAI with a reply. Common identifiers are redacted best effort; inspect "
        u"excerpts in the reply editor. Historical text supplies style, never current business facts."_s));
    m_incremental = new VelmSwitch;
    column->addWidget(switchLine(u"Occasionally learn from newly sent emails"_s, m_incremental));
    column->addWidget(caption(
        u"Opt-in checks run at most every six hours while Scrivla is running and Mail and reply windows are not in "
        u"use. Only your selected folders and periods are considered. Generated replies and near copies are "
        u"excluded conservatively; Scrivla does not observe your Send action."_s));
    m_unlock = new VelmButton(u"Unlock local writing profile…"_s);
    column->addWidget(m_unlock, 0, Qt::AlignLeft);

    m_section = new SettingsSection(u"Personal writing intelligence"_s, QString(), content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_section);

    // Switching either excerpt setting on only asks; the switch shows the
    // store's value until the confirmation is given. The confirmations hang
    // on this view, outside the part disabled while the store is busy.
    connect(m_keep, &QAbstractButton::clicked, this, [this](bool on) {
        // The handler listens to clicked, which setChecked() does not emit, so refresh() can set
        // the switch without coming back here as if the user had pressed it.
        assertMainThread();
        if (!on) {
            m_store.setKeepExamples(false);
        } else if (!m_keepDialog) {
            // The pointer is kept so that repeated clicks do not stack several dialogs. The
            // setting changes in the callback, after the user agrees.
            m_keepDialog = openConfirmation(this, keepConsent, [this] { m_store.setKeepExamples(true); });
        }
        // The click has already flipped the switch. Reading the store again turns it back off
        // while the question is open, and leaves it off if the user declines.
        refresh();
    });
    connect(m_share, &QAbstractButton::clicked, this, [this](bool on) {
        assertMainThread();
        if (!on) {
            m_store.setShareExamples(false);
        } else if (!m_shareDialog) {
            m_shareDialog = openConfirmation(this, shareConsent, [this] { m_store.setShareExamples(true); });
        }
        refresh();
    });
    connect(m_incremental, &QAbstractButton::clicked, this, [this](bool on) {
        assertMainThread();
        // Takes effect without a dialog; refresh() enables this switch only once the store reports
        // analysis consent.
        m_store.setIncrementalLearning(on);
        refresh();
    });
    connect(m_unlock, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        m_store.unlockProfile();
    });
    connect(&m_store, &MailLearningSource::changed, this, &PersonalizationPrivacyView::refresh);
    refresh();
}

void PersonalizationPrivacyView::refresh()
{
    const bool locked = !m_store.canSave();
    // Nothing to unlock without a secret store.
    const bool noSecretStore = locked && m_store.secretStoreMissing();
    const bool busy = m_store.isBusy();
    if (noSecretStore)
        m_section->setSubtitle(userMessage(LearningPrivacyErrorCase::noSecretStore));
    else
        m_section->setSubtitle(locked ? u"Unlock to protect and load your saved writing profile."_s
                                      : u"Encrypted on this computer. Your voice, with clear privacy choices."_s);
    // Disables the whole card during a run. The separate enabled states set below still count: a
    // child is usable only if both it and the section are enabled.
    m_section->setEnabled(!busy);
    m_depth->refresh();
    m_keep->setChecked(m_store.keepExamples());
    m_share->setChecked(m_store.shareExamples());
    // Sharing depends on kept excerpts, so its switch can be used only while keeping is on. It
    // still shows the stored value when disabled.
    m_share->setEnabled(m_store.keepExamples());
    const MailLearningSource::NameRemovalCoverage coverage = m_store.nameRemovalCoverage();
    const QString notice = nameRemovalText(coverage.served, coverage.unserved);
    m_nameRemoval->setText(notice);
    // The notice is hidden when there is nothing to say; the text is set first, so it never
    // appears with an old sentence.
    LearningViewParts::setShown(m_nameRemoval, !notice.isEmpty());
    m_incremental->setChecked(m_store.incrementalLearning());
    m_incremental->setEnabled(m_store.hasAnalysisConsent());
    LearningViewParts::setShown(m_unlock, locked && !noSecretStore);
    m_unlock->setEnabled(!busy);
}

} // namespace scrivla
