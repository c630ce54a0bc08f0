#pragma once
// The queue of prepared replies on the Pre-Drafts page: the header row
// ("Ready for You", the ready, to-review and queued counts, "Clear"), then
// either the list of the store's visible replies, newest first, in a list
// min(206, 64 × n) high, or the empty card with its guidance and "Turn on
// Pre-Drafts". Rows open a reply through the page's actions. Main thread
// only.

#include "ScrivlaCore/PreDraft/InboxPreDraft.h"
#include "Scrivla/UI/IdentifiedListModel.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace scrivla {

class InboxPreDraftSource;
class InboxPreDraftView;
class ModelRowStack;
class PlainSymbolButton;
class PreDraftHoverRow;
class VelmButton;
class VelmGlassCard;

// The store's visible replies, in its order, kept by id.
class PreparedReplyListModel final : public IdentifiedListModel<InboxPreDraft, QUuid> {
    Q_OBJECT

public:
    explicit PreparedReplyListModel(InboxPreDraftSource& store, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void reload();

    InboxPreDraftSource& m_store;
};

// A queue row's status word and its colour.
struct PreparedReplyStatus {
    QString word;
    QColor color;
};
PreparedReplyStatus preparedReplyStatus(const std::optional<PreDraftStatus>& status);

class PreDraftQueueSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowPitch = 64;
    static constexpr int listMaximumHeight = 206;

    explicit PreDraftQueueSection(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    PreparedReplyListModel* model() const { return m_model; }
    QLabel* readyLabel() const { return m_ready; }
    QLabel* reviewLabel() const { return m_review; }
    QLabel* queuedLabel() const { return m_queued; }
    PlainSymbolButton* clearButton() const { return m_clear; }
    QScrollArea* list() const { return m_list; }
    // The row of the reply at `row` in the list.
    PreDraftHoverRow* row(int row) const;
    VelmGlassCard* emptyCard() const { return m_empty; }
    QLabel* emptyText() const { return m_emptyText; }
    VelmButton* turnOnButton() const { return m_turnOn; }

private:
    QWidget* makeRow(int row);

    InboxPreDraftView& m_pane;
    PreparedReplyListModel* m_model;
    QLabel* m_ready;
    QLabel* m_review;
    QLabel* m_queued;
    PlainSymbolButton* m_clear;
    QScrollArea* m_list;
    ModelRowStack* m_rows;
    VelmGlassCard* m_empty;
    QLabel* m_emptyText;
    VelmButton* m_turnOn;
};

} // namespace scrivla
