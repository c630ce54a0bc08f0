#pragma once
// A column of row widgets kept in step with a list model: a row inserted
// in the model gets a new widget at its place, a removed row loses its
// widget, a changed row gets a new widget, a reset rebuilds them all. The
// model diffs by id, so rows that stay keep their widgets. For short lists
// whose rows hold controls of their own. Main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QVBoxLayout;

namespace scrivla {

class ModelRowStack final : public QWidget {
    Q_OBJECT

public:
    // Makes the widget of the model's row.
    using MakeRow = std::function<QWidget*(int row)>;

    ModelRowStack(QAbstractItemModel& model, int spacing, MakeRow makeRow, QWidget* parent = nullptr);

    int rowCount() const;
    QWidget* rowWidget(int row) const;

private:
    void insert(int first, int last);
    void remove(int first, int last);
    void replace(int first, int last);
    void rebuild();

    QPointer<QAbstractItemModel> m_model;
    MakeRow m_makeRow;
    QVBoxLayout* m_column;
};

} // namespace scrivla
