#pragma once
// The explanatory blocks of the Pre-Drafts page: "Recent processing" (the
// disclosure under the queue, with today's skips and the entries that need
// review in its label, and the eight newest history entries with "Open
// Mail" for those that need the user), and "How Pre-Drafts Works" at the
// foot of the page, whose data paragraph follows the AI mode. Main thread
// only.

#include "ScrivlaCore/PreDraft/PreDraftHistoryEntry.h"
#include "Scrivla/UI/IdentifiedListModel.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace scrivla {

class DisclosureButton;
class InboxPreDraftSource;
class InboxPreDraftView;
class ModelRowStack;
class VelmButton;
enum class AIMode;

// The store's recent history, newest first, kept by message key.
class PreDraftHistoryListModel final : public IdentifiedListModel<PreDraftHistoryEntry, QString> {
    Q_OBJECT

public:
    explicit PreDraftHistoryListModel(InboxPreDraftSource& store, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    InboxPreDraftSource& m_store;
};

// What a history row shows of its entry.
struct PreDraftHistoryRowText {
    QString symbol;
    QColor color;
    QString title;
    QString explanation;
    // "Open Mail" is offered.
    bool opensMail = false;
};
PreDraftHistoryRowText historyRowText(const PreDraftHistoryEntry& entry);

class PreDraftHistorySection final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftHistorySection(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    DisclosureButton* disclosure() const { return m_disclosure; }
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* content() const { return m_content; }
    QLabel* emptyNote() const { return m_empty; }
    PreDraftHistoryListModel* model() const { return m_model; }
    int rowCount() const;
    QWidget* row(int row) const;
    // "Open Mail" of the row; null where it is not offered.
    VelmButton* openMailButton(int row) const;

private:
    QWidget* makeRow(int row);

    InboxPreDraftView& m_pane;
    PreDraftHistoryListModel* m_model;
    DisclosureButton* m_disclosure;
    QLabel* m_summary;
    QWidget* m_content;
    QLabel* m_empty;
    ModelRowStack* m_rows;
};

// The second paragraph of "How Pre-Drafts Works" in `mode`.
QString howItWorksDataParagraph(AIMode mode);

class PreDraftHowItWorks final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftHowItWorks(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    DisclosureButton* disclosure() const { return m_disclosure; }
    QWidget* content() const { return m_content; }
    QList<QLabel*> paragraphs() const { return m_paragraphs; }

private:
    InboxPreDraftView& m_pane;
    DisclosureButton* m_disclosure;
    QWidget* m_content;
    QList<QLabel*> m_paragraphs;
};

} // namespace scrivla
