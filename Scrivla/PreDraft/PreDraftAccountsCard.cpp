/*
 * Builds a folded and an unfolded form of the account chooser once, then only updates them in
 * refresh(). The card keeps no choices itself: the store holds the selection, the account list and
 * the errors, while the pane holds the search text and whether the card is open. Clicks and typing
 * are passed to those two, and refresh() reads the result back into the widgets. Accounts reach
 * the screen through a model and a row stack that builds rows with makeRow(), so refresh() has to
 * fill the model before it sets the state of the rows.
 */
#include "PreDraftAccountsCard.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"
#include "PreDraftPaneActions.h"

#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ModelRowStack.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/VelmTickBox.h"
#include "ScrivlaCore/Support/Text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes a new label on each call, because the folded and the unfolded form each need one and a
// widget can have only one parent.
SymbolLabel* cardTitle()
{
    return new SymbolLabel(u"envelope"_s, u"Mail accounts"_s, AppTypography::systemFont(13, QFont::DemiBold),
                           VelmTheme::primaryText(), false);
}

PlainSymbolButton* textButton(const QString& text)
{
    return new PlainSymbolButton({}, text, AppTypography::systemFont(10), VelmTheme::teal());
}

// The search row's backdrop: white at 4 % in a rounded rectangle of 9.
class SearchRow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, VelmTheme::white(0.04));
    }
};

} // namespace

// A non-empty account list decides the text by itself. Only with an empty list does it matter
// whether Mail runs: running gives the loading text, closed gives the request to open it.
QString missingAccountName(bool accountsListed, bool mailRunning)
{
    if (accountsListed)
        return u"Account not available in Mail"_s;
    return mailRunning ? u"Loading account name…"_s : u"Open Mail to show this account"_s;
}

// With accounts b, a and the selection {z, a, c}, the rows are b, a, c, z: the listed accounts
// keep their order, and c and z are added at the end so that they can still be unticked. The
// search then narrows this whole list, which hides rows but leaves the selection as it is.
QList<InboxAccount> visibleInboxAccounts(const QList<InboxAccount>& accounts, const QSet<QString>& selected,
                                         const QString& placeholder, const QString& search)
{
    QList<InboxAccount> rows = accounts;
    QStringList missing;
    for (const QString& id : selected)
        if (std::ranges::none_of(accounts, [&](const InboxAccount& account) { return account.id == id; }))
            missing.append(id);
    // QSet iterates in no fixed order; without the sort the added rows could change places from
    // one refresh to the next.
    std::ranges::sort(missing);
    for (const QString& id : missing)
        rows.append(InboxAccount{id, placeholder});
    if (search.isEmpty())
        return rows;
    // Search text and names are folded with the same flags, as they would not match otherwise.
    // Accounts under a placeholder are searched by that placeholder, not by their id.
    const QString needle = text::folded(search, true, false);
    QList<InboxAccount> matching;
    for (const InboxAccount& account : rows)
        if (text::folded(account.name, true, false).contains(needle))
            matching.append(account);
    return matching;
}

// The id is a row's identity, so two accounts that share a name remain two rows.
InboxAccountListModel::InboxAccountListModel(QObject* parent)
    : IdentifiedListModel([](const InboxAccount& account) { return account.id; }, parent)
{
}

// An invalid index, a row past the end or a role other than the display role gives an empty
// QVariant.
QVariant InboxAccountListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return item(index.row()).name;
    return {};
}

PreDraftAccountsCard::PreDraftAccountsCard(InboxPreDraftView& pane, QWidget* parent) : QWidget(parent), m_pane(pane)
{
    m_model = new InboxAccountListModel(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Created without a parent; adding it to the outer layout makes the card its owner. The
    // unfolded form below is handled the same way, and refresh() shows one of the two.
    m_collapsed = new QWidget;
    auto* collapsed = new QHBoxLayout(m_collapsed);
    collapsed->setContentsMargins(0, 0, 0, 0);
    collapsed->setSpacing(10);
    collapsed->addWidget(cardTitle());
    collapsed->addSpacing(8);
    m_summary = new composer::ElidedLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    collapsed->addWidget(m_summary, 1);
    m_change = textButton(u"Change"_s);
    // The button changes the pane's flag and leaves the two forms alone; refresh() reads the flag
    // through accountsExpanded().
    connect(m_change, &QAbstractButton::clicked, this, [this] { m_pane.setShowAccounts(true); });
    collapsed->addWidget(m_change);
    outer->addWidget(m_collapsed);

    m_expanded = new QWidget;
    auto* expanded = new QVBoxLayout(m_expanded);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(11);
    auto* header = new QHBoxLayout;
    header->addWidget(cardTitle());
    header->addStretch();
    m_count = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    header->addWidget(m_count);
    m_done = textButton(u"Done"_s);
    connect(m_done, &QAbstractButton::clicked, this, [this] { m_pane.setShowAccounts(false); });
    header->addWidget(m_done);
    expanded->addLayout(header);

    auto* searchRow = new SearchRow;
    auto* search = new QHBoxLayout(searchRow);
    search->setContentsMargins(9, 9, 9, 9);
    search->setSpacing(8);
    search->addWidget(makeSymbolLabel(u"magnifyingglass"_s, 10, VelmTheme::secondaryText()));
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setPlaceholderText(u"Search accounts"_s);
    m_search->setFont(AppTypography::systemFont(12));
    // A style sheet would drop the kit's palette and paint the placeholder
    // darker than the field.
    QPalette searchColours = m_search->palette();
    searchColours.setColor(QPalette::Base, Qt::transparent);
    searchColours.setColor(QPalette::PlaceholderText, VelmTheme::darkPalette().color(QPalette::PlaceholderText));
    m_search->setPalette(searchColours);
    // textEdited fires for the user's typing but not for setText(), so when refresh() writes the
    // field the text is not sent back to the pane.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_pane.setSearch(text); });
    search->addWidget(m_search, 1);
    m_refresh = new PlainSymbolButton(u"arrow.clockwise"_s, {}, AppTypography::systemFont(12), VelmTheme::teal());
    // The button shows only a symbol, so the tool tip and the accessible name are what put it into
    // words.
    m_refresh->setToolTip(plainToolTip(u"Refresh Accounts"_s));
    m_refresh->setAccessibleName(u"Refresh Accounts"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_pane.actions().refreshAccounts(); });
    search->addWidget(m_refresh);
    expanded->addWidget(searchRow);

    auto* listContent = new QWidget;
    auto* listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    // Needs m_model to exist already, which is why the model is created at the top of the
    // constructor. The callback turns a row number into a widget.
    m_rows = new ModelRowStack(*m_model, 2, [this](int row) { return makeRow(row); });
    listColumn->addWidget(m_rows);
    m_emptyText = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setContentsMargins(0, 22, 0, 22);
    listColumn->addWidget(m_emptyText);
    // The scroll area stretches its content to the height of the viewport; this takes up the spare
    // room so that a few rows stay at the top.
    listColumn->addStretch();
    m_list = new QScrollArea;
    m_list->setWidget(listContent);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height keeps the card the same size however many accounts there are; longer lists
    // scroll.
    m_list->setFixedHeight(listHeight);
    m_list->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns this property on for the content widget. Left on,
    // the content would paint its own background over the card.
    listContent->setAutoFillBackground(false);
    expanded->addWidget(m_list);
    expanded->addWidget(makeWrappingLabel(u"Up to 5 accounts. Changing selections pauses automation."_s,
                                          AppTypography::systemFont(10), VelmTheme::secondaryText()));
    outer->addWidget(m_expanded);
    // The labels were built empty, so this first pass gives them their text and decides which form
    // is visible.
    refresh();
}

QWidget* PreDraftAccountsCard::rowWidget(int row) const
{
    return m_rows->rowWidget(row);
}

int PreDraftAccountsCard::rowCount() const
{
    return m_rows->rowCount();
}

// Finds the box by type, which works because makeRow() puts a single check box in each row. A row
// without a widget gives null, and refresh() checks for that.
QCheckBox* PreDraftAccountsCard::rowCheckBox(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<QCheckBox*>() : nullptr;
}

// A row has two labels, so name and detail are told apart by the object names set in makeRow().
QLabel* PreDraftAccountsCard::rowName(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<QLabel*>(u"name"_s) : nullptr;
}

QLabel* PreDraftAccountsCard::rowDetail(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<QLabel*>(u"detail"_s) : nullptr;
}

// The options button is the only PlainSymbolButton in a row; a second one would need object names,
// as the labels have.
PlainSymbolButton* PreDraftAccountsCard::rowOptionsButton(int row) const
{
    QWidget* widget = rowWidget(row);
    return widget ? widget->findChild<PlainSymbolButton*>() : nullptr;
}

// Sets only what follows from the account's id and name. Tick, detail line and enabled state
// change later, so they are left to refresh().
QWidget* PreDraftAccountsCard::makeRow(int index)
{
    const InboxAccount account = m_model->item(index);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 9, 4, 9);
    layout->setSpacing(8);
    auto* check = new VelmTickBox;
    check->setAccessibleName(account.name);
    // Captures the id and not the row number, since the account's position can change while the
    // widget lives. The refresh afterwards makes the tick show what the store holds, whether or
    // not it took the choice.
    connect(check, &QCheckBox::toggled, this, [this, id = account.id](bool on) {
        m_pane.store().setAccounts(id, on);
        refresh();
    });
    layout->addWidget(check, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new composer::ElidedLabel(account.name, AppTypography::systemFont(12, QFont::Medium), VelmTheme::primaryText());
    name->setObjectName(u"name"_s);
    texts->addWidget(name);
    auto* detail = makePlainLabel({}, AppTypography::systemFont(10), VelmTheme::secondaryText());
    detail->setObjectName(u"detail"_s);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    auto* options = new PlainSymbolButton(u"slider.horizontal.3"_s, {}, AppTypography::systemFont(12, QFont::Light),
                                          VelmTheme::secondaryText());
    options->setToolTip(plainToolTip(u"Writing defaults for "_s + account.name));
    options->setAccessibleName(u"Writing defaults for "_s + account.name);
    connect(options, &QAbstractButton::clicked, this, [this, account] { m_pane.setAccountOptions(account); });
    layout->addWidget(options);
    return row;
}

// Safe to call repeatedly: it takes everything from the store and the pane and writes it with
// signals blocked where a signal would lead back here.
void PreDraftAccountsCard::refresh()
{
    const InboxPreDraftSource& store = m_pane.store();
    const auto& saved = store.saved();
    const QSet<QString> selected = saved ? saved->accountIDs : QSet<QString>{};
    const QList<InboxAccount>& accounts = store.accounts();
    const QString& search = m_pane.state().search;
    // Comes before the loop below, which looks up row widgets by their position in the updated
    // model.
    m_model->setAccounts(visibleInboxAccounts(accounts, selected,
                                              missingAccountName(!accounts.isEmpty(), m_pane.mailRunning()), search));

    const bool expanded = m_pane.accountsExpanded();
    m_collapsed->setVisible(!expanded);
    m_expanded->setVisible(expanded);
    const QString names = store.selectedAccountNames();
    m_summary->setText(names.isEmpty() ? QString::number(selected.size()) + u" selected"_s : names);
    // Without listed accounts there is no total to show: two chosen read "2 selected", but "2 of 6
    // selected" once six are listed.
    m_count->setText(accounts.isEmpty() ? QString::number(selected.size()) + u" selected"_s
                                        : QString::number(selected.size()) + u" of "_s +
                                              QString::number(accounts.size()) + u" selected"_s);
    // With nothing chosen the button is hidden, so it cannot fold the card down to an empty
    // selection.
    m_done->setVisible(saved && !selected.isEmpty());
    // setText() moves the cursor to the end, so writing an equal text would disturb someone typing
    // in the middle.
    if (m_search->text() != search)
        m_search->setText(search);
    const bool busy = store.busy();
    m_refresh->setEnabled(!busy);
    m_emptyText->setVisible(m_model->rowCount() == 0);
    m_emptyText->setText(search.isEmpty() ? u"No Mail accounts available"_s : u"No matching accounts"_s);

    const PreDraftAutomationSettings settings = saved ? saved->automation() : PreDraftAutomationSettings{};
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const InboxAccount& account = m_model->item(row);
        if (QCheckBox* check = rowCheckBox(row)) {
            // setChecked() would otherwise emit toggled, which writes to the store and calls
            // refresh() again from inside this loop.
            const QSignalBlocker blocker(check);
            check->setChecked(selected.contains(account.id));
            check->setEnabled(!busy);
        }
        if (QLabel* detail = rowDetail(row)) {
            // An error takes precedence over the note about defaults, so an account with both
            // shows the error.
            const auto error = store.accountErrors().find(account.id);
            const bool failed = error != store.accountErrors().end();
            detail->setText(failed ? error->second
                                   : settings.accountOptions.contains(account.id) ? u"Account defaults"_s
                                                                                  : u"Global defaults"_s);
            // Both colours are set explicitly because the label outlives the error; it would stay
            // coral after the error is gone.
            QPalette colours = detail->palette();
            colours.setColor(QPalette::WindowText, failed ? VelmTheme::coral() : VelmTheme::secondaryText());
            detail->setPalette(colours);
        }
        if (PlainSymbolButton* options = rowOptionsButton(row))
            options->setEnabled(!busy);
    }
}

} // namespace scrivla
