/*
 * Builds the card for the daily limit, checking interval, operating hours and notifications, and
 * keeps its controls in step with the saved settings. A user's change goes to the store or the
 * pane's actions, and refresh then reads the stored value back into the controls, so the card
 * holds no settings of its own. The custom limit's text and the "Custom" choice live in the pane's
 * state until they are applied. Because refresh also sets the controls from code, it has to keep
 * the switches' signals from being taken for user changes.
 */
#include "PreDraftScheduleCard.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"
#include "PreDraftPaneActions.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// These have to match the numbers offered by the limit picker in the constructor: shownLimit
// returns a limit found here as the picker's value, and one not found here as "Custom".
constexpr std::array<int, 4> limitPresets{5, 10, 20, 50};
constexpr qint64 defaultLimit = 5;

QLabel* rowTitle(const QString& text)
{
    return makePlainLabel(text, AppTypography::systemFont(12), VelmTheme::primaryText());
}

// A 12-point title with a small switch after it.
QWidget* switchRow(const QString& title, VelmSwitch* toggle)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(rowTitle(title));
    layout->addStretch();
    toggle->setAccessibleName(title);
    layout->addWidget(toggle);
    return row;
}

// Saves only a finished time: the hours typed one digit after the other
// are no settings of their own.
QTimeEdit* timePicker(const QString& label)
{
    auto* picker = new QTimeEdit;
    picker->setKeyboardTracking(false);
    picker->setDisplayFormat(u"HH:mm"_s);
    picker->setAccessibleName(label);
    picker->setFont(AppTypography::systemFont(12));
    return picker;
}

// Minutes since midnight to a clock time: 1050 gives 1050 / 60 = 17 and 1050 % 60 = 30, so 17:30.
// The % 24 turns 1440, the end of the day, into 00:00 instead of an invalid hour 24.
QTime timeOfMinute(qint64 minute)
{
    return QTime(int(minute / 60) % 24, int(minute % 60));
}

// The reverse of timeOfMinute for the minutes 0 to 1439: 17:30 gives 17 × 60 + 30 = 1050. Seconds
// are dropped.
qint64 minuteOf(const QTime& time)
{
    return time.hour() * 60 + time.minute();
}

} // namespace

// Reads the sign by hand and leaves only digits to the conversion: "12" and "+12" give 12, "-3"
// gives -3, "12a" and "1 2" give 0. A negative or too large number is passed on as it is; the
// range 1–50 is not checked here.
qint64 parseDailyLimit(const QString& text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    // Catches the empty text and a lone sign. It also makes the later text.front() valid, as the
    // text has at least one character from here on.
    if (start == text.size())
        return 0;
    // toLongLong alone would be more lenient: it ignores surrounding spaces and takes a sign of
    // its own, so "+-5" would get through as -5.
    for (qsizetype i = start; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return 0;
    bool ok = false;
    // Fails on digits beyond 64 bits, which then count as 0. The sign is already cut off, so the
    // value is not negative and negating it below cannot overflow.
    const qint64 value = text.mid(start).toLongLong(&ok);
    if (!ok)
        return 0;
    return text.front() == u'-' ? -value : value;
}

PreDraftScheduleCard::PreDraftScheduleCard(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    VelmControlSize::set(this, ControlSize::small);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(12);
    column->addWidget(new SymbolLabel(u"clock"_s, u"Schedule & daily limit"_s,
                                      AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::primaryText(), false));

    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(rowTitle(u"Daily generation limit"_s));
    limitRow->addStretch();
    // The picker gets a way to read the value and a way to set it, not a value: its refresh asks
    // shownLimit again. customMarker is -1, so it cannot be mistaken for one of the presets.
    m_limit = new CompactPreferencePicker<int>(
        u"Daily generation limit"_s, {[this] { return shownLimit(); }, [this](const int& value) { pickLimit(value); }},
        {5, 10, 20, 50, customMarker},
        [](const int& value) { return value == customMarker ? u"Custom"_s : QString::number(value); }, 200);
    limitRow->addWidget(m_limit);
    column->addLayout(limitRow);

    m_customRow = new QWidget;
    auto* custom = new QHBoxLayout(m_customRow);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(8);
    m_limitField = new QLineEdit;
    m_limitField->setPlaceholderText(u"1–50"_s);
    m_limitField->setFixedWidth(58);
    m_limitField->setAccessibleName(u"Custom daily limit"_s);
    // textEdited fires for typing only, not for setText, so refresh can fill the field without
    // writing back into the pane's state.
    connect(m_limitField, &QLineEdit::textEdited, this, [this](const QString& text) { m_pane.setLimitText(text); });
    connect(m_limitField, &QLineEdit::returnPressed, this, &PreDraftScheduleCard::applyCustomLimit);
    custom->addWidget(m_limitField);
    m_apply = new VelmButton(u"Apply"_s);
    m_apply->setFont(AppTypography::systemFont(10));
    connect(m_apply, &QAbstractButton::clicked, this, &PreDraftScheduleCard::applyCustomLimit);
    custom->addWidget(m_apply);
    custom->addStretch();
    column->addWidget(m_customRow);

    m_todayRow = new QWidget;
    auto* today = new QVBoxLayout(m_todayRow);
    today->setContentsMargins(0, 0, 0, 0);
    today->setSpacing(6);
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    QPalette barColours = m_bar->palette();
    barColours.setColor(QPalette::Highlight, VelmTheme::teal());
    m_bar->setPalette(barColours);
    today->addWidget(m_bar);
    m_today = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    today->addWidget(m_today);
    column->addWidget(m_todayRow);

    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(rowTitle(u"Check inboxes"_s));
    intervalRow->addStretch();
    m_interval = new CompactPreferencePicker<qint64>(
        u"Inbox checking interval"_s,
        {[this] {
             // Without saved settings the picker shows the defaults of a freshly made settings
             // object.
             const auto& saved = m_pane.store().saved();
             return (saved ? saved->automation() : PreDraftAutomationSettings{}).intervalMinutes;
         },
         [this](const qint64& minutes) {
             m_pane.store().setAutomationOption(
                 false, [minutes](PreDraftAutomationSettings& settings) { settings.intervalMinutes = minutes; });
             // Reads the setting back, so the picker shows what the store now holds rather than
             // what was clicked.
             refresh();
         }},
        {1, 3, 5}, [](const qint64& minutes) { return u"Every "_s + QString::number(minutes) + u" min"_s; }, 200);
    intervalRow->addWidget(m_interval);
    column->addLayout(intervalRow);

    m_hours = new VelmSwitch;
    connect(m_hours, &QAbstractButton::toggled, this, [this](bool on) {
        m_pane.store().setAutomationOption(false,
                                           [on](PreDraftAutomationSettings& settings) { settings.operatingHours = on; });
        refresh();
    });
    column->addWidget(switchRow(u"Operating hours"_s, m_hours));

    m_hoursRow = new QWidget;
    auto* hours = new QHBoxLayout(m_hoursRow);
    hours->setContentsMargins(0, 0, 0, 0);
    hours->setSpacing(6);
    m_start = timePicker(u"From"_s);
    m_end = timePicker(u"To"_s);
    hours->addWidget(m_start);
    hours->addWidget(makePlainLabel(u"–"_s, AppTypography::systemFont(12), VelmTheme::secondaryText()));
    hours->addWidget(m_end);
    hours->addStretch();
    // editingFinished comes on Return or when the editor loses focus, so a half-typed time is not
    // saved. Both editors share commitHours and differ only in the field they write.
    connect(m_start, &QTimeEdit::editingFinished, this,
            [this] { commitHours(m_start, &PreDraftAutomationSettings::startMinute); });
    connect(m_end, &QTimeEdit::editingFinished, this,
            [this] { commitHours(m_end, &PreDraftAutomationSettings::endMinute); });
    column->addWidget(m_hoursRow);

    m_notifications = new VelmSwitch;
    connect(m_notifications, &QAbstractButton::toggled, this, [this](bool on) {
        // Goes through the actions rather than straight to the store, unlike the other options on
        // this card.
        m_pane.actions().setNotifications(on);
        refresh();
    });
    column->addWidget(switchRow(u"Notify when replies are ready"_s, m_notifications));
    m_notificationStatus = makeWrappingLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    column->addWidget(m_notificationStatus);
    refresh();
}

// The saved limit, or 5 as long as nothing is saved.
qint64 PreDraftScheduleCard::currentLimit() const
{
    const auto& saved = m_pane.store().saved();
    return saved ? saved->dailyLimit : defaultLimit;
}

int PreDraftScheduleCard::shownLimit() const
{
    // The user's choice of "Custom" wins over the number: with a saved limit of 10 the picker
    // still shows "Custom" while the flag is set. Without the flag, 10 shows as 10 and 7 as
    // "Custom".
    if (m_pane.state().customLimit)
        return customMarker;
    const qint64 limit = currentLimit();
    return std::ranges::find(limitPresets, limit) != limitPresets.end() ? int(limit) : customMarker;
}

void PreDraftScheduleCard::pickLimit(int value)
{
    // Set in both directions before the refresh, because shownLimit and the custom row depend on
    // it. Choosing "Custom" saves no limit; it only fills the field with the current one as a
    // starting point. A preset clears the flag and is saved at once.
    m_pane.setCustomLimit(value == customMarker);
    if (value == customMarker)
        m_pane.setLimitText(QString::number(currentLimit()));
    else
        m_pane.store().setDailyLimit(value);
    refresh();
}

void PreDraftScheduleCard::applyCustomLimit()
{
    // Reads the text from the pane's state, which the field's textEdited keeps current. Unreadable
    // text reaches the store as 0.
    m_pane.store().setDailyLimit(parseDailyLimit(m_pane.state().limitText));
    refresh();
}

void PreDraftScheduleCard::commitHours(QTimeEdit* picker, qint64 PreDraftAutomationSettings::* field)
{
    const auto& saved = m_pane.store().saved();
    const qint64 minute = minuteOf(picker->time());
    // Leaving an editor fires editingFinished even when nothing was changed, so an unchanged
    // minute ends here without a write to the store.
    if ((saved ? saved->automation() : PreDraftAutomationSettings{}).*field == minute)
        return;
    m_pane.store().setAutomationOption(false,
                                       [minute, field](PreDraftAutomationSettings& settings) { settings.*field = minute; });
    refresh();
}

void PreDraftScheduleCard::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    const auto& saved = store.saved();
    const PreDraftAutomationSettings settings = saved ? saved->automation() : PreDraftAutomationSettings{};
    const qint64 limit = currentLimit();

    // Asks shownLimit for the value again, which is why it has no argument.
    m_limit->refresh();
    const bool preset = std::ranges::find(limitPresets, limit) != limitPresets.end();
    // Shown for the user's explicit choice, and also for a saved limit such as 7 that no preset
    // can show.
    m_customRow->setVisible(m_pane.state().customLimit || (saved && !preset));
    // Writes only a differing text: setText moves the cursor to the end, which would disturb
    // someone typing in the middle of the number.
    if (m_limitField->text() != m_pane.state().limitText)
        m_limitField->setText(m_pane.state().limitText);

    const std::optional<qint64> successful = store.successfulToday();
    m_todayRow->setVisible(successful.has_value());
    if (successful) {
        // A progress bar with the range 0 to 0 turns into a busy indicator, so the upper end is at
        // least 1. The value is capped at the limit: 7 successes against a limit of 5 draw a full
        // bar, while the line below still says 7.
        m_bar->setRange(0, int(std::max<qint64>(limit, 1)));
        m_bar->setValue(int(std::min(*successful, limit)));
        QString line = QString::number(*successful) + u" successful · "_s + QString::number(store.remainingToday()) +
                       u" remaining today"_s;
        const std::optional<PreDraftUsage> usage = store.todayUsage();
        // With one reply under way the line reads, for example, "3 successful · 2 remaining today
        // · 1 preparing"; the last part is left out at zero or without usage data.
        if (usage && usage->pending > 0)
            line += u" · "_s + QString::number(usage->pending) + u" preparing"_s;
        m_today->setText(line);
    }

    m_interval->refresh();
    {
        // setChecked emits toggled when the state changes, and the handler would save the value
        // and call refresh again. The blocker ends with this scope, so clicks are heard again
        // afterwards.
        const QSignalBlocker hoursBlocker(m_hours);
        m_hours->setChecked(settings.operatingHours);
    }
    m_hoursRow->setVisible(settings.operatingHours);
    // An editor in use keeps what the user is typing.
    for (const auto& [picker, minute] : {std::pair{m_start, settings.startMinute}, std::pair{m_end, settings.endMinute}})
        if (!picker->hasFocus())
            picker->setTime(timeOfMinute(minute));
    {
        // Same reason as for the hours switch: here the handler would ask for notifications to be
        // switched although nobody clicked.
        const QSignalBlocker notificationsBlocker(m_notifications);
        m_notifications->setChecked(settings.notifications);
    }
    const std::optional<QString>& status = store.notificationStatus();
    m_notificationStatus->setVisible(status.has_value());
    m_notificationStatus->setText(status.value_or(QString()));
}

} // namespace scrivla
