/*
 * Checks a pop-up picker whose selection lives outside it, and the compact frame drawn around it.
 * ToneBinding stands in for the owner of the value: it hands the picker a reader and a writer, and
 * logs each write. The log separates the two directions, as a pick by the user has to add an entry
 * while building, refreshing or changing the options must add none.
 */
#include "Scrivla/UI/NativePreferencePicker.h"
#include "ScrivlaCore/Model/ReplyTone.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

using Tone = ReplyTone;

QString toneTitle(const Tone& tone)
{
    return title(tone);
}

// A selection held by the test, with every write recorded.
struct ToneBinding {
    Tone value = Tone::balanced;
    std::vector<Tone> writes;

    // The lambdas keep `this`, so a ToneBinding has to stay where it is and outlive the picker;
    // each test declares it first.
    NativePreferencePicker<Tone>::Binding binding()
    {
        return {[this] { return value; }, [this](const Tone& tone) {
                    value = tone;
                    writes.push_back(tone);
                }};
    }
};

const std::vector<Tone> threeTones{Tone::personal, Tone::balanced, Tone::friendly};

} // namespace

TEST(NativePreferencePicker, ShowsTheOptionsWithTheSelectionCurrent)
{
    ToneBinding tone;
    NativePreferencePicker<Tone> picker(QStringLiteral("Tone"), tone.binding(), threeTones, toneTitle);
    EXPECT_EQ(picker.itemTitles(), (QStringList{QStringLiteral("Match my writing style"), QStringLiteral("Professional"), QStringLiteral("Warm & friendly")}));
    // Row 1 is `balanced`, the value the binding starts with. Its title is "Professional", so
    // titles can't be guessed from the enumerator names.
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("Tone"));
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Professional"));
    EXPECT_EQ(picker.sizeHint(), QSize(200, 28));
    EXPECT_TRUE(tone.writes.empty());
}

TEST(NativePreferencePicker, FollowsTheBindingWithoutRebuildingOrEchoing)
{
    ToneBinding tone;
    NativePreferencePicker<Tone> picker(QStringLiteral("Tone"), tone.binding(), threeTones, toneTitle);
    // A rebuild may show up as removed rows or as a model reset, depending on how it is done, so
    // the two counts are added.
    QSignalSpy removed(picker.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(picker.model(), &QAbstractItemModel::modelReset);

    tone.value = Tone::friendly;
    picker.refresh();
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_EQ(removed.count() + reset.count(), 0);
    EXPECT_TRUE(tone.writes.empty());

    // Options with the same titles keep the items; new titles rebuild them.
    picker.setOptions(threeTones);
    EXPECT_EQ(removed.count() + reset.count(), 0);
    picker.setOptions({Tone::friendly, Tone::formal});
    EXPECT_GT(removed.count() + reset.count(), 0);
    EXPECT_EQ(picker.itemTitles(), (QStringList{QStringLiteral("Warm & friendly"), QStringLiteral("Formal")}));
    // The value is still `friendly`, which was row 2 and is now row 0. The index follows the value
    // and not the old position, and the move is not written back as a pick.
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_TRUE(tone.writes.empty());
}

TEST(NativePreferencePicker, SelectionOutsideTheOptionsSelectsNothing)
{
    ToneBinding tone;
    tone.value = Tone::formal;
    NativePreferencePicker<Tone> picker(QStringLiteral("Tone"), tone.binding(), threeTones, toneTitle);
    // A value that is not offered is neither replaced by the first option nor cleared. The tool
    // tip still names it, as its title comes from the value and not from the list.
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Formal"));
    EXPECT_EQ(tone.value, Tone::formal);
}

TEST(NativePreferencePicker, UserPicksWriteThroughTheBinding)
{
    ToneBinding tone;
    NativePreferencePicker<Tone> picker(QStringLiteral("Tone"), tone.binding(), threeTones, toneTitle);
    picker.show();
    picker.setFocus();
    // Arrow keys on a closed pop-up pick the next item, as a user does.
    QTest::keyClick(&picker, Qt::Key_Down);
    // One step down from row 1 reaches row 2, and the key press gives a single write.
    EXPECT_EQ(tone.writes, std::vector{Tone::friendly});
    EXPECT_EQ(picker.toolTip(), QStringLiteral("Warm & friendly"));

    // Picking the selected item writes it again.
    Q_EMIT picker.activated(2);
    EXPECT_EQ(tone.writes, (std::vector{Tone::friendly, Tone::friendly}));

    // Stray activations: past the options, or while disabled.
    Q_EMIT picker.activated(3);
    // With three options, 3 is the first index past the end and -1 is Qt's index for no item.
    Q_EMIT picker.activated(-1);
    picker.setEnabled(false);
    // Row 0 is a valid option, so only the disabled state can turn this one away.
    Q_EMIT picker.activated(0);
    EXPECT_EQ(tone.writes.size(), 2u);
}

TEST(NativePreferencePicker, MarkupInTitlesIsShownAsWritten)
{
    EXPECT_EQ(plainToolTip(QStringLiteral("Balanced")), QStringLiteral("Balanced"));
    const QString markup = QStringLiteral("<b>bold</b>");
    // Qt shows a tool tip that looks like markup as rich text, so the tags have to be escaped.
    // Only containment is checked, which leaves room for a wrapper around the text; a plain title
    // passes unchanged.
    EXPECT_TRUE(plainToolTip(markup).contains(markup.toHtmlEscaped()));
}

TEST(CompactPreferencePicker, FramesThePickerWithSidePadding)
{
    ToneBinding tone;
    CompactPreferencePicker<Tone> compact(QStringLiteral("Tone"), tone.binding(), threeTones, toneTitle, 180);
    compact.show();
    EXPECT_EQ(compact.size(), QSize(180, 28));
    // The padding is 8 on each side: 180 less 16 leaves 164, at the full height of 28.
    EXPECT_EQ(compact.picker()->geometry(), QRect(8, 0, 164, 28));
}

// "Match my writing style" in a frame of 132 came out "Match my writin…": a
// frame narrower than its widest title grows to show it whole, and follows
// the titles as they change.
TEST(CompactPreferencePicker, GrowsToShowItsWidestTitleWhole)
{
    ToneBinding tone;
    // Switches the title function to one short word, so the same options can need less room later
    // on.
    bool automatic = false;
    CompactPreferencePicker<Tone> compact(
        QStringLiteral("Tone"), tone.binding(), threeTones,
        [&automatic](const Tone& value) { return automatic ? QStringLiteral("Auto") : title(value); }, 60);
    compact.show();
    const QFontMetrics metrics(compact.picker()->font());
    const int text = metrics.horizontalAdvance(title(Tone::personal));
    // The current title is still "Professional" here, so the frame has to grow for the widest
    // option and not just for the selected one.
    EXPECT_GT(compact.width(), 60);
    // The picker inside draws its current title in what is left of the chevron.
    tone.value = Tone::personal;
    compact.refresh();
    QApplication::processEvents();
    EXPECT_GE(compact.picker()->width() - 16, text);

    automatic = true;
    compact.refresh();
    // With the short titles the asked-for 60 is enough again, so the growth is worked out anew at
    // each refresh and not kept.
    EXPECT_EQ(compact.width(), 60);
}

TEST(CompactPreferencePicker, OutlineOpacity)
{
    // The flags are enabled, hovered and increased contrast, in the order the widget part below
    // confirms. Without hover or while disabled there is no outline; contrast only strengthens one
    // that shows.
    EXPECT_EQ(compactPickerOutlineOpacity(true, false, false), 0.0);
    EXPECT_EQ(compactPickerOutlineOpacity(true, true, false), 0.45);
    EXPECT_EQ(compactPickerOutlineOpacity(true, true, true), 0.8);
    EXPECT_EQ(compactPickerOutlineOpacity(false, true, true), 0.0);

    QWidget window;
    platform::InMemoryDisplayPreferences display;
    VelmDisplay::set(&window, &display);
    ToneBinding tone;
    auto* compact = new CompactPreferencePicker<Tone>(QStringLiteral("Tone"), tone.binding(), threeTones, toneTitle, 180, &window);
    window.show();
    EXPECT_EQ(compact->outlineOpacity(), 0.0);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // Enter and leave are sent by hand, so the result doesn't hang on where the real pointer is.
    QApplication::sendEvent(compact, &enter);
    EXPECT_EQ(compact->outlineOpacity(), 0.45);
    display.setSettings({.increaseContrast = true});
    EXPECT_EQ(compact->outlineOpacity(), 0.8);
    compact->setEnabled(false);
    EXPECT_EQ(compact->outlineOpacity(), 0.0);
    compact->setEnabled(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(compact, &leave);
    // Contrast is still increased at this point, so zero shows that the outline needs the hover.
    EXPECT_EQ(compact->outlineOpacity(), 0.0);
}
