#include "AutomaticReplyDrafting.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla::AutomaticReplyDrafting {

const QString directions
    = u"Prepare my best-guess reply to the newest incoming message, in my writing style and the selected length. "
      u"Answer using only current supplied facts and relevant permitted references. Do not accept offers, approve "
      u"spending, promise actions or dates, or claim completed actions without explicit current evidence. When my "
      u"decision or a necessary fact is unknown, use a neutral clarification. Write above the existing Mail "
      u"signature and quoted conversation; do not repeat either. This is an unsent draft for me to review."_s;

bool isFreshReply(const QString& body)
{
    // Read as a received message, the sample is what the user wrote; read as
    // a draft, it is the message being answered.
    return ReplyLanguage::sample(body, false).isEmpty() && !ReplyLanguage::sample(body, true).isEmpty();
}

} // namespace scrivla::AutomaticReplyDrafting
