/*
 * Builds a request from message, directions, documents and clock, and pins the value that each
 * remaining field checked here has when a caller leaves it alone.
 */
#include "ScrivlaCore/Context/ReplyContextPreparer.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(ReplyContextRequest, ThreeArgumentsGiveTheDefaults)
{
    // The clock's time differs from the document's date, so the last check can tell that now was
    // read from the clock.
    TestClock clock(QDateTime::fromSecsSinceEpoch(1'750'000'000));
    const ReferenceDocument document(QUuid::createUuid(), u"Terms"_s, u"Returns within 30 days."_s,
                                     QDateTime::fromSecsSinceEpoch(1'700'000'000), false);
    const ReplyContextPreparer::Request request(u"Where is my parcel?"_s, u"Be brief."_s, {document}, clock);
    EXPECT_EQ(request.message, u"Where is my parcel?"_s);
    EXPECT_EQ(request.directions, u"Be brief."_s);
    EXPECT_EQ(request.documents, QList<ReferenceDocument>{document});
    EXPECT_TRUE(request.selection.empty());
    // Together with the empty selection this means that documents are chosen by ranking unless a
    // caller switches to hand-picked ids.
    EXPECT_TRUE(request.automaticDocuments);
    EXPECT_EQ(request.accountID, QString());
    EXPECT_FALSE(request.fullText);
    EXPECT_EQ(request.recipientKey, std::nullopt);
    EXPECT_EQ(request.recipient, QString());
    EXPECT_FALSE(request.allowExamples);
    EXPECT_FALSE(request.isComposeDraft);
    EXPECT_FALSE(request.isNewMessage);
    EXPECT_EQ(request.retention, std::nullopt);
    EXPECT_EQ(request.now, clock.now());
}
