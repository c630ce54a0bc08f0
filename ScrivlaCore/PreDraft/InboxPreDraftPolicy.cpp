#include "InboxPreDraftPolicy.h"

#include "ScrivlaCore/Support/Crypto.h"

namespace scrivla::InboxPreDraftPolicy {

const QString& directions()
{
    static const QString text = QStringLiteral(
        "Prepare a tentative best-guess reply in this person's voice. Infer likely wording and a helpful next step, "
        "not unknown decisions or business facts. Do not invent availability, acceptance, payment, approval, refunds, "
        "delivery estimates or completed actions. If intent or facts are uncertain, use a neutral reply asking for "
        "the missing detail. Return drafts for review; do not imply anything has been sent.");
    return text;
}

QString digest(const QString& text)
{
    return crypto::sha256Hex(text);
}

} // namespace scrivla::InboxPreDraftPolicy
