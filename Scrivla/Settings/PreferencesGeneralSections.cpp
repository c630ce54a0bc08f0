// The General and Mail & AI categories of the Preferences page, and the
// reply-learning rows of its "Learning & processing" group.

#include "PreferencesWorkspaceView.h"

#include "PrivateAISettingsView.h"
#include "QuickReplyActionSettingsView.h"
#include "SettingsCoordinator.h"
#include "SettingsPages.h"

#include "Platform/Keychain/Keychain.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/AppUpdater.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/AppVersion.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/SettingsFileSource.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QLabel>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Every case of `E`, as the pickers take them.
template <typename E>
std::vector<E> casesOf()
{
    // The list comes from allCases at compile time and is copied into a vector, keeping its order.
    // A picker built from it therefore follows the enum's case list, and no second list has to be
    // kept in step here.
    constexpr auto cases = allCases<E>();
    return {cases.begin(), cases.end()};
}


// A horizontal stack of controls, vertically centred, 10 apart.
QWidget* controlRow(std::initializer_list<QWidget*> controls)
{
    // The row is created without a parent, so whoever calls this has to place it in a layout or
    // parent, which then owns it. The controls passed in become children of the row through
    // addWidget and are deleted with it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Stretch 0 leaves the controls at their own widths, and the list order is the order on screen
    // from the layout's leading side.
    for (QWidget* control : controls)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// Wraps the text for one tone in two fixed sentences. The spaces at the end of the first literal
// and the start of the second keep the sentences apart, so detail(tone) is inserted as it comes.
// The result is plain text computed once and does not follow later changes of tone.
QString toneInformation(ReplyTone tone)
{
    return u"A starting point for every draft. "_s + detail(tone)
        + u" Choosing a tone other than Match my writing style overrides learned tone. You can adjust it for an "
          u"individual reply."_s;
}

} // namespace

// Turns stored language codes into the text shown next to Manage. An empty list gives "Not set"
// instead of a blank label. Otherwise the order of the codes is kept and nothing is sorted or
// deduplicated, so three codes give three names with two commas. Order matters to the reader,
// because the first selected language is described on the page as the translation default.
QString nativeLanguagesSummary(const QStringList& codes)
{
    if (codes.isEmpty())
        return u"Not set"_s;
    QStringList names;
    for (const QString& code : codes)
        names.append(TranslationLanguages::name(code));
    return names.join(u", "_s);
}

// Builds the sections from top to bottom, and the order of the addSection calls is the order in
// which they are handed to the page. Labels and information texts are fixed from values read
// during this call, while the pickers and switches get getter and setter callbacks that go back to
// the store or updater each time they run.
void PreferencesWorkspaceView::addGeneralSections()
{
    // The callbacks below capture this reference and run long after the function has returned.
    // That works because it refers to the coordinator's own object and not to a local copy, so the
    // store has to outlive the widgets built here.
    PreferencesStore& preferences = m_coordinator.preferences();
    // A snapshot for the texts of this build: the language summary and the tone information. The
    // setters must not write it back, since it may be out of date by the time the user changes
    // something.
    const ReplyPreferences value = preferences.value();

    // This warning goes first, above the controls whose changes would be lost. Both steps can be
    // empty: there may be no settings file source, and a source without an unreadable file returns
    // no value, in which case no line is added.
    if (m_sources.settingsFile) {
        if (const std::optional<QString> file = m_sources.settingsFile->unreadableFile())
            addSection(statusLine(u"Settings are not being saved because the settings file cannot be read: "_s + *file,
                                  true));
    }

    auto* writing = new CompactPreferenceGroup(u"Writing defaults"_s);
    // The picker receives a getter and setter pair, the choices, a function that names a choice,
    // and the width 200, which the length picker and the languages cell share so that the controls
    // of this group have one width.
    auto* tone = new CompactPreferencePicker<ReplyTone>(
        u"Default reply tone"_s,
        {[&preferences] { return preferences.value().tone; },
         [&preferences](const ReplyTone& tone) {
             // Reads the preferences again at the moment of the choice, changes one field and
             // stores the whole value. Writing back the snapshot taken when the page was built
             // would undo changes made to other fields since then, for example a length picked a
             // moment earlier.
             ReplyPreferences changed = preferences.value();
             changed.tone = tone;
             preferences.setValue(std::move(changed));
         }},
        casesOf<ReplyTone>(), [](const ReplyTone& tone) { return title(tone); },
        200);
    auto* length = new CompactPreferencePicker<ReplyLength>(
        u"Default reply length"_s,
        {[&preferences] { return preferences.value().length; },
         [&preferences](const ReplyLength& length) {
             // Same read, change and store sequence as for the tone, so choosing a length keeps
             // the tone that is stored at that moment.
             ReplyPreferences changed = preferences.value();
             changed.length = length;
             preferences.setValue(std::move(changed));
         }},
        casesOf<ReplyLength>(),
        [](const ReplyLength& length) { return title(length); }, 200);

    // A composite control that takes the place of a picker in its row: a summary on one side and
    // the Manage action on the other, fixed to 200 so it lines up with the two pickers above.
    auto* languages = new QWidget;
    languages->setFixedWidth(200);
    auto* languagesRow = new QHBoxLayout(languages);
    languagesRow->setContentsMargins(0, 0, 0, 0);
    languagesRow->setSpacing(10);
    // One string serves both as the full tooltip and as the source of the shortened label text, so
    // the two cannot disagree.
    const QString summary = nativeLanguagesSummary(value.nativeLanguages());
    auto* summaryLabel = makePlainLabel(summary, AppTypography::compactCaption(), VelmTheme::secondaryText());
    summaryLabel->setObjectName(u"languagesSummary"_s);
    summaryLabel->setToolTip(plainToolTip(summary));
    summaryLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With the Ignored policy the label's text width no longer counts as a size request, so a long
    // list of languages cannot push against the fixed width. The room left for text is 200 for the
    // cell, less 90 for the button and 10 for the spacing, which is 100. Change any of these
    // numbers and the elision width below has to change with them.
    summaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // One line, cut at the end: the whole text is the tooltip.
    summaryLabel->setText(summaryLabel->fontMetrics().elidedText(summary, Qt::ElideRight, 200 - 90 - 10));
    languagesRow->addWidget(summaryLabel, 1);
    // The button opens the languages detail within this same view, unlike the Manage buttons of
    // the learning group, which go through the coordinator to another settings page.
    languagesRow->addWidget(new CompactPreferenceAction(u"Manage…"_s, 90, [this] { setDetail(Detail::languages); }));

    // The tone information is made from the snapshot, so it describes the tone that was stored
    // when this section was built, whereas the picker beside it asks the store.
    writing->addRows({new CompactPreferenceRow(u"Reply tone"_s, std::nullopt, toneInformation(value.tone), tone),
             new CompactPreferenceRow(u"Reply length"_s, std::nullopt,
                                      u"Used for new replies. Brief, Detailed or As needed can be changed independently "
                                      u"in the reply window."_s,
                                      length),
             new CompactPreferenceRow(
                 u"Native languages"_s, std::nullopt,
                 u"Choose the languages you comfortably read and write. Translate is highlighted for other languages. "
                 u"Your first selected language is the translation default; outgoing replies still follow the "
                 u"sender's language unless you choose otherwise."_s,
                 languages)});
    addSection(writing);

    // This group is a member that is kept and added again, not created here like its neighbours,
    // so it must not be treated as disposable when sections are cleared.
    addSection(m_quickReplies);
    // Qt hides a widget when its parent changes, and an explicitly hidden child stays hidden even
    // when its parent is shown. The call comes after addSection because show() on a widget that
    // has no parent would open it as a window of its own.
    if (m_quickReplies->isHidden())
        m_quickReplies->show();

    // The updater may be null, and the callbacks below keep this pointer by value and test it
    // again when they run. Without one, the group still appears: the switch reads off, both
    // controls are disabled and the version is shown without a check time.
    AppUpdater* updater = m_sources.updater;
    // Read once, so the switch and the button are enabled or disabled together for this build of
    // the page.
    const bool canCheck = updater && updater->canCheck();
    auto* application = new CompactPreferenceGroup(u"Application"_s);
    auto* automatic = new CompactPreferenceSwitch(
        u"Automatically check for updates"_s,
        {[updater] { return updater && updater->automaticChecks(); },
         [updater](const bool& on) {
             // An updater can exist without a controller, so both are tested before the choice is
             // passed on. The setting is handed to the controller and is not stored in the reply
             // preferences.
             if (updater && updater->controller())
                 updater->controller()->setAutomaticallyChecksForUpdates(on);
         }});
    automatic->setEnabled(canCheck);
    // The version is always shown, and the check time is appended after a middle dot only when
    // there has been a check. The time is converted to the system's time zone and formatted for
    // the default locale.
    QString version = u"Version "_s + appVersionText();
    if (updater && updater->lastChecked())
        version += u" · Checked "_s
            + localizedDateTime(*updater->lastChecked(), QLocale(), QTimeZone::systemTimeZone(),
                                LocalizedDateStyle::medium, LocalizedDateStyle::shortStyle);
    auto* check = new CompactPreferenceAction(u"Check for Updates…"_s, 200, [updater] {
        if (updater)
            updater->checkForUpdates();
    });
    check->setEnabled(canCheck);
    application->addRows({new CompactPreferenceRow(u"Automatic update checks"_s, std::nullopt,
                                      u"New versions are verified before installation. You choose when to install and "
                                      u"restart Scrivla. This uses the existing update mechanism and does not enable "
                                      u"automatic installation."_s,
                                      automatic),
             new CompactPreferenceRow(u"Software updates"_s, version, std::nullopt, check)});
    addSection(application);
    // Placed after the group so that the message appears below the update controls it belongs to.
    // The second argument is true for problems and false for plain information throughout this
    // page.
    if (updater && updater->error())
        addSection(statusLine(*updater->error(), true));
}

// Adds the AI settings, the Apple Mail switches, a note on where email content goes, the learning
// group, and then the messages about learning. The switches are not independent: automatic
// drafting by shortcut needs insertion, and the setters below keep that rule.
void PreferencesWorkspaceView::addMailSections()
{
    PreferencesStore& preferences = m_coordinator.preferences();
    // Read once and used for both the shortcut information and the note under the group, so these
    // two texts agree on whether drafting stays on the device or goes to the cloud.
    const bool privateMode = m_ai.privateAI().mode() == AIMode::privateAI;

    addSection(new PrivateAISettingsView(m_ai, m_coordinator.clock()));

    auto* mail = new CompactPreferenceGroup(u"Apple Mail"_s);
    auto* review = button(u"Review…"_s, [this] { m_coordinator.showSettings(SettingsPageName::privacyPermissions); });
    // The setting is optional in the store, and a user who never touched it is treated as having
    // it on. This switch saves through a setter of its own, not by storing a whole changed value
    // as the next two do.
    auto* open = new CompactPreferenceSwitch(
        u"Open Scrivla when I reply in Mail"_s,
        {[&preferences] { return preferences.value().autoOpenMailReplies.value_or(true); },
         [&preferences](const bool& on) { preferences.setAutoOpenMailReplies(on); }});
    // Also on when unset. Its setter can change a second field as well as its own.
    auto* insert = new CompactPreferenceSwitch(
        u"Insert drafts into Mail"_s,
        {[&preferences] { return preferences.value().automaticMailInsertion.value_or(true); },
         [&preferences](const bool& on) {
             ReplyPreferences changed = preferences.value();
             changed.automaticMailInsertion = on;
             // Shortcut drafting writes into the Mail draft, so it cannot stay on without
             // insertion. Both fields are changed before the single setValue call, so the store is
             // never given the forbidden pair. Turning insertion on again does not bring shortcut
             // drafting back, because the value false was saved.
             if (!on)
                 changed.autoDraftOnShortcut = false;
             preferences.setValue(std::move(changed));
         }});
    // Off when unset, unlike the two switches above, because pressing the shortcut would otherwise
    // start generating without the user having asked for it.
    auto* onShortcut = new CompactPreferenceSwitch(
        u"Generate when I press the shortcut"_s,
        {[&preferences] { return preferences.value().autoDraftOnShortcut.value_or(false); },
         [&preferences](const bool& on) {
             ReplyPreferences changed = preferences.value();
             changed.autoDraftOnShortcut = on;
             // The other half of the same rule. Starting with both on, turning insertion off
             // stores false for both; turning shortcut drafting on from there stores true for
             // both. Turning it off leaves insertion as it was.
             if (on)
                 changed.automaticMailInsertion = true;
             preferences.setValue(std::move(changed));
         }});
    // Also off when unset, so drafting on reply is something the user opts into. It is saved
    // through its own setter.
    auto* onReply = new CompactPreferenceSwitch(
        u"Generate when I reply"_s,
        {[&preferences] { return preferences.value().autoDraftOnReply.value_or(false); },
         [&preferences](const bool& on) { preferences.setAutoDraftOnReply(on); }});
    // The first sentence depends on the AI mode, since it tells the user whether the message
    // leaves the computer. The second part holds in both modes and begins with a space to join on.
    const QString shortcutInformation
        = (privateMode ? u"When enabled, using the shortcut in Apple Mail drafts with the on-device model; no email "
                         u"content goes to cloud AI."_s
                       : u"When enabled, using the shortcut in Apple Mail sends the selected message and permitted "
                         u"context to OpenAI."_s)
        + u" Scrivla writes a suggested reply into a verified fresh Mail draft. If a decision is unclear or the draft "
          u"changes, it stops for your review. You still review and send in Mail."_s;
    mail->addRows({new CompactPreferenceRow(u"Mail permissions"_s,
                                      u"Automation for reading; Accessibility for draft insertion."_s, std::nullopt,
                                      review),
             new CompactPreferenceRow(
                 u"Open Scrivla when I reply"_s, u"Shows the assistant. Nothing is generated yet."_s,
                 u"Opens once per Mail reply window. Keyboard focus stays in Mail until you click Scrivla. Closing the "
                 u"assistant keeps it dismissed for that draft; your shortcut can reopen it. Disabling this also "
                 u"disables Generate when I reply."_s,
                 open),
             new CompactPreferenceRow(
                 u"Insert drafts into Mail"_s, u"Writes the generated reply into your draft. You still send it."_s,
                 u"Press Return after your instructions, or choose a quick answer, to generate and insert the first "
                 u"reply into the same Mail draft. Factual checks run before insertion; review the draft in Mail "
                 u"before sending. Turn this off to inspect the preparation summary and factual checks before "
                 u"choosing Review in Mail. Draft identity, recipients, signature and quoted-message checks still "
                 u"apply. Automatic shortcut drafting also requires this setting and pauses for factual review when "
                 u"needed."_s,
                 insert),
             new CompactPreferenceRow(u"Generate when I press the shortcut"_s,
                                      u"Drafts and inserts right away, without waiting for a note."_s,
                                      shortcutInformation, onShortcut),
             new CompactPreferenceRow(
                 u"Generate when I reply"_s, u"Drafts as soon as the assistant opens for a reply."_s,
                 u"When enabled, clicking Reply or Reply All prepares a best-guess response using your writing style, "
                 u"selected length and relevant permitted Library context, through Scrivla to OpenAI. Routine replies "
                 u"are written into your fresh Mail draft; complex cases show complete replies for review. Starting "
                 u"to edit stops automatic writing. You review and send in Mail. Enabling this also enables the reply "
                 u"window."_s,
                 onReply)});
    addSection(mail);

    addSection(statusLine(privateMode ? u"Auto-write uses the on-device model. You review and send the email in Mail."_s
                                      : u"Auto-write automatically sends the current email and permitted context to "
                                        u"OpenAI. You review and send the email in Mail."_s,
                          false));
    addSection(replyLearningGroup());
    // The learning source may be missing, so each use tests it first. The group above is added in
    // that case too, with its learning controls locked, and neither of the two messages below
    // appears.
    PreferencesLearningSource* learning = m_sources.learning;
    if (learning && learning->replyChoiceNotice())
        addSection(statusLine(*learning->replyChoiceNotice(), false));
    // Two causes prevent saving and they need different advice. If there is no secret store,
    // unlocking would not help, so the platform's message is shown; otherwise the user is told to
    // unlock the writing profile.
    if (learning && !learning->canSave())
        addSection(statusLine(learning->secretStoreMissing()
                                  ? platform::noSecretStoreMessage()
                                  : u"Unlock your writing profile in Writing style to save or reset learned choices."_s,
                              true));
}

// Returns the group without a parent and leaves it to the caller to add it. Missing sources are
// shown as off, disabled or locked, so the rows are the same whatever is available.
QWidget* PreferencesWorkspaceView::replyLearningGroup()
{
    auto* group = new CompactPreferenceGroup(u"Learning & processing"_s);
    PreferencesLearningSource* learning = m_sources.learning;
    // Colour repeats what the word says: coral for an enabled state, the secondary text colour for
    // a disabled one. The text is passed separately, so callers have to give the word and the flag
    // from the same condition.
    const auto stateLabel = [](const QString& text, bool enabled) {
        return makePlainLabel(text, AppTypography::compactCaption(), enabled ? VelmTheme::coral() : VelmTheme::secondaryText());
    };

    auto* learn = new CompactPreferenceSwitch(u"Learn from replies I explicitly choose"_s,
                                              {[learning] { return learning && learning->learnReplyChoices(); },
                                               [learning](const bool& on) {
                                                   if (learning)
                                                       learning->setLearnReplyChoices(on);
                                               }});
    // Depends on the source being present, not on whether it can save, so a locked profile does
    // not by itself disable the switch.
    learn->setEnabled(learning != nullptr);

    QFont tabular = AppTypography::compactCaption();
    // The system faces draw their figures at one width by default.
    const bool locked = !learning || !learning->canSave();
    // A locked profile shows "Locked" because a count of zero would wrongly suggest that nothing
    // had been learned. The count is asked for only in the other branch, where the source is known
    // to be non-null and able to save. Both word forms are passed so that the text can fit one
    // signal as well as several.
    auto* count = makePlainLabel(locked ? u"Locked"_s
                                        : counted(learning->learnedReplyChoiceCount(), u"signal"_s, u"signals"_s),
                                 tabular, VelmTheme::secondaryText());
    count->setObjectName(u"replyChoiceCount"_s);

    const bool sharing = learning && learning->shareExamples();
    // Shows the state without letting it be changed here. The choice is made on the writing style
    // page, where the button leads, so that the consent controls are not bypassed.
    auto* excerpts = controlRow(
        {stateLabel(sharing ? u"Enabled"_s : u"Disabled"_s, sharing),
         button(u"Manage…"_s, [this] { m_coordinator.showSettings(SettingsPageName::writingStyle); })});
    excerpts->setObjectName(u"excerptsState"_s);
    // Uses the saved setting, and a missing pre-drafts source counts as disabled. As with the
    // excerpts, the row reports the state and sends the user to another page to change it.
    const bool predrafting = m_sources.predrafts && m_sources.predrafts->savedEnabled();
    auto* predrafts = controlRow(
        {stateLabel(predrafting ? u"Enabled"_s : u"Disabled"_s, predrafting),
         button(u"Manage…"_s, [this] { m_coordinator.showSettings(SettingsPageName::preDrafts); })});
    predrafts->setObjectName(u"predraftsState"_s);

    group->addRows({new CompactPreferenceRow(
                 u"Learn my reply preferences"_s, std::nullopt,
                 u"Straightforward replies use one draft. Complex requests show complete emails for review. After "
                 u"repeated consistent explicit choices in similar situations, Scrivla can use your preferred wording "
                 u"without asking again. Conflicting facts and missing business decisions still need review. Only "
                 u"encrypted local choice counts are saved; no email bodies or generated replies are added to this "
                 u"history."_s,
                 learn),
             new CompactPreferenceRow(
                 u"Saved reply preferences"_s, std::nullopt,
                 u"Only local choice counts are stored, encrypted with your writing profile. Email bodies and "
                 u"generated replies are not added to this preference history. Automatic selections do not train it. "
                 u"Reset deletes these counts, not your learned writing styles."_s,
                 count),
             new CompactPreferenceRow(u"Writing excerpts sent to OpenAI"_s, std::nullopt,
                                      u"Historical writing excerpts require separate opt-in. Manage opens the existing "
                                      u"local-storage and cloud-sharing consent controls. Turning on local storage "
                                      u"alone does not upload excerpts."_s,
                                      excerpts),
             new CompactPreferenceRow(
                 u"Incoming pre-drafts"_s, std::nullopt,
                 u"Incoming pre-drafts are a separate opt-in that can automatically process eligible unread emails in "
                 u"the inboxes you choose, with permitted context, through Scrivla to OpenAI. Review its consent and "
                 u"inbox choices before enabling it."_s,
                 predrafts)});
    return group;
}

} // namespace scrivla
