#pragma once
// The answer of one tone-sampling read: how many folder positions were
// looked at, and the sent mails read among them, in position order.

#include "SentMailSample.h"

#include <vector>

namespace scrivla {

struct ToneSampleBatch {
    // Folder positions looked at, 1 or more.
    int checked = 0;
    std::vector<SentMailSample> samples;

    bool operator==(const ToneSampleBatch&) const = default;
};

} // namespace scrivla
