/*
 * Pins down the shared look of the kit: palette values, button metrics, badges, marks, symbols and
 * page headings. Fixed values are compared exactly, while drawn output is rendered to an image and
 * judged by its pixels or its contrast. Button tests go from the metrics by control size to size
 * hints, drawn titles and the opening of a menu. Text tests make sure that markup and ampersands
 * are shown as typed.
 */
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmBadge.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmMarks.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "tests/app/support/Contrast.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

// Stops at the first pixel that is not fully transparent. A null image has no rows, so it counts
// as blank.
bool anyVisiblePixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(VelmTheme, PaletteValues)
{
    // QColor compares its stored channels exactly, so even a slightly different shade fails. Alpha
    // defaults to opaque.
    const auto rgb = [](float r, float g, float b, float a = 1) { return QColor::fromRgbF(r, g, b, a); };
    EXPECT_EQ(VelmTheme::coral(), rgb(0.94f, 0.65f, 0.51f));
    EXPECT_EQ(VelmTheme::teal(), rgb(0.43f, 0.75f, 0.79f));
    EXPECT_EQ(VelmTheme::lavender(), rgb(0.64f, 0.66f, 0.79f));
    EXPECT_EQ(VelmTheme::secondaryText(), rgb(1, 1, 1, 0.68f));
    EXPECT_EQ(VelmTheme::hairline(), rgb(1, 1, 1, 0.12f));
    EXPECT_EQ(VelmTheme::controlFill(), rgb(1, 1, 1, 0.055f));
    EXPECT_EQ(VelmTheme::controlFillPressed(), rgb(1, 1, 1, 0.12f));
    EXPECT_EQ(VelmTheme::opaqueCard(), rgb(0.125f, 0.14f, 0.165f));
    EXPECT_EQ(VelmTheme::opaqueWindow(), rgb(0.075f, 0.085f, 0.105f));
    EXPECT_EQ(VelmTheme::sidebarSurface(), rgb(0.12f, 0.13f, 0.14f, 0.64f));
    EXPECT_EQ(VelmTheme::contentSurface(), rgb(0.045f, 0.05f, 0.06f, 0.52f));
    const QGradientStops stops = VelmTheme::brandGradientStops();
    // Stops the test before the stops are indexed, as a shorter list would be read out of range.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0].second, rgb(0.16f, 0.49f, 0.57f));
    EXPECT_EQ(stops[2].second, rgb(0.83f, 0.48f, 0.34f));
    // Built once: every read is the same object.
    EXPECT_EQ(&VelmTheme::coral(), &VelmTheme::coral());
}

TEST(VelmTheme, ButtonMetricsByControlSize)
{
    struct Case {
        ControlSize size;
        int primaryPadding;
        int quietPadding;
        int vertical;
        int fontSize;
    };
    // There are two tiers: mini matches small, and everything from regular up is alike. Only the
    // primary style gains side padding in the upper tier.
    const Case cases[] = {
        {ControlSize::mini, 12, 12, 7, 11},    {ControlSize::small, 12, 12, 7, 11},
        {ControlSize::regular, 16, 12, 10, 12}, {ControlSize::large, 16, 12, 10, 12},
        {ControlSize::extraLarge, 16, 12, 10, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.size));
        const VelmButtonMetrics primary = VelmPrimaryButtonStyle::metrics(c.size);
        const VelmButtonMetrics quiet = VelmQuietButtonStyle::metrics(c.size);
        EXPECT_EQ(primary.horizontalPadding, c.primaryPadding);
        EXPECT_EQ(quiet.horizontalPadding, c.quietPadding);
        EXPECT_EQ(primary.verticalPadding, c.vertical);
        EXPECT_EQ(quiet.verticalPadding, c.vertical);
        EXPECT_EQ(primary.font.pixelSize(), c.fontSize);
        EXPECT_EQ(primary.font.weight(), QFont::Medium);
    }
}

// Both styles' titles, as drawn on a card and on the window: 4.5:1 while
// they can be pressed; disabled, 3:1 and clearly fainter. Presses shrink the
// primary button unless motion is reduced.
TEST(VelmTheme, ButtonTitlesAsDrawnInEachStateAndPressScale)
{
    for (const QColor& ground : {VelmTheme::opaqueCard(), VelmTheme::opaqueWindow()}) {
        for (const VelmButton::Style style : {VelmButton::Style::primary, VelmButton::Style::quiet}) {
            SCOPED_TRACE(ground.name().toStdString() + (style == VelmButton::Style::primary ? " primary" : " quiet"));
            const test::DrawnInEachState drawn
                = test::drawnInEachState(new VelmButton(QStringLiteral("Continue"), style), ground);
            EXPECT_GE(drawn.enabled.contrast(), test::textFloor);
            EXPECT_GE(drawn.disabled.contrast(), test::disabledTextFloor);
            // Requires a visible gap as well as the two floors: a disabled contrast of 4.0 passes
            // only if the enabled one is above 5.0.
            EXPECT_LT(drawn.disabled.contrast() * 1.25, drawn.enabled.contrast());
        }
    }
    // The first argument is the press, the second reduced motion. A pressed button 200 wide is
    // drawn 197 wide.
    EXPECT_EQ(VelmPrimaryButtonStyle::scale(true, false), 0.985);
    EXPECT_EQ(VelmPrimaryButtonStyle::scale(true, true), 1.0);
    EXPECT_EQ(VelmPrimaryButtonStyle::scale(false, false), 1.0);
}

TEST(VelmTheme, ButtonTakesTheControlSizeOfItsTree)
{
    QWidget window;
    auto* button = new VelmButton(QStringLiteral("Continue"), VelmButton::Style::primary, &window);
    const QSize regular = button->sizeHint();
    VelmControlSize::set(&window, ControlSize::small);
    // The same button is asked again, so its hint must follow the tree and not a size kept from
    // construction. Side padding falls from 16 to 12 and vertical padding from 10 to 7, which
    // saves 8 in width and 6 in height before the smaller font counts.
    const QSize compact = button->sizeHint();
    EXPECT_LT(compact.width(), regular.width());
    EXPECT_LT(compact.height(), regular.height());
}

TEST(VelmTheme, ButtonSymbolWidensItAndIsDrawnBeforeTheTitle)
{
    for (const VelmButton::Style style : {VelmButton::Style::primary, VelmButton::Style::quiet}) {
        VelmButton plain(QStringLiteral("Copy reply"), style);
        VelmButton withSymbol(QStringLiteral("Copy reply"), style);
        withSymbol.setSymbol(QStringLiteral("doc.on.doc"));
        EXPECT_GT(withSymbol.sizeHint().width(), plain.sizeHint().width());
        EXPECT_EQ(withSymbol.sizeHint().height(), plain.sizeHint().height());
        withSymbol.resize(withSymbol.sizeHint());
        // Both buttons get the wider size, so the images match pixel for pixel and the loop below
        // stays inside each of them.
        plain.resize(withSymbol.sizeHint());
        // The symbol sits where the centred plain title leaves blank.
        const QImage drawn = withSymbol.grab().toImage();
        const QImage bare = plain.grab().toImage();
        bool differs = false;
        // Content starts at 12 in the quiet style and at 16 in the primary one, so these columns
        // hold the start of the symbol in both. One differing pixel is enough.
        for (int x = 12; x < 20; ++x)
            for (int y = 0; y < drawn.height(); ++y)
                differs = differs || drawn.pixel(x, y) != bare.pixel(x, y);
        EXPECT_TRUE(differs);
    }
}

// A "&" in a kit-painted title is shown and read as itself: it binds no Alt
// key and assistive technologies do not lose it.
TEST(VelmTheme, AnAmpersandInATitleIsNoMnemonic)
{
    VelmButton button(QStringLiteral("Unlock & view"));
    EXPECT_TRUE(button.shortcut().isEmpty());
    // Compares the title after shownLabel(), which gives the text as a reader sees it.
    EXPECT_EQ(shownLabel(button.text()), QStringLiteral("Unlock & view"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Unlock & view"));
    const QFontMetrics metrics(VelmQuietButtonStyle::metrics(ControlSize::regular).font);
    // The extra 24 is the quiet padding of 12 on each side. The width counts a single ampersand,
    // so measuring an escaped, doubled one would make the button too wide.
    EXPECT_EQ(button.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Unlock & view")) + 24);
}

// A button that opens a menu shows a chevron clear of its title and pops the
// menu below itself.
TEST(VelmTheme, AMenuButtonShowsItsChevronAndOpensItsMenu)
{
    QWidget window;
    auto* plain = new VelmButton(QStringLiteral("Run cases (1)"), VelmButton::Style::quiet, &window);
    auto* withMenu = new VelmButton(QStringLiteral("Run cases (1)"), VelmButton::Style::quiet, &window);
    auto* menu = new QMenu(withMenu);
    menu->addAction(QStringLiteral("First"));
    withMenu->setMenu(menu);
    // The chevron and its gap must add more than 7 to the width but nothing to the height.
    EXPECT_GT(withMenu->sizeHint().width(), plain->sizeHint().width() + 7);
    EXPECT_EQ(withMenu->sizeHint().height(), plain->sizeHint().height());
    window.show();
    // click() has to return with the menu still open. If it waited for the menu to close, the test
    // would hang here.
    withMenu->click();
    EXPECT_TRUE(menu->isVisible());
    // The menu's top left corner meets the button's bottom left corner, in screen coordinates.
    EXPECT_EQ(menu->pos(), withMenu->mapToGlobal(QPoint(0, withMenu->height())));
    menu->close();
}

TEST(VelmTheme, WordmarkKeepsItsAspect)
{
    EXPECT_DOUBLE_EQ(ScrivlaWordmark::heightFor(279), 56.4);
    ScrivlaWordmark wordmark(122);
    EXPECT_EQ(wordmark.accessibleName(), QStringLiteral("Scrivla"));
    // The height follows from the ratio above: 122 × 56.4 / 279 is about 24.66, which becomes 25
    // whole pixels.
    EXPECT_EQ(wordmark.size(), QSize(122, 25));
    EXPECT_TRUE(anyVisiblePixel(wordmark.grab().toImage()));
}

TEST(VelmTheme, IconBadgeSizesImagesAndSymbols)
{
    // The name decides the size: a named image gets 16, a symbol 14.
    EXPECT_EQ(VelmIconBadge::iconRect(QStringLiteral("TimeSavedIcon")).size(), QSizeF(16, 16));
    EXPECT_EQ(VelmIconBadge::iconRect(QStringLiteral("gearshape")).size(), QSizeF(14, 14));
    VelmIconBadge badge(QStringLiteral("TimeSavedIcon"), VelmTheme::teal());
    EXPECT_EQ(badge.size(), QSize(28, 28));
}

TEST(VelmTheme, SymbolsAndNamedImages)
{
    for (const char* name : {"gearshape", "keyboard", "info.circle", "sparkles", "checkmark", "hand.raised"}) {
        SCOPED_TRACE(name);
        const QImage image = SymbolImage::render(QString::fromLatin1(name), QSizeF(16, 16), Qt::red);
        // Reports a symbol that failed to render apart from one that rendered blank.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(anyVisiblePixel(image));
    }
    for (const char* name : {"ScrivlaIcon", "ScrivlaWordmark", "TovinEngineIcon", "WritingStyleIcon", "TimeSavedIcon",
                             "ReferencesIcon", "PreDraftIcon", "LibraryIcon"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(anyVisiblePixel(NamedImage::render(QString::fromLatin1(name), QSizeF(32, 32))));
    }

    // Tinted symbols take the tint.
    const QImage tinted = SymbolImage::render(QStringLiteral("checkmark"), QSizeF(16, 16), Qt::red);
    bool onlyRed = true;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor pixel = tinted.pixelColor(x, y);
            // Only fully opaque pixels are compared. Soft edges are partly transparent, and their
            // colour can shift by rounding.
            if (pixel.alpha() == 255 && pixel != QColor(Qt::red))
                onlyRed = false;
        }
    }
    EXPECT_TRUE(onlyRed);

    // Unknown names draw nothing.
    EXPECT_TRUE(SymbolImage::render(QStringLiteral("no.such.symbol"), QSizeF(16, 16), Qt::red).isNull());
    // Starts fully transparent, so anything the two paint calls left behind would be found.
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SymbolImage::paint(painter, QRectF(0, 0, 16, 16), QStringLiteral("no.such.symbol"), Qt::red);
    NamedImage::paint(painter, QRectF(0, 0, 16, 16), QStringLiteral("NoSuchImage"));
    // Painting is finished before the canvas is read.
    painter.end();
    EXPECT_FALSE(anyVisiblePixel(canvas));
}

TEST(VelmTheme, PageHeadingSubtitleWrapsAndGrows)
{
    AppTypography typography({});
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // The tags must stay in the text as typed, since a plain text label does not interpret them.
    const QString markup = QStringLiteral("<b>Make</b> Scrivla work your way.");
    auto* heading = new VelmPageHeading(QStringLiteral("<i>Preferences</i>"), markup, typography);
    layout->addWidget(heading);
    EXPECT_EQ(heading->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(heading->subtitleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(heading->subtitleLabel()->text(), markup);
    EXPECT_EQ(heading->titleLabel()->font().pixelSize(), 24);

    // heightForWidth() gives -1 when a widget's height does not depend on its width, so the size
    // hint serves as the starting height in that case.
    const int shortHeight = heading->heightForWidth(300) > 0 ? heading->heightForWidth(300) : heading->sizeHint().height();
    heading->subtitleLabel()->setText(QString(QStringLiteral("A longer subtitle that needs more room. ")).repeated(8));
    // No fallback here: with the long text the heading must give a real height for 300, as -1
    // could not exceed the short one.
    const int longHeight = heading->heightForWidth(300);
    EXPECT_GT(longHeight, shortHeight);
}
