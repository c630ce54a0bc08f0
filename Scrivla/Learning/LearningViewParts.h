#pragma once
// Small pieces the learning views share: their caption type, their labels,
// a titled switch line, and the one refresh per event-loop turn that follows
// the learning store's publications.

#include "ScrivlaCore/Learning/AccountLearningState.h"
#include "ScrivlaCore/Learning/HistoryWindow.h"

#include <QColor>
#include <QFont>
#include <QObject>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace scrivla {

class AccountLearningRow;
class MailLearningSource;
class VelmSwitch;

namespace LearningViewParts {

// The settings components' caption: the system font at 10 points.
const QFont& captionFont();
// The green of a ready style.
QColor readyGreen();
// A plain-text label in the caption font, secondary unless told, wrapping
// over as many lines as it needs.
QLabel* caption(const QString& text, const QColor& color = {}, QWidget* parent = nullptr);
// The title at the leading edge, the switch at the trailing one; the switch
// is read out under the title.
QWidget* switchLine(const QString& title, VelmSwitch* toggle, QWidget* parent = nullptr);
// The learning periods in order, as the period pickers offer them.
std::vector<HistoryWindow> historyWindows();
// A full-width line, one point high, in the theme's hairline colour.
QWidget* separator();
// Shows or hides `widget` only when that changes.
void setShown(QWidget* widget, bool shown);

} // namespace LearningViewParts

// Runs `refresh` once on the event-loop turn after one or more of `store`'s
// publications, while `owner` lives: the store publishes several times per
// change, and a view that rebuilt at each would also take its own controls
// away in the middle of their click.
class CoalescedRefresh final : public QObject {
    Q_OBJECT

public:
    CoalescedRefresh(MailLearningSource& store, QObject* owner, std::function<void()> refresh);

    bool pending() const { return m_pending; }
    // Runs a pending refresh now.
    void flush();

private:
    std::function<void()> m_refresh;
    bool m_pending = false;
};

// The account rows of the learning plans, one divider between two rows, in
// a column of their own. Rows of plans that stay (same id and name) are
// kept, so their open choosers stay open.
class AccountRowList {
public:
    struct Entry {
        QString id;
        QString name;
        AccountLearningRow* row = nullptr;
        QWidget* divider = nullptr;
    };
    using MakeRow = std::function<AccountLearningRow*(const AccountLearningPlan&)>;

    // The column the rows go in, 10 points apart.
    explicit AccountRowList(QVBoxLayout* column);

    // Brings the rows in line with `plans`, making missing ones with `make`.
    void update(const std::vector<AccountLearningPlan>& plans, const MakeRow& make);
    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<AccountLearningRow*> rows() const;
    std::vector<QWidget*> dividers() const;

private:
    QVBoxLayout* m_column;
    std::vector<Entry> m_entries;
};

} // namespace scrivla
