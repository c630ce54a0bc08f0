/*
 * Mirrors the rows of a model as widgets in a vertical layout, where a widget's layout index is
 * its model row. The model's signals drive each change, and the function given at construction
 * makes the widgets. Changes must be applied in the order they are signalled, or the indexes no
 * longer match the rows.
 */
#include "ModelRowStack.h"

#include <QAbstractItemModel>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace scrivla {

ModelRowStack::ModelRowStack(QAbstractItemModel& model, int spacing, MakeRow makeRow, QWidget* parent)
    : QWidget(parent), m_model(&model), m_makeRow(std::move(makeRow))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { insert(first, last); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { remove(first, last); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                replace(topLeft.row(), bottomRight.row());
            });
    connect(&model, &QAbstractItemModel::modelReset, this, &ModelRowStack::rebuild);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &ModelRowStack::rebuild);
    rebuild();
}

int ModelRowStack::rowCount() const
{
    return m_column->count();
}

QWidget* ModelRowStack::rowWidget(int row) const
{
    QLayoutItem* item = m_column->itemAt(row);
    return item ? item->widget() : nullptr;
}

void ModelRowStack::insert(int first, int last)
{
    // Goes upwards so each widget lands at its final index: inserting rows 2 and 3 pushes the old
    // row 2 to 4.
    for (int row = first; row <= last; ++row)
        m_column->insertWidget(row, m_makeRow(row));
}

void ModelRowStack::remove(int first, int last)
{
    // Goes from the end so the indexes still to be taken don't shift.
    for (int row = last; row >= first; --row) {
        QLayoutItem* item = m_column->takeAt(row);
        if (!item)
            continue;
        // A row may be going away from inside its own click.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void ModelRowStack::replace(int first, int last)
{
    // Removing first frees the places, so the new widgets take the same indexes.
    remove(first, last);
    insert(first, last);
}

void ModelRowStack::rebuild()
{
    // With an empty column `last` is -1 and nothing is removed; an empty model likewise inserts
    // nothing.
    remove(0, m_column->count() - 1);
    // The guarded pointer turns null once the model is destroyed, which leaves the column empty.
    if (m_model)
        insert(0, m_model->rowCount() - 1);
}

} // namespace scrivla
