/*
 * Shows and edits the learning plan of one account: a tick box, a period, a Sent folder chooser
 * and the state of its scan. The controls do not alter the row's own plan. They change a copy and
 * send it to the store through updatePlan, and refresh then reads the stored plan back and sets
 * the parts from it. The widgets are built once and afterwards shown, hidden or relabelled; a
 * compact and a full form share them, and refresh tells the two apart.
 */
#include "AccountLearningRow.h"

#include "LearningScanButton.h"
#include "LearningViewParts.h"
#include "MailLearningSource.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/LinearProgressBar.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/VelmTickBox.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;
using LearningViewParts::captionFont;
using LearningViewParts::setShown;

namespace {

constexpr int indent = 20;

// `widget` moved in by the details' indent.
QWidget* indented(QWidget* widget)
{
    // The details layout holds this frame and not the widget, so refresh hides the widget's
    // parentWidget to remove the line.
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(widget, 1);
    return frame;
}

QLabel* captionLine(const QColor& color = VelmTheme::secondaryText())
{
    return LearningViewParts::caption(QString(), color);
}

// Uses the system's time zone and the default locale. Without a time style it gives the date
// alone, as the “Since” line needs.
QString abbreviatedDate(const QDateTime& at, std::optional<LocalizedDateStyle> time)
{
    return localizedDateTime(at, QLocale(), QTimeZone::systemTimeZone(), LocalizedDateStyle::medium, time);
}

} // namespace

// A path of Archive and Sent becomes “Archive / Sent”; an empty path gives an empty label.
QString folderPathLabel(const MailFolder& folder)
{
    QStringList components;
    for (const QString& component : folder.path)
        components << component;
    return components.join(u" / "_s);
}

// Builds the parts of both forms and lets the first refresh fill them. The form, accent colour and
// sample goal come from the options; the folder request among them can be replaced later through
// setFolderRequest.
AccountLearningRow::AccountLearningRow(AccountLearningPlan plan, MailLearningSource& store, Clock& clock,
                                       Options options, QWidget* parent)
    : QWidget(parent), m_plan(std::move(plan)), m_store(store), m_clock(clock), m_options(std::move(options))
{
    // A row appearing with a request opens its chooser, without asking Mail.
    m_choosingFolder = m_options.folderRequest.has_value();

    auto* column = new QVBoxLayout(this);
    const int padding = m_options.compact ? 3 : 5;
    column->setContentsMargins(0, padding, 0, padding);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_toggle = new VelmTickBox(literalLabel(m_plan.name));
    m_toggle->setFont(AppTypography::systemFont(13, QFont::Medium));
    header->addWidget(m_toggle, 1);
    m_period = new CompactPreferencePicker<HistoryWindow>(
        u"Period for "_s + m_plan.name, {[this] { return m_plan.window; },
                                         [this](const HistoryWindow& window) {
                                             // The row's own plan stays as it is until the store
                                             // has been told, so a change the store does not take
                                             // disappears from the picker at the next refresh.
                                             AccountLearningPlan changed = m_plan;
                                             changed.window = window;
                                             updatePlan(std::move(changed));
                                         }},
        LearningViewParts::historyWindows(),
        [](const HistoryWindow& window) { return title(window); }, 112);
    header->addWidget(m_period);
    column->addLayout(header);

    auto* folderLine = new QHBoxLayout;
    folderLine->setContentsMargins(indent, 0, 0, 0);
    folderLine->setSpacing(8);
    // Folder paths and account names come from Mail: plain text.
    m_folder = makePlainLabel(QString(), captionFont(), VelmTheme::secondaryText());
    folderLine->addWidget(m_folder, 1);
    m_folderButton = new PlainSymbolButton(QString(), QString(), captionFont(),
                                           m_options.accent.value_or(VelmTheme::coral()));
    folderLine->addWidget(m_folderButton);
    column->addLayout(folderLine);

    m_chooser = new QWidget;
    auto* chooser = new QVBoxLayout(m_chooser);
    chooser->setContentsMargins(indent, 0, 0, 0);
    chooser->setSpacing(4);
    // Works on folder ids, with an empty id for no choice. The options start empty because
    // refreshChooser supplies them whenever refresh runs with the chooser open.
    m_folderPicker = new NativePreferencePicker<QString>(
        u"Sent folder for "_s + m_plan.name,
        {[this] { return m_plan.folder ? m_plan.folder->id() : QString(); },
         [this](const QString& id) {
             AccountLearningPlan changed = m_plan;
             changed.folder.reset();
             // The plan keeps a whole folder, so the id is looked up in the store's list. The
             // folder was reset first, and an id not found there leaves the plan without one.
             for (const MailFolder& folder : m_store.folders())
                 if (folder.id() == id) {
                     changed.folder = folder;
                     break;
                 }
             updatePlan(std::move(changed));
         }},
        {}, [this](const QString& value) {
            // Labels come from the entries refreshChooser gathered and not from the store, whose
            // list may lack the saved folder.
            for (const auto& [id, label] : m_chooserEntries)
                if (id == value)
                    return label;
            return QString();
        });
    chooser->addWidget(m_folderPicker, 0, Qt::AlignLeft);
    m_chooserHint = LearningViewParts::caption(u"Refresh accounts & folders below to choose a different folder."_s);
    chooser->addWidget(m_chooserHint);
    column->addWidget(m_chooser);

    m_warning = new SymbolLabel(u"exclamationmark.circle"_s, QString(), captionFont(), VelmTheme::coral(), true);
    column->addWidget(m_warning);

    m_details = new QWidget;
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    m_since = captionLine();
    details->addWidget(indented(m_since));
    m_statusLine = new QWidget;
    auto* status = new QHBoxLayout(m_statusLine);
    status->setContentsMargins(0, 0, 0, 0);
    m_statusTitle = makePlainLabel(QString(), captionFont(), VelmTheme::secondaryText());
    m_statusCount = makePlainLabel(QString(), captionFont(), VelmTheme::secondaryText());
    status->addWidget(m_statusTitle);
    status->addStretch(1);
    status->addWidget(m_statusCount);
    details->addWidget(m_statusLine);
    m_ready = new SymbolLabel(u"checkmark.circle.fill"_s, QString(), captionFont(), VelmTheme::teal(), true);
    details->addWidget(indented(m_ready));
    m_compactStatus = captionLine();
    details->addWidget(indented(m_compactStatus));
    m_bar = new LinearProgressBar;
    m_bar->setAccessibleName(u"Usable tone examples for "_s + m_plan.name);
    details->addWidget(m_bar);
    m_attempt = captionLine();
    m_retained = captionLine();
    m_retained->setText(u"Examples retained from earlier learning; this attempt read no new messages."_s);
    m_stop = captionLine();
    m_savedProfile = captionLine(VelmTheme::teal());
    m_lastSample = captionLine();
    for (QLabel* line : {m_attempt, m_retained, m_stop, m_savedProfile, m_lastSample})
        details->addWidget(line);
    // Made without a title, so that the first refresh to find a scan sees a difference and sets
    // the real options.
    m_scanButton = new LearningScanButton(
        m_store, {.title = QString(), .accountID = m_plan.id, .sampleGoal = m_options.sampleGoal});
    m_scanButton->setLook(LearningScanButton::Look::plain, captionFont(), VelmTheme::teal());
    details->addWidget(m_scanButton, 0, Qt::AlignLeft);
    column->addWidget(m_details);
    // Only what a form shows is ever made visible.
    for (QWidget* part : std::initializer_list<QWidget*>{m_statusLine, m_bar, m_attempt, m_retained, m_stop,
                                                         m_savedProfile, m_lastSample, m_scanButton, m_ready,
                                                         m_compactStatus})
        part->hide();

    // Qt emits clicked for a user's click but not for setChecked, so refresh can set the box
    // without sending the plan to the store again.
    connect(m_toggle, &QAbstractButton::clicked, this, [this](bool on) {
        AccountLearningPlan changed = m_plan;
        changed.enabled = on;
        updatePlan(std::move(changed));
    });
    connect(m_folderButton, &QAbstractButton::clicked, this, &AccountLearningRow::toggleChooser);
    m_refresh = new CoalescedRefresh(m_store, this, [this] { refresh(); });
    // Needed once here, because the labels were made empty and the chooser, warning and details do
    // not yet suit the plan.
    refresh();
}

// Opens the chooser for a new request and asks for folders when none are loaded. Repeating the
// current request does nothing, so a chooser the user has closed does not spring open again;
// clearing the request leaves the chooser as it is.
void AccountLearningRow::setFolderRequest(std::optional<QUuid> request)
{
    if (request == m_options.folderRequest)
        return;
    m_options.folderRequest = request;
    if (!request)
        return;
    m_choosingFolder = true;
    if (m_store.folders().empty())
        m_store.refreshFolders();
    refresh();
}

// The tick box, the period and the folder picker all end here with a changed copy. The row takes
// on the new values when refresh finds them in the store.
void AccountLearningRow::updatePlan(AccountLearningPlan changed)
{
    assertMainThread();
    m_store.updatePlan(changed);
    // The controls show the stored plan again, whether or not it changed.
    refresh();
}

void AccountLearningRow::toggleChooser()
{
    assertMainThread();
    m_choosingFolder = !m_choosingFolder;
    if (m_choosingFolder && m_store.folders().empty())
        m_store.refreshFolders();
    refresh();
}

// Lists the placeholder, then the saved folder if the store does not list it, then this account's
// folders. With folder A saved and B and C listed for the account, the entries are the
// placeholder, A, B and C, so the picker still has an entry for its current id.
void AccountLearningRow::refreshChooser()
{
    const std::vector<MailFolder>& folders = m_store.folders();
    m_chooserEntries.clear();
    m_chooserEntries.emplace_back(QString(), u"Choose a Sent folder…"_s);
    if (m_plan.folder) {
        const QString saved = m_plan.folder->id();
        if (std::ranges::none_of(folders, [&](const MailFolder& folder) { return folder.id() == saved; }))
            m_chooserEntries.emplace_back(saved, folderPathLabel(*m_plan.folder));
    }
    std::vector<QString> values;
    for (const MailFolder& folder : folders)
        if (folder.accountID == m_plan.id)
            m_chooserEntries.emplace_back(folder.id(), folderPathLabel(folder));
    for (const auto& entry : m_chooserEntries)
        values.push_back(entry.first);
    // The entries have to be complete by now, since the picker looks its labels up in them.
    m_folderPicker->setOptions(std::move(values));
    setShown(m_chooserHint, folders.empty());
}

// Sets the row from the store and can be run repeatedly. The header, folder line and warning come
// first for both forms. A plan that is not enabled ends there with its details hidden, and the
// compact form sets its own few lines and returns before those of the full form.
void AccountLearningRow::refresh()
{
    for (const AccountLearningPlan& stored : m_store.saved().plans)
        if (stored.id == m_plan.id) {
            m_plan = stored;
            break;
        }
    const bool compact = m_options.compact;
    // Read once, so that the summary and the “Since” date rest on the same moment.
    const QDateTime now = m_clock.now();
    const std::optional<LearningCheckpoint> scan = m_store.scan(m_plan);
    const std::optional<LearningCheckpoint> profile = m_store.readyProfile(m_plan.id);
    const bool unavailable = m_store.isFolderUnavailable(m_plan);
    // The store may be scanning a different account, so its active account has to be this one.
    const bool samplingNow = m_store.isScanning() && m_store.activeAccountID() == m_plan.id;
    const AccountLearningSummary summary(scan ? &*scan : nullptr, profile ? &*profile : nullptr,
                                         {.folderUnavailable = unavailable, .sampling = samplingNow}, now);
    const qint64 target =
        scan && scan->sampling ? scan->sampling->target() : ToneSamplingState::defaultTarget;
    const QLocale locale;

    m_toggle->setText(literalLabel(m_plan.name));
    m_toggle->setChecked(m_plan.enabled);
    // In the full form an account without a folder cannot be ticked, but one already ticked can
    // still be unticked. The compact form leaves the box usable throughout.
    m_toggle->setEnabled(compact || m_plan.folder.has_value() || m_plan.enabled);
    m_period->refresh();
    m_period->setEnabled(m_plan.enabled);

    m_folder->setText(m_plan.folder ? folderPathLabel(*m_plan.folder) : u"Choose a Sent folder first"_s);
    m_folderButton->setText(m_choosingFolder ? u"Done"_s
                                             : (unavailable ? u"Choose Sent folder"_s : u"Change folder"_s));
    m_folderButton->updateGeometry();
    setShown(m_chooser, m_choosingFolder);
    if (m_choosingFolder)
        refreshChooser();

    // Set just for an unavailable folder. In the compact form an unticked account gets no warning,
    // and while the setup is ready the text is a notice instead of a demand.
    std::optional<QString> warning;
    if (unavailable) {
        if (!compact)
            warning = u"Refresh Mail folders and choose an available Sent folder."_s;
        else if (m_plan.enabled)
            warning = m_store.setup().status == StyleLearningSetup::Status::ready
                          ? u"Sent folder unavailable · saved style still ready."_s
                          : m_plan.name + u": choose a Sent folder or deselect this account."_s;
    }
    setShown(m_warning, warning.has_value());
    if (warning)
        m_warning->setText(*warning);

    // The details keep their old contents while hidden; ticking the account runs refresh again,
    // which brings them up to date.
    setShown(m_details, m_plan.enabled);
    if (!m_plan.enabled)
        return;
    // Hides the indenting frame and not just the label, as an empty frame would still take up
    // spacing in the column.
    setShown(m_since->parentWidget(), !compact);
    if (compact) {
        setShown(m_ready->parentWidget(), profile.has_value());
        setShown(m_ready, profile.has_value());
        if (profile)
            // The profile's examples in its period: the count of its style now.
            m_ready->setText(u"Style ready · "_s + locale.toString(summary.learnedExamples) + u' '
                             + forCount(summary.learnedExamples, u"learned example"_s, u"learned examples"_s));
        const bool status = !profile && !unavailable;
        setShown(m_compactStatus->parentWidget(), status);
        setShown(m_compactStatus, status);
        if (status)
            m_compactStatus->setText(summary.title() +
                                     (summary.sampledExamples > 0
                                          ? u" · "_s
                                                + counted(summary.sampledExamples, u"usable example"_s,
                                                          u"usable examples"_s)
                                          : QString()));
        setShown(m_bar, samplingNow);
        // Capped at the target: 130 examples against a target of 100 fill the bar exactly.
        if (samplingNow)
            m_bar->setProgress(double(std::min(summary.sampledExamples, target)), double(target));
        return;
    }

    setShown(m_ready->parentWidget(), false);
    setShown(m_compactStatus->parentWidget(), false);
    // Formatting a date is costly and the line changes once a day at most.
    const QDateTime since = cutoff(m_plan.window, now);
    // Compares dates and not the day of the last refresh, so choosing another period rewrites the
    // line too.
    if (since.date() != m_sinceDate) {
        m_sinceDate = since.date();
        m_since->setText(u"Since "_s + abbreviatedDate(since, std::nullopt));
    }
    const bool hasScan = scan.has_value();
    for (QWidget* part : std::initializer_list<QWidget*>{m_statusLine, m_bar, m_scanButton})
        setShown(part, hasScan);
    // Everything after this block reads through the scan, so the row has to stop here without one.
    if (!hasScan) {
        for (QWidget* line : {m_attempt, m_retained, m_stop, m_savedProfile, m_lastSample})
            setShown(line, false);
        return;
    }
    // The scan's examples in its period: the count of its style now.
    const qint64 examples = summary.sampledExamples;
    m_statusTitle->setText(summary.title());
    m_statusCount->setText(locale.toString(summary.sampledExamples) + u' '
                           + forCount(summary.sampledExamples, u"usable example"_s, u"usable examples"_s));
    m_bar->setProgress(double(std::min(examples, target)), double(target));

    const std::optional<ToneSamplingState>& sampling = scan->sampling;
    setShown(m_attempt, sampling.has_value());
    // Needs an attempt that checked nothing and examples that are already there, such as 0 checked
    // and 25 usable.
    setShown(m_retained, sampling && sampling->checked == 0 && summary.sampledExamples > 0);
    setShown(m_stop, sampling && sampling->stop.has_value());
    if (sampling) {
        m_attempt->setText(QString::number(sampling->checked) + u" checked this attempt · "_s +
                           QString::number(examples) + u" / "_s + QString::number(target) + u" profile target"_s);
        if (sampling->stop)
            m_stop->setText(u"Latest attempt: "_s + explanation(*sampling->stop));
    }
    // The ready profile and the current scan can differ. With 40 learned and 12 sampled examples
    // the line appears; with 40 of both it appears while the scan has no completion time.
    const bool savedProfile =
        profile && (summary.learnedExamples != summary.sampledExamples || !scan->completedAt.has_value());
    setShown(m_savedProfile, savedProfile);
    if (savedProfile)
        m_savedProfile->setText(u"Saved profile: "_s
                                + counted(summary.learnedExamples, u"usable example"_s, u"usable examples"_s)
                                + u". This refresh has not replaced it."_s);
    setShown(m_lastSample, scan->completedAt.has_value());
    // Remembers the time already written, so that refreshes during other work do not format the
    // same date again.
    if (scan->completedAt && scan->completedAt != m_lastSampleAt) {
        m_lastSampleAt = scan->completedAt;
        m_lastSample->setText(u"Last sample "_s + abbreviatedDate(*scan->completedAt, LocalizedDateStyle::shortStyle));
    }

    // The title and the resume flag both follow from this value, so comparing titles is enough to
    // tell whether the button's options are out of date. An option that varied independently would
    // need its own comparison.
    const bool gatherMore = sampling && sampling->canGatherMore();
    const QString title = gatherMore ? u"Gather more examples"_s : u"Refresh this account’s tone"_s;
    if (m_scanButton->options().title != title)
        m_scanButton->setOptions({.title = title,
                                  .resume = gatherMore,
                                  .accountID = m_plan.id,
                                  .sampleGoal = m_options.sampleGoal});
    // The busy state is that of the whole store, so work for another account can disable this
    // button too.
    m_scanButton->setEnabled(!m_store.isBusy() && !unavailable);
}

} // namespace scrivla
