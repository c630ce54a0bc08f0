/*
 * Checks the small controls of the reply panel: the instruction field with its Return key,
 * indicator, border and beam, then the quick answer chip and the auxiliary button. Decisions and
 * colours are tested as plain functions in tables first, and real widgets then confirm that they
 * use the same results. Most states reach the field through one set of inputs, from which
 * submitting, editing, look and animation follow. Time and display preferences are passed in, so
 * animated frames can be compared without waiting.
 */
#include "Scrivla/ReplyPanel/QuickAnswerButton.h"
#include "Scrivla/ReplyPanel/ReplyInputBeam.h"
#include "Scrivla/ReplyPanel/ReplyInstructionField.h"
#include "Scrivla/UI/AccessibleHidden.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Has to equal the green that the field uses itself, since a border read from a real field is
// compared with it below.
const QColor green = QColor::fromRgbF(0.32f, 0.86f, 0.58f);

// Counts from the start of 2001 in UTC, the zero point of the beam's angle. Rounding matters:
// 2401.2 seconds must become 2401200 ms, where cutting off a tiny floating-point error would give
// one less.
QDateTime sinceReference(qreal seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(qint64(std::llround(seconds * 1000)));
}

// A repeat sends the key-down alone, as a held key does; a normal call adds the release and so
// completes the press.
void sendKey(QWidget* target, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers, u"\r"_s, autoRepeat);
    QApplication::sendEvent(target, &press);
    if (autoRepeat)
        return;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, modifiers, u"\r"_s, false);
    QApplication::sendEvent(target, &release);
}

// Starts each test with a shown field that holds "Say yes" and is ready to submit.
class InstructionFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field.resize(320, 44);
        field.setText(u"Say yes"_s);
        field.setInputs(ready);
        field.show();
    }

    // Counts since the spy was created or last cleared, not since the last key.
    int submits() const { return int(spy.count()); }

    TestClock clock;
    // Declared after the clock and before the spy, because each is built from the one before it.
    ReplyInstructionField field{clock};
    QSignalSpy spy{&field, &ReplyInstructionField::submitted};
    // In order: working, prepared, inserted, editable, can submit. The tables below use the same
    // positions.
    const ReplyInstructionInputs ready{false, false, false, true, true};
};

} // namespace

// The first rule that matches wins: a composition passes the key on, then Shift does, then
// Control, Alt or Meta swallow it, and what remains submits. So Shift with Control still passes
// on, and the keypad flag, which is not a held key, submits like a plain Return.
TEST(ReturnKeyAction, DecisionTable)
{
    const struct {
        bool composing;
        Qt::KeyboardModifiers modifiers;
        ReturnKeyAction action;
    } rows[] = {
        {true, Qt::NoModifier, ReturnKeyAction::passOn},
        {true, Qt::ControlModifier, ReturnKeyAction::passOn},
        {false, Qt::ShiftModifier, ReturnKeyAction::passOn},
        {false, Qt::ShiftModifier | Qt::ControlModifier, ReturnKeyAction::passOn},
        {false, Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier, ReturnKeyAction::passOn},
        {false, Qt::ControlModifier, ReturnKeyAction::consume},
        {false, Qt::AltModifier, ReturnKeyAction::consume},
        {false, Qt::MetaModifier, ReturnKeyAction::consume},
        {false, Qt::NoModifier, ReturnKeyAction::submit},
        {false, Qt::KeypadModifier, ReturnKeyAction::submit},
    };
    for (const auto& row : rows)
        EXPECT_EQ(returnKeyAction(row.composing, row.modifiers), row.action)
            << row.composing << " " << int(row.modifiers);
}

// Breaks one input at a time. A prepared reply may be submitted again; only an inserted one is
// locked.
TEST_F(InstructionFieldTest, PlainReturnSubmitsThroughTheGuard)
{
    const struct {
        const char* name;
        ReplyInstructionInputs inputs;
        bool submits;
    } rows[] = {
        {"ready", ready, true},
        {"working", {true, false, false, true, true}, false},
        {"inserted", {false, true, true, true, true}, false},
        {"not editable", {false, false, false, false, true}, false},
        {"cannot submit", {false, false, false, true, false}, false},
        {"prepared, not inserted", {false, true, false, true, true}, true},
    };
    for (const auto& row : rows) {
        field.setInputs(row.inputs);
        // The spy adds up over the rows, so it is cleared to let each row expect 0 or 1.
        spy.clear();
        sendKey(field.editor(), Qt::NoModifier);
        EXPECT_EQ(submits(), row.submits ? 1 : 0) << row.name;
        // A refused Return must not fall through to the editor and add a line.
        EXPECT_EQ(field.text(), u"Say yes"_s) << row.name;
    }
}

TEST_F(InstructionFieldTest, ModifiedReturns)
{
    QSignalSpy edits(&field, &ReplyInstructionField::textEdited);
    // These are swallowed: neither a submit nor a line break may result.
    for (Qt::KeyboardModifiers modifiers : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        sendKey(field.editor(), modifiers);
        EXPECT_EQ(field.text(), u"Say yes"_s);
    }
    EXPECT_EQ(submits(), 0);

    sendKey(field.editor(), Qt::ShiftModifier);
    EXPECT_EQ(field.text(), u"Say yes\n"_s);
    sendKey(field.editor(), Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(field.text(), u"Say yes\n\n"_s);
    EXPECT_EQ(submits(), 0);
    // Only the two Shift variants changed the text, so the swallowed keys reported no edit either.
    EXPECT_EQ(edits.count(), 2);
}

// During a composition Return belongs to the input method, where it confirms the candidate;
// submitting then would send half-written text.
TEST_F(InstructionFieldTest, ReturnDuringACompositionSubmitsNothing)
{
    QInputMethodEvent composing(u"ka"_s, {});
    QApplication::sendEvent(field.editor(), &composing);
    ASSERT_TRUE(field.editor()->composing());
    sendKey(field.editor(), Qt::NoModifier);
    EXPECT_EQ(submits(), 0);

    // An event without preedit text ends the composition, and the next Return submits as usual.
    QInputMethodEvent commit;
    commit.setCommitString(u"か"_s);
    QApplication::sendEvent(field.editor(), &commit);
    EXPECT_FALSE(field.editor()->composing());
    sendKey(field.editor(), Qt::NoModifier);
    EXPECT_EQ(submits(), 1);
}

// Holding the key down must neither send several replies nor leave line breaks behind.
TEST_F(InstructionFieldTest, AHeldReturnSubmitsOncePerPressAndNeverAddsALine)
{
    // No normal key-down came before these repeats, so the first one stands for the press and
    // submits; the second is ignored.
    sendKey(field.editor(), Qt::NoModifier, true);
    sendKey(field.editor(), Qt::NoModifier, true);
    EXPECT_EQ(field.text(), u"Say yes"_s);
    EXPECT_EQ(submits(), 1);

    // The first key-down of a press submits; its repeats do not again.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
    QApplication::sendEvent(field.editor(), &press);
    sendKey(field.editor(), Qt::NoModifier, true);
    EXPECT_EQ(submits(), 2);

    // Return is blocked while working, yet its repeats must still be swallowed and not typed into
    // the text.
    field.setInputs({true, false, false, true, true});
    sendKey(field.editor(), Qt::NoModifier, true);
    EXPECT_EQ(submits(), 2);
    EXPECT_EQ(field.text(), u"Say yes"_s);
}

// The field grows with its text up to two lines, so a long instruction cannot push the panel's
// other regions away.
TEST_F(InstructionFieldTest, GrowsToTwoLinesAndNoFurther)
{
    const int one = field.editor()->height();
    EXPECT_EQ(one, field.editor()->heightForLines(1));
    field.setText(u"First\nSecond"_s);
    const int two = field.editor()->height();
    EXPECT_GT(two, one);
    field.setText(u"First\nSecond\nThird"_s);
    // The third line is in the text but adds no height.
    EXPECT_EQ(field.editor()->height(), two);
    EXPECT_GE(field.height(), 44);
}

TEST_F(InstructionFieldTest, TextAndAccessibility)
{
    EXPECT_EQ(field.editor()->accessibleName(), u"Your email instructions"_s);
    EXPECT_EQ(field.editor()->accessibleDescription(),
              u"Press Return to write this email into Mail. Shift-Return adds a new line."_s);
    EXPECT_EQ(field.editor()->font().pixelSize(), 12);
    field.setPlaceholder(u"Tell Scrivla what to say"_s);
    EXPECT_EQ(field.editor()->placeholderText(), u"Tell Scrivla what to say"_s);

    // Only the fourth input is false, so the read-only state follows from it and not from whether
    // submitting is allowed.
    field.setInputs({false, false, false, false, true});
    EXPECT_TRUE(field.editor()->isReadOnly());
    QTest::keyClicks(field.editor(), u"more"_s);
    EXPECT_EQ(field.text(), u"Say yes"_s);
    field.setInputs(ready);
    EXPECT_FALSE(field.editor()->isReadOnly());

    // An outside change is not reported back as an edit.
    QSignalSpy edits(&field, &ReplyInstructionField::textEdited);
    // Reporting this change would send the text straight back to the code that has just set it.
    field.setText(u"New text"_s);
    EXPECT_EQ(edits.count(), 0);
    QTest::keyClicks(field.editor(), u"!"_s);
    ASSERT_EQ(edits.count(), 1);
    // The typed character lands at the end, so setting the text leaves the cursor behind it.
    EXPECT_EQ(edits.at(0).at(0).toString(), u"New text!"_s);
}

// The label, help and symbol follow one order: working, then inserted, then prepared, then idle.
// The green frame depends on the second input alone, which is why "working and completed" shows a
// spinner inside green.
TEST(ReturnIndicator, LookTable)
{
    const struct {
        const char* name;
        ReplyInstructionInputs inputs;
        QString label, help, symbol;
        QColor symbolColor;
        bool green;
    } rows[] = {
        {"working", {true, false, false, true, true}, u"Preparing reply"_s, u"Preparing your reply…"_s, {}, {}, false},
        {"working and completed", {true, true, false, true, true}, u"Preparing reply"_s, u"Preparing your reply…"_s, {},
         {}, true},
        {"inserted", {false, true, true, true, true}, u"Reply inserted into Mail"_s, u"Added to your Mail draft"_s,
         u"checkmark"_s, green, true},
        {"completed", {false, true, false, true, false}, u"Reply prepared"_s, u"Reply prepared for review"_s,
         u"checkmark"_s, green, true},
        {"idle, can submit", {false, false, false, true, true}, u"Return key"_s, u"Press Return to prepare your reply"_s,
         u"return"_s, VelmTheme::white(0.72), false},
        {"idle, cannot submit", {false, false, false, true, false}, u"Return key"_s,
         u"Press Return to prepare your reply"_s, u"return"_s, VelmTheme::white(0.3), false},
    };
    // When idle, being able to submit changes only the brightness of the symbol, 0.72 against 0.3;
    // the words stay the same.
    for (const auto& row : rows) {
        const ReturnIndicatorLook look = returnIndicatorLook(row.inputs, green);
        EXPECT_EQ(look.accessibleLabel, row.label) << row.name;
        EXPECT_EQ(look.help, row.help) << row.name;
        EXPECT_EQ(look.spinner, row.inputs.working) << row.name;
        EXPECT_EQ(look.symbol, row.symbol) << row.name;
        EXPECT_EQ(look.symbolColor, row.symbolColor) << row.name;
        EXPECT_EQ(look.fill, row.green ? VelmTheme::withOpacity(green, 0.1) : VelmTheme::white(0.045)) << row.name;
        EXPECT_EQ(look.border, row.green ? VelmTheme::withOpacity(green, 0.2) : VelmTheme::white(0.1)) << row.name;
    }

    TestClock clock;
    ReplyInstructionField field(clock);
    // isVisible() is true only when the parents are shown as well, so the spinner checks need a
    // shown field.
    field.show();
    field.setInputs({true, true, false, true, true});
    EXPECT_TRUE(field.indicator()->spinner()->isVisible());
    EXPECT_EQ(field.indicator()->accessibleName(), u"Preparing reply"_s);
    EXPECT_EQ(field.indicator()->toolTip(), u"Preparing your reply…"_s);
    // The indicator's own name already says that the reply is being prepared; a screen reader
    // would otherwise meet the spinner as a second item.
    EXPECT_TRUE(isAccessibilityHidden(field.indicator()->spinner()));
    // Clicks on the indicator go to what lies beneath it.
    EXPECT_TRUE(field.indicator()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(field.indicator()->size(), QSize(29, 27));
    field.setInputs({false, true, false, true, true});
    EXPECT_FALSE(field.indicator()->spinner()->isVisible());
}

// Completion outranks the contrast setting; only without it does higher contrast raise the white
// from 0.10 to 0.28.
TEST(InstructionBorder, GreenWhenCompletedElseByContrast)
{
    EXPECT_EQ(instructionBorderColor(true, false, green), VelmTheme::withOpacity(green, 0.35));
    EXPECT_EQ(instructionBorderColor(true, true, green), VelmTheme::withOpacity(green, 0.35));
    EXPECT_EQ(instructionBorderColor(false, true, green), VelmTheme::white(0.28));
    EXPECT_EQ(instructionBorderColor(false, false, green), VelmTheme::white(0.10));

    TestClock clock;
    // The second setting is the one for higher contrast; the third, used in the beam tests,
    // reduces motion.
    platform::InMemoryDisplayPreferences display({false, true, false});
    ReplyInstructionField field(clock);
    VelmDisplay::set(&field, &display);
    EXPECT_EQ(field.borderColor(), VelmTheme::white(0.28));
    field.setInputs({true, true, false, true, true});
    EXPECT_EQ(field.borderColor(), VelmTheme::withOpacity(green, 0.35));
}

// A turn takes 2.4 seconds, or 150 degrees per second, so 1.2 seconds into a turn is 180 degrees
// and 0.6 is 90. The whole turns added in front must drop out.
TEST(ReplyInputBeam, AngleFollowsTheWallClock)
{
    EXPECT_NEAR(ReplyInputBeam::angle(sinceReference(1000 * 2.4 + 1.2)), 180.0, 1e-6);
    EXPECT_NEAR(ReplyInputBeam::angle(sinceReference(7 * 2.4 + 0.6)), 90.0, 1e-6);
    EXPECT_NEAR(ReplyInputBeam::angle(sinceReference(0)), 0.0, 1e-6);
}

namespace {

// The clockwise angle, about the frame's centre, of the warmest pixel.
qreal headAngle(const QImage& frame)
{
    // Starts below zero, so even a pixel without any warmth can become the first candidate.
    qreal best = -1;
    QPoint at;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // The channels come multiplied by alpha. Undoing that gives the true colour, and alpha
            // then enters the warmth once, as a weight that keeps faint pixels from winning.
            const QColor color = QColor::fromRgba(qUnpremultiply(frame.pixel(x, y)));
            const qreal warmth = color.alphaF() * (color.redF() - color.blueF());
            if (warmth > best) {
                best = warmth;
                at = {x, y};
            }
        }
    // The added half aims at the middle of the pixel. Image rows grow downwards, so the angle from
    // atan2 runs clockwise from the right; a result of -90 becomes 270 on the next line.
    const qreal degrees = std::atan2(at.y() + 0.5 - frame.height() / 2.0, at.x() + 0.5 - frame.width() / 2.0)
                          * 180.0 / std::numbers::pi;
    return std::fmod(degrees + 360.0, 360.0);
}

// Takes the shorter way round: 350 and 10 differ by 340 one way but by 20 the other, and 20 is
// returned.
qreal angularDistance(qreal a, qreal b)
{
    const qreal d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

} // namespace

TEST(ReplyInputBeam, TheWarmHeadLeadsClockwise)
{
    TestClock clock;
    QWidget host;
    ReplyInputBeam beam(clock, &host);
    // An inactive beam draws nothing, so there would be no head to find.
    beam.setActive(true);
    // A square frame, so angles about the centre are the gradient's own.
    const QSize size(120, 120);
    // The head sits at the 0.98 location: 7.2 degrees behind the start.
    for (const qreal seconds : {0.6, 0.9, 1.8}) {
        const QDateTime time = sinceReference(1000 * 2.4 + seconds);
        // At 0.6 seconds the angle is 90 and the head is expected at 82.8 degrees. Adding 360
        // before the remainder keeps the value positive when the angle is below 7.2.
        const qreal expected = std::fmod(ReplyInputBeam::angle(time) - 7.2 + 360.0, 360.0);
        EXPECT_LT(angularDistance(headAngle(beam.renderFrame(size, time)), expected), 12.0) << seconds;
    }
    const qreal early = headAngle(beam.renderFrame(size, sinceReference(2400 + 0.6)));
    const qreal later = headAngle(beam.renderFrame(size, sinceReference(2400 + 0.9)));
    // The frames are 0.3 seconds apart, which is 45 degrees. A beam running the other way would
    // give 315 here and miss the upper bound, so this also fixes the direction.
    const qreal moved = std::fmod(later - early + 360.0, 360.0);
    EXPECT_GT(moved, 20.0);
    EXPECT_LT(moved, 90.0);
}

// With reduced motion the border still has to show that work is going on, so it becomes a steady
// line and does not vanish.
TEST(ReplyInputBeam, DrawsNothingInactiveAndASteadyBorderWithReduceMotion)
{
    TestClock clock;
    QWidget host;
    platform::InMemoryDisplayPreferences display;
    VelmDisplay::set(&host, &display);
    ReplyInputBeam beam(clock, &host);
    const QSize size(80, 40);
    const QImage idle = beam.renderFrame(size, sinceReference(1));
    for (int y = 0; y < idle.height(); ++y)
        for (int x = 0; x < idle.width(); ++x)
            ASSERT_EQ(qAlpha(idle.pixel(x, y)), 0);

    beam.setActive(true);
    display.setSettings({false, false, true});
    const QImage steady = beam.renderFrame(size, sinceReference(1));
    // The times are 1.1 seconds apart, less than half a turn, so a moving beam would have given a
    // different picture.
    EXPECT_EQ(steady, beam.renderFrame(size, sinceReference(2.1)));
    // The pixel in the middle of the top edge, away from the corners. The small tolerance covers
    // the rounding of 8-bit channels.
    const QColor edge = QColor::fromRgba(qUnpremultiply(steady.pixel(40, 0)));
    EXPECT_NEAR(edge.redF(), VelmTheme::teal().redF(), 0.02);
    EXPECT_NEAR(edge.blueF(), VelmTheme::teal().blueF(), 0.02);
}

// Each frame costs a repaint, so the animation has to stop for every one of three reasons: no
// work, reduced motion, or a hidden field.
TEST(ReplyInputBeam, SchedulesFramesOnlyWhileActiveAndMoving)
{
    TestClock clock;
    platform::InMemoryDisplayPreferences display;
    ReplyInstructionField field(clock);
    VelmDisplay::set(&field, &display);
    field.resize(300, 44);
    field.show();
    ReplyInputBeam* beam = field.beam();
    EXPECT_TRUE(isAccessibilityHidden(beam));
    EXPECT_TRUE(beam->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The beam covers the whole field, which is why it must let mouse events through.
    EXPECT_EQ(beam->geometry(), field.rect());
    EXPECT_FALSE(beam->animating());

    // Nobody activates the beam directly; the working input of the field does it.
    field.setInputs({true, false, false, true, true});
    EXPECT_TRUE(beam->active());
    EXPECT_TRUE(beam->animating());
    display.setSettings({false, false, true});
    EXPECT_FALSE(beam->animating());
    display.setSettings({});
    EXPECT_TRUE(beam->animating());
    field.hide();
    EXPECT_FALSE(beam->animating());
    // Shown again first, so the final stop is caused by the input and not by the hidden field.
    field.show();
    field.setInputs({false, false, false, true, true});
    EXPECT_FALSE(beam->animating());
}

// Selected outranks the rest, then pressed, or hovered while enabled, raises the fill. Without an
// accent a selected chip falls back to the warm colour and the others to white.
TEST(QuickAnswerStyle, ColourTable)
{
    using VelmTheme::white;
    using VelmTheme::withOpacity;
    const QColor accent = VelmTheme::teal();
    const QColor warm = VelmTheme::coral();
    // The flags of a row stand in the order selected, pressed, hovered, enabled. The first row
    // sets them all, to show that selection wins.
    const struct {
        const char* name;
        bool selected, pressed, hovered, enabled;
        std::optional<QColor> accent;
        QuickAnswerColors colors;
    } rows[] = {
        {"selected", true, true, true, true, accent, {accent, withOpacity(accent, 0.24), withOpacity(accent, 0.7)}},
        {"pressed", false, true, false, true, accent, {accent, withOpacity(accent, 0.2), withOpacity(accent, 0.3)}},
        {"hovered", false, false, true, true, accent, {accent, withOpacity(accent, 0.2), withOpacity(accent, 0.3)}},
        {"hovered, disabled", false, false, true, false, accent,
         {accent, withOpacity(accent, 0.12), withOpacity(accent, 0.3)}},
        {"otherwise", false, false, false, true, accent,
         {accent, withOpacity(accent, 0.12), withOpacity(accent, 0.3)}},
        {"selected, no accent", true, false, false, false, std::nullopt,
         {warm, withOpacity(warm, 0.075), withOpacity(warm, 0.24)}},
        {"pressed, no accent", false, true, false, true, std::nullopt, {white(0.8), white(0.075), white(0.055)}},
        {"hovered, no accent", false, false, true, true, std::nullopt, {white(0.8), white(0.075), white(0.055)}},
        {"hovered, disabled, no accent", false, false, true, false, std::nullopt,
         {white(0.8), white(0.035), white(0.055)}},
        {"otherwise, no accent", false, false, false, true, std::nullopt, {white(0.8), white(0.035), white(0.055)}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QuickAnswerStyle::colors(row.selected, row.accent, row.pressed, row.hovered, row.enabled), row.colors)
            << row.name;
    // The arguments are enabled and selected. Only a chip that is neither is dimmed, so a chosen
    // answer stays readable while the panel is locked.
    EXPECT_EQ(QuickAnswerStyle::opacity(false, false), 0.42);
    EXPECT_EQ(QuickAnswerStyle::opacity(true, false), 1.0);
    EXPECT_EQ(QuickAnswerStyle::opacity(false, true), 1.0);
}

TEST(QuickAnswerButton, FollowsThePointerAndDimsWhenDisabled)
{
    QWidget window;
    auto* chip = new QuickAnswerButton(new TintedSymbol(u"checkmark"_s, 13), &window);
    chip->setAccent(VelmTheme::teal());
    chip->setFixedSize(60, 32);
    window.show();
    EXPECT_FALSE(chip->hovered());
    EXPECT_EQ(chip->content()->palette().color(QPalette::WindowText), VelmTheme::teal());
    // The events are sent straight to the chip, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(chip, &enter);
    EXPECT_TRUE(chip->hovered());
    EXPECT_EQ(chip->colors().fill, VelmTheme::withOpacity(VelmTheme::teal(), 0.2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chip, &leave);
    EXPECT_FALSE(chip->hovered());
    // The fill falls back from 0.2 to 0.12, the resting value in the colour table.
    EXPECT_EQ(chip->colors().fill, VelmTheme::withOpacity(VelmTheme::teal(), 0.12));

    chip->setEnabled(false);
    EXPECT_EQ(chip->drawnOpacity(), 0.42);
    chip->setSelected(true);
    EXPECT_EQ(chip->drawnOpacity(), 1.0);

    // The whole frame takes the click.
    chip->setEnabled(true);
    QSignalSpy clicks(chip, &QAbstractButton::clicked);
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(30, 16));
    // This point lies close to the corner and far from the symbol; a chip that reacted only on its
    // content would miss it.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks.count(), 2);
}

TEST(ReplyAuxiliaryButton, PressChangesOnlyTheFill)
{
    EXPECT_EQ(ReplyAuxiliaryButtonStyle::fill(false), VelmTheme::white(0.04));
    EXPECT_EQ(ReplyAuxiliaryButtonStyle::fill(true), VelmTheme::white(0.09));
    EXPECT_EQ(ReplyAuxiliaryButtonStyle::border(), VelmTheme::white(0.04));
    // The argument is the enabled state. Border and label take no pressed state at all, so a press
    // can only change the fill.
    EXPECT_EQ(ReplyAuxiliaryButtonStyle::label(true), VelmTheme::white(0.68));
    EXPECT_EQ(ReplyAuxiliaryButtonStyle::label(false), VelmTheme::white(0.30));

    QWidget window;
    auto* button = new ReplyAuxiliaryButton(8, new TintedSymbol(u"stop.fill"_s, 10), &window);
    button->setFixedSize(30, 32);
    window.show();
    EXPECT_EQ(button->content()->palette().color(QPalette::WindowText), VelmTheme::white(0.68));
    // The content draws with its own palette, so the button has to pass the dimmed colour down to
    // it when it is disabled.
    button->setEnabled(false);
    EXPECT_EQ(button->content()->palette().color(QPalette::WindowText), VelmTheme::white(0.30));
}
