/*
 * Drives the document preview sheet through its real widgets against a library store in a
 * temporary folder, and checks both what the sheet shows and what the store holds afterwards. The
 * usual path is to seed the store, open a sheet on a seeded document, act on it by clicks or keys,
 * then save and let the store finish before asserting. A sheet keeps working from the document it
 * was opened on, so a second edit has to start from the stored copy and not from the test's first
 * one. Clock and locale are fixed because dates are compared as finished text.
 */
#include "Scrivla/Library/DocumentPreview.h"

#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/ElidingLineEdit.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "ScrivlaCore/Library/DocumentError.h"

#include "tests/app/Library/LibraryStoreHarness.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/support/ExactTextCases.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using Account = DocumentPreview::Account;

// The sheet is given the harness's store and retention, so it must go before them. Declaring it
// after the harness ensures that even without TearDown, since members are destroyed in reverse
// order.
class DocumentPreviewTest : public ::testing::Test {
protected:
    // Expected texts such as "Added Mar 8, 2026" need US English whatever the machine uses. The
    // optional lets the override begin in SetUp and end at a chosen point in TearDown.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        // The sheet goes first and its pending events run next, both still under the test locale;
        // only then is the previous locale restored.
        sheet.reset();
        processEvents();
        m_locale.reset();
    }

    // Leaving out `accounts` gives a sheet with no accounts at all: the parameter hides the
    // fixture's member of the same name, so tests that want those two pass them explicitly.
    DocumentPreview& open(const ReferenceDocument& document, QList<Account> accounts = {})
    {
        // Both harness pointers are dereferenced here, which is why the tests call startWith
        // before open. The new sheet is built before the assignment destroys the old one, and
        // references returned by earlier calls dangle from then on.
        sheet = std::make_unique<DocumentPreview>(document, DocumentPreview::Inputs{
                                                                .store = *library.store,
                                                                .retention = *library.retention,
                                                                .typography = nullptr,
                                                                .accounts = std::move(accounts),
                                                            });
        sheet->show();
        processEvents();
        return *sheet;
    }
    // Types `text` into the name field as a person would.
    static void rename(DocumentPreview& preview, const QString& text)
    {
        // With everything selected, the first key replaces the old name. An empty `text` sends no
        // key and would leave the name as it was.
        preview.nameField()->selectAll();
        QTest::keyClicks(preview.nameField(), text);
    }
    // Saves and waits for the store.
    void save(DocumentPreview& preview)
    {
        // Calls the sheet's method directly, so it also runs when the button is disabled. The
        // store finishes its work in settle, and the events after it let the sheet show the
        // outcome or close. The fixture still owns a closed sheet, so it can be read until it is
        // reset.
        preview.save();
        library.settle();
        processEvents();
    }

    TempFolder folder;
    // The time 15:04 is the "3:04 PM" of the expected texts, and an item saved two days ago is
    // dated Mar 8.
    TestClock clock{QDateTime(QDate(2026, 3, 10), QTime(15, 4), QTimeZone::utc())};
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    LibraryStoreHarness library{clock, defaults, folder.path()};
    std::unique_ptr<DocumentPreview> sheet;
    // Ids and names sort in opposite directions: a-id is Zulu and b-id is Alpha. A result in id
    // order therefore can't be mistaken for one in name order.
    const QList<Account> accounts = {{u"b-id"_s, u"Alpha"_s}, {u"a-id"_s, u"Zulu"_s}};
};

// Same fixture under a suite name of its own, so a test filter can pick or skip the screenshots.
class DocumentPreviewShots : public DocumentPreviewTest {};

} // namespace

TEST(DocumentPreviewSummary, NamesTheAccountsInIdOrder)
{
    const QList<Account> accounts = {{u"b-id"_s, u"Alpha"_s}, {u"a-id"_s, u"Zulu"_s}};
    struct Case {
        const char* name;
        // Absent and false are separate inputs, as are an absent and an empty id set below. The
        // cases show that the summary treats them alike, while saving keeps them apart.
        std::optional<bool> shared;
        std::optional<std::set<QString>> ids;
        QString summary;
    };
    // Ids are read in the order of the set, so a-id comes before b-id and the text is "Zulu,
    // Alpha". In the last case b-id sorts before "gone", so Alpha comes first and the id without
    // an account becomes "Saved account".
    const Case cases[] = {
        {"shared", true, std::set<QString>{u"a-id"_s}, u"all accounts"_s},
        {"absent ids", std::nullopt, std::nullopt, u"no accounts yet"_s},
        {"empty ids", false, std::set<QString>{}, u"no accounts yet"_s},
        {"id order, not name order", false, std::set<QString>{u"b-id"_s, u"a-id"_s}, u"Zulu, Alpha"_s},
        {"an unknown id", std::nullopt, std::set<QString>{u"gone"_s, u"b-id"_s}, u"Alpha, Saved account"_s},
    };
    for (const Case& c : cases) {
        ReferenceDocument document(QUuid::createUuid(), u"Doc"_s, u"Text"_s, QDateTime::currentDateTimeUtc(), false);
        document.sharedAcrossAccounts = c.shared;
        document.allowedAccountIDs = c.ids;
        EXPECT_EQ(DocumentPreview::accountSummary(document, accounts), c.summary) << c.name;
    }
}

TEST_F(DocumentPreviewTest, SharingAndAccountSwitches)
{
    ReferenceDocument shared = library.document(u"Terms.pdf"_s, u"Terms"_s);
    shared.sharedAcrossAccounts = true;
    // Ids may stay behind while a document is shared; they don't affect the title then. "gone"
    // matches no account and has to survive every edit below.
    shared.allowedAccountIDs = std::set<QString>{u"a-id"_s, u"gone"_s};
    library.startWith({shared});
    DocumentPreview& preview = open(shared, accounts);
    EXPECT_EQ(preview.availabilityButton()->title(), u"Available to all accounts"_s);
    EXPECT_FALSE(preview.availabilityButton()->isChecked()) << "collapsed when opened";
    preview.availabilityButton()->click();
    EXPECT_TRUE(preview.availabilityContent()->isVisible());
    EXPECT_TRUE(preview.sharingToggle()->isOn());
    EXPECT_FALSE(preview.accountList()->isVisible());

    // Turning sharing off stores false rather than clearing the value, and brings up the account
    // list that was hidden while sharing was on.
    preview.sharingToggle()->switchButton()->click();
    EXPECT_EQ(preview.document().sharedAcrossAccounts, false);
    EXPECT_TRUE(preview.accountList()->isVisible());
    // An assertion, because the next lines index the list. Index 0 is b-id and index 1 is a-id, as
    // in the accounts passed in, unlike the id order of the summary.
    ASSERT_EQ(preview.accountToggles().size(), 2) << "no switch for an id without an account";
    EXPECT_EQ(preview.accountToggles()[0]->titleLabel()->text(), u"Alpha"_s);
    EXPECT_FALSE(preview.accountToggles()[0]->isOn());
    EXPECT_TRUE(preview.accountToggles()[1]->isOn()) << "the ids kept while shared show on";
    EXPECT_FALSE(preview.noAccountsHint()->isVisible());
    EXPECT_LE(preview.accountList()->height(), 104);

    // The last account off stores an empty set; the unknown id stays.
    preview.accountToggles()[1]->switchButton()->click();
    // From {a-id, gone} only a-id is taken out. The remaining id has no switch, yet the title
    // still counts it, under the placeholder name.
    EXPECT_EQ(preview.document().allowedAccountIDs, std::set<QString>{u"gone"_s});
    EXPECT_EQ(preview.availabilityButton()->title(), u"Available to Saved account"_s);
    save(preview);
    ASSERT_EQ(library.store->documents().size(), 1);
    EXPECT_EQ(library.store->documents()[0].allowedAccountIDs, std::set<QString>{u"gone"_s});
    EXPECT_EQ(library.store->documents()[0].sharedAcrossAccounts, false);
}

TEST_F(DocumentPreviewTest, TheLastAccountOffAndNoAccounts)
{
    ReferenceDocument one = library.document(u"Memo.txt"_s, u"Memo"_s);
    one.allowedAccountIDs = std::set<QString>{u"b-id"_s};
    library.startWith({one});
    DocumentPreview& preview = open(one, accounts);
    preview.availabilityButton()->click();
    // Index 0 is b-id, the only id the document has, so this click empties the set.
    preview.accountToggles()[0]->switchButton()->click();
    // An optional without a value would not equal an empty set, so this also proves that the field
    // was not cleared.
    EXPECT_EQ(preview.document().allowedAccountIDs, std::set<QString>{}) << "empty, not absent";
    EXPECT_EQ(preview.availabilityButton()->title(), u"Available to no accounts yet"_s);
    sheet.reset();

    // The edit above was never saved, so this sheet starts again from b-id. Without accounts there
    // is nothing to switch, and the hint takes the place of the switches.
    DocumentPreview& bare = open(one);
    bare.availabilityButton()->click();
    EXPECT_TRUE(bare.accountToggles().isEmpty());
    EXPECT_TRUE(bare.noAccountsHint()->isVisible());
    EXPECT_EQ(bare.noAccountsHint()->text(), u"Connect accounts in Writing style, or share with all accounts above."_s);
}

TEST_F(DocumentPreviewTest, AnAmpersandInAnAccountNameIsShown)
{
    // Qt buttons read a single "&" as a mnemonic mark and don't draw it. A name like "R&D Mail"
    // would then lose a character both on screen and in the measured width.
    ReferenceDocument memo = library.document(u"Memo.txt"_s, u"Memo"_s);
    memo.allowedAccountIDs = std::set<QString>{u"rd-id"_s};
    library.startWith({memo});
    DocumentPreview& preview = open(memo, {{u"rd-id"_s, u"R&D Mail"_s}});
    EXPECT_EQ(preview.availabilityButton()->title(), u"Available to R&D Mail"_s);
    const QFontMetrics metrics(preview.availabilityButton()->font());
    // The plain text width, ampersand included, is the lower bound. Strictly greater leaves
    // something for what the button draws around its text.
    EXPECT_GT(preview.availabilityButton()->sizeHint().width(), metrics.horizontalAdvance(u"Available to R&D Mail"_s))
        << "room for every character";
}

TEST_F(DocumentPreviewTest, SavingRenamesAndKeepsTheFirstName)
{
    struct Case {
        const char* name;
        // Empty means that nothing is typed; the loop then skips rename and saves the document as
        // opened.
        QString typed;
        QString savedName;
        std::optional<QString> savedOriginal;
        bool sourceOnReopen;
    };
    const Case cases[] = {
        {"trimmed, first name kept", u"  Contract  "_s, u"Contract"_s, u"Draft.txt"_s, true},
        {"no change", {}, u"Draft.txt"_s, u"Draft.txt"_s, false},
    };
    for (const Case& c : cases) {
        const ReferenceDocument item = library.document(u"Draft.txt"_s, u"Draft text"_s);
        // The document must start without an original name, so that the one found after saving is
        // known to come from the save itself.
        ASSERT_FALSE(item.originalName);
        library.startWith({item});
        DocumentPreview& preview = open(item);
        EXPECT_FALSE(preview.sourceLabel()->isVisible());
        if (!c.typed.isEmpty())
            rename(preview, c.typed);
        // The spy has to exist before the save, because finished is emitted while the save is
        // being completed.
        QSignalSpy closed(&preview, &QDialog::finished);
        save(preview);
        EXPECT_EQ(closed.size(), 1) << c.name << ": closes once saved";
        ASSERT_EQ(library.store->documents().size(), 1);
        const ReferenceDocument saved = library.store->documents()[0];
        // The typed "  Contract  " is stored as "Contract", and the opening name "Draft.txt"
        // becomes the original name. Saving without a change records the original name too.
        EXPECT_EQ(saved.name, c.savedName) << c.name;
        EXPECT_EQ(saved.originalName, c.savedOriginal) << c.name;
        sheet.reset();
        // Opened from the stored document, since `item` still has no original name. The source
        // line depends on the two names differing: "Contract" against "Draft.txt" shows it, equal
        // names hide it.
        DocumentPreview& again = open(saved);
        EXPECT_EQ(again.sourceLabel()->isVisible(), c.sourceOnReopen) << c.name;
        if (c.sourceOnReopen) {
            EXPECT_EQ(again.sourceLabel()->text(), u"Source: Draft.txt"_s);
            // Renaming back hides the line again.
            rename(again, u"Draft.txt"_s);
            save(again);
            sheet.reset();
            EXPECT_FALSE(open(library.store->documents()[0]).sourceLabel()->isVisible()) << c.name;
        }
        sheet.reset();
    }
}

TEST_F(DocumentPreviewTest, SavesTheTextExactlyAndOnlyTheTypedChange)
{
    for (const ExactTextCase& c : exactTextCases()) {
        // The unchanged pass matters as much as the changed one. QPlainTextEdit does not return
        // every text character for character, for example a no-break space comes back as a plain
        // space, so storing what the editor returns could alter a text nobody touched.
        for (const bool change : {false, true}) {
            const ReferenceDocument item = library.document(u"Draft.txt"_s, c.text);
            library.startWith({item});
            DocumentPreview& preview = open(item);
            if (change)
                changeOneLetter(*preview.textEditor());
            save(preview);
            ASSERT_EQ(library.store->documents().size(), 1);
            // The expected text is made from the original string and not from the editor, so any
            // difference beyond the one letter fails.
            EXPECT_EQ(library.store->documents()[0].text, change ? withOneLetterChanged(c.text) : c.text)
                << c.name << (change ? ", changed" : ", unchanged");
            sheet.reset();
        }
    }
}

TEST_F(DocumentPreviewTest, WhatKeepsASaveFromHappening)
{
    const ReferenceDocument item = library.document(u"Draft.txt"_s, u"Draft text"_s);
    library.startWith({item});

    // A blank name or an empty text: "Save Changes" is off.
    DocumentPreview& preview = open(item);
    // Spaces alone count as a blank name, in line with the trimming done on saving.
    rename(preview, u"   "_s);
    EXPECT_FALSE(preview.saveButton()->isEnabled());
    rename(preview, u"Named"_s);
    EXPECT_TRUE(preview.saveButton()->isEnabled());
    preview.textEditor()->clear();
    EXPECT_FALSE(preview.saveButton()->isEnabled());
    // Asked anyway: the validation message, and nothing stored.
    save(preview);
    // An empty text is reported through the tooMuchText case, so that is the message to expect
    // here.
    EXPECT_EQ(preview.saveError(), userMessage(DocumentErrorCase::tooMuchText));
    EXPECT_TRUE(preview.saveErrorLabel()->isVisible());
    // Compares the whole document, which shows that the valid new name "Named" was not stored
    // without the text either.
    EXPECT_EQ(library.store->documents(), QList<ReferenceDocument>{item});
    sheet.reset();

    // Changed elsewhere: the stale-edit message, and the edits stay.
    DocumentPreview& stale = open(item);
    ReferenceDocument elsewhere = item;
    elsewhere.name = u"Renamed elsewhere"_s;
    // The sheet is already open, so it still works from `item` while the store moves on to another
    // name. Opening it after this line would leave nothing stale to detect.
    library.store->save(elsewhere, item);
    library.settle();
    rename(stale, u"Mine"_s);
    save(stale);
    EXPECT_TRUE(stale.isVisible());
    EXPECT_EQ(stale.saveError(), DocumentLibraryStore::staleEditMessage);
    EXPECT_EQ(stale.nameField()->text(), u"Mine"_s);
    EXPECT_EQ(library.store->documents()[0].name, u"Renamed elsewhere"_s);
    sheet.reset();

    // Deleted elsewhere: the fallback message.
    const ReferenceDocument current = library.store->documents()[0];
    DocumentPreview& gone = open(current);
    library.store->persist({});
    library.settle();
    save(gone);
    EXPECT_EQ(gone.saveError(), DocumentPreview::unavailableMessage);
    EXPECT_TRUE(gone.isVisible());
}

TEST_F(DocumentPreviewTest, ABusyStoreDisablesTheSheet)
{
    FakeKeyProvider keys;
    const ReferenceDocument item = library.document(u"Draft.txt"_s, u"Draft text"_s);
    library.startWith({item}, &keys);
    DocumentPreview& preview = open(item);
    EXPECT_FALSE(preview.spinner()->isVisible());
    // Holding the key keeps the reload from finishing, so the store stays busy until release and
    // the disabled state can be examined without a race.
    keys.hold();
    library.store->reload(false);
    processEvents();
    ASSERT_TRUE(library.store->isBusy());
    EXPECT_FALSE(preview.content()->isEnabled());
    EXPECT_FALSE(preview.nameField()->isEnabled());
    EXPECT_FALSE(preview.saveButton()->isEnabled());
    EXPECT_FALSE(preview.cancelButton()->isEnabled());
    EXPECT_TRUE(preview.spinner()->isVisible());
    // Escape is "Cancel", off while busy: the sheet stays for the outcome.
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_TRUE(preview.isVisible());
    // Asked while busy: the store refuses without a message.
    preview.save();
    processEvents();
    // The store gives no reason when it refuses here, so the sheet falls back to its own message.
    EXPECT_EQ(preview.saveError(), DocumentPreview::unavailableMessage);
    keys.release();
    library.settle();
    processEvents();
    EXPECT_TRUE(preview.content()->isEnabled());
    EXPECT_FALSE(preview.spinner()->isVisible());
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible()) << "Escape cancels once the store is free";
    // `keys` is a local and dies before the fixture's members. The sheet and then the store are
    // taken down here, while the key provider they depend on still exists.
    sheet.reset();
    library.store.reset();
    processEvents();
}

TEST_F(DocumentPreviewTest, LookByKindAndPeriod)
{
    ReferenceDocument capture = library.capture(u"Capture · Screen"_s, u"Screen text"_s, 2);
    // These values would read "no accounts yet" on a document. The capture ignores them and shows
    // its fixed text.
    capture.sharedAcrossAccounts = false;
    capture.allowedAccountIDs = std::set<QString>{};
    library.startWith({capture});
    DocumentPreview& preview = open(capture, accounts);
    ASSERT_TRUE(preview.captureAvailability());
    EXPECT_EQ(preview.captureAvailability()->text(), u"Available throughout Scrivla"_s);
    EXPECT_FALSE(preview.availabilityButton()) << "a capture has no account controls";
    EXPECT_EQ(preview.typeLabel()->text(), u"Capture · Captured information"_s);
    EXPECT_EQ(preview.nameField()->accessibleName(), u"Saved item name"_s);
    EXPECT_EQ(preview.textEditor()->accessibleName(), u"Saved document text"_s);
    EXPECT_EQ(preview.minimumSize(), QSize(560, 440));
    EXPECT_EQ(preview.maximumWidth(), 720);
    EXPECT_EQ(preview.windowModality(), Qt::WindowModal);
    sheet.reset();

    // Saved two days ago, adopted thirty days ago.
    struct Case {
        LibraryStorageDuration duration;
        QString deletion;
    };
    // The period runs from the later of saving and adoption. The item was saved Mar 8 and the
    // policy adopted Feb 8, so seven days end on Mar 15 and thirty on Apr 7.
    const Case cases[] = {
        {LibraryStorageDuration::untilRemoved, u"Until deleted"_s},
        {LibraryStorageDuration::sevenDays, u"Deletes Mar 15, 2026, 3:04\u202FPM"_s},
        {LibraryStorageDuration::thirtyDays, u"Deletes Apr 7, 2026, 3:04\u202FPM"_s},
    };
    const ReferenceDocument item = library.document(u"Draft.txt"_s, u"Draft text"_s, 2);
    for (const Case& c : cases) {
        library.usePolicy(c.duration, clock.now().addDays(-30));
        DocumentPreview& shown = open(item);
        // The character before PM is a narrow no-break space, as the locale data writes it; an
        // ordinary space would not match.
        EXPECT_EQ(shown.addedLabel()->text(), u"Added Mar 8, 2026, 3:04\u202FPM"_s);
        EXPECT_EQ(shown.deletionLabel()->text(), c.deletion);
        EXPECT_EQ(shown.typeLabel()->text(), u"Text document"_s);
        sheet.reset();
    }
    // Adopted yesterday: counted from the adoption.
    library.usePolicy(LibraryStorageDuration::sevenDays, clock.now().addDays(-1));
    EXPECT_EQ(open(item).deletionLabel()->text(), u"Deletes Mar 16, 2026, 3:04\u202FPM"_s);
}

TEST_F(DocumentPreviewTest, ALongNameEndsInAnEllipsisAndTheTitleKeepsItWhole)
{
    const QString longName = u"Quarterly supplier agreement with every annex, amendment and signed appendix.pdf"_s;
    for (const QString& name : {u"Notes.txt"_s, longName}) {
        const ReferenceDocument item = library.document(name, u"Text"_s);
        library.startWith({item});
        DocumentPreview& preview = open(item);
        // The eliding field is needed for shownText, which can differ from text.
        auto* field = qobject_cast<ElidingLineEdit*>(preview.nameField());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(preview.windowTitle(), name);
        // The value stays whole even when the display is cut. Otherwise a save could store the
        // shortened name.
        EXPECT_EQ(field->text(), name);
        if (name == longName) {
            const QString shown = field->shownText();
            EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
            // Dropping the ellipsis must leave a true beginning of the name, and the next check
            // makes sure that the shortened text fits the field.
            EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width());
            saveShot(&preview, u"document-preview-long-name"_s);
            // Editing shows the whole name.
            QTest::keyClick(field, Qt::Key_End);
            EXPECT_EQ(field->shownText(), name);
        } else {
            EXPECT_EQ(field->shownText(), name);
        }
        sheet.reset();
    }
}

TEST_F(DocumentPreviewTest, OutsideTextsShowAsText)
{
    // Markup is placed in the name, the text, the original name and the account name, because each
    // reaches the screen through a different widget.
    ReferenceDocument marked = library.document(u"<i>Note</i>"_s, u"<b>bold</b> & more"_s);
    marked.originalName = u"<u>first</u>.txt"_s;
    library.startWith({marked});
    DocumentPreview& preview = open(marked, {{u"x"_s, u"<b>Work</b>"_s}});
    EXPECT_EQ(preview.nameField()->text(), marked.name);
    EXPECT_EQ(preview.textEditor()->toPlainText(), marked.text);
    // A QLabel left on its automatic format would take such a string for rich text and hide the
    // tags. The format is checked as well as the text, since text() returns the same string either
    // way.
    EXPECT_EQ(preview.sourceLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(preview.sourceLabel()->text(), u"Source: <u>first</u>.txt"_s);
    preview.availabilityButton()->click();
    EXPECT_EQ(preview.accountToggles()[0]->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(preview.accountToggles()[0]->titleLabel()->text(), u"<b>Work</b>"_s);
}

TEST_F(DocumentPreviewShots, TheDocumentPreview)
{
    ReferenceDocument item = library.document(u"Shoot schedule.txt"_s,
                                              u"Tuesday 9:00 catalogue shoot, studio B.\nWednesday 8:30 location day."_s);
    // Differs from the name so that the source line is part of the picture; opening the
    // availability section below adds the account switches.
    item.originalName = u"schedule-final.txt"_s;
    item.allowedAccountIDs = std::set<QString>{u"a-id"_s};
    library.startWith({item});
    DocumentPreview& preview = open(item, accounts);
    preview.availabilityButton()->click();
    processEvents();
    saveShot(&preview, u"document-preview"_s);
}
