/*
 * Checks when a reply instruction asks for a tracking number that the available text does not
 * hold. A table feeds a message, directions and documents through missingForInstruction and
 * compares the answer with the row's flag. The answer is true when the directions ask to add a
 * number and none is found in the message, the documents or the directions themselves. A last case
 * sets the fourth argument, which changes how quoted text is treated.
 */
#include "ScrivlaCore/Context/TrackingReplyEvidence.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(TrackingReplyEvidence, MissingForInstruction)
{
    const QString include = u"Please include the tracking number"_s;
    // The rows pair near misses: 123456789 does not count, while RR123456789DE counts with the
    // same nine digits, and a labelled line accepts 12 but not the word pending.
    const struct {
        const char* name;
        QString message;
        QString directions;
        QList<DocumentContext> documents;
        bool missing;
    } cases[] = {
        {"no tracking word", u"Where is it?"_s, u"add the invoice"_s, {}, false},
        {"asked for and nowhere", u"Where is my parcel?"_s, include, {}, true},
        {"a postal item number in a document", u"Where is my parcel?"_s, include,
         {DocumentContext(u"Label"_s, u"RR123456789DE"_s)}, false},
        {"lower-case postal item number", u"Where is my parcel? rr123456789de"_s, include, {}, false},
        {"told not to", u"Where is my parcel?"_s, u"Don't include the tracking number"_s, {}, false},
        {"asks the correspondent", u"Where is my parcel?"_s, u"Ask them to send their tracking number"_s, {}, false},
        {"no adding verb", u"Where is my parcel?"_s, u"What is the tracking number?"_s, {}, false},
        {"the instruction holds it", u"Where is my parcel?"_s, u"Add tracking number 1Z999AA10123456784"_s, {}, false},
        {"a labelled line with a short number", u"Where is my parcel?"_s, include,
         {DocumentContext(u"Label"_s, u"Carrier: DHL\nSendungsnummer: 12"_s)}, false},
        {"a label without a digit", u"Where is my parcel?"_s, include,
         {DocumentContext(u"Label"_s, u"Tracking: pending"_s)}, true},
        {"nine digits do not count", u"Reference 123456789"_s, include, {}, true},
        {"ten digits in groups count", u"Number 1234 5678 90"_s, include, {}, false},
        {"ten digits with hyphens count", u"Number 1234-5678-90"_s, include, {}, false},
        {"digits glued to letters", u"Ref AB1234567890"_s, include, {}, true},
        {"German verb", u"Wo ist mein Paket?"_s, u"Bitte die Sendungsnummer ergänzen"_s, {}, true},
        {"only in a quoted older message",
         u"Where is it now?\n\nOn Mon, 3 Mar 2025 at 10:00, Shop <shop@example.com> wrote:\n> Tracking 00340434161234567890"_s,
         include, {}, true},
        {"fixed directions alone", u"Where is my parcel?"_s, instruction(QuickReplyIntent::automatic), {}, false},
    };
    // EXPECT does not stop the loop, so one run reports each failing row by its name.
    for (const auto& c : cases)
        EXPECT_EQ(TrackingReplyEvidence::missingForInstruction(c.message, c.directions, c.documents, false), c.missing)
            << c.name;

    // In a compose draft the quoted message is the one sampled.
    const QString draft = u"Thanks!\n\nOn Mon, 3 Mar 2025 at 10:00, Shop <shop@example.com> wrote:\n> Your parcel 00340434161234567890"_s;
    // With the last argument false, a number in such a quote was ignored; here it supplies the
    // number, so nothing is missing.
    EXPECT_FALSE(TrackingReplyEvidence::missingForInstruction(draft, include, {}, true));
}
