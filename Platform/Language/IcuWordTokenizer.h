#pragma once
// Words by ICU's word break iterator under the root locale: the segments
// that hold a letter or a digit.

#include "WordTokenizer.h"

namespace scrivla::platform {

class IcuWordTokenizer final : public WordTokenizer {
public:
    void enumerateWords(const QString& text,
                        const std::function<bool(qsizetype start, qsizetype length)>& visit) const override;
};

} // namespace scrivla::platform
