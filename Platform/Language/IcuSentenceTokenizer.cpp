#include "IcuSentenceTokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace scrivla::platform {

void IcuSentenceTokenizer::enumerateSentences(const QString& text,
                                              const std::function<bool(qsizetype, qsizetype)>& visit) const
{
    if (text.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        // Without ICU's data the whole text is one sentence.
        visit(0, text.size());
        return;
    }
    // Aliases the QString's buffer, which outlives the iterator.
    const icu::UnicodeString buffer(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    iterator->setText(buffer);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        if (!visit(qsizetype(start), qsizetype(end - start)))
            return;
}

} // namespace scrivla::platform
