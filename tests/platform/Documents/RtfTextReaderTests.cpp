#include "Platform/Documents/DocumentText.h"
#include "Platform/Documents/IcuRtfTextReader.h"

#include <gtest/gtest.h>

using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {
std::optional<DocumentTextErrorCase> errorOf(const QByteArray& rtf)
{
    try {
        rtfPlainText(rtf);
        return std::nullopt;
    } catch (const DocumentTextError& error) {
        return error.code();
    }
}
} // namespace

TEST(RtfTextReader, TextComesFromTheBodyOnly)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"paragraphs, lines and tabs", R"({\rtf1\ansi One\par Two\line Three\tab Four})", u"One\nTwo\nThree\tFour"_s},
        {"table cells and rows", R"({\rtf1 \trowd A\cell B\cell\row C})", u"A\tB\t\nC"_s},
        {"\\u with \\uc2 skips two fallback characters", R"({\rtf1\uc2\u8364\'80\'805\u-10179\u-8986??!})",
         u"€5\U0001F4E6!"_s},
        {"\\'e9 under code page 1252", R"({\rtf1\ansi\ansicpg1252 caf\'e9})", u"café"_s},
        {"\\'e9 and \\'e8 under code page 1250", R"({\rtf1\ansi\ansicpg1250 \'e8aj \'e9})", u"čaj é"_s},
        {"font table, colours, stylesheet and info", R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0;}{\stylesheet{Normal;}}{\info{\title T}}Body})",
         u"Body"_s},
        {"picture and unknown destination", R"({\rtf1 A{\pict\pngblip 89504e47}{\*\unknown hidden}B})", u"AB"_s},
        {"field result kept, instruction skipped", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt Link}}})", u"Link"_s},
        {"escaped characters and symbols", R"({\rtf1 \{a\}\\ \emdash\~\ldblquote q\rdblquote})", u"{a}\\ \u2014\u00A0\u201Cq\u201D"_s},
        {"\\bin data is skipped", "{\\rtf1 A{\\object\\bin3 \x01}\x02}B}", u"AB"_s},
        {"\\bin longer than the rest", "{\\rtf1 A\\bin999999 xyz", u"A"_s},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(rtfPlainText(c.rtf), c.text) << c.name;
        } catch (const DocumentTextError&) {
            ADD_FAILURE() << c.name << " was refused";
        }
    }
}

TEST(RtfTextReader, RefusesWhatIsNotRtfOrNestsTooDeep)
{
    EXPECT_EQ(errorOf("Plain text"), DocumentTextErrorCase::unreadable);
    EXPECT_EQ(errorOf("{\\rtf1 " + QByteArray(100'000, '{') + "x" + QByteArray(100'000, '}') + "}"),
              DocumentTextErrorCase::unreadable);
    EXPECT_EQ(errorOf("{\\rtf1 " + QByteArray(998, '{') + "x" + QByteArray(998, '}') + "}"), std::nullopt);
    EXPECT_EQ(errorOf("{\\rtf1 \\" + QByteArray(40, 'a') + " x}"), DocumentTextErrorCase::unreadable);
    EXPECT_EQ(errorOf("{\\rtf1 \\par12345678901234 x}"), DocumentTextErrorCase::unreadable);
}
