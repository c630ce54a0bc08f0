/*
 * Puts a three-pane viewer on screen and keeps it in step with one viewer window of the model. The
 * constructor builds the widgets, fills them from the model and only then connects the selection
 * signals. After that a choice in either list goes to the model, and the model's change comes back
 * through modelChanged, which redraws from the model and not from the click. m_showing is up while
 * the code itself alters the lists, so those alterations are not sent back as choices. m_listed
 * holds the ids last drawn and decides between a rebuild and an update in place.
 */
#include "SimulatedMailViewerWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace scrivla::platform {

namespace {

// Column 0 of a row in either tree carries the model's id under this role; account headings carry
// none, which is how mailboxChosen tells them apart.
constexpr int idRole = Qt::UserRole;
using Column = SimulatedMailViewerWindow::Column;

// Mail's date column: the date received in the locale's short form (Mail's
// date text for a message it has no such date of).
QString received(const SimulatedMail::Message& message)
{
    if (!message.dateReceived)
        return message.date;
    // The time is moved to the local zone before formatting, so the same message reads differently
    // under another zone or locale.
    return QLocale().toString(message.dateReceived->toLocalTime(), QLocale::ShortFormat);
}

// Unread in bold with a dot, else a replied arrow; a flag in its own column.
void showMarks(QTreeWidgetItem* item, const SimulatedMail::Message& message, const QFont& listFont)
{
    // Unread wins over replied: a replied message marked unread shows the dot, and the arrow
    // returns once it is read.
    const QString status = !message.read ? QStringLiteral("●") : message.replied ? QStringLiteral("↩") : QString();
    item->setText(Column::statusColumn, status);
    // The empty brush puts the default colour back when a row drawn as unread is restyled as read.
    item->setForeground(Column::statusColumn, !message.read ? QBrush(QColor(0x0a, 0x84, 0xff)) : QBrush());
    item->setText(Column::flagColumn, message.flagged ? QStringLiteral("⚑") : QString());
    item->setForeground(Column::flagColumn, QBrush(QColor(0xff, 0x95, 0x00)));
    // Starting from the list's font each time lets bold go away again when a message becomes read.
    QFont font = listFont;
    font.setBold(!message.read);
    for (int column = 0; column < Column::columnCount; ++column)
        item->setFont(column, font);
}

} // namespace

SimulatedMailViewerWindow::SimulatedMailViewerWindow(std::shared_ptr<SimulatedMail> mail,
                                                     SimulatedMail::ElementID window)
    : SimulatedMailWindow(std::move(mail), window)
{
    // The base constructor has already built the menus, so the titles can be looked up here.
    // Buttons share the menu's actions and are enabled and disabled with them; a title Mail lacks
    // gets no button.
    QToolBar* tools = addToolBar(QStringLiteral("Message"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const QString& title : {QStringLiteral("Get New Mail"), QStringLiteral("New Message"), QStringLiteral("Reply"),
                                 QStringLiteral("Reply All"), QStringLiteral("Forward")})
        if (QAction* action = menuAction(title))
            tools->addAction(action);

    // A splitter takes children in the order they are made, so the mailbox list is index 0 and the
    // right side index 1; the stretch factors below rely on that.
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_mailboxes = new QTreeWidget(split);
    m_mailboxes->setHeaderHidden(true);
    m_mailboxes->setRootIsDecorated(false);

    auto* right = new QSplitter(Qt::Vertical, split);
    m_messages = new QTreeWidget(right);
    m_messages->setHeaderLabels({QStringLiteral("●"), QStringLiteral("⚑"), QStringLiteral("From"),
                                 QStringLiteral("Subject"), QStringLiteral("Date Received")});
    m_messages->setRootIsDecorated(false);
    m_messages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_messages->header()->setStretchLastSection(false);
    m_messages->header()->setSectionResizeMode(Column::subjectColumn, QHeaderView::Stretch);

    auto* content = new QWidget(right);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 8, 8, 8);
    m_header = new QLabel(content);
    // Sender and subject come from messages, so markup in them is shown as typed.
    m_header->setTextFormat(Qt::PlainText);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout->addWidget(m_header);
    m_text = new QPlainTextEdit(content);
    m_text->setReadOnly(true);
    contentLayout->addWidget(m_text, 1);

    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    right->setStretchFactor(0, 2);
    right->setStretchFactor(1, 3);
    setCentralWidget(split);

    // Filled before the signals are connected, so the first selection reaches no handler.
    showMailboxes();
    showMessages();
    connect(m_mailboxes, &QTreeWidget::itemSelectionChanged, this, [this] { mailboxChosen(); });
    connect(m_messages, &QTreeWidget::itemSelectionChanged, this, [this] { messagesChosen(); });
}

// Rebuilds the list as one heading per account with its mailboxes below, then a last heading for
// mailboxes without an account id.
void SimulatedMailViewerWindow::showMailboxes()
{
    // The old value is put back at the end instead of false, so a nested call does not lower the
    // guard of its caller.
    const bool showing = std::exchange(m_showing, true);
    m_mailboxes->clear();
    const auto mailboxes = mail().mailboxes();
    const auto addGroup = [&](const QString& title, const QString& accountID) {
        auto* group = new QTreeWidgetItem(m_mailboxes, {title});
        // Enabled but not selectable: a heading cannot be chosen as a mailbox.
        group->setFlags(Qt::ItemIsEnabled);
        for (const auto& [id, mailbox] : mailboxes)
            if (mailbox.accountID == accountID) {
                auto* item = new QTreeWidgetItem(group, {mailbox.name});
                item->setData(0, idRole, QVariant::fromValue(quint64(id)));
                if (id == mail().viewerMailbox(element()))
                    item->setSelected(true);
            }
        // An account without mailboxes gets no heading; deleting the item also takes it out of the
        // tree.
        if (group->childCount() == 0)
            delete group;
    };
    for (const SimulatedMail::Account& account : mail().accounts())
        addGroup(account.name, account.id);
    addGroup(QStringLiteral("On My Mac"), QString());
    m_mailboxes->expandAll();
    m_showing = showing;
}

void SimulatedMailViewerWindow::showMessages()
{
    const bool showing = std::exchange(m_showing, true);
    // Kept exactly as the model gave it, order included, because modelChanged compares the whole
    // list.
    m_listed = mail().listedMessages(element());
    m_messages->clear();
    for (const SimulatedMail::MessageID id : m_listed) {
        // An id without a message gets no row, so a row number may differ from the index in
        // m_listed. Rows are therefore matched by their stored id.
        const auto message = mail().message(id);
        if (!message)
            continue;
        auto* item = new QTreeWidgetItem(m_messages);
        item->setText(Column::fromColumn, message->from.name.isEmpty() ? message->from.address : message->from.name);
        item->setText(Column::subjectColumn, message->subject);
        item->setText(Column::dateColumn, received(*message));
        item->setData(0, idRole, id);
        item->setToolTip(Column::fromColumn, message->from.address);
        showMarks(item, *message, m_messages->font());
    }
    // The subject column is left out because it stretches over the remaining width.
    for (const int column : {Column::statusColumn, Column::flagColumn, Column::fromColumn, Column::dateColumn})
        m_messages->resizeColumnToContents(column);
    // The guard is restored first; showSelection raises its own.
    m_showing = showing;
    showSelection();
}

// Restyles the existing rows, so the selection and scroll position stay as they are.
void SimulatedMailViewerWindow::showMessageMarks()
{
    for (int row = 0; row < m_messages->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_messages->topLevelItem(row);
        if (const auto message = mail().message(item->data(0, idRole).toInt()))
            showMarks(item, *message, m_messages->font());
    }
}

void SimulatedMailViewerWindow::showSelection()
{
    const bool showing = std::exchange(m_showing, true);
    const auto selected = mail().selectedMessages(element());
    for (int row = 0; row < m_messages->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_messages->topLevelItem(row);
        const bool chosen = std::ranges::find(selected, item->data(0, idRole).toInt()) != selected.end();
        // Only rows that differ are touched. With 3 and 5 selected in the model and 3 and 4 in the
        // list, 4 is cleared, 5 is set and 3 is left alone.
        if (item->isSelected() != chosen)
            item->setSelected(chosen);
        if (chosen && selected.size() == 1)
            m_messages->scrollToItem(item);
    }
    // Mail shows a message only when it is selected alone.
    const auto message = selected.size() == 1 ? mail().message(selected.front()) : std::nullopt;
    // One arg call fills the three places in a single pass, so a subject containing "%3" is not
    // replaced by the date.
    m_header->setText(message ? QStringLiteral("From: %1\nSubject: %2\nDate: %3")
                                    .arg(message->from.display(), message->subject, received(*message))
                              : QString());
    // Unchanged text keeps where the person scrolled to (a mark changed).
    if (const auto viewer = mail().viewerWindow(element())) {
        const QString text = mail().text(viewer->messageBody);
        if (m_text->toPlainText() != text)
            m_text->setPlainText(text);
    }
    m_showing = showing;
}

void SimulatedMailViewerWindow::mailboxChosen()
{
    if (m_showing)
        return;
    const auto chosen = m_mailboxes->selectedItems();
    // An empty selection leaves the model's mailbox as it is.
    if (chosen.isEmpty() || !chosen.front()->data(0, idRole).isValid())
        return;
    const auto mailbox = SimulatedMail::MailboxID(chosen.front()->data(0, idRole).toULongLong());
    if (mailbox != mail().viewerMailbox(element()))
        mail().showMailbox(element(), mailbox);
}

void SimulatedMailViewerWindow::messagesChosen()
{
    if (m_showing)
        return;
    // Collected in row order, whatever order the rows were clicked in. An empty selection is
    // passed on too and clears the model's.
    std::vector<SimulatedMail::MessageID> selection;
    for (int row = 0; row < m_messages->topLevelItemCount(); ++row)
        if (m_messages->topLevelItem(row)->isSelected())
            selection.push_back(m_messages->topLevelItem(row)->data(0, idRole).toInt());
    mail().selectMessages(element(), selection);
}

void SimulatedMailViewerWindow::modelChanged(SimulatedMail::ElementID changed, SimulatedMail::Change change)
{
    SimulatedMailWindow::modelChanged(changed, change);
    // The existence check comes before any query, since a change may concern a window that is
    // already gone.
    if (changed != element() || change != SimulatedMail::Change::viewer || !mail().exists(element()))
        return;
    // New mail or another mailbox changes the ids and needs new rows. A read mark or a script's
    // selection leaves them equal, so the rows stay and only their look is updated.
    if (mail().listedMessages(element()) != m_listed) {
        showMailboxes();
        showMessages();
    } else {
        showMessageMarks();
        showSelection();
    }
}

} // namespace scrivla::platform
