#pragma once
// Which saved documents and passages one request may use.

#include <QString>

namespace scrivla {

struct ReplyContextPlan {
    // The user's own instruction within a request's full directions: the
    // tone and length preamble, fixed directions of requests nobody worded,
    // the new-email prefix and the short-answer wrapping are taken away.
    // Comparisons are exact; nothing is trimmed.
    static QString retrievalDirections(const QString& directions);
};

} // namespace scrivla
