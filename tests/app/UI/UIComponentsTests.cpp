/*
 * Checks the layout decisions of two settings components through their accessors and size hints,
 * without showing a window. A section creates its subtitle on demand and takes its card look from
 * a chrome flag set on an ancestor. A metric tile picks a row or a column from the width offered,
 * then shrinks its value and finally cuts it.
 */
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace scrivla;

TEST(SettingsSection, SubtitleOnlyWhenGiven)
{
    QWidget window;
    auto* plain = new SettingsSection(QStringLiteral("Library"), std::nullopt, new QWidget, &window);
    auto* described = new SettingsSection(QStringLiteral("<b>Library</b>"), QStringLiteral("Saved documents"), new QWidget, &window);
    EXPECT_EQ(plain->subtitleLabel(), nullptr);
    // The title is the one label left, so a missing subtitle leaves no empty label behind to take
    // up height.
    EXPECT_EQ(plain->findChildren<QLabel*>().size(), 1);
    ASSERT_NE(described->subtitleLabel(), nullptr);
    EXPECT_EQ(described->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(described->subtitleLabel()->textFormat(), Qt::PlainText);
    EXPECT_LT(plain->sizeHint().height(), described->sizeHint().height());
}

TEST(SettingsSection, ChromeFromTheTreeDecidesTheCard)
{
    QWidget window;
    auto* section = new SettingsSection(QStringLiteral("Library"), std::nullopt, new QWidget, &window);
    // Without chrome: a faint fill and a faint border.
    EXPECT_EQ(section->fill(), VelmTheme::white(0.035));
    EXPECT_EQ(section->cardChrome()->surface(), (GlassSurface{Qt::transparent, VelmTheme::white(0.055)}));
    // With chrome: a clear fill on the glass card.
    VelmChromeKey::set(&window, true);
    // The section existed before the flag was set on its parent, so it must follow later changes
    // in the tree.
    EXPECT_EQ(section->fill(), QColor(Qt::transparent));
    EXPECT_EQ(section->cardChrome()->surface(), glassCardSurface(false, {}));
}

TEST(OverviewMetricLabel, RowWhenItFitsElseShrinkingColumn)
{
    AppTypography typography({});
    OverviewMetricLabel tile(QStringLiteral("128"), QStringLiteral("replies drafted"), QStringLiteral("envelope"), typography);
    EXPECT_GE(tile.heightForWidth(400), 62);
    const OverviewMetricLabel::Arrangement wide = tile.arrangement(400);
    EXPECT_TRUE(wide.row);
    EXPECT_EQ(wide.valueSize, 20);

    const OverviewMetricLabel::Arrangement narrow = tile.arrangement(110);
    EXPECT_FALSE(narrow.row);
    EXPECT_EQ(narrow.value, QStringLiteral("128"));

    // A long value shrinks, down to 70 %, before it is cut.
    OverviewMetricLabel longValue(QStringLiteral("1,234,567,890"), QStringLiteral("words"), QString(), typography);
    const int fullWidth = QFontMetrics(typography.font(AppTypography::Weight::semibold, 20)).horizontalAdvance(QStringLiteral("1,234,567,890"));
    // At 85 % of the full text width the size has to drop to about 17, which lies between the
    // floor of 14 and the full 20.
    const OverviewMetricLabel::Arrangement shrunk = longValue.arrangement(fullWidth * 85 / 100 + 28);
    EXPECT_FALSE(shrunk.row);
    EXPECT_LT(shrunk.valueSize, 20);
    EXPECT_GE(shrunk.valueSize, 14);
    EXPECT_EQ(shrunk.value, QStringLiteral("1,234,567,890"));
    // At 40 % the value would need a size of about 8. The floor is 70 % of 20, which is 14, so the
    // text is cut instead.
    const OverviewMetricLabel::Arrangement cut = longValue.arrangement(fullWidth * 40 / 100 + 28);
    EXPECT_EQ(cut.valueSize, 14);
    EXPECT_NE(cut.value, QStringLiteral("1,234,567,890"));
    EXPECT_GE(cut.captionSize, 8.5);
}
