/*
 * Checks what a library row shows and which action it runs in its plain, compact and selection
 * modes. The fixture's make() builds a shown row whose three callbacks bump counters, so a test
 * can click a control and read which action ran. Mode, selection and retention policy reach the
 * row through a State value, and pointer hover is simulated by events sent straight to the widget.
 * The clock value and the locale are fixed, because several expectations are formatted dates such
 * as "Mar 9".
 */
#include "Scrivla/Library/LibraryItemRow.h"

#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
// Adoption lies 30 days back, well before the document from imported() is saved, so the policy is
// already in force when that item arrives.
const LibraryRetentionPolicy sevenDays{LibraryStorageDuration::sevenDays, now.addDays(-30)};

// The id is fixed because the row builds object names from it, and it is saved one day before
// `now`, which the row shows as Mar 9.
ReferenceDocument imported(const QString& name = u"Invoice.pdf"_s)
{
    return ReferenceDocument(QUuid::fromString(u"6f1c2d3e-4a5b-4c6d-8e7f-a0b1c2d3e4f5"_s), name, u"Total due"_s,
                             now.addDays(-1), false);
}

class LibraryItemRowTest : public ::testing::Test {
protected:
    // Declared before `row`, so it is destroyed after it: the US English locale holds for the
    // row's whole life. The optional lets SetUp construct it.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Replaces the fixture's row, so a reference returned by an earlier call dangles once this one
    // returns. Counters start again from zero, which lets the table tests below expect absolute
    // counts in each case.
    LibraryItemRow& make(ReferenceDocument document, LibraryItemRow::State state)
    {
        opens = chooses = removes = 0;
        row = std::make_unique<LibraryItemRow>(std::move(document), std::move(state),
                                               LibraryItemRow::Actions{
                                                   .open = [this] { ++opens; },
                                                   .choose = [this] { ++chooses; },
                                                   .remove = [this] { ++removes; },
                                               });
        row->resize(560, LibraryItemRow::rowHeight);
        // isVisible() on a child is false until its window is shown, and geometry is only settled
        // once pending layout events have run; both are read right after make().
        row->show();
        test::processEvents();
        return *row;
    }

    // Sent synchronously to the widget, so the row has handled the change on return and the real
    // pointer position plays no part. Layout work it posts still needs processEvents().
    static void hover(LibraryItemRow& target, bool inside)
    {
        if (inside) {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&target, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(&target, &event);
        }
    }

    // `selected` also fills `checked`, so in selection mode a row counts as ticked exactly when it
    // is selected.
    static LibraryItemRow::State state(bool checkbox = false, bool compact = false, bool selected = false)
    {
        return {.policy = sevenDays, .now = now, .selected = selected, .checkbox = checkbox, .checked = selected,
                .compactDelete = compact};
    }

    std::unique_ptr<LibraryItemRow> row;
    int opens = 0;
    int chooses = 0;
    int removes = 0;
};

} // namespace

// Walks each mode through the same steps: visible controls, background, stable text positions,
// clicks, then the context menu. The counts build up within one case, so the order of the clicks
// matters.
TEST_F(LibraryItemRowTest, ControlsClicksAndBackgroundByMode)
{
    struct Case {
        const char* name;
        bool checkbox;
        bool compact;
        bool hovering;
        bool selected;
        bool openShown;
        bool deleteShown;
        int slotWidth; // 0: no slot
        QColor background;
    };
    const QColor teal = VelmTheme::withOpacity(VelmTheme::teal(), 0.09);
    // Selection wins over hover for the background: "selected and hovered" stays teal rather than
    // white at 0.035. Compact rows show the delete button without hover, never the open button,
    // and use a 20 pixel slot instead of 38. Selection mode drops the slot and both buttons.
    const Case cases[] = {
        {"plain", false, false, false, false, false, false, 38, VelmTheme::white(0)},
        {"hovered", false, false, true, false, true, true, 38, VelmTheme::white(0.035)},
        {"selected", false, false, false, true, true, true, 38, teal},
        {"selected and hovered", false, false, true, true, true, true, 38, teal},
        {"compact", false, true, false, false, false, true, 20, VelmTheme::white(0)},
        {"compact and hovered", false, true, true, false, false, true, 20, VelmTheme::white(0.035)},
        {"selection mode", true, false, true, false, false, false, 0, VelmTheme::white(0.035)},
        {"selection mode, ticked", true, false, false, true, false, false, 0, teal},
    };
    for (const Case& c : cases) {
        LibraryItemRow& shown = make(imported(), state(c.checkbox, c.compact, c.selected));
        hover(shown, c.hovering);
        EXPECT_EQ(shown.hovering(), c.hovering) << c.name;
        EXPECT_EQ(shown.checkbox()->isVisible(), c.checkbox) << c.name;
        if (c.checkbox) {
            EXPECT_EQ(shown.checkbox()->isChecked(), c.selected) << c.name;
        }
        EXPECT_EQ(shown.openButton()->isVisible(), c.openShown) << c.name;
        EXPECT_EQ(shown.deleteButton()->isVisible(), c.deleteShown) << c.name;
        EXPECT_EQ(shown.trailingSlot()->isVisible(), c.slotWidth > 0) << c.name;
        if (c.slotWidth > 0) {
            EXPECT_EQ(shown.trailingSlot()->width(), c.slotWidth) << c.name;
        }
        EXPECT_EQ(shown.background(), c.background) << c.name;

        // The texts keep their place whether the buttons show or not.
        const int titleLeft = shown.titleLabel()->mapTo(&shown, QPoint()).x();
        const int deletionRight = shown.deletionLabel()->mapTo(&shown, QPoint(shown.deletionLabel()->width(), 0)).x();
        hover(shown, !c.hovering);
        // Lets any layout change caused by the flipped hover take effect; without it the old
        // positions would be compared with themselves.
        test::processEvents();
        EXPECT_EQ(shown.titleLabel()->mapTo(&shown, QPoint()).x(), titleLeft) << c.name;
        EXPECT_EQ(shown.deletionLabel()->mapTo(&shown, QPoint(shown.deletionLabel()->width(), 0)).x(), deletionRight)
            << c.name;
        // Back to the hover state of the case, since the clicks below rely on its `openShown` and
        // `deleteShown`.
        hover(shown, c.hovering);

        QTest::mouseClick(shown.mainButton(), Qt::LeftButton, {}, QPoint(60, 20));
        EXPECT_EQ(opens, c.checkbox ? 0 : 1) << c.name;
        EXPECT_EQ(chooses, c.checkbox ? 1 : 0) << c.name;
        if (c.checkbox) {
            // The click on the row has already chosen once, so the checkbox brings the count to 2:
            // both routes run the same action.
            shown.checkbox()->click();
            EXPECT_EQ(chooses, 2) << c.name;
        }
        if (c.deleteShown) {
            shown.deleteButton()->click();
            EXPECT_EQ(removes, 1) << c.name;
        }
        if (c.openShown) {
            shown.openButton()->click();
            EXPECT_EQ(opens, 2) << c.name;
        }
        // Only the "plain" case gets here. Its total stays at 1, the single open from the click on
        // the main button.
        if (!c.checkbox && !c.deleteShown) {
            // Where the hidden buttons would be, a click does nothing.
            QTest::mouseClick(shown.trailingSlot(), Qt::LeftButton, {}, shown.trailingSlot()->rect().center());
            EXPECT_EQ(removes + opens + chooses, 1) << c.name;
            // The hidden button must also be reported as invisible to assistive technology, not
            // merely be undrawn.
            QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(shown.deleteButton());
            EXPECT_TRUE(hidden->state().invisible) << c.name;
        }

        // The context menu in every mode.
        std::unique_ptr<QMenu> menu(shown.makeContextMenu(nullptr));
        // An assertion that stops the test, because the lines below index both actions.
        ASSERT_EQ(menu->actions().size(), 2) << c.name;
        EXPECT_EQ(menu->actions()[0]->text(), u"Open"_s);
        EXPECT_EQ(menu->actions()[1]->text(), u"Delete…"_s);
        // The count is 1 already where the delete button was clicked and 0 elsewhere, so the menu
        // is checked by the difference.
        const int before = removes;
        menu->actions()[1]->trigger();
        EXPECT_EQ(removes, before + 1) << c.name;
    }
}

TEST_F(LibraryItemRowTest, TextsMarksAndIdentifiers)
{
    ReferenceDocument document = imported(u"<b>Invoice</b> & co.pdf"_s);
    LibraryItemRow& shown = make(document, state(true));
    EXPECT_EQ(shown.titleLabel()->text(), document.name);
    EXPECT_EQ(shown.titleLabel()->textFormat(), Qt::PlainText);
    // Qt tool tips detect rich text by themselves, so a name holding tags has to be escaped, while
    // the label can simply be set to plain text.
    EXPECT_EQ(shown.titleLabel()->toolTip(), plainToolTip(document.name)) << "the name, never as markup";
    EXPECT_TRUE(shown.titleLabel()->toolTip().contains(u"&lt;b&gt;"_s));
    EXPECT_EQ(shown.typeLabel()->text(), u"PDF"_s);
    EXPECT_EQ(shown.icon()->icon(), u"doc.richtext"_s);
    EXPECT_EQ(shown.savedDayLabel()->text(), u"Mar 9"_s);
    EXPECT_EQ(shown.mainButton()->toolTip(), u"Open saved text and details"_s);

    // The id of imported() in upper case, although it was parsed from lower case: object names use
    // the upper-case form.
    const QString uuid = u"6F1C2D3E-4A5B-4C6D-8E7F-A0B1C2D3E4F5"_s;
    EXPECT_EQ(shown.checkbox()->objectName(), u"library-select-"_s + uuid);
    EXPECT_EQ(shown.mainButton()->objectName(), u"library-item-"_s + uuid);
    EXPECT_EQ(shown.checkbox()->accessibleName(), u"Select "_s + document.name);
    EXPECT_EQ(shown.mainButton()->accessibleName(), u"Select "_s + document.name);
    // Updates the same widget from selection mode to plain mode, so the accessible name has to
    // change from "Select" to "Open" without a new row.
    shown.apply(document, state());
    EXPECT_EQ(shown.mainButton()->accessibleName(), u"Open "_s + document.name);
    EXPECT_EQ(shown.openButton()->accessibleName(), u"Open details for "_s + document.name);
    EXPECT_EQ(shown.deleteButton()->accessibleName(), u"Delete "_s + document.name);

    // A capture: titled by its headline, its display name below.
    ReferenceDocument capture = imported(u"Capture · Order details · Mail · 3 Mar"_s);
    capture.captureKind = CaptureKind::order;
    capture.text = u"Order 12345 ships"_s;
    shown.apply(capture, state());
    // The headline is taken from the text, "Order 12345 ships" giving "Order 12345". The line
    // below the title is the name without its leading "Capture · ", and the tool tip keeps the
    // full name.
    EXPECT_EQ(shown.titleLabel()->text(), u"Order 12345"_s);
    EXPECT_EQ(shown.titleLabel()->toolTip(), capture.name);
    EXPECT_EQ(shown.typeLabel()->text(), u"Order details · Mail · 3 Mar"_s);
    EXPECT_EQ(shown.icon()->icon(), u"viewfinder"_s);
}

TEST_F(LibraryItemRowTest, TheMissingAccountMark)
{
    struct Case {
        const char* name;
        std::optional<CaptureKind> kind;
        std::optional<bool> shared;
        std::optional<std::set<QString>> accounts;
        bool marked;
    };
    // The mark needs three things at once: not a capture, not shared, and no account allowed. An
    // unset value counts like false or an empty set, as the first two cases show.
    const Case cases[] = {
        {"unshared, no accounts", std::nullopt, std::nullopt, std::nullopt, true},
        {"not shared, empty set", std::nullopt, false, std::set<QString>{}, true},
        {"shared", std::nullopt, true, std::nullopt, false},
        {"one account", std::nullopt, std::nullopt, std::set<QString>{u"work"_s}, false},
        {"a capture", CaptureKind::general, false, std::set<QString>{}, false},
    };
    for (const Case& c : cases) {
        ReferenceDocument document = imported();
        document.captureKind = c.kind;
        document.sharedAcrossAccounts = c.shared;
        document.allowedAccountIDs = c.accounts;
        const LibraryItemRow& shown = make(document, state());
        EXPECT_EQ(shown.missingAccountMark()->isVisible(), c.marked) << c.name;
        EXPECT_EQ(shown.missingAccountMark()->toolTip(), u"Choose accounts before using this document in replies."_s);
    }
}

TEST_F(LibraryItemRowTest, TheDeletionText)
{
    const QColor warm = VelmTheme::coral();
    const QColor secondary = VelmTheme::secondaryText();
    // Adopted long ago: an item saved at `saved` expires seven days later.
    struct Case {
        const char* name;
        LibraryStorageDuration duration;
        // Seconds from `now` to expiry, negative when already past; it has no effect on the text
        // under untilRemoved.
        qint64 expiresIn;
        QString text;
        QColor color;
    };
    // The warm colour includes the boundary: 172'800 seconds is exactly two days and still warm,
    // one second more is not, though both read "Mar 12".
    const Case cases[] = {
        {"until deleted", LibraryStorageDuration::untilRemoved, 0, u"Until deleted"_s, secondary},
        {"exactly two days ahead", LibraryStorageDuration::sevenDays, 172'800, u"Mar 12"_s, warm},
        {"one second further", LibraryStorageDuration::sevenDays, 172'801, u"Mar 12"_s, secondary},
        {"already past", LibraryStorageDuration::sevenDays, -3'600, u"Mar 10"_s, warm},
    };
    for (const Case& c : cases) {
        ReferenceDocument document = imported();
        // Works back from expiry to the saving time. For 172'800 that is 172'800 - 604'800 =
        // -432'000 seconds, so saved on Mar 5 at noon and expiring on Mar 12 at noon.
        document.importedAt = now.addSecs(c.expiresIn - 7 * 86'400);
        LibraryItemRow::State rowState = state();
        rowState.policy = {c.duration, now.addDays(-60)};
        const LibraryItemRow& shown = make(document, rowState);
        EXPECT_EQ(shown.deletionLabel()->text(), c.text) << c.name;
        EXPECT_EQ(shown.deletionLabel()->palette().color(QPalette::WindowText), c.color) << c.name;
    }
}
