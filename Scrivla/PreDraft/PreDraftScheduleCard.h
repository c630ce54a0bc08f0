#pragma once
// "Schedule & daily limit", the first automation card of the Pre-Drafts
// page: the daily generation limit (a preset or a custom number), today's
// progress against it, how often the inboxes are checked, the operating
// hours and the ready notification with its permission result. Every
// control shows the saved value (or the defaults) on each refresh; a
// refused change springs back. Main thread only.

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimeEdit;

namespace scrivla {

struct PreDraftAutomationSettings;
class CompactPreferencePickerFrame;
class InboxPreDraftView;
class VelmButton;
class VelmSwitch;
template <typename T>
class CompactPreferencePicker;

// The custom limit field's number: an optional sign and decimal digits only,
// within 64 bits; 0 for anything else.
qint64 parseDailyLimit(const QString& text);

class PreDraftScheduleCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int customMarker = -1;

    explicit PreDraftScheduleCard(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    CompactPreferencePicker<int>* limitPicker() const { return m_limit; }
    QWidget* customRow() const { return m_customRow; }
    QLineEdit* limitField() const { return m_limitField; }
    VelmButton* applyButton() const { return m_apply; }
    QWidget* todayRow() const { return m_todayRow; }
    QProgressBar* todayBar() const { return m_bar; }
    QLabel* todayLabel() const { return m_today; }
    CompactPreferencePicker<qint64>* intervalPicker() const { return m_interval; }
    VelmSwitch* hoursSwitch() const { return m_hours; }
    QWidget* hoursRow() const { return m_hoursRow; }
    QTimeEdit* startPicker() const { return m_start; }
    QTimeEdit* endPicker() const { return m_end; }
    VelmSwitch* notificationSwitch() const { return m_notifications; }
    QLabel* notificationStatusLabel() const { return m_notificationStatus; }

private:
    // The limit as the picker shows it: a preset, else "Custom".
    int shownLimit() const;
    qint64 currentLimit() const;
    void pickLimit(int value);
    void applyCustomLimit();
    // Saves the picker's time into `field` when it differs from the saved one.
    void commitHours(QTimeEdit* picker, qint64 PreDraftAutomationSettings::* field);

    InboxPreDraftView& m_pane;
    CompactPreferencePicker<int>* m_limit;
    QWidget* m_customRow;
    QLineEdit* m_limitField;
    VelmButton* m_apply;
    QWidget* m_todayRow;
    QProgressBar* m_bar;
    QLabel* m_today;
    CompactPreferencePicker<qint64>* m_interval;
    VelmSwitch* m_hours;
    QWidget* m_hoursRow;
    QTimeEdit* m_start;
    QTimeEdit* m_end;
    VelmSwitch* m_notifications;
    QLabel* m_notificationStatus;
};

} // namespace scrivla
