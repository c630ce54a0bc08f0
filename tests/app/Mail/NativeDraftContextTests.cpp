/*
 * Checks how a context string is matched against, and read back from, the body of a simulated Mail
 * reply, either as the complete text or as its visible lines. Each test sets up the body, then
 * asks through two helpers which representation equals a given string and what text a
 * representation yields. The sample draft has a blank line, which is what tells the two forms
 * apart: the complete text keeps it and the visible lines lack it.
 */
#include "Scrivla/Mail/NativeDraftContext.h"

#include "tests/support/ComposeFixtures.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using Representation = NativeDraftContextRepresentation;

namespace {

class NativeDraftContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reply = world.openReply();
        mail.setText(reply.body, u"Thanks, Bob.\n\nSee you then."_s);
    }

    std::optional<Representation> representationOf(const QString& context)
    {
        return contextRepresentation(accessibility, body(), context, world.clock);
    }

    // Turns a refusal into std::nullopt so that a test can compare the outcome in one expression;
    // a refusal with a code other than contextUnavailable still fails the test.
    std::optional<QString> read(Representation representation)
    {
        try {
            return readDraftContext(accessibility, body(), representation, world.clock);
        } catch (const InsertionRefusal& refusal) {
            EXPECT_EQ(refusal.code(), InsertionRefusalCase::contextUnavailable);
            return std::nullopt;
        }
    }

    AXUIElement body() { return mail.element(reply.body); }

    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    Accessibility& accessibility = *world.mail;
    SimulatedMail::ComposeWindow reply;
};

} // namespace

TEST_F(NativeDraftContextTest, ExactWhenTheCompleteTextMatches)
{
    EXPECT_EQ(representationOf(u"Thanks, Bob.\n\nSee you then."_s), Representation::exact);
    // The visible lines match too, but the complete text is preferred.
    EXPECT_EQ(read(Representation::visible), u"Thanks, Bob.\nSee you then."_s);
    EXPECT_EQ(representationOf(u"Thanks, Bob.\nSee you then."_s), Representation::visible);
    // A prefix is no match: the first line alone equals neither form of the body.
    EXPECT_EQ(representationOf(u"Thanks, Bob."_s), std::nullopt);
    EXPECT_EQ(read(Representation::exact), u"Thanks, Bob.\n\nSee you then."_s);
}

TEST_F(NativeDraftContextTest, VisibleWhenOnlyLinesCanBeRead)
{
    mail.presentTextOnlyAsVisibleLines(reply.body);
    EXPECT_EQ(representationOf(u"Thanks, Bob.\n\nSee you then."_s), std::nullopt);
    EXPECT_EQ(representationOf(u"Thanks, Bob.\nSee you then."_s), Representation::visible);
    EXPECT_EQ(read(Representation::exact), std::nullopt);
    EXPECT_EQ(read(Representation::visible), u"Thanks, Bob.\nSee you then."_s);
}

TEST_F(NativeDraftContextTest, AnEmptyBodyIsReadAsEmpty)
{
    mail.setText(reply.body, QString());
    EXPECT_EQ(representationOf(QString()), Representation::exact);
    // An empty string is a successful reading here, distinct from the std::nullopt that stands for
    // a refusal.
    EXPECT_EQ(read(Representation::exact), QString());
}
