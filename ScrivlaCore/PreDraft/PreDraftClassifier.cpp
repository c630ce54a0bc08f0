/*
 * Sorts a message in up to two passes on a serial worker. The job that classify queues runs
 * classifyNow, which returns the cached classification while its key matches and otherwise calls
 * assess with a score of 0. Only a review result whose text holds a soft request goes on to the
 * semantic step: textVector sums the word vectors of the text, cosine compares the sum with that
 * of the request words, and assess runs again with the score. The embedding and the request vector
 * are loaded on the first such step and kept for later messages.
 */
#include "PreDraftClassifier.h"

#include "ScrivlaCore/Support/Error.h"
#include "ScrivlaCore/Support/Text.h"

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

namespace scrivla {

namespace {

// Marks count with letters, so an "e" followed by a combining accent stays inside its word. Digits
// and punctuation end a word: "don't" splits into "don" and "t", and the "t" is then too short to
// keep.
bool isWordCharacter(char32_t codePoint)
{
    return (U_GET_GC_MASK(UChar32(codePoint)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// The distinct lower-case words of more than two characters, composed, in
// scalar order.
QStringList wordsOf(const QString& text)
{
    const QString lower = text::lowercased(text);
    QStringList words;
    QString current;
    const auto flush = [&] {
        // Counted in graphemes, so an accent stored as its own code point does not make a
        // two-letter word long enough.
        if (text::graphemeCount(current) > 2)
            words.append(text::nfc(current));
        current.clear();
    };
    for (qsizetype i = 0; i < lower.size();) {
        char32_t codePoint = lower[i].unicode();
        qsizetype width = 1;
        // A letter outside the basic plane takes two UTF-16 units, and both must be stepped over
        // together. An unpaired surrogate is tested alone, is no letter and ends the word.
        if (lower[i].isHighSurrogate() && i + 1 < lower.size() && lower[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
            width = 2;
        }
        if (isWordCharacter(codePoint))
            current += lower.sliced(i, width);
        else
            flush();
        i += width;
    }
    // Text that ends in a letter still has its last word in `current`.
    flush();
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::ranges::sort(words, text::scalarLess);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

} // namespace

const QString& PreDraftClassifier::requestWords()
{
    static const QString words = QStringLiteral(
        "request assistance provide explain confirmation clarification appointment resolve problem");
    return words;
}

PreDraftClassifier::PreDraftClassifier(EmbeddingFactory embedding)
    : m_embeddingFactory(std::move(embedding)), m_worker(QStringLiteral("scrivla.preDraftClassifier"))
{
}

PreDraftClassifier::~PreDraftClassifier() = default;

std::optional<PreDraftClassifier::Vector> PreDraftClassifier::textVector(const platform::WordEmbedding* embedding,
                                                                          const QString& text)
{
    if (!embedding)
        return std::nullopt;
    QStringList words = wordsOf(text);
    // Cut after sorting, so the words looked up do not depend on their order in the text.
    if (words.size() > wordsLookedUp)
        words.resize(wordsLookedUp);
    std::optional<Vector> sum;
    for (const QString& word : std::as_const(words)) {
        const std::optional<Vector> vector = embedding->vector(word);
        if (!vector)
            continue;
        // The first vector found sets the length. The sum is never divided by the number of words,
        // because cosine ignores length.
        if (!sum)
            sum = Vector(vector->size(), 0.0);
        for (std::size_t i = 0; i < std::min(sum->size(), vector->size()); ++i)
            (*sum)[i] += (*vector)[i];
    }
    return sum;
}

double PreDraftClassifier::cosine(const std::optional<Vector>& a, const std::optional<Vector>& b)
{
    if (!a || !b)
        return 0;
    double na = 0, nb = 0, dot = 0;
    for (const double x : *a)
        na += x * x;
    for (const double y : *b)
        nb += y * y;
    const double d = std::sqrt(na * nb);
    // Written as a negation so that NaN also gives 0. For (3, 4) and (4, 3), d is 25 and dot is
    // 24, which gives 0.96.
    if (!(d > 0))
        return 0;
    for (std::size_t i = 0; i < std::min(a->size(), b->size()); ++i)
        dot += (*a)[i] * (*b)[i];
    return dot / d;
}

PreDraftClassifier::Outcome PreDraftClassifier::classifyNow(const InboxEnvelope& envelope, const QString& headers,
                                                            const QString& body,
                                                            const PreDraftAutomationSettings& settings,
                                                            const std::optional<PreDraftHistoryEntry>& cached)
{
    const QString key = PreDraftClassification::cacheKey(envelope, headers, body, settings);
    if (cached && cached->classificationKey == key && cached->classification)
        return {*cached->classification, false};

    // A score of 0 lies below semanticThreshold, so the semantic rule cannot hold in this pass.
    const PreDraftClassification first = assess(envelope, headers, body, settings, 0);
    if (first.disposition != PreDraftDisposition::review)
        return {first, false};
    const QString text = currentText(body);
    if (!hasSoftRequest(text))
        return {first, false};

    if (!m_loaded) {
        // Set before the factory is called, so a factory that gives null is not asked again.
        // Without an embedding the score is 0 and the second assess repeats the first result.
        m_loaded = true;
        m_embedding = m_embeddingFactory ? m_embeddingFactory() : nullptr;
        m_requestVector = textVector(m_embedding.get(), requestWords());
    }
    const double score = cosine(textVector(m_embedding.get(), text), m_requestVector);
    return {assess(envelope, headers, body, settings, score), true};
}

QCoro::Task<PreDraftClassification> PreDraftClassifier::classify(InboxEnvelope envelope, QString headers,
                                                                 QString body, PreDraftAutomationSettings settings,
                                                                 std::optional<PreDraftHistoryEntry> cached,
                                                                 CancellationToken token)
{
    token.throwIfCancelled();
    // The job owns its inputs and does not refer to the coroutine's parameters from the worker
    // thread.
    auto job = m_worker.run([this, envelope = std::move(envelope), headers = std::move(headers),
                             body = std::move(body), settings = std::move(settings), cached = std::move(cached),
                             token] {
        Outcome outcome = classifyNow(envelope, headers, body, settings, cached);
        // Cancelled during the semantic step: the second result is dropped.
        if (outcome.semantic)
            token.throwIfCancelled();
        return outcome;
    });
    const Outcome outcome = co_await std::move(job);
    co_return outcome.classification;
}

} // namespace scrivla
