/*
 * Pins the version and the exact shape of the instruction text, so that an edit to the prompt
 * cannot pass unnoticed.
 */
#include "ScrivlaCore/Policy/ReplyPrompt.h"

#include <QList>

#include <gtest/gtest.h>

#include <algorithm>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(ReplyPrompt, Version)
{
    EXPECT_EQ(ReplyPrompt::version(), u"personal-writing-2026-10-28.1"_s);
    EXPECT_EQ(ReplyPrompt::version().size(), 29);
}

TEST(ReplyPrompt, InstructionsAreTenAsciiSectionsOfFixedSize)
{
    const QByteArray bytes = ReplyPrompt::instructions().toUtf8();
    EXPECT_EQ(bytes.size(), 5'277);
    // The cast matters where char is signed: a non-ASCII byte would be negative there and pass the
    // comparison.
    EXPECT_TRUE(std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(bytes.count('\n'), 9);
    EXPECT_FALSE(bytes.endsWith('\n'));

    const QList<QByteArray> sections = bytes.split('\n');
    // One size per section in order, so a changed total can be traced to its section. They add up
    // to 5,268, and the nine line breaks make 5,277.
    const QList<qsizetype> sizes{526, 790, 374, 398, 823, 785, 272, 613, 510, 177};
    // Stops here on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(sections.size(), sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sections[i].size(), sizes[i]) << "section " << i + 1;
        EXPECT_FALSE(sections[i].contains("  ")) << "section " << i + 1;
        EXPECT_FALSE(sections[i].startsWith(' ') || sections[i].endsWith(' ')) << "section " << i + 1;
    }
}

TEST(ReplyPrompt, InstructionsNameTheRequestFieldsAndBothDrafts)
{
    const QString& text = ReplyPrompt::instructions();
    for (const QString& name : {u"user_directions"_s, u"email_context"_s, u"expected_language"_s, u"writing_style"_s,
                                u"historical_examples"_s, u"reference_documents"_s, u"captured_context"_s,
                                u"Natural (A)"_s, u"Alternative (B)"_s, u"[Your name]"_s})
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
}
