/*
 * Lays out the page once in the constructor and from then on redraws it in refresh(), which reads
 * the learning store and derives texts, visibility and enabled states from it. Clicks either go to
 * the store, whose publications lead back here through the coalesced refresh, or change the page's
 * own state and update the widgets at once. Profile rows and the style test are made and removed
 * as profiles come and go, while one progress card moves between two slots. The widgets that
 * refresh() touches must exist before the constructor's closing call to it.
 */
#include "MailLearningView.h"

#include "LearnedProfileView.h"
#include "LearningProgressView.h"
#include "LearningSettingsSection.h"
#include "LearningViewParts.h"
#include "MailLearningSource.h"
#include "WritingStyleTestView.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::setShown;

namespace {

// An empty place in `column`, hidden (taking no spacing) until it is filled.
QVBoxLayout* slotIn(QVBoxLayout* column)
{
    // Callers get the inner layout and reach the holder through slot->parentWidget(). refresh()
    // hides or shows that holder, so the widget inside need not be hidden itself.
    auto* holder = new QWidget;
    auto* slot = new QVBoxLayout(holder);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    holder->hide();
    return slot;
}

} // namespace

MailLearningView::MailLearningView(MailLearningSource& store, AccountStore& ai, PreferencesStore& preferences,
                                   Clock& clock, AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_store(store), m_ai(ai), m_clock(clock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new VelmPageHeading(u"Writing Style"_s,
                                          u"Sound like yourself. Replies follow the conversation’s language."_s,
                                          typography));

    auto* personalization = new CompactPreferenceGroup(u"Personalization"_s);
    // The switch keeps no copy of the setting: the first function reads it from the store and the
    // second writes it there. refresh() asks the switch to read again.
    m_styleSwitch = new CompactPreferenceSwitch(
        u"Use my learned style in replies"_s,
        {[this] { return m_store.useStyle(); },
         [this](const bool& on) {
             assertMainThread();
             m_store.setUseStyle(on);
         }});
    m_personalization =
        new CompactPreferenceRow(u"Use my learned style in replies"_s, QString(), std::nullopt, m_styleSwitch);
    personalization->addRow(m_personalization);
    column->addWidget(personalization);

    auto* learned = new QWidget;
    auto* learnedColumn = new QVBoxLayout(learned);
    learnedColumn->setContentsMargins(0, 0, 0, 0);
    learnedColumn->setSpacing(10);
    // This block and the button after it are alternatives. refresh() shows the block while the
    // profile is locked, the button while it is unlocked and no profile is ready, and neither once
    // profiles are listed.
    m_locked = new QWidget;
    auto* locked = new QVBoxLayout(m_locked);
    locked->setContentsMargins(0, 0, 0, 0);
    locked->setSpacing(6);
    locked->addWidget(makeWrappingLabel(u"Unlock your saved profile to see your writing styles."_s,
                                        AppTypography::compactBody(), VelmTheme::secondaryText()));
    locked->addWidget(LearningViewParts::caption(LearningPrivacyError::keychainHelp()));
    m_unlock = new VelmButton(u"Unlock writing profile…"_s);
    locked->addWidget(m_unlock, 0, Qt::AlignLeft);
    learnedColumn->addWidget(m_locked);
    m_choose = new VelmButton(u"Choose accounts & learn"_s, VelmButton::Style::primary);
    learnedColumn->addWidget(m_choose, 0, Qt::AlignLeft);
    m_profilesLayout = new QVBoxLayout;
    m_profilesLayout->setContentsMargins(0, 0, 0, 0);
    m_profilesLayout->setSpacing(10);
    learnedColumn->addLayout(m_profilesLayout);
    m_learned = new SettingsSection(u"Learned on this computer"_s, QString(), learned);
    column->addWidget(m_learned);

    m_styleTestSlot = slotIn(column);
    m_error = new SymbolLabel(u"exclamationmark.circle"_s, QString(), AppTypography::compactBody(),
                              VelmTheme::coral(), true);
    column->addWidget(m_error);
    m_topProgressSlot = slotIn(column);

    m_disclosure = new DisclosureButton(u"Learning settings"_s, AppTypography::systemFont(13, QFont::Medium),
                                        VelmTheme::primaryText(), VelmTheme::secondaryText());
    m_disclosure->setCheckable(true);
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_settings = new LearningSettingsSection(m_store, preferences, m_clock);
    m_settings->hide();
    column->addWidget(m_settings);
    column->addStretch(1);
    // The card is in no layout yet. The refresh() that ends the constructor finds it in neither
    // slot and places it.
    m_progress = new LearningProgressView(m_store);

    connect(m_unlock, &QAbstractButton::clicked, this, [this] {
        assertMainThread();
        m_store.unlockProfile();
    });
    // Learning does not start here: the button opens the learning settings, where accounts are
    // chosen.
    connect(m_choose, &QAbstractButton::clicked, this, [this] { setShowLearning(true); });
    connect(m_disclosure, &QAbstractButton::toggled, this, &MailLearningView::setShowLearning);
    connect(m_settings, &LearningSettingsSection::forgetRequested, this, &MailLearningView::confirmForget);
    m_refresh = new CoalescedRefresh(m_store, this, [this] { refresh(); });
    refresh();
}

// Builds a new list on each call. The pointers stay valid only until a refresh finds a different
// set of profiles and replaces the rows.
std::vector<LearnedProfileView*> MailLearningView::profiles() const
{
    std::vector<LearnedProfileView*> views;
    for (const Entry& entry : m_entries)
        views.push_back(entry.view);
    return views;
}

// The last row's entry has no separator, so three profiles give two lines, and one profile or none
// gives an empty list.
std::vector<QWidget*> MailLearningView::separators() const
{
    std::vector<QWidget*> lines;
    for (const Entry& entry : m_entries)
        if (entry.separator)
            lines.push_back(entry.separator);
    return lines;
}

bool MailLearningView::progressAtTop() const
{
    // indexOf() returns -1 for a widget the layout does not hold, so the card's place is read from
    // the layout itself and needs no flag kept in step.
    return m_topProgressSlot->indexOf(m_progress) >= 0;
}

// Can be called from code or by the disclosure's toggled signal. setChecked() emits that signal
// and enters this method a second time with the same value; the comparison then finds the button
// already right, which ends the recursion.
void MailLearningView::setShowLearning(bool shown)
{
    m_showLearning = shown;
    if (m_disclosure->isChecked() != shown)
        m_disclosure->setChecked(shown);
    setShown(m_settings, shown);
}

void MailLearningView::toggleProfile(const QString& accountID)
{
    // erase() returns how many ids it removed: 0 means the profile was closed, so it is opened
    // now; 1 means it was open and is closed. Ids stay in the set when their profile goes away, so
    // a returning account shows as it was left.
    if (!m_expanded.erase(accountID))
        m_expanded.insert(accountID);
    refresh();
}

void MailLearningView::confirmForget()
{
    // A second request while the question is still open is ignored. The guarded pointer turns null
    // by itself when the dialog is destroyed, which lets the next request through.
    if (m_forget)
        return;
    m_forget = openConfirmation(this, {forgetTitle, forgetMessage, u"Forget all scans & styles"_s, true}, [this] {
        assertMainThread();
        m_store.removeSavedStyles();
    });
}

void MailLearningView::flushRefresh()
{
    m_refresh->flush();
}

// Runs from the store's publications, from a row's click and from flushRefresh(), and may run any
// number of times: with an unchanged store it leaves the same widgets in place.
void MailLearningView::refresh()
{
    // One moment serves the whole pass, so the choice of ready scans and the style computed for
    // each are judged against the same time.
    const QDateTime now = m_clock.now();
    const AccountLearningState& saved = m_store.saved();
    const auto ready = saved.readyScans(now);
    const bool locked = !m_store.canSave();
    const bool busy = m_store.isBusy();

    std::vector<LearnedProfileView::Content> contents;
    qint64 examples = 0;
    for (const LearningCheckpoint& profile : ready) {
        LearnedProfileView::Content content{profile.folder.accountID, m_store.accountName(profile),
                                            profile.style(now), profile.completedAt,
                                            m_expanded.contains(profile.folder.accountID)};
        // Must come before the move below, which empties content. The sum covers the listed
        // profiles: two with 40 and 25 examples show 65.
        examples += content.style.count;
        contents.push_back(std::move(content));
    }

    // Without a secret store nothing can be unlocked: the error says why,
    // and the profiles open by themselves once one runs.
    const bool noSecretStore = locked && m_store.secretStoreMissing();
    // The order of the cases matters. A missing secret store is also a locked one and has to be
    // tested first, and a locked profile must not be described as one that was never learned.
    QString subtitle;
    if (noSecretStore)
        subtitle = u"Your profiles open once a secret store runs."_s;
    else if (locked)
        subtitle = u"Unlock your profiles to use personalization."_s;
    else if (contents.empty())
        subtitle = u"Learn a profile from your sent emails to get started."_s;
    else if (m_store.useStyle())
        subtitle = u"Applies the sending account’s profile. Your tone and instructions can override it."_s;
    else
        subtitle = u"Your saved profiles are ready. Enable them to personalize replies."_s;
    m_personalization->subtitleLabel()->setText(subtitle);
    m_styleSwitch->refresh();
    // The switch needs something to apply: with no ready profile, during a run or while locked it
    // still shows the stored value but cannot be changed.
    m_styleSwitch->setEnabled(!contents.empty() && !busy && !locked);

    m_learned->setSubtitle(counted(qsizetype(contents.size()), u"learned profile"_s, u"learned profiles"_s) + u" · "_s
                           + counted(examples, u"usable example"_s, u"usable examples"_s));
    setShown(m_locked, locked && !noSecretStore);
    m_unlock->setEnabled(!busy);
    setShown(m_choose, !locked && contents.empty());

    // Compares account ids position by position, so the same accounts in another order count as a
    // change. The size test comes first and spares the comparison when the numbers differ.
    const bool sameProfiles =
        contents.size() == m_entries.size() &&
        std::ranges::equal(contents, m_entries, [](const LearnedProfileView::Content& content, const Entry& entry) {
            return content.accountID == entry.view->content().accountID;
        });
    // With the same accounts the rows are kept and only given new content. This is also the path
    // of a click on a row, whose widget then outlives its own signal.
    if (sameProfiles) {
        for (std::size_t i = 0; i < contents.size(); ++i)
            m_entries[i].view->setContent(contents[i]);
    } else {
        for (const Entry& entry : m_entries) {
            // Deletion waits for the event loop, since a row may be the sender of the signal being
            // handled. Hiding it at once keeps it from showing beside its replacement until then.
            entry.view->hide();
            entry.view->deleteLater();
            if (entry.separator)
                entry.separator->deleteLater();
        }
        m_entries.clear();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            Entry entry{new LearnedProfileView(contents[i])};
            connect(entry.view, &LearnedProfileView::clicked, this, &MailLearningView::toggleProfile);
            m_profilesLayout->addWidget(entry.view);
            // Lines go between rows and not after the last: with three profiles, i = 0 and i = 1
            // get one and i = 2 does not.
            if (i + 1 < contents.size()) {
                entry.separator = LearningViewParts::separator();
                m_profilesLayout->addWidget(entry.separator);
            }
            m_entries.push_back(entry);
        }
    }

    // The test card lives while a profile is ready; removing it stops its
    // generation.
    if (!contents.empty() && !m_styleTest) {
        m_styleTest = new WritingStyleTestView(m_store, m_ai, m_clock);
        m_styleTestSlot->addWidget(m_styleTest);
    } else if (contents.empty() && m_styleTest) {
        m_styleTest->hide();
        m_styleTest->deleteLater();
        // The member is a plain pointer, so it is cleared here, before the event loop deletes the
        // card. A profile that becomes ready later then gets a new card.
        m_styleTest = nullptr;
    }
    setShown(m_styleTestSlot->parentWidget(), m_styleTest != nullptr);

    m_settings->refresh();
    const std::optional<QString> error = m_store.error();
    setShown(m_error, error.has_value());
    if (error)
        m_error->setText(*error);

    // A scan in progress puts the card at the top of the page, where it is seen even with the
    // settings closed; otherwise it sits inside the settings.
    QVBoxLayout* progressSlot = m_store.isScanning() ? m_topProgressSlot : m_settings->progressSlot();
    // The card is moved only when it is not already in the wanted slot. It is taken out of both
    // layouts because removing it from one that does not hold it does nothing, which also covers
    // the first placement.
    if (progressSlot->indexOf(m_progress) < 0) {
        m_topProgressSlot->removeWidget(m_progress);
        m_settings->progressSlot()->removeWidget(m_progress);
        progressSlot->addWidget(m_progress);
        m_progress->show();
    }
    // The two conditions are opposites, so one holder is shown and the other hidden, and the empty
    // slot takes no room.
    setShown(m_topProgressSlot->parentWidget(), progressSlot == m_topProgressSlot);
    setShown(m_settings->progressSlot()->parentWidget(), progressSlot != m_topProgressSlot);
}

} // namespace scrivla
