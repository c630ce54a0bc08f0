#pragma once
// Which Mail reply windows the reply panel has already opened for by itself,
// so that it opens at most once per window. Not stored: a run starts empty.

#include <QString>
#include <QUuid>

#include <vector>

namespace scrivla {

struct AutomaticReplyOpening {
    static constexpr std::size_t capacity = 64;

    // Compose window identities from the detector, oldest first, no duplicates.
    std::vector<QUuid> presented;

    // The subject begins with a reply prefix ("Re:", "AW:", "Re[2]:", "返信：", …).
    static bool isReply(const QString& subject);

    bool hasPresented(const QUuid& id) const;
    // Whether the panel should open for this window now; a success records it,
    // so a later claim for the same window fails until it is forgotten.
    bool claim(const QUuid& windowID, const QString& subject, bool enabled, bool mailActive, bool ready, bool busy);
    // Keeps the 64 most recent windows; a window already held keeps its place.
    void recordPresentation(const QUuid& id);
    void forget(const QUuid& id);

    bool operator==(const AutomaticReplyOpening&) const = default;
};

} // namespace scrivla
