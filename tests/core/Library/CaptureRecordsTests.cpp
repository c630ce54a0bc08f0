/*
 * Checks the plain records that the capture code passes around: the geometry of their boxes,
 * equality by value, and when an analysis asks the user to look at it again.
 */
#include "ScrivlaCore/Library/CaptureAnalysis.h"
#include "ScrivlaCore/Library/CaptureBarcode.h"
#include "ScrivlaCore/Library/CaptureTextLine.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(CaptureRecords, BoundsGrowUpwards)
{
    const CaptureBounds box{0.1, 0.6, 0.3, 0.2};
    // Sums such as 0.1 + 0.3 are not exact in binary, so the edges are compared with a tolerance
    // of a few units in the last place.
    EXPECT_DOUBLE_EQ(box.minX(), 0.1);
    EXPECT_DOUBLE_EQ(box.maxX(), 0.4);
    EXPECT_DOUBLE_EQ(box.minY(), 0.6); // bottom edge
    EXPECT_DOUBLE_EQ(box.maxY(), 0.8); // top edge
    EXPECT_DOUBLE_EQ(box.midX(), 0.25);
    EXPECT_DOUBLE_EQ(box.midY(), 0.7);
    const CaptureBounds lower{0.1, 0.2, 0.3, 0.2};
    EXPECT_GT(box.midY(), lower.midY());
    EXPECT_NE(box, lower);
}

TEST(CaptureRecords, LinesDifferingOnlyInConfidenceAreUnequal)
{
    const CaptureBounds box{0, 0, 1, 0.1};
    EXPECT_NE((CaptureTextLine{u"Order 12"_s, 0.9f, box}), (CaptureTextLine{u"Order 12"_s, 0.91f, box}));
    EXPECT_EQ((CaptureTextLine{u"Order 12"_s, 0.9f, box}), (CaptureTextLine{u"Order 12"_s, 0.9f, box}));
    EXPECT_NE((CaptureBarcode{u"1Z999"_s, box}), (CaptureBarcode{u"1Z999"_s, {0, 0.5, 1, 0.1}}));
}

TEST(CaptureRecords, AnalysisRequiresReviewForEachCause)
{
    // The baseline with no cause for review. Each copy below changes one member only, so every
    // cause is shown to be enough by itself.
    const CaptureAnalysis clean{u"Order 12"_s, CaptureKind::order, {{u"Order"_s, u"Order 12"_s, false}}, {}, 0};
    EXPECT_FALSE(clean.requiresReview());

    CaptureAnalysis uncertain = clean;
    uncertain.uncertainLines = {u"Order 12"_s};
    EXPECT_TRUE(uncertain.requiresReview());

    CaptureAnalysis fieldToCheck = clean;
    fieldToCheck.fields.append({u"Date"_s, u"1 May"_s, true});
    EXPECT_TRUE(fieldToCheck.requiresReview());

    CaptureAnalysis redacted = clean;
    redacted.redactionCount = 1;
    EXPECT_TRUE(redacted.requiresReview());
}
