/*
 * Checks that a document trims its name and text when constructed but not when read from JSON, and
 * that validation turns away lists over its limits.
 */
#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {
bool accepted(const QList<DocumentContext>& documents)
{
    // A refusal has to carry contextTooLong whatever its cause, a blank name included. An
    // exception of another type passes through and fails the test.
    try {
        DocumentContext::validate(documents);
        return true;
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.code(), DocumentErrorCase::contextTooLong);
        return false;
    }
}
} // namespace

TEST(DocumentContext, ConstructionTrimsAndTheCodedFormIsReadAsItStands)
{
    const DocumentContext document(u"  Contract\n"_s, u"\n Terms\u2028"_s);
    EXPECT_EQ(document.name, u"Contract"_s);
    EXPECT_EQ(document.text, u"Terms"_s);
    EXPECT_EQ(json::encodeToBytes(document), QByteArray(R"({"name":"Contract","text":"Terms"})"));

    // Decoding takes the keys in either order and does not trim as the constructor does.
    const auto read = json::decodeFromBytes<DocumentContext>(R"({"text":" Terms ","name":" Contract "})");
    EXPECT_EQ(read.name, u" Contract "_s);
    EXPECT_EQ(read.text, u" Terms "_s);
    EXPECT_THROW(json::decodeFromBytes<DocumentContext>(R"({"name":"Contract"})"), json::JsonError);
}

TEST(DocumentContext, ValidateKeepsCountTotalAndNameLimits)
{
    const QString quarter = u"t"_s.repeated(10'000);
    const QList<DocumentContext> four(4, DocumentContext(u"Chapter"_s, quarter));
    EXPECT_TRUE(accepted({}));
    EXPECT_TRUE(accepted(four));

    QList<DocumentContext> overTotal = four;
    // Four times 10'000 characters, 40'000 in all, still pass. One more, added straight to the
    // member, makes 40'001.
    overTotal.last().text += u"x"_s;
    EXPECT_FALSE(accepted(overTotal));

    QList<DocumentContext> five(5, DocumentContext(u"Chapter"_s, u"t"_s));
    EXPECT_FALSE(accepted(five));

    EXPECT_TRUE(accepted({DocumentContext(u"n"_s.repeated(200), u"t"_s)}));
    EXPECT_FALSE(accepted({DocumentContext(u"n"_s.repeated(201), u"t"_s)}));
    // Trimming leaves this name empty, and an empty name or text is refused.
    EXPECT_FALSE(accepted({DocumentContext(u" \n"_s, u"t"_s)}));
    EXPECT_FALSE(accepted({DocumentContext(u"Notes"_s, u"\t \n"_s)}));
}
