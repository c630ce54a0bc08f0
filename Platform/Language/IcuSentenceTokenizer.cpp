#include "IcuSentenceTokenizer.h"

#include "Platform/Language/ThreadLocalLoan.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace scrivla::platform {

namespace {

std::unique_ptr<icu::BreakIterator> sentenceIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return nullptr;
    return iterator;
}

// Making an iterator costs far more than walking a text, and callers walk
// thousands: each thread keeps one.
using BorrowedIterator = ThreadLocalLoan<icu::BreakIterator, &sentenceIterator>;

} // namespace

void IcuSentenceTokenizer::enumerateSentences(const QString& text,
                                              const std::function<bool(qsizetype, qsizetype)>& visit) const
{
    if (text.isEmpty())
        return;
    const BorrowedIterator borrowed;
    icu::BreakIterator* iterator = borrowed.get();
    if (!iterator) {
        // Without ICU's data the whole text is one sentence.
        visit(0, text.size());
        return;
    }
    // Aliases the QString's buffer, which outlives the iterator's use of it:
    // a lent iterator is given its next text before it reads again.
    const icu::UnicodeString buffer(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    iterator->setText(buffer);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        if (!visit(qsizetype(start), qsizetype(end - start)))
            return;
}

} // namespace scrivla::platform
