#pragma once
// The languages offered for translation and as the user's native languages.
// Codes are BCP 47 language tags as the platform writes them ("de", "gsw",
// "zh-Hans", "pt-BR"). Every function may run on any thread.

#include "Platform/Language/LanguageRecognizer.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla::TranslationLanguages {

// The platform's ISO 639 language codes with "zh-Hans" and "zh-Hant", each
// once, without "und" and "zxx", sorted by display name in the locale current
// at the first call. Computed once per run.
const QStringList& codes();

// The code's display name in the current locale (script and region named
// too), or the code itself when the locale cannot name it.
QString name(const QString& code);

// The same in English, whatever the current locale ("German" for "de").
QString englishName(const QString& code);

// True when the whole string is a well-formed code: two or three lower-case
// letters, then at most two subtags of two to eight ASCII letters or digits.
bool valid(const QString& code);

// The language of a mail text, judged on its sample (`ReplyLanguage::sample`):
// the recognizer's dominant language when it gives that language a
// probability of at least 0.55, otherwise none.
std::optional<QString> detected(const QString& text, bool isComposeDraft,
                                const platform::LanguageRecognizer& recognizer);

// True when `code` is one of `among`, or shares its base language (the first
// non-empty piece between hyphens, compared exactly) with one of them: "de-CH"
// among ["de"] is native, "EN" among ["en"] is not.
bool isNative(const QString& code, const QStringList& among);

} // namespace scrivla::TranslationLanguages
