/*
 * Tests the list of native languages in three places: the sheet with its rows and search popup,
 * the search on its own, and the settings page. Every change ends up in one PreferencesStore,
 * which is backed by a defaults file in a temporary folder. Tests seed it with store, act on a
 * widget, process events and read the result back with stored. The order of the codes matters,
 * since the first one is the default, and the list takes at most 20.
 */
#include "Scrivla/Settings/NativeLanguageSearch.h"
#include "Scrivla/Settings/NativeLanguagesSheet.h"
#include "Scrivla/Settings/NativeLanguagesView.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using test::processEvents;

namespace {

class NativeLanguagesTest : public ::testing::Test {
protected:
    // Reads the whole value first and replaces just the codes, so the other reply preferences
    // survive.
    void store(const QStringList& codes)
    {
        ReplyPreferences value = preferences.value();
        value.nativeLanguageCodes = codes;
        preferences.setValue(value);
    }

    // Goes through nativeLanguages() and not through the raw field that store writes.
    QStringList stored() const { return preferences.value().nativeLanguages(); }

    // The codes of the first `count` translation languages.
    static QStringList firstCodes(qsizetype count) { return TranslationLanguages::codes().first(count); }

    // The button of `row` whose text or accessible name is `name`.
    static QAbstractButton* button(QWidget* row, const QString& name)
    {
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
            if (button->text() == name || button->accessibleName() == name)
                return button;
        // Null tells a test that the row has no such button. A caller that clicks the result must
        // know that the row has it.
        return nullptr;
    }

    std::unique_ptr<NativeLanguagesSheet> makeSheet()
    {
        auto sheet = std::make_unique<NativeLanguagesSheet>(preferences, typography);
        sheet->show();
        processEvents();
        return sheet;
    }

    // The order of these members matters: the file lies in the folder and the preferences use the
    // defaults. They are destroyed in reverse, so the folder goes last.
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    PreferencesStore preferences{defaults};
    AppTypography typography{{}};
};

TEST_F(NativeLanguagesTest, EveryControlMakesOneWriteWithItsListOperation)
{
    const QStringList four = firstCodes(4);
    const QString a = four[0], b = four[1], c = four[2], d = four[3];
    struct Case {
        QStringList before;
        std::function<void(NativeLanguagesSheet&)> act;
        QStringList after;
    };
    // Finds the row by its languageCode property, because several rows carry a button with the
    // same text, such as "Make default".
    const auto rowAction = [](const QString& code, const QString& name) {
        return [code, name](NativeLanguagesSheet& sheet) {
            for (QWidget* row : sheet.rows())
                if (row->property("languageCode").toString() == code)
                    button(row, name)->click();
        };
    };
    // The search hands a code over; the sheet adds it when the list takes it.
    const auto add = [](const QString& code) {
        return [code](NativeLanguagesSheet& sheet) {
            sheet.addButton()->click();
            ASSERT_NE(sheet.searchPopup(), nullptr);
            sheet.add(code);
            processEvents();
            EXPECT_EQ(sheet.searchPopup(), nullptr) << "any add closes the popup";
        };
    };
    // Takes the user's way, by typing and submitting, where the helper above calls the sheet
    // directly.
    const auto search = [](const QString& query) {
        return [query](NativeLanguagesSheet& sheet) {
            sheet.addButton()->click();
            ASSERT_NE(sheet.search(), nullptr);
            sheet.search()->field()->setText(query);
            sheet.search()->submit();
            processEvents();
            EXPECT_EQ(sheet.searchPopup(), nullptr);
        };
    };
    const QStringList twenty = firstCodes(20);
    // Making c the default moves it to the front and keeps the others in order: a, b, c, d becomes
    // c, a, b, d. An added code goes to the end, and an upper-case code is found too. The last two
    // cases, a code already listed and one the list does not take, leave the list unchanged and
    // still count as one write.
    const Case cases[] = {
        {{a, b, c, d}, rowAction(c, u"Make default"_s), {c, a, b, d}},
        {{a, b, c}, rowAction(a, u"Remove "_s + TranslationLanguages::name(a)), {b, c}},
        {{}, add(b), {b}},
        {{a}, search(b.toUpper()), {a, b}},
        {{a, b}, add(b), {a, b}},
        {{a}, add(u"qqq"_s), {a}},
    };
    for (const Case& c : cases) {
        // Stored before the counter is connected, so this write is not counted.
        store(c.before);
        auto sheet = makeSheet();
        int writes = 0;
        // The sheet is the context of the connection, so the connection ends with the sheet.
        // Otherwise the next case's store would reach a counter that no longer exists.
        QObject::connect(&preferences, &PreferencesStore::changed, sheet.get(), [&writes] { ++writes; });
        c.act(*sheet);
        processEvents();
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(writes, 1);
        // The save runs off the main thread; the file is read once it ended.
        UserDefaults::TestAccess::waitForFile(defaults);
        // A second UserDefaults reads the file afresh, which shows that the value reached the disk
        // and not just memory.
        EXPECT_EQ(UserDefaults(folder.file(u"defaults.json"_s)).contains(u"replyPreferences.v1"_s), true);
    }
    // At 20 nothing is added: the add control is disabled, and the list refuses.
    store(twenty);
    auto sheet = makeSheet();
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->countLabel()->text(), u"20 of 20"_s);
}

TEST_F(NativeLanguagesTest, TheSheetSizesItsListAndMarksTheDefault)
{
    struct Case {
        qsizetype count;
        int height;
    };
    // An empty list takes 84, more than the 52 of a single row. Five rows of 52 would need 260,
    // but the card is 208 high, the height of four.
    for (const Case& c : {Case{0, 84}, Case{1, 52}, Case{5, 208}}) {
        store(firstCodes(c.count));
        auto sheet = makeSheet();
        EXPECT_EQ(sheet->listCard()->height(), c.height) << c.count;
        EXPECT_EQ(sheet->countLabel()->text(), QString::number(c.count) + u" of 20"_s);
        EXPECT_EQ(sheet->rows().size(), c.count);
        EXPECT_EQ(sheet->width(), NativeLanguagesSheet::sheetWidth);
    }
    store({u"de"_s, u"en"_s, u"gsw"_s});
    auto three = makeSheet();
    three->addButton()->click();
    three->search()->field()->setText(u"fra"_s);
    processEvents();
    test::saveShot(three.get(), u"native-languages-sheet"_s);
    // The popup is asked for anew before each use, because the sheet returns null once it has
    // closed.
    if (three->searchPopup())
        test::saveShot(three->searchPopup(), u"native-languages-search"_s);
    if (three->searchPopup())
        three->searchPopup()->close();

    store(firstCodes(1));
    auto single = makeSheet();
    QWidget* row = single->rows().first();
    // The single row is already the default, so there is nothing to offer.
    EXPECT_EQ(button(row, u"Make default"_s), nullptr);
    bool badge = false;
    for (QLabel* label : row->findChildren<QLabel*>())
        badge |= label->text() == u"Default"_s;
    EXPECT_TRUE(badge);
    // One row and no divider: the list holds the row alone.
    EXPECT_EQ(single->listCard()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);

    // The badge has room for two letters, so a three-letter code is cut: "gsw" becomes "GS".
    EXPECT_EQ(NativeLanguagesSheet::badge(u"gsw"_s), u"GS"_s);
    // A stored code without a known name still gets a row. The code stands in for the name, also
    // on the remove button, so the user can get rid of it.
    store({u"qqq"_s});
    auto unnamed = makeSheet();
    QWidget* unnamedRow = unnamed->rows().first();
    EXPECT_EQ(unnamedRow->findChild<QLabel*>(u"name"_s)->text(), u"qqq"_s);
    EXPECT_NE(button(unnamedRow, u"Remove qqq"_s), nullptr);
    EXPECT_TRUE(unnamedRow->findChild<QLabel*>(u"name"_s)->toolTip().contains(u"qqq"_s));
}

// The list's bar shows only when the results do not fit in its height.
TEST_F(NativeLanguagesTest, TheSearchShowsItsBarOnlyWhenTheResultsOverflow)
{
    // Both searches are built directly, with nothing excluded and a callback that does nothing,
    // since only the number of results matters here: three against the whole table.
    NativeLanguageSearch few({}, [](const QString&) {}, nullptr, QStringList{u"de"_s, u"fr"_s, u"es"_s});
    NativeLanguageSearch many({}, [](const QString&) {}, nullptr, TranslationLanguages::codes());
    for (NativeLanguageSearch* search : {&few, &many}) {
        search->show();
        // The bar's visibility is settled by the layout, which runs with the events after showing.
        processEvents();
    }
    EXPECT_FALSE(few.findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    EXPECT_TRUE(many.findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
}

TEST_F(NativeLanguagesTest, TheSearchListsFoldedMatchesAndReturnFollowsItsRules)
{
    // "fr" is also the start of "frr", so the query "FR" has more than one match and the equal
    // code has to win.
    const QStringList codes{u"de"_s, u"fr"_s, u"frr"_s, u"es"_s, u"et"_s};
    QStringList added;
    // The first argument names codes to leave out, here one that is already in the user's list.
    // The last one is the table to search.
    NativeLanguageSearch search({u"es"_s}, [&added](const QString& code) { added << code; }, nullptr, codes);
    EXPECT_FALSE(search.results().contains(u"es"_s));

    // Blanks count as no query: the results list what can be added, but submitting picks nothing,
    // so a stray Return adds no language.
    search.field()->setText(u"   "_s);
    EXPECT_EQ(search.results(), (QStringList{u"de"_s, u"fr"_s, u"frr"_s, u"et"_s}));
    search.submit();
    EXPECT_TRUE(added.isEmpty());

    // A plain, upper-case spelling finds the accented name ("Norwegian Bokmål").
    NativeLanguageSearch accented({}, [&added](const QString& code) { added << code; }, nullptr,
                                  {{u"nb"_s, u"de"_s}});
    accented.field()->setText(u"BOKMAL"_s);
    EXPECT_EQ(accented.results(), QStringList{u"nb"_s});

    struct Case {
        QString query;
        std::optional<QString> picked;
    };
    // "fr" as a code beats "German"-like names that only contain it; a
    // whole name; a single result; several without an equal one.
    for (const Case& c : {Case{u"FR"_s, u"fr"_s}, Case{u"german"_s, u"de"_s}, Case{u"eston"_s, u"et"_s},
                          Case{u"e"_s, std::nullopt}}) {
        // The callback appends across cases, so the list is emptied before each query.
        added.clear();
        search.field()->setText(c.query);
        search.submit();
        EXPECT_EQ(added.isEmpty() ? std::nullopt : std::optional<QString>(added.first()), c.picked)
            << c.query.toStdString();
    }
    // Shown first, because the rows of a hidden search are invisible anyway and the last check
    // would then prove nothing.
    search.show();
    search.field()->setText(u"e"_s);
    // A QPointer turns null when its row is deleted, so the old rows can still be asked about
    // after the next search, whether they are gone or merely hidden.
    QList<QPointer<QAbstractButton>> before;
    for (QAbstractButton* row : search.rows())
        before.append(row);
    ASSERT_FALSE(before.isEmpty());
    search.field()->setText(u"zzzz"_s);
    EXPECT_TRUE(search.emptyLabel()->isVisibleTo(&search));
    EXPECT_TRUE(search.rows().isEmpty());
    // Rows of the last search go later; until then none of them is drawn.
    for (const QPointer<QAbstractButton>& row : before)
        EXPECT_TRUE(!row || !row->isVisible());
}

TEST_F(NativeLanguagesTest, ThePageListsTheDefaultFirstAndOffersOnlyTheOthers)
{
    const QStringList three = firstCodes(3);
    // The first code is left out, which makes it the first entry the add menu offers.
    store({three[1], three[2]});
    NativeLanguagesView page(preferences);
    page.show();
    processEvents();
    test::saveShot(&page, u"native-languages-page"_s);
    EXPECT_NE(page.rows().first()->findChild<QLabel*>(u"defaultTag"_s), nullptr);
    EXPECT_EQ(page.rows().last()->findChild<QLabel*>(u"defaultTag"_s), nullptr);
    QStringList offered;
    for (QAction* action : page.addMenu()->actions())
        offered << action->text();
    EXPECT_FALSE(offered.contains(TranslationLanguages::name(three[1])));
    EXPECT_EQ(offered.first(), TranslationLanguages::name(three[0]));

    // The added language goes to the end, so the default stays the same.
    page.addMenu()->actions().first()->trigger();
    processEvents();
    EXPECT_EQ(stored(), (QStringList{three[1], three[2], three[0]}));
    // Removing the default promotes the next language. The rows are fetched anew after every
    // change and not kept across it.
    button(page.rows().first(), u"Remove "_s + TranslationLanguages::name(three[1]))->click();
    processEvents();
    EXPECT_EQ(stored().first(), three[2]);
    EXPECT_NE(page.rows().first()->findChild<QLabel*>(u"defaultTag"_s), nullptr);

    // Stored behind the open page's back: the page follows the preferences and switches its add
    // button off at 20.
    store(firstCodes(20));
    processEvents();
    EXPECT_FALSE(page.addButton()->isEnabled());
}

} // namespace
