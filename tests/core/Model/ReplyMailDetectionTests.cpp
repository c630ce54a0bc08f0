/*
 * Checks how the state of the mail being replied to is worked out from five flags, which title and
 * group each state has, and when reading the selection may be retried. The functions are free
 * functions without shared state, so each check stands alone.
 */
#include "ScrivlaCore/Model/ReplyMailDetection.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(ReplyMailDetection, FirstApplicableFlagDecides)
{
    struct Case {
        bool loading, waitingForDraft, hasSource, readFailed, permissionRequired;
        ReplyMailDetection expected;
    };
    using enum ReplyMailDetection;
    // From the second row on, all flags start set and one is cleared per row, which gives the
    // precedence: waitingForDraft, loading, permissionRequired, then readFailed. The first row
    // shows that a missing source asks for an email even when nothing failed.
    const Case cases[] = {
        {false, false, false, false, false, needsEmail},
        {true, true, true, true, true, readingDraft},
        {true, false, true, true, true, findingEmail},
        {false, false, true, true, true, accessRequired},
        {false, false, true, true, false, needsEmail},
        {false, false, true, false, false, ready},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replyMailDetection(c.loading, c.waitingForDraft, c.hasSource, c.readFailed, c.permissionRequired),
                  c.expected)
            << title(c.expected, std::nullopt).toStdString();
}

TEST(ReplyMailDetection, TitlesAndGroups)
{
    using enum ReplyMailDetection;
    EXPECT_EQ(title(ready, u"Quarterly numbers"_s), u"Quarterly numbers"_s);
    // An empty subject falls back to the same text as an absent one.
    EXPECT_EQ(title(ready, QString()), u"Mail reply"_s);
    EXPECT_EQ(title(ready, std::nullopt), u"Mail reply"_s);
    EXPECT_EQ(title(findingEmail, u"ignored"_s), u"Finding your email…"_s);

    for (const ReplyMailDetection detection : {findingEmail, readingDraft, needsEmail, accessRequired, ready}) {
        // The two groups do not overlap, and ready belongs to neither.
        EXPECT_EQ(isSearching(detection), detection == findingEmail || detection == readingDraft);
        EXPECT_EQ(needsAttention(detection), detection == needsEmail || detection == accessRequired);
    }
}

TEST(ReplyMailDetection, SelectionRetryOnlyAfterAFailedReadWithNothingElse)
{
    EXPECT_TRUE(allowsSelectionRetry(true, false, false, false, false));
    EXPECT_FALSE(allowsSelectionRetry(false, false, false, false, false));
    for (int blocker = 0; blocker < 4; ++blocker) {
        // One flag is set per pass, so each must block the retry by itself.
        bool flags[4] = {};
        flags[blocker] = true;
        EXPECT_FALSE(allowsSelectionRetry(true, flags[0], flags[1], flags[2], flags[3])) << blocker;
    }
}
