/*
 * Stands in for language recognition, name tagging and word embedding with answers fixed by the
 * test. The tagger factory, its sessions and its counters meet in one shared state: a session
 * looks up the served languages there, counts each tagger it makes, and records on which thread it
 * was destroyed. Taggers take their own copy of the names and no longer depend on the session.
 */
#pragma once
// Small stand-ins for the platform's language services.

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/NameTagger.h"
#include "Platform/Language/WordEmbedding.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace scrivla::test {

// Answers every text with the same recognition.
class FixedRecognizer final : public platform::LanguageRecognizer {
public:
    explicit FixedRecognizer(platform::LanguageRecognition recognition) : m_recognition(std::move(recognition)) {}
    platform::LanguageRecognition recognize(const QString&, int) const override { return m_recognition; }

private:
    platform::LanguageRecognition m_recognition;
};

// A name the fake taggers know.
struct KnownName {
    QString text;
    platform::TaggedName::Kind kind = platform::TaggedName::Kind::personalName;
};

// Tags every occurrence of the names it knows that stands as a whole word,
// in text order; of overlapping ones the first.
class FakeNameTagger final : public platform::NameTagger {
public:
    explicit FakeNameTagger(std::vector<KnownName> names) : m_names(std::move(names)) {}

    void enumerateNames(const QString& text,
                        const std::function<bool(const platform::TaggedName&)>& visit) const override
    {
        // Positions outside the text count as not joined, so a name at either end of the text can
        // match. For "Anna" in "Annabel met Anna", the hit at 0 is dropped because "b" follows at
        // 4, and the one at 12 is kept.
        const auto joined = [&text](qsizetype at) { return at >= 0 && at < text.size() && text[at].isLetterOrNumber(); };
        std::vector<platform::TaggedName> found;
        for (const KnownName& name : m_names)
            for (qsizetype at = text.indexOf(name.text); at >= 0; at = text.indexOf(name.text, at + 1))
                if (!joined(at - 1) && !joined(at + name.text.size()))
                    found.push_back({at, name.text.size(), name.kind});
        // Stable, so names starting at the same place keep the order of the constructor's list.
        // With "Anna" listed before "Anna Smith", the text "Anna Smith" yields only "Anna": it
        // sets the end to 4, and the longer name, starting at 0, is skipped.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        qsizetype end = 0;
        for (const platform::TaggedName& name : found) {
            if (name.start < end)
                continue;
            end = name.start + name.length;
            // A visitor returning false ends the enumeration.
            if (!visit(name))
                return;
        }
    }

private:
    std::vector<KnownName> m_names;
};

// Makes taggers that know the same names, for the languages it serves.
// Counts the taggers made, and the sessions given back on the main thread
// and elsewhere.
class FakeNameTaggers final : public platform::NameTaggerFactory {
public:
    explicit FakeNameTaggers(std::vector<KnownName> names = {},
                             QStringList served = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("cs")})
        : m_state(std::make_shared<State>())
    {
        m_state->names = std::move(names);
        m_state->served = std::move(served);
    }

    // Also affects sessions already begun, since they share the state; taggers already made keep
    // working.
    void setServed(QStringList served) { m_state->served = std::move(served); }
    int taggersMade() const { return m_state->made; }
    int sessionsEndedOnMainThread() const { return m_state->endedOnMainThread; }
    int sessionsEndedElsewhere() const { return m_state->endedElsewhere; }

    std::shared_ptr<platform::NameTaggerSession> beginSession() const override
    {
        return std::make_shared<Session>(m_state);
    }
    QStringList languages() const override
    {
        // Stays the same whatever setServed() was given; only serves() and makeTagger() follow the
        // served list.
        return {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("cs")};
    }
    bool serves(const QString& language) const override { return m_state->served.contains(language); }

private:
    // Owned jointly by the factory and its sessions, so a session that outlives the factory can
    // still record its end.
    struct State {
        std::vector<KnownName> names;
        QStringList served;
        std::atomic<int> made = 0;
        std::atomic<int> endedOnMainThread = 0;
        std::atomic<int> endedElsewhere = 0;
    };
    class Session final : public platform::NameTaggerSession {
    public:
        explicit Session(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~Session() override
        {
            // Judged on the thread that drops the last reference to the session. Without an
            // application object there is no main thread to compare with, and the end counts as
            // elsewhere.
            const bool main = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
            ++(main ? m_state->endedOnMainThread : m_state->endedElsewhere);
        }
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        std::unique_ptr<platform::NameTagger> makeTagger(const QString& language) override
        {
            // An unserved language gives null and leaves the count of taggers made unchanged.
            if (!m_state->served.contains(language))
                return nullptr;
            ++m_state->made;
            return std::make_unique<FakeNameTagger>(m_state->names);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};

// A word embedding over a fixed table.
class FakeWordEmbedding final : public platform::WordEmbedding {
public:
    explicit FakeWordEmbedding(std::map<QString, std::vector<double>> vectors) : m_vectors(std::move(vectors)) {}

    std::optional<std::vector<double>> vector(const QString& word) const override
    {
        // Words must match a table key exactly, including case; others have no vector.
        const auto found = m_vectors.find(word);
        if (found == m_vectors.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<QString, std::vector<double>> m_vectors;
};

} // namespace scrivla::test
