#include "IcuSentenceTokenizer.h"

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

// Making an iterator costs far more than reading a line, and checks read
// thousands of lines: each thread keeps one and lends it out; a nested use
// (from inside a visit) makes its own.
class BorrowedIterator {
public:
    BorrowedIterator()
    {
        if (!t_busy) {
            if (!t_cached)
                t_cached = sentenceIterator();
            if (t_cached) {
                t_busy = true;
                m_iterator = t_cached.get();
                return;
            }
        }
        m_own = sentenceIterator();
        m_iterator = m_own.get();
    }
    ~BorrowedIterator()
    {
        if (!m_own && m_iterator)
            t_busy = false;
    }
    BorrowedIterator(const BorrowedIterator&) = delete;
    BorrowedIterator& operator=(const BorrowedIterator&) = delete;

    icu::BreakIterator* get() const { return m_iterator; }

private:
    static thread_local std::unique_ptr<icu::BreakIterator> t_cached;
    static thread_local bool t_busy;
    std::unique_ptr<icu::BreakIterator> m_own;
    icu::BreakIterator* m_iterator = nullptr;
};

thread_local std::unique_ptr<icu::BreakIterator> BorrowedIterator::t_cached;
thread_local bool BorrowedIterator::t_busy = false;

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
