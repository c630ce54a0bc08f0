#pragma once
// The Pre-Drafts page's Mail accounts card: Mail's accounts as the store
// last read them, then chosen accounts Mail does not report (by id, under a
// placeholder name), narrowed by the search text; a checkbox per account
// chooses it through the store (at most five), its second line shows the
// account's error or whether it has defaults of its own, and its options
// button opens the account's writing defaults. Folded to one summary line
// once an inbox is chosen, until "Change". Main thread only.

#include "ScrivlaCore/PreDraft/InboxAccount.h"
#include "Scrivla/UI/IdentifiedListModel.h"

#include <QSet>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace scrivla {

class InboxPreDraftView;
class ModelRowStack;
class PlainSymbolButton;

// The placeholder name of a chosen account Mail does not report.
QString missingAccountName(bool accountsListed, bool mailRunning);
// Mail's accounts in order, then the chosen ids Mail does not report in
// plain string order under `placeholder`; with a search text, only names
// that contain it ignoring case.
QList<InboxAccount> visibleInboxAccounts(const QList<InboxAccount>& accounts, const QSet<QString>& selected,
                                         const QString& placeholder, const QString& search);

class InboxAccountListModel final : public IdentifiedListModel<InboxAccount, QString> {
    Q_OBJECT

public:
    explicit InboxAccountListModel(QObject* parent = nullptr);

    void setAccounts(const QList<InboxAccount>& accounts) { setItems(accounts); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class PreDraftAccountsCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int listHeight = 166;

    explicit PreDraftAccountsCard(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    QWidget* collapsedForm() const { return m_collapsed; }
    QWidget* expandedForm() const { return m_expanded; }
    QLabel* summaryLabel() const { return m_summary; }
    PlainSymbolButton* changeButton() const { return m_change; }
    QLabel* countLabel() const { return m_count; }
    PlainSymbolButton* doneButton() const { return m_done; }
    QLineEdit* searchField() const { return m_search; }
    PlainSymbolButton* refreshButton() const { return m_refresh; }
    InboxAccountListModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_emptyText; }
    int rowCount() const;
    QCheckBox* rowCheckBox(int row) const;
    QLabel* rowName(int row) const;
    QLabel* rowDetail(int row) const;
    PlainSymbolButton* rowOptionsButton(int row) const;

private:
    QWidget* makeRow(int row);
    QWidget* rowWidget(int row) const;

    InboxPreDraftView& m_pane;
    InboxAccountListModel* m_model;
    QWidget* m_collapsed;
    QLabel* m_summary;
    PlainSymbolButton* m_change;
    QWidget* m_expanded;
    QLabel* m_count;
    PlainSymbolButton* m_done;
    QLineEdit* m_search;
    PlainSymbolButton* m_refresh;
    QScrollArea* m_list;
    ModelRowStack* m_rows;
    QLabel* m_emptyText;
};

} // namespace scrivla
