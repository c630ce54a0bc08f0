#include "HunspellDictionary.h"

#include "Platform/Language/HunspellNameEntries.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace scrivla::platform {

using namespace nameLexicon;

namespace {

Q_LOGGING_CATEGORY(nameTaggerLog, "scrivla.language")

constexpr std::array<const char*, languageCount> dictionaryNames{"en_US", "de_DE", "fr_FR", "es_ES", "it_IT", "cs_CZ"};

QString affixPath(const QString& folder, std::size_t language)
{
    return folder + u'/' + QString::fromLatin1(dictionaryNames[language]) + QStringLiteral(".aff");
}

} // namespace

QString dictionaryWordsPath(const QString& folder, std::size_t language)
{
    return folder + u'/' + QString::fromLatin1(dictionaryNames[language]) + QStringLiteral(".dic");
}

bool usableDictionaryFiles(const QString& folder, std::size_t language)
{
    if (!QFileInfo(dictionaryWordsPath(folder, language)).isReadable())
        return false;
    QFile affixes(affixPath(folder, language));
    if (!affixes.open(QIODevice::ReadOnly))
        return false;
    for (int line = 0; line < 200 && !affixes.atEnd(); ++line) {
        const QByteArray text = affixes.readLine(4096).trimmed();
        if (text.startsWith("SET "))
            return text.mid(4).trimmed() == "UTF-8";
    }
    return false;
}

namespace {

// Says once per folder and language that a dictionary cannot be used.
void reportUnusable(const QString& folder, std::size_t language)
{
    static std::mutex lock;
    static QSet<QString> reported;
    const QString path = affixPath(folder, language);
    {
        const std::lock_guard hold(lock);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    qCWarning(nameTaggerLog).noquote() << "No usable hunspell dictionary" << dictionaryNames[language] << "in"
                                       << folder << "- excerpts in" << languageCodes[language]
                                       << "are not kept or shared";
}

// A word list's line starts with a capitalised word.
bool capitalisedLine(QByteArrayView line)
{
    if (line.isEmpty() || static_cast<unsigned char>(line.front()) < 'A')
        return false;
    const QString lead = QString::fromUtf8(line.first(std::min<qsizetype>(line.size(), 4)));
    return !lead.isEmpty() && isUpperCase(codePointAt(lead, 0));
}

// The word list of a language other than German without its capitalised
// entries, in an anonymous file: a tagger asks its dictionary only of
// lower-case words (German's nouns are capitalised), and the name entries
// hold what those entries say, so they need not take a third of the
// dictionary's memory (Czech's 106,000 proper nouns and their forms).
struct LowerCaseWords {
    int file = -1;
    ~LowerCaseWords()
    {
        if (file >= 0)
            close(file);
    }
    QByteArray path() const { return "/proc/self/fd/" + QByteArray::number(file); }
};

// False where the copy cannot be made.
bool copyLowerCaseWords(const QString& path, LowerCaseWords& copy)
{
    QFile words(path);
    if (!words.open(QIODevice::ReadOnly))
        return false;
    uchar* mapped = words.map(0, words.size());
    if (!mapped)
        return false;
    const QByteArrayView all(mapped, words.size());
    const auto forEachLine = [&all](const auto& visit) {
        // The first line holds the number of entries.
        qsizetype at = all.indexOf('\n');
        while (at >= 0 && at < all.size()) {
            const qsizetype end = all.indexOf('\n', at + 1);
            const qsizetype lineEnd = end < 0 ? all.size() : end;
            visit(all.sliced(at + 1, lineEnd - at - 1));
            at = lineEnd;
        }
    };
    qsizetype kept = 0;
    forEachLine([&kept](QByteArrayView line) { kept += capitalisedLine(line) ? 0 : 1; });
    copy.file = memfd_create("words", MFD_CLOEXEC);
    bool written = copy.file >= 0;
    // Written in pieces, so that no buffer of megabytes is taken from the
    // heap.
    std::array<char, 1 << 16> buffer{};
    std::size_t used = 0;
    const auto put = [&](QByteArrayView bytes) {
        if (used + std::size_t(bytes.size()) > buffer.size()) {
            written = written && ::write(copy.file, buffer.data(), used) == ssize_t(used);
            used = 0;
        }
        if (std::size_t(bytes.size()) > buffer.size()) {
            written = written && ::write(copy.file, bytes.data(), std::size_t(bytes.size())) == bytes.size();
            return;
        }
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + used);
        used += std::size_t(bytes.size());
    };
    if (written) {
        put(QByteArray::number(kept) + '\n');
        forEachLine([&](QByteArrayView line) {
            if (!capitalisedLine(line)) {
                put(line);
                put("\n");
            }
        });
        written = written && ::write(copy.file, buffer.data(), used) == ssize_t(used);
    }
    words.unmap(mapped);
    // Hunspell opens it by its path, which needs /proc.
    return written && ::access(copy.path().constData(), R_OK) == 0;
}

} // namespace

std::shared_ptr<const HunspellDictionary> loadDictionary(const QString& folder, std::size_t language)
{
    if (usableDictionaryFiles(folder, language)) {
        const QString wordList = dictionaryWordsPath(folder, language);
        LowerCaseWords lowerCase;
        const QByteArray words = language != german && copyLowerCaseWords(wordList, lowerCase)
            ? lowerCase.path()
            : QFile::encodeName(wordList);
        auto dictionary
            = std::make_shared<const HunspellDictionary>(QFile::encodeName(affixPath(folder, language)), words);
        if (dictionary->usable())
            return dictionary;
    }
    reportUnusable(folder, language);
    return nullptr;
}

} // namespace scrivla::platform
