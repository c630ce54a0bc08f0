#pragma once
// The name entries of the installed dictionaries, packed: what the name
// tagger knows of capitalised words beyond the dictionary of a mail's
// language.

#include "Platform/Language/HunspellNameTaggerLexicon.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <sys/mman.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace scrivla::platform {

class HunspellDictionary;

// What the dictionaries say of a capitalised word as an entry of its own.
enum NameMark : std::uint16_t {
    // A German entry that German's noun test finds to be no noun: a name.
    germanNameEntry = 1u << 0,
    // The French dictionary's marks: a given name, a surname, a place or
    // another proper noun.
    frenchGivenName = 1u << 1,
    frenchSurname = 1u << 2,
    frenchProperNoun = 1u << 3,
    // The Czech dictionary's surnames: entries that take its feminine
    // surnames' ending ("Svoboda", "Svobodová").
    czechSurname = 1u << 4,
    // While the entries are read: a German name that counts only where
    // another list has it too.
    unconfirmedGermanName = 1u << 5,
    // An entry of a language other than German, one mark a language.
    firstLanguageEntry = 1u << 6,
};

// The mark of an entry of `language`, other than German.
constexpr std::uint16_t languageEntry(std::size_t language)
{
    return std::uint16_t(firstLanguageEntry << language);
}

// An entry of any language other than German.
inline constexpr std::uint16_t otherEntries = [] {
    std::uint16_t marks = 0;
    for (std::size_t language = 0; language < nameLexicon::languageCount; ++language)
        if (language != nameLexicon::german)
            marks |= languageEntry(language);
    return marks;
}();

// The code point at `at`, a surrogate pair as one.
inline char32_t codePointAt(QStringView text, qsizetype at)
{
    const QChar unit = text[at];
    if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[at + 1]);
    return unit.unicode();
}

inline bool isUpperCase(char32_t c)
{
    return u_isupper(UChar32(c)) || u_istitle(UChar32(c));
}

// Working space of megabytes, mapped and unmapped directly: a block that
// large, freed to the allocator, raises the size from which it maps blocks,
// and the run's later large blocks would then stay in its heap.
template<class T>
struct MappedPages {
    using value_type = T;
    MappedPages() = default;
    template<class U>
    MappedPages(const MappedPages<U>&)
    {
    }
    T* allocate(std::size_t count)
    {
        void* pages = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* pages, std::size_t count) { munmap(pages, count * sizeof(T)); }
    bool operator==(const MappedPages&) const = default;
};

// The capitalised entries of every usable dictionary (of
// German's only its names), each as a 48-bit hash of its word with the
// marks the dictionaries give it: 0.66 MB for the six, a small part of what
// loading them would hold, read in a fraction of the time. The words' forms
// are not expanded.
class NameEntries {
public:
    // `germanWords` is German's dictionary for its noun test; without it no
    // German entry is read.
    // `wordFiles` holds each language's word list, empty where the
    // language's dictionary is not usable.
    static std::shared_ptr<const NameEntries> read(const std::array<QString, nameLexicon::languageCount>& wordFiles,
                                                   const HunspellDictionary* germanWords);

    // The marks of a word in Unicode normal form C; 0 for none.
    std::uint16_t marksOf(QStringView word) const;

    // The code points of the longest word an entry holds, in normal form C:
    // a longer word has no marks.
    std::size_t longestEntry() const { return m_longest; }

private:
    // Enough bits that no ordinary word of the six dictionaries shares its
    // key with an entry (one in some 2 billion capitalised words outside the
    // list does), where 32 bits let one in 25,000 replace an ordinary word.
    static constexpr unsigned keyBits = 48;
    static_assert(sizeof(std::size_t) * 8 >= 64, "std::hash gives 64 bits");
    static std::uint64_t keyOf(const QByteArray& utf8)
    {
        return std::uint64_t(std::hash<std::string_view>{}(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
            >> (64 - keyBits);
    }
    using Entries = std::vector<std::uint64_t, MappedPages<std::uint64_t>>;
    // Key in the upper 48 bits, marks in the lower 16.
    static constexpr unsigned markShift = 16;
    static void addEntries(QByteArrayView words, std::size_t language, const HunspellDictionary* germanWords,
                           Entries& entries, std::size_t& longest);

    // The keys in order, as the differences between neighbours: the
    // quotient by 2^m_shift in unary, then the remainder in `m_shift` bits,
    // then the entry's marks as an index into `m_markSets`; some 36 bits an
    // entry. Every `blockSize`th entry is kept whole, with where the entries
    // after it start, so a look-up reads one block.
    static constexpr std::size_t blockSize = 64;
    struct Block {
        std::uint64_t first = 0;
        std::uint32_t bit = 0;
        std::uint16_t marks = 0;
    };
    std::uint64_t bitsAt(std::size_t& at, unsigned count) const;
    std::uint64_t unaryAt(std::size_t& at) const;

    std::vector<std::uint64_t> m_bits;
    std::vector<Block> m_blocks;
    std::vector<std::uint16_t> m_markSets;
    std::size_t m_count = 0;
    std::size_t m_longest = 0;
    std::uint8_t m_shift = 0;
    std::uint8_t m_markBits = 0;
};

} // namespace scrivla::platform
