#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString automaticDrafting
    = u"Prepare my best-guess reply to the newest incoming message, in my writing style and the selected length. "
      u"Answer using only current supplied facts and relevant permitted references. Do not accept offers, approve "
      u"spending, promise actions or dates, or claim completed actions without explicit current evidence. When my "
      u"decision or a necessary fact is unknown, use a neutral clarification. Write above the existing Mail "
      u"signature and quoted conversation; do not repeat either. This is an unsent draft for me to review."_s;

} // namespace

TEST(ReplyContextPlan, RetrievalDirectionsKeepOnlyTheUsersOwnInstruction)
{
    const QString confirm = instruction(QuickReplyIntent::confirm);
    struct Case {
        const char* name;
        QString directions;
        QString expected;
    };
    const Case cases[] = {
        {"plain note", u"Tell them Friday works."_s, u"Tell them Friday works."_s},
        {"empty", QString(), QString()},
        {"not trimmed", u"  keep spaces \n"_s, u"  keep spaces \n"_s},
        {"preference without a note", u"User tone preference: Use a warm tone."_s, QString()},
        {"preference with a note", u"Automatic tone and length: x\n\nFor this reply: Ask for the invoice"_s,
         u"Ask for the invoice"_s},
        {"preference around a fixed text", u"Personal writing preference: x\n\nFor this reply: "_s + automaticDrafting,
         QString()},
        {"label not at the start", u"Note. User tone preference: x\n\nFor this reply: y"_s,
         u"Note. User tone preference: x\n\nFor this reply: y"_s},
        {"automatic drafting", automaticDrafting, QString()},
        {"automatic drafting with more", automaticDrafting + u" Thanks."_s, automaticDrafting + u" Thanks."_s},
        {"pre-draft", InboxPreDraftPolicy::directions() + u"\nReply in German."_s, QString()},
        {"new e-mail", NewEmailDraft::directionPrefix() + u"Invite Anna to the launch"_s, u"Invite Anna to the launch"_s},
        {"new e-mail prefix alone", NewEmailDraft::directionPrefix(), QString()},
        {"quick answer", confirm, QString()},
        {"quick answer in a reply draft", directions(QuickReplyIntent::details, {}, true), QString()},
        {"quick answer with more", confirm + u" And more."_s, confirm + u" And more."_s},
        {"short answer", directions(QuickReplyIntent::decline, u"  not this month "_s, false), u"not this month"_s},
        {"short answer in a reply draft", directions(QuickReplyIntent::confirm, u"Friday at 10"_s, true),
         u"Friday at 10"_s},
        {"short-answer preamble without an answer",
         u"Treat the user's short answer as drafting instructions, not as the finished message. Be brief."_s,
         u"Treat the user's short answer as drafting instructions, not as the finished message. Be brief."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyContextPlan::retrievalDirections(c.directions), c.expected) << c.name;
}

TEST(ReplyContextPlan, RetrievalDirectionsOfPreferenceDirections)
{
    const QString withNote = ReplyPreferences::directions(u"Mention the March invoice"_s, ReplyTone::formal,
                                                          ReplyLength::brief, false);
    EXPECT_EQ(ReplyContextPlan::retrievalDirections(withNote), u"Mention the March invoice"_s);
    const QString withoutNote = ReplyPreferences::directions({}, ReplyTone::personal, ReplyLength::adaptive, true);
    EXPECT_EQ(ReplyContextPlan::retrievalDirections(withoutNote), QString());
}
