/*
 * Builds the settings column once, in the constructor, and afterwards changes only which parts are
 * shown, enabled or listed. refresh() reads the plans and activity flags from the learning store
 * and passes the plans to the row list, which makes and removes account rows. The default period
 * goes through the preferences store instead and follows that store's own signal. This class does
 * not connect to the learning store's changes, so its owner has to call refresh() after them.
 */
#include "LearningSettingsSection.h"

#include "AccountLearningRow.h"
#include "LearningViewParts.h"
#include "MailLearningSource.h"
#include "PersonalizationPrivacyView.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::setShown;

LearningSettingsSection::LearningSettingsSection(MailLearningSource& store, PreferencesStore& preferences, Clock& clock,
                                                 QWidget* parent)
    : QWidget(parent), m_store(store), m_preferences(preferences), m_clock(clock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(16);

    // The slot has a widget of its own, so whatever the page puts in it stays above the groups
    // added below.
    auto* progress = new QWidget;
    m_progressSlot = new QVBoxLayout(progress);
    m_progressSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(progress);

    auto* newAccounts = new CompactPreferenceGroup(u"New accounts"_s);
    m_defaultPeriod = new CompactPreferencePicker<HistoryWindow>(
        u"Default writing-style scan period"_s,
        {[this] { return m_preferences.value().historyWindow; },
         [this](const HistoryWindow& window) {
             // The preferences are written as a whole: copying the current value and changing one
             // field leaves the others as they are.
             ReplyPreferences value = m_preferences.value();
             value.historyWindow = window;
             m_preferences.setValue(std::move(value));
         }},
        LearningViewParts::historyWindows(),
        [](const HistoryWindow& window) { return title(window); }, 200);
    newAccounts->addRow(new CompactPreferenceRow(
        u"Default scan period"_s, std::nullopt,
        u"Sets the initial period for newly connected accounts. Existing accounts keep their selected period. "
        u"Changing this does not start a scan."_s,
        m_defaultPeriod));
    column->addWidget(newAccounts);
    // The picker is the connection's context object, so the lambda is not called once the picker
    // is destroyed.
    connect(&m_preferences, &PreferencesStore::changed, m_defaultPeriod,
            [this] { m_defaultPeriod->refresh(); });

    auto* accounts = new QWidget;
    auto* accountsColumn = new QVBoxLayout(accounts);
    accountsColumn->setContentsMargins(0, 0, 0, 0);
    accountsColumn->setSpacing(10);
    m_connect = new VelmButton(u"Connect Apple Mail…"_s);
    accountsColumn->addWidget(m_connect, 0, Qt::AlignLeft);
    auto* rowsColumn = new QVBoxLayout;
    // The list needs its column at construction, hence the optional, which is filled here. rows(),
    // dividers() and refresh() dereference it unchecked, so this must come before any of them.
    m_rows.emplace(rowsColumn);
    accountsColumn->addLayout(rowsColumn);
    m_refreshFolders = new VelmButton(u"Refresh accounts & folders"_s);
    VelmControlSize::set(m_refreshFolders, ControlSize::mini);
    accountsColumn->addWidget(m_refreshFolders, 0, Qt::AlignLeft);
    m_connecting = new QWidget;
    auto* connecting = new QHBoxLayout(m_connecting);
    connecting->setContentsMargins(0, 0, 0, 0);
    connecting->setSpacing(6);
    connecting->addWidget(new ProgressSpinner(12));
    connecting->addWidget(LearningViewParts::caption(u"Connecting to Mail…"_s), 1);
    accountsColumn->addWidget(m_connecting);
    m_accounts = new SettingsSection(u"Accounts & time ranges"_s,
                                     u"Choose the Sent folders and periods to sample. Never more than 3 years."_s,
                                     accounts);
    column->addWidget(m_accounts);

    m_privacy = new PersonalizationPrivacyView(m_store);
    column->addWidget(m_privacy);

    m_forget = new VelmButton(u"Forget all scans & styles"_s);
    m_forget->setLabelColor(VelmTheme::coral());
    column->addWidget(m_forget, 0, Qt::AlignLeft);

    // Both buttons list Mail's folders. refresh() shows the first while there are no plans and the
    // second once there are some, so the user sees one of them at a time.
    for (VelmButton* button : {m_connect, m_refreshFolders})
        connect(button, &QAbstractButton::clicked, this, [this] {
            assertMainThread();
            m_store.refreshFolders();
        });
    // Nothing is removed here; the click is only passed on, so that the receiver can ask first.
    connect(m_forget, &QAbstractButton::clicked, this, &LearningSettingsSection::forgetRequested);
    // Comes last because it uses the row list and the widgets made above, and gives them their
    // first state.
    refresh();
}

std::vector<AccountLearningRow*> LearningSettingsSection::rows() const
{
    return m_rows->rows();
}

std::vector<QWidget*> LearningSettingsSection::dividers() const
{
    return m_rows->dividers();
}

void LearningSettingsSection::refresh()
{
    // This refers to the store's own state rather than a copy, so making the rows below must not
    // cause the store to replace its plans.
    const std::vector<AccountLearningPlan>& plans = m_store.saved().plans;
    // A row is handed its plan only when it is made. Rows that are kept get nothing from this
    // call, even if other fields of their plan changed.
    m_rows->update(plans,
                   [this](const AccountLearningPlan& plan) { return new AccountLearningRow(plan, m_store, m_clock); });
    setShown(m_connect, plans.empty());
    setShown(m_refreshFolders, !plans.empty());
    setShown(m_connecting, m_store.isConnecting());
    const bool busy = m_store.isBusy();
    // Disabling the section also disables the rows and both folder buttons inside it. The default
    // period stays usable, since it writes only to the preferences.
    m_accounts->setEnabled(!busy);
    m_forget->setEnabled(!busy);
}

} // namespace scrivla
