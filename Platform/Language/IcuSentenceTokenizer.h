#pragma once
// Sentences by ICU's sentence break iterator under the root locale.

#include "SentenceTokenizer.h"

namespace scrivla::platform {

class IcuSentenceTokenizer final : public SentenceTokenizer {
public:
    void enumerateSentences(const QString& text,
                            const std::function<bool(qsizetype start, qsizetype length)>& visit) const override;
};

} // namespace scrivla::platform
