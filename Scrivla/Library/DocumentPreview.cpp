/*
 * Builds and runs an edit sheet around two copies of one item: m_document, which the controls
 * change, and m_original, which stays as opened. An edit goes from a control into m_document, and
 * refresh() then redraws the dependent labels, switches and the save button from that copy and the
 * two stores. The constructor must create the controls before its closing refresh(), which uses
 * them unchecked apart from the availability group that a capture lacks. Saving checks the name,
 * hands both copies to the store and ends in finishSave(), which closes the sheet or shows why it
 * stays open. PreviewToggle supplies the sharing and account switches and reports only clicks, so
 * redrawing them does not count as an edit.
 */
#include "DocumentPreview.h"

#include "DocumentLibraryStore.h"
#include "LibraryRetentionStore.h"

#include "Scrivla/Composer/ComposerStyle.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/ElidingLineEdit.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/GlassSheet.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/LibraryBrowser.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// The greatest height of the account list, in pixels; a longer list scrolls inside it.
constexpr int accountListMaximum = 104;

// Abbreviated date and shortened time, as the user reads them.
QString dateAndTime(const QDateTime& at)
{
    return localizedDateTime(at, QLocale(), QTimeZone::systemTimeZone(), LocalizedDateStyle::medium,
                             LocalizedDateStyle::shortStyle);
}

} // namespace

PreviewToggle::PreviewToggle(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_switch = new VelmSwitch(this);
    m_switch->setOnColor(VelmTheme::coral());
    m_switch->setAccessibleName(title);
    // `switched` hangs on `clicked`, not on `toggled`: `clicked` comes from a user's click or from
    // click(), never from setChecked(), and it carries the new state.
    connect(m_switch, &QAbstractButton::clicked, this, &PreviewToggle::switched);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_title = makePlainLabel(title, AppTypography::systemFont(11), VelmTheme::primaryText(), this);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

bool PreviewToggle::isOn() const
{
    return m_switch->isChecked();
}

void PreviewToggle::setOn(bool on)
{
    // Keeps `toggled` from leaving the switch as well, so showing a state is silent to whoever
    // listens to the button itself.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
}

void PreviewToggle::mouseReleaseEvent(QMouseEvent* event)
{
    // The position and the title's geometry are both in this widget's coordinates, so they compare
    // directly. Only the title counts; a release in the empty stretch to its right goes on to the
    // base class.
    if (isEnabled() && m_title->geometry().contains(event->position().toPoint())) {
        // click() flips the switch and emits `clicked`, so the title takes the same path to
        // `switched` as the switch itself.
        m_switch->click();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Sharing wins over the id set, which may still hold an earlier choice. A missing set and an empty
// one read the same. With the ids "a1" and "b7" allowed and only "b7" known, as "Work", the result
// is "Saved account, Work".
QString DocumentPreview::accountSummary(const ReferenceDocument& document, const QList<Account>& accounts)
{
    if (document.sharedAcrossAccounts == true)
        return u"all accounts"_s;
    const std::set<QString> ids = document.allowedAccountIDs.value_or(std::set<QString>());
    if (ids.empty())
        return u"no accounts yet"_s;
    // The set holds its ids in ascending text order.
    QStringList names;
    for (const QString& id : ids) {
        const auto account = std::ranges::find(accounts, id, &Account::id);
        names.append(account == accounts.end() ? u"Saved account"_s : account->name);
    }
    return names.join(u", "_s);
}

// The order of the members matters here: m_document is declared before m_original, so it is copied
// from `document` before the move empties that parameter. Swapping the two declarations would
// leave the working copy built from a moved-from item.
DocumentPreview::DocumentPreview(ReferenceDocument document, Inputs inputs, QWidget* parent)
    : QDialog(parent), m_document(document), m_original(std::move(document)), m_store(inputs.store),
      m_retention(inputs.retention), m_accounts(std::move(inputs.accounts))
{
    assertMainThread();
    setWindowTitle(m_original.name);
    styleGlassSheet(this);
    setMinimumSize(minimumSheet);
    setMaximumWidth(widestSheet);
    resize(idealSheet);

    // The backdrop is in no layout; resizeEvent() sizes it. The resize() above is made while the
    // sheet is hidden, so Qt delivers its event only on showing, when this pointer is already set.
    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, Qt::transparent, this);
    m_backdrop->lower();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_symbol = makeSymbolLabel(LibraryBrowser::symbol(m_document), 22, VelmTheme::teal());
    header->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // A name too long for the line ends in an ellipsis; the window title
    // keeps it whole.
    m_name = new ElidingLineEdit(m_document.name);
    m_name->setFrame(false);
    m_name->setPlaceholderText(u"Name"_s);
    m_name->setFont(inputs.typography ? inputs.typography->font(AppTypography::Weight::semibold, 20)
                                      : AppTypography::systemFont(20, QFont::DemiBold));
    m_name->setAccessibleName(u"Saved item name"_s);
    // A long name shows from its start.
    m_name->setCursorPosition(0);
    m_name->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette field = m_name->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(field);
    // `textEdited` fires for typing but not for setText(), so the name that save() writes back
    // into the field does not come round here again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& name) {
        m_document.name = name;
        refresh();
    });
    header->addWidget(m_name, 1);
    m_cancel = new VelmButton(u"Cancel"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    // The header's widgets were made without a parent and get m_content as theirs when their row
    // joins this layout. That is why disabling m_content in refresh() reaches them.
    column->addLayout(header);

    // 2. Facts.
    auto* facts = new QHBoxLayout;
    facts->setSpacing(12);
    const QFont factFont = AppTypography::systemFont(10);
    m_type = makePlainLabel(QString(), factFont, VelmTheme::secondaryText());
    m_added = makePlainLabel(QString(), factFont, VelmTheme::secondaryText());
    m_deletion = makePlainLabel(QString(), factFont, VelmTheme::secondaryText());
    for (QLabel* fact : {m_type, m_added, m_deletion})
        facts->addWidget(fact);
    facts->addStretch(1);
    column->addLayout(facts);

    // 3. Source, from the item as opened.
    m_source = new composer::ElidedLabel(QString(), factFont, VelmTheme::secondaryText());
    // Compares the stored values of the item as opened, so typing a new name does not bring this
    // line up. An item named "Lease" whose originalName is "scan.pdf" shows "Source: scan.pdf";
    // with equal names, or no originalName, the line stays hidden.
    const bool renamedBefore = m_original.originalName && *m_original.originalName != m_original.name;
    if (renamedBefore)
        m_source->setText(u"Source: "_s + *m_original.originalName);
    m_source->setVisible(renamedBefore);
    column->addWidget(m_source);

    // 4. The text.
    auto* card = new VelmGlassCard(10, false);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    m_text = new QPlainTextEdit(card);
    m_text->setFont(AppTypography::systemFont(12));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setAccessibleName(u"Saved document text"_s);
    auto* exact = new ExactPlainText(m_text);
    exact->setText(m_document.text);
    // The working copy takes its text from the signal of `exact`, not from the editor's own
    // toPlainText(). Code that needs the current text should read m_document.text.
    connect(exact, &ExactPlainText::edited, this, [this](const QString& text) {
        m_document.text = text;
        refresh();
    });
    cardLayout->addWidget(m_text);
    column->addWidget(card, 1);

    // 5. Availability.
    column->addWidget(makeAvailability());

    // 6. The save error.
    m_saveErrorLabel = makeWrappingLabel(QString(), factFont, VelmTheme::coral());
    m_saveErrorLabel->hide();
    column->addWidget(m_saveErrorLabel);

    // 7. Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(new SymbolLabel(u"lock.shield"_s, u"Encrypted on this computer"_s, factFont,
                                      VelmTheme::secondaryText(), false));
    footer->addStretch(1);
    m_spinner = new ProgressSpinner;
    footer->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_saveButton = new VelmButton(u"Save Changes"_s, VelmButton::Style::primary);
    connect(m_saveButton, &QAbstractButton::clicked, this, &DocumentPreview::save);
    footer->addWidget(m_saveButton);
    column->addLayout(footer);

    // `busy` and the expiry date belong to the stores, so their signals must redraw the sheet even
    // when the user has edited nothing.
    connect(&m_store, &DocumentLibrarySource::changed, this, &DocumentPreview::refresh);
    connect(&m_retention, &LibraryRetentionStore::changed, this, &DocumentPreview::refresh);
    refresh();
}

// Builds one of two forms, chosen once when the sheet is made. For a capture it is a single fixed
// label, and m_availability and the members that go with it stay null; refresh() tests
// m_availability to tell the forms apart. For other items it is a disclosure button over the
// sharing switch, the account list and a hint.
QWidget* DocumentPreview::makeAvailability()
{
    const QFont font = AppTypography::systemFont(11);
    if (m_document.isCapture()) {
        m_captureAvailability = new SymbolLabel(u"square.stack.3d.up"_s, u"Available throughout Scrivla"_s, font,
                                                VelmTheme::secondaryText(), false);
        return m_captureAvailability;
    }
    auto* group = new QWidget;
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_availability = new DisclosureButton(QString(), font, VelmTheme::primaryText(), VelmTheme::secondaryText());
    m_availability->setCheckable(true);
    m_availability->setChecked(false);
    column->addWidget(m_availability, 0, Qt::AlignLeft);

    m_availabilityContent = new QWidget;
    auto* content = new QVBoxLayout(m_availabilityContent);
    content->setContentsMargins(0, 8, 0, 0);
    content->setSpacing(8);
    m_sharing = new PreviewToggle(u"All mail accounts, including future accounts"_s);
    connect(m_sharing, &PreviewToggle::switched, this, &DocumentPreview::setShared);
    content->addWidget(m_sharing);

    m_accountList = new QScrollArea;
    m_accountList->setFrameShape(QFrame::NoFrame);
    m_accountList->setWidgetResizable(true);
    m_accountList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_accountList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_accountList->viewport()->setAutoFillBackground(false);
    auto* accounts = new QWidget;
    auto* accountColumn = new QVBoxLayout(accounts);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(8);
    // Toggles are appended in the order of m_accounts, and refresh() pairs the two lists by index.
    // Leaving out or reordering an entry here would show one account's state on another's switch.
    for (const Account& account : m_accounts) {
        auto* toggle = new PreviewToggle(account.name);
        toggle->setObjectName(account.id);
        // The id is captured by value, so the handler does not depend on the loop's reference.
        connect(toggle, &PreviewToggle::switched, this,
                [this, id = account.id](bool on) { setAccountAllowed(id, on); });
        accountColumn->addWidget(toggle);
        m_accountToggles.append(toggle);
    }
    accountColumn->addStretch(1);
    m_accountList->setWidget(accounts);
    // The scroll area paints its widget unless told not to.
    accounts->setAutoFillBackground(false);
    m_accountList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Measured once, after the toggles are in: a content height of 70 gives a list of 70 without
    // scrolling, and one of 200 gives 104 with a scroll bar.
    m_accountList->setFixedHeight(std::min(accountListMaximum, accounts->sizeHint().height()));
    content->addWidget(m_accountList);

    m_noAccountsHint = makeWrappingLabel(u"Connect accounts in Writing style, or share with all accounts above."_s,
                                         font, VelmTheme::secondaryText());
    content->addWidget(m_noAccountsHint);
    // Starts hidden to match the unchecked button; from here on `toggled` keeps the two in step.
    m_availabilityContent->hide();
    column->addWidget(m_availabilityContent);
    connect(m_availability, &QAbstractButton::toggled, m_availabilityContent, &QWidget::setVisible);
    return group;
}

void DocumentPreview::setShared(bool shared)
{
    // The account choice is kept, so switching sharing off shows it again.
    m_document.sharedAcrossAccounts = shared;
    refresh();
}

// Works on a copy of the set and stores it back, so an item that had no set gets one with its
// first switch, even if that switch only removed an id.
void DocumentPreview::setAccountAllowed(const QString& id, bool allowed)
{
    // Ids without an account stay; the set is kept even when empty.
    std::set<QString> ids = m_document.allowedAccountIDs.value_or(std::set<QString>());
    if (allowed)
        ids.insert(id);
    else
        ids.erase(id);
    m_document.allowedAccountIDs = std::move(ids);
    refresh();
}

// Redraws what depends on the working copy, the store and the retention policy, and may be called
// at any time after construction. It leaves the name field and the text editor alone, since they
// are where the edits come from and rewriting them would disturb the cursor while the user types.
void DocumentPreview::refresh()
{
    const bool busy = m_store.isBusy();
    m_content->setEnabled(!busy);
    m_spinner->setVisible(busy);

    m_type->setText(LibraryBrowser::typeName(m_document));
    m_added->setText(u"Added "_s + dateAndTime(m_document.importedAt));
    // The period counts from importedAt. A policy that yields no expiry gives "Until deleted"
    // instead of a date.
    const auto expiry = m_retention.policy().expiry(m_document.importedAt);
    m_deletion->setText(expiry ? u"Deletes "_s + dateAndTime(*expiry) : u"Until deleted"_s);
    setSymbolLabel(m_symbol, LibraryBrowser::symbol(m_document), 22, VelmTheme::teal());

    if (m_availability) {
        m_availability->setTitle(u"Available to "_s + accountSummary(m_document, m_accounts));
        m_availability->updateGeometry();
        const bool shared = m_document.sharedAcrossAccounts == true;
        m_sharing->setOn(shared);
        const std::set<QString> ids = m_document.allowedAccountIDs.value_or(std::set<QString>());
        for (qsizetype index = 0; index < m_accountToggles.size(); ++index)
            m_accountToggles[index]->setOn(ids.contains(m_accounts[index].id));
        // The list only hides while sharing is on; its switches still follow the stored ids, ready
        // to show when sharing goes off. The hint needs both conditions: not shared, and no
        // account to choose.
        m_accountList->setVisible(!shared);
        m_noAccountsHint->setVisible(!shared && m_accounts.isEmpty());
    }

    m_saveErrorLabel->setVisible(m_saveError.has_value());
    m_saveErrorLabel->setText(m_saveError.value_or(QString()));

    // Validation here only decides whether saving is offered. The exception's message is dropped,
    // so an unfinished name does not raise an error while the user is typing.
    bool valid = true;
    try {
        m_document.validate();
    } catch (const DocumentError&) {
        valid = false;
    }
    m_saveButton->setEnabled(!busy && valid);
}

void DocumentPreview::save()
{
    // The new item is built apart, so a name that is refused leaves m_document as the user typed
    // it and nothing reaches the store.
    ReferenceDocument built;
    try {
        built = LibraryBrowser::renamed(m_document, m_document.name);
    } catch (const DocumentError& error) {
        m_saveError = error.message();
        refresh();
        return;
    }
    // The name the item had when the sheet opened is its first name.
    if (!m_original.originalName)
        built.originalName = m_original.name;
    m_document = std::move(built);
    // renamed() may return a name that differs from the typed one. The field is written only then,
    // because setText() moves the cursor and clears the undo history.
    if (m_name->text() != m_document.name)
        m_name->setText(m_document.name);
    refresh();
    // The callback may come after the sheet has been destroyed; the QPointer is null by then and
    // the result is dropped.
    const QPointer<DocumentPreview> self(this);
    m_store.save(m_document, m_original, [self](bool saved) {
        if (self)
            self->finishSave(saved);
    });
}

// Success closes the sheet with accept(). After a failure it stays open with the edits in place,
// and the store's own message is shown if it has one, otherwise the general one.
void DocumentPreview::finishSave(bool saved)
{
    if (saved) {
        accept();
        return;
    }
    m_saveError = m_store.error().value_or(unavailableMessage);
    refresh();
}

void DocumentPreview::keyPressEvent(QKeyEvent* event)
{
    // Return is the default action, unless the text editor took it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is accepted even when nothing can be saved. Passed on, it would reach QDialog,
        // which clicks its default button on Return.
        if (m_saveButton->isEnabled() && m_content->isEnabled())
            save();
        event->accept();
        return;
    }
    // Escape is "Cancel", which is off while a save runs: its outcome must reach the sheet.
    if (event->key() == Qt::Key_Escape && m_store.isBusy()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DocumentPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The backdrop fills the whole sheet, including the margins around the content, and has no
    // layout to do this for it.
    m_backdrop->setGeometry(rect());
}

} // namespace scrivla
