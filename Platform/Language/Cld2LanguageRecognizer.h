#pragma once
// CLD2 over the text's UTF-8 bytes. A guess CLD2 itself calls unreliable
// gives no dominant language; a hypothesis's probability is the share of the
// text in that language.

#include "Platform/Language/LanguageRecognizer.h"

namespace scrivla::platform {

class Cld2LanguageRecognizer final : public LanguageRecognizer {
public:
    LanguageRecognition recognize(const QString& text, int maximumHypotheses) const override;
};

} // namespace scrivla::platform
