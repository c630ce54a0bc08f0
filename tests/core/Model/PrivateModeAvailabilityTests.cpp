/*
 * Checks how the readiness of the local model is turned into the availability of private mode and
 * the sentence shown for it. A table runs through ready, two reasons for being unavailable and an
 * engine that is ready only in the cloud.
 */
#include "ScrivlaCore/Model/PrivateModeAvailability.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(PrivateModeAvailability, FollowsTheReadinessAndSaysWhy)
{
    struct Case {
        LocalModelReadiness readiness;
        PrivateModeAvailability availability;
        QString detail;
    };
    // The texts are written out where the wording itself is a promise to the user. The
    // modelNotReady row takes its text from userMessage, so it checks that the two agree, not what
    // they say.
    const std::vector<Case> cases{
        {LocalModelReadiness::ready(), PrivateModeAvailability::ready(),
         u"Replies are generated on this computer, with no automatic fallback to the cloud."_s},
        {LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible),
         PrivateModeAvailability::modelUnavailable(PrivateAIErrorCase::incompatible),
         u"Private AI needs a compatible Apple Silicon Mac with macOS 26 or later."_s},
        {LocalModelReadiness::unavailable(PrivateAIErrorCase::modelNotReady),
         PrivateModeAvailability::modelUnavailable(PrivateAIErrorCase::modelNotReady),
         userMessage(PrivateAIErrorCase::modelNotReady)},
        // A cloud-ready engine cannot keep content here.
        {LocalModelReadiness::cloudReady(), PrivateModeAvailability::modelUnavailable(PrivateAIErrorCase::unavailable),
         u"The local model is unavailable. Your content has stayed on this computer."_s},
    };
    for (const Case& c : cases) {
        const PrivateModeAvailability availability = PrivateModeAvailability::from(c.readiness);
        EXPECT_EQ(availability, c.availability) << c.detail.toStdString();
        EXPECT_EQ(availability.detail(), c.detail);
    }
    // Equality has to include the reason. Without that, the comparisons in the loop would pass for
    // any unavailable state.
    EXPECT_NE(PrivateModeAvailability::modelUnavailable(PrivateAIErrorCase::incompatible),
              PrivateModeAvailability::modelUnavailable(PrivateAIErrorCase::unavailable));
}

} // namespace
