#include "HunspellNameEntries.h"

#include "Platform/Language/HunspellDictionary.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <string_view>

namespace scrivla::platform {

using namespace nameLexicon;

namespace {

// German's test of one of its capitalised entries, `flags` as its line gives
// them. A name takes no affix but the genitive's "-s" ("Annas"): an entry
// with any other (plurals, compound forms, the nouns' genitive "-es") is a
// noun, as is one that a hyphenated compound ends in in lower case
// ("-haus"), one whose lower-case form is an entry of its own ("perfekt";
// not "kurt", a form of "kuren"), and one whose shape says noun. An entry
// without the genitive's flag that could take it (it ends in no sibilant:
// "Gassi", "Mathe", not "Andreas") is a name only where another name list
// has it too.
enum class GermanEntry { noun, name, nameIfListed };

GermanEntry germanEntryOf(const HunspellDictionary& dictionary, const QString& word, QByteArrayView flags)
{
    if (std::any_of(flags.begin(), flags.end(), [](char flag) { return flag != 'S'; }) || germanNounShape(word))
        return GermanEntry::noun;
    const std::string lowered = word.toLower().toStdString();
    if (!dictionary.knows(word.toStdString()) || dictionary.knows("-" + lowered))
        return GermanEntry::noun;
    const std::string entry = " st:" + lowered;
    if (dictionary.knows(lowered))
        for (const std::string& analysis : dictionary.analyses(lowered))
            if (analysis.starts_with(entry) && (analysis.size() == entry.size() || analysis[entry.size()] == ' '))
                return GermanEntry::noun;
    static const QString sibilants = QStringLiteral("sßxzSX");
    if (flags.isEmpty() && !sibilants.contains(word.back()))
        return GermanEntry::nameIfListed;
    return GermanEntry::name;
}

} // namespace

void NameEntries::addEntries(QByteArrayView words, std::size_t language, const HunspellDictionary* germanWords,
                             Entries& entries, std::size_t& longest)
{
    // After the line with the number of entries, one entry a line: the word,
    // its flags after a slash, the morphological fields after white space.
    // Lines that start with white space, "#" or "/" are comments.
    const QByteArrayView all = words;
    qsizetype at = all.indexOf('\n');
    while (at >= 0 && at < all.size()) {
        const qsizetype lineEnd = [&] {
            const qsizetype end = all.indexOf('\n', at + 1);
            return end < 0 ? all.size() : end;
        }();
        const QByteArrayView line = all.sliced(at + 1, lineEnd - at - 1);
        at = lineEnd;
        if (line.isEmpty())
            continue;
        // Capitalised words start with A to Z or a byte of a longer letter.
        const auto lead = static_cast<unsigned char>(line.front());
        if (!((lead >= 'A' && lead <= 'Z') || lead >= 0x80))
            continue;
        qsizetype wordEnd = 0;
        while (wordEnd < line.size() && line[wordEnd] != '/' && line[wordEnd] != ' ' && line[wordEnd] != '\t')
            ++wordEnd;
        const QString word = QString::fromUtf8(line.first(wordEnd)).normalized(QString::NormalizationForm_C);
        // Only what the tagger looks up: a word of two letters or more, in
        // mixed case, without digits or the marks that end a word there.
        if (word.size() < 2 || !isUpperCase(codePointAt(word, 0)))
            continue;
        bool lower = false;
        bool usable = true;
        for (const QChar c : word) {
            lower = lower || c.isLower();
            usable = usable && !c.isDigit() && c != u'-' && c != u'.';
        }
        if (!usable || !lower)
            continue;
        qsizetype flagsEnd = wordEnd;
        if (wordEnd < line.size() && line[wordEnd] == '/')
            while (flagsEnd + 1 < line.size() && line[flagsEnd + 1] != ' ' && line[flagsEnd + 1] != '\t'
                   && line[flagsEnd + 1] != '\r')
                ++flagsEnd;
        const QByteArrayView flags = flagsEnd > wordEnd ? line.sliced(wordEnd + 1, flagsEnd - wordEnd) : QByteArrayView();
        const auto entryLength = std::size_t(word.toUcs4().size());
        // Most of German's capitalised entries are its nouns: words, which
        // would join the names beside them ("Jana Motel").
        if (language == german) {
            const GermanEntry kind = germanWords ? germanEntryOf(*germanWords, word, flags) : GermanEntry::noun;
            if (kind == GermanEntry::noun)
                continue;
            entries.push_back(keyOf(word.toUtf8()) << markShift | germanNameEntry
                              | (kind == GermanEntry::nameIfListed ? unconfirmedGermanName : 0));
            longest = std::max(longest, entryLength);
            continue;
        }
        std::uint64_t entry = keyOf(word.toUtf8()) << markShift | languageEntry(language);
        if (language == czech && flags.contains('P'))
            entry |= czechSurname;
        if (language == french) {
            const auto marked = [rest = line.sliced(wordEnd)](QByteArrayView field) {
                for (qsizetype found = rest.indexOf(field); found >= 0; found = rest.indexOf(field, found + 1)) {
                    const qsizetype end = found + field.size();
                    if (found > 0 && (rest[found - 1] == ' ' || rest[found - 1] == '\t')
                        && (end == rest.size() || rest[end] == ' ' || rest[end] == '\t' || rest[end] == '\r'))
                        return true;
                }
                return false;
            };
            if (marked("po:prn"))
                entry |= frenchGivenName;
            if (marked("po:patr"))
                entry |= frenchSurname;
            if (marked("po:npr"))
                entry |= frenchProperNoun;
        }
        entries.push_back(entry);
        longest = std::max(longest, entryLength);
    }
}

std::shared_ptr<const NameEntries> NameEntries::read(const std::array<QString, languageCount>& wordFiles,
                                                     const HunspellDictionary* germanWords)
{
    Entries entries;
    std::size_t longest = 0;
    for (std::size_t language = 0; language < languageCount; ++language) {
        if (wordFiles[language].isEmpty())
            continue;
        // Mapped rather than read: no buffer of megabytes on the heap.
        QFile words(wordFiles[language]);
        if (!words.open(QIODevice::ReadOnly))
            continue;
        if (uchar* mapped = words.map(0, words.size())) {
            addEntries(QByteArrayView(mapped, words.size()), language, germanWords, entries, longest);
            words.unmap(mapped);
        }
    }
    // One entry a word, with the marks of all of its entries.
    constexpr std::uint64_t markBits = (std::uint64_t(1) << markShift) - 1;
    std::sort(entries.begin(), entries.end());
    std::size_t kept = 0;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (kept > 0 && (entries[kept - 1] & ~markBits) == (entries[at] & ~markBits))
            entries[kept - 1] |= entries[at];
        else
            entries[kept++] = entries[at];
    }
    entries.resize(kept);
    // German's names that want another list's word for it keep their mark
    // only with one.
    for (std::uint64_t& entry : entries) {
        if ((entry & unconfirmedGermanName) == 0)
            continue;
        if ((entry & (otherEntries | frenchGivenName | frenchSurname | frenchProperNoun)) == 0)
            entry &= ~std::uint64_t(germanNameEntry);
        entry &= ~std::uint64_t(unconfirmedGermanName);
    }
    std::erase_if(entries, [](std::uint64_t entry) { return (entry & markBits) == 0; });
    const auto keyAt = [&](std::size_t at) { return entries[at] >> markShift; };
    const auto marksAt = [&](std::size_t at) { return std::uint16_t(entries[at]); };

    auto names = std::make_shared<NameEntries>();
    names->m_count = entries.size();
    names->m_longest = longest;
    if (entries.empty())
        return names;
    for (std::size_t at = 0; at < entries.size(); ++at)
        if (std::find(names->m_markSets.begin(), names->m_markSets.end(), marksAt(at)) == names->m_markSets.end())
            names->m_markSets.push_back(marksAt(at));
    names->m_markSets.shrink_to_fit();
    names->m_markBits = std::uint8_t(std::bit_width(names->m_markSets.size() - 1));
    const auto markIndex = [&](std::uint16_t marks) {
        return std::uint64_t(std::find(names->m_markSets.begin(), names->m_markSets.end(), marks)
                             - names->m_markSets.begin());
    };
    // The remainder's bits that make a difference's parts about equal.
    const std::uint64_t meanGap = (std::uint64_t(1) << keyBits) / entries.size();
    names->m_shift = std::uint8_t(std::max<std::uint64_t>(std::bit_width(meanGap * 7 / 10), 1) - 1);
    // The sizes first, so that every part is made to size.
    std::size_t bits = 0;
    for (std::size_t at = 0; at < entries.size(); ++at)
        if (at % blockSize != 0)
            bits += ((keyAt(at) - keyAt(at - 1)) >> names->m_shift) + 1 + names->m_shift + names->m_markBits;
    // A word more, so that a read across a word's end never leaves them.
    names->m_bits.resize((bits + 63) / 64 + 1);
    names->m_blocks.reserve((entries.size() + blockSize - 1) / blockSize);
    std::size_t bit = 0;
    const auto put = [&](std::uint64_t value, unsigned count) {
        for (unsigned place = 0; place < count; ++place, ++bit)
            names->m_bits[bit / 64] |= ((value >> place) & 1u) << (bit % 64);
    };
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (at % blockSize == 0) {
            names->m_blocks.push_back({keyAt(at), std::uint32_t(bit), marksAt(at)});
            continue;
        }
        const std::uint64_t gap = keyAt(at) - keyAt(at - 1);
        bit += gap >> names->m_shift;
        put(1, 1);
        put(gap, names->m_shift);
        put(markIndex(marksAt(at)), names->m_markBits);
    }
    return names;
}

std::uint64_t NameEntries::bitsAt(std::size_t& at, unsigned count) const
{
    if (count == 0)
        return 0;
    const std::size_t offset = at % 64;
    std::uint64_t value = m_bits[at / 64] >> offset;
    if (offset + count > 64)
        value |= m_bits[at / 64 + 1] << (64 - offset);
    at += count;
    return count == 64 ? value : value & ((std::uint64_t(1) << count) - 1);
}

std::uint64_t NameEntries::unaryAt(std::size_t& at) const
{
    std::uint64_t zeros = 0;
    while (true) {
        const std::uint64_t rest = m_bits[at / 64] >> (at % 64);
        if (rest != 0) {
            const auto skipped = unsigned(std::countr_zero(rest));
            at += skipped + 1;
            return zeros + skipped;
        }
        zeros += 64 - at % 64;
        at += 64 - at % 64;
    }
}

std::uint16_t NameEntries::marksOf(QStringView word) const
{
    const std::uint64_t key = keyOf(word.toUtf8());
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), key,
                                        [](std::uint64_t k, const Block& b) { return k < b.first; });
    if (after == m_blocks.begin())
        return 0;
    const Block& block = *(after - 1);
    const std::size_t index = std::size_t(after - 1 - m_blocks.begin());
    const std::size_t count = std::min(blockSize, m_count - index * blockSize);
    std::uint64_t value = block.first;
    std::uint16_t marks = block.marks;
    std::size_t at = block.bit;
    for (std::size_t read = 1; read < count && value < key; ++read) {
        const std::uint64_t quotient = unaryAt(at);
        value += quotient << m_shift | bitsAt(at, m_shift);
        marks = m_markSets[bitsAt(at, m_markBits)];
    }
    return value == key ? marks : 0;
}

} // namespace scrivla::platform
