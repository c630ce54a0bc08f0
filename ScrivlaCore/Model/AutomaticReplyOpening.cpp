/*
 * Decides whether the reply panel may open by itself for a Mail window. A claim passes through the
 * caller's flags, then the subject test, then the list of windows already used, and only a full
 * pass adds the window to that list.
 */
#include "AutomaticReplyOpening.h"

#include "ScrivlaCore/Support/Regex.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

bool AutomaticReplyOpening::isReply(const QString& subject)
{
    // The anchor makes the prefix come first: "Re[2]: Offer" matches, while "Fwd: Re: Offer" and
    // "Regards: Ann" do not.
    static const Regex replyPrefix(u"(?i)^\\s*(?:re(?:\\[\\d+\\])?|aw|sv|antw|ynt|odp|返信|回复|回覆)\\s*[:：]"_s);
    return replyPrefix.contains(subject);
}

bool AutomaticReplyOpening::hasPresented(const QUuid& id) const
{
    return std::ranges::find(presented, id) != presented.end();
}

bool AutomaticReplyOpening::claim(const QUuid& windowID, const QString& subject, bool enabled, bool mailActive,
                                  bool ready, bool busy)
{
    if (!enabled || !mailActive || !ready || busy)
        return false;
    if (!isReply(subject) || hasPresented(windowID))
        return false;
    // Recorded only after every check has passed, so a window refused while busy can still be
    // claimed later.
    recordPresentation(windowID);
    return true;
}

void AutomaticReplyOpening::recordPresentation(const QUuid& id)
{
    if (hasPresented(id))
        return;
    presented.push_back(id);
    if (presented.size() > capacity)
        presented.erase(presented.begin(), presented.end() - capacity);
}

void AutomaticReplyOpening::forget(const QUuid& id)
{
    std::erase(presented, id);
}

} // namespace scrivla
