#pragma once
// One permission on the Privacy & Permissions page: its badge, title with an
// information button, what it is for, its state (teal while allowed) and the
// one button that moves the user towards granting it, disabled while busy.
// The row is one accessible element named "title: status".

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace scrivla {

class PreferencesInfoButton;
class VelmButton;
class VelmIconBadge;

class PermissionStatusRow final : public QWidget {
    Q_OBJECT

public:
    struct State {
        QString status;
        bool allowed = false;
        // Empty: no button.
        QString actionTitle;
        bool busy = false;
        bool operator==(const State&) const = default;
    };

    PermissionStatusRow(const QString& title, const QString& icon, const QString& detail, const QString& information,
                        std::function<void()> action, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }

    const QString& title() const { return m_title; }
    QLabel* statusLabel() const { return m_status; }
    VelmButton* actionButton() const { return m_action; }
    PreferencesInfoButton* infoButton() const { return m_info; }

private:
    QString m_title;
    State m_state;
    QLabel* m_status;
    VelmButton* m_action;
    PreferencesInfoButton* m_info;
};

} // namespace scrivla
