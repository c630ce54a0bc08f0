#pragma once
// The overview's "Recent activity" card content: the title, then either the
// empty text or the five newest entries of the log, each one line: its
// symbol, its title on one line over its detail, and its time. A row is one
// accessible element and takes no clicks. Follows the log as it changes.
// Main thread only.

#include <QWidget>

#include <functional>

class QLabel;
class QListView;

namespace scrivla {

class Clock;
class RecentActivityListModel;
class RecentActivitySource;
struct UserCalendar;

class RecentActivitySection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 40;

    RecentActivitySection(RecentActivitySource& source, const Clock& clock, std::function<UserCalendar()> calendar,
                          QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* emptyLabel() const { return m_empty; }
    QListView* list() const { return m_list; }
    RecentActivityListModel* model() const { return m_model; }

private:
    void refresh();

    RecentActivityListModel* m_model;
    QLabel* m_title;
    QLabel* m_empty;
    QListView* m_list;
};

} // namespace scrivla
