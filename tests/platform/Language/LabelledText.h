#pragma once
// Texts with their names marked, and what a name tagger makes of them:
//   [[...]]  a name where mail puts names: after a greeting, after a sign-off,
//            after a title
//   {{...}}  any other person, organisation or place name
// Every other word is an ordinary word, which must stay.

#include "Platform/Language/IcuWordTokenizer.h"
#include "Platform/Language/NameTagger.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

namespace scrivla::test {

struct LabelledText {
    struct Label {
        qsizetype start = 0;
        qsizetype end = 0;
        bool byPosition = false;
    };
    QString id;
    QString text;
    std::vector<Label> labels;
    // Where not empty, the only ordinary words counted: those these ranges
    // hold (the words a text was made for; none for an empty range).
    std::vector<std::pair<qsizetype, qsizetype>> counted = {};

    // Adds a line with its marks to the text.
    void append(QStringView line)
    {
        using namespace Qt::StringLiterals;
        for (qsizetype at = 0; at < line.size();) {
            const QStringView rest = line.mid(at);
            const bool byPosition = rest.startsWith(u"[["_s);
            if (byPosition || rest.startsWith(u"{{"_s)) {
                const qsizetype close = line.indexOf(byPosition ? u"]]"_s : u"}}"_s, at + 2);
                EXPECT_GT(close, at) << id.toStdString();
                if (close < 0)
                    return;
                const QStringView name = line.mid(at + 2, close - at - 2);
                labels.push_back({text.size(), text.size() + name.size(), byPosition});
                text += name;
                at = close + 2;
            } else {
                text += line[at++];
            }
        }
    }
};

// What a tagger found of a text's names and replaced of its other words.
struct TaggedCounts {
    int byPosition = 0;
    int byPositionFound = 0;
    int others = 0;
    int othersFound = 0;
    int words = 0;
    int wordsTagged = 0;

    TaggedCounts& operator+=(const TaggedCounts& more)
    {
        byPosition += more.byPosition;
        byPositionFound += more.byPositionFound;
        others += more.others;
        othersFound += more.othersFound;
        words += more.words;
        wordsTagged += more.wordsTagged;
        return *this;
    }
    int names() const { return byPosition + others; }
    int namesFound() const { return byPositionFound + othersFound; }
};

// Tags the text and counts each name as found when every character of it
// lies in a reported range; prints what was missed and replaced, with
// `language` and the text's id, when `report`.
inline TaggedCounts countTagged(const platform::NameTagger& tagger, const LabelledText& mail,
                                const std::string& language, bool report = true)
{
    TaggedCounts counts;
    std::vector<std::pair<qsizetype, qsizetype>> tagged;
    tagger.enumerateNames(mail.text, [&tagged](const platform::TaggedName& name) {
        tagged.emplace_back(name.start, name.start + name.length);
        return true;
    });
    const auto isTagged = [&tagged](qsizetype at) {
        return std::any_of(tagged.begin(), tagged.end(),
                           [at](const auto& range) { return at >= range.first && at < range.second; });
    };
    for (const LabelledText::Label& label : mail.labels) {
        bool found = true;
        for (qsizetype at = label.start; at < label.end; ++at)
            found = found && (mail.text[at].isSpace() || isTagged(at));
        (label.byPosition ? counts.byPosition : counts.others) += 1;
        (label.byPosition ? counts.byPositionFound : counts.othersFound) += found ? 1 : 0;
        if (!found && report)
            std::cout << "[ missed   ] " << language << " " << mail.id.toStdString() << ": "
                      << mail.text.mid(label.start, label.end - label.start).toStdString() << "\n";
    }
    platform::IcuWordTokenizer().enumerateWords(mail.text, [&](qsizetype start, qsizetype length) {
        const auto inLabel = [&](const LabelledText::Label& label) {
            return start < label.end && start + length > label.start;
        };
        const auto inCounted = [&](const std::pair<qsizetype, qsizetype>& range) {
            return start < range.second && start + length > range.first;
        };
        if (std::any_of(mail.labels.begin(), mail.labels.end(), inLabel)
            || (!mail.counted.empty() && std::none_of(mail.counted.begin(), mail.counted.end(), inCounted)))
            return true;
        ++counts.words;
        bool hit = false;
        for (qsizetype at = start; at < start + length; ++at)
            hit = hit || isTagged(at);
        if (hit) {
            ++counts.wordsTagged;
            if (report)
                std::cout << "[ replaced ] " << language << " " << mail.id.toStdString() << ": "
                      << mail.text.mid(start, length).toStdString() << "\n";
        }
        return true;
    });
    return counts;
}

} // namespace scrivla::test
