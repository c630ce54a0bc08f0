/*
 * Builds the sorted language list, names and checks codes, and judges the language of a mail. The
 * list is built on the first `codes` call, which names each ICU code and sorts by those names;
 * later calls return the same list. Both naming functions go through `displayName` and differ only
 * in the locale they name in. Detection and the native-language test do not use the list, so they
 * also work with codes absent from it.
 */
#include "TranslationLanguages.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"
#include "ScrivlaCore/Support/Regex.h"

#include <QLocale>

#include <unicode/coll.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/udisplaycontext.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace scrivla::TranslationLanguages {

namespace {

QString toQString(const icu::UnicodeString& text)
{
    // Copies the UTF-16 units, so the result outlives the ICU string, which is a local in
    // `displayName`.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The user's locale as Qt reads it from the environment; ICU's own default
// turns a "C" environment into its POSIX locale, which sorts by code point.
icu::Locale currentLocale()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(QLocale::system().bcp47Name().toStdString(), status);
    // A tag ICU cannot take gives the root locale, so naming and sorting still have a usable
    // locale.
    return U_SUCCESS(status) && !locale.isBogus() ? locale : icu::Locale::getRoot();
}

QStringList buildCodes()
{
    QStringList list;
    // ICU's array ends with a null pointer.
    for (const char* const* code = icu::Locale::getISOLanguages(); code && *code; ++code)
        list.append(QString::fromLatin1(*code));
    list.append(QStringLiteral("zh-Hans"));
    list.append(QStringLiteral("zh-Hant"));
    // Keeps the first of equal codes, should ICU's array already hold one of the two added above.
    list.removeDuplicates();
    list.removeAll(QStringLiteral("und"));
    list.removeAll(QStringLiteral("zxx"));

    struct Entry {
        QString code;
        QString name;
    };
    // Each name is looked up once here, not in the comparator, which would build ICU objects again
    // at every comparison.
    std::vector<Entry> entries;
    entries.reserve(size_t(list.size()));
    for (const QString& code : list)
        entries.push_back({code, name(code)});

    // Case-insensitive but accent-sensitive, in the current locale's order.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(currentLocale(), status));
    if (U_SUCCESS(status) && collator) {
        collator->setStrength(icu::Collator::SECONDARY);
        // Stable, so codes whose names compare equal stay in the order of `list`.
        std::stable_sort(entries.begin(), entries.end(), [&collator](const Entry& a, const Entry& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compare(reinterpret_cast<const char16_t*>(a.name.utf16()), int32_t(a.name.size()),
                                     reinterpret_cast<const char16_t*>(b.name.utf16()), int32_t(b.name.size()),
                                     compareStatus)
                == UCOL_LESS;
        });
    } else {
        // Without a collator the names are compared by case-folded code, so an initial such as "É"
        // sorts after "z".
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    }

    QStringList sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries)
        sorted.append(std::move(entry.code));
    return sorted;
}

} // namespace

const QStringList& codes()
{
    // C++ initializes this once even when several threads call first. The order stays that of the
    // first call's locale, while `name` reads the locale anew each time.
    static const QStringList list = buildCodes();
    return list;
}

namespace {

QString displayName(const QString& code, const icu::Locale& in)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return code;
    // Without substitution a locale it cannot name gives no name, not the
    // code spelled out again in pieces.
    UDisplayContext context = UDISPCTX_NO_SUBSTITUTE;
    const std::unique_ptr<icu::LocaleDisplayNames> names(icu::LocaleDisplayNames::createInstance(in, &context, 1));
    if (!names)
        return code;
    icu::UnicodeString result;
    names->localeDisplayName(locale, result);
    // An unnamed locale falls back to the code, so a list entry always has some text to sort by.
    if (result.isBogus() || result.isEmpty())
        return code;
    return toQString(result);
}

} // namespace

QString name(const QString& code)
{
    return displayName(code, currentLocale());
}

QString englishName(const QString& code)
{
    return displayName(code, icu::Locale::getEnglish());
}

bool valid(const QString& code)
{
    // `\z` matches only at the very end, where `$` would also accept "de" followed by a line
    // break. "zh-Hans-CN" passes with two subtags; "de-" and "DE" fail.
    static const Regex pattern(QStringLiteral("^[a-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}\\z"));
    return pattern.contains(code);
}

std::optional<QString> detected(const QString& text, bool isComposeDraft, const platform::LanguageRecognizer& recognizer)
{
    static constexpr double minimumProbability = 0.55;
    const QString sample = ReplyLanguage::sample(text, isComposeDraft);
    const platform::LanguageRecognition recognition = recognizer.recognize(sample, 1);
    if (!recognition.dominantLanguage)
        return std::nullopt;
    // The probability is looked up by language, not taken from the first entry. 0.55 itself
    // passes, 0.54 does not, and a dominant language missing from the hypotheses gives none.
    for (const auto& [language, probability] : recognition.hypotheses) {
        if (language == *recognition.dominantLanguage)
            return probability >= minimumProbability ? recognition.dominantLanguage : std::nullopt;
    }
    return std::nullopt;
}

namespace {

std::optional<QStringView> baseLanguage(const QString& code)
{
    // Returns in the first round: "pt-BR" gives "pt", "-de" gives "de", and an empty code gives
    // none. The view points into `code`, which must outlive it.
    for (const QStringView piece : QStringView(code).split(u'-', Qt::SkipEmptyParts))
        return piece;
    return std::nullopt;
}

} // namespace

bool isNative(const QString& code, const QStringList& among)
{
    const std::optional<QStringView> base = baseLanguage(code);
    return std::ranges::any_of(among, [&](const QString& entry) {
        // Script and region do not count: "zh-Hans" is native among ["zh-Hant"], since both reduce
        // to "zh".
        return entry == code || baseLanguage(entry) == base;
    });
}

} // namespace scrivla::TranslationLanguages
