#pragma once
// The result of translating an e-mail: its language as the service names it,
// the translation, and in reply mode a drafted reply with its translation
// (both empty in read mode).

#include "TranslationMode.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct TranslatedEmail {
    static constexpr qsizetype maximumSourceLanguageLength = 100;
    static constexpr qsizetype maximumTranslationLength = 24'000;
    static constexpr qsizetype maximumReplyLength = 12'000;

    QString sourceLanguage;
    QString translation;
    QString reply;
    QString replyTranslation;

    bool operator==(const TranslatedEmail&) const = default;

    // Acceptable for `mode`: no labelled pair of alternative replies, every
    // field within its length, a named source language, a translation that
    // is not blank, and a reply with its translation exactly when the mode
    // asks for one (read mode: both exactly empty; reply mode: neither blank).
    bool valid(TranslationMode mode) const;
    // The reply and its translation are within their lengths, so the text
    // checks on them have bounded work.
    bool repliesWithinLimits() const;

    json::Json toJson() const;
    static TranslatedEmail fromJson(const json::Json& value);
};

} // namespace scrivla
