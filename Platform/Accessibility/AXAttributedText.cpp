/*
 * Stores text beside a list of attribute runs and edits both together. Two rules tie them: run
 * lengths add up to the text's size, and after normalize() runs are non-empty and neighbours
 * differ in attributes. Equal content therefore has one form, which the defaulted operator==
 * relies on. insert() and remove() are put together from mid() and append().
 */
#include "AXAttributedText.h"

#include <algorithm>

namespace scrivla::platform {

AXAttributedText::AXAttributedText(QString text, Attributes attributes) : m_text(std::move(text))
{
    // Empty text yields a run of length 0, which normalize() drops, so no text means no runs.
    m_runs.push_back(Run{m_text.size(), std::move(attributes)});
    normalize();
}

AXAttributedText::Attributes AXAttributedText::attributesAt(qsizetype position) const
{
    qsizetype start = 0;
    for (const Run& run : m_runs) {
        if (position >= start && position < start + run.length)
            return run.attributes;
        start += run.length;
    }
    return {};
}

AXAttributedText AXAttributedText::mid(qsizetype position, qsizetype length) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    // Uses the position already clamped, so the upper bound cannot be negative and position +
    // length cannot overflow below.
    length = std::clamp<qsizetype>(length, 0, m_text.size() - position);
    AXAttributedText result;
    result.m_text = m_text.mid(position, length);
    qsizetype start = 0;
    for (const Run& run : m_runs) {
        // Overlap of run and request: with runs of 5 and 4 units, mid(3, 4) takes 3 to 5 and 5 to
        // 7, giving two runs of 2.
        const qsizetype from = std::max(start, position);
        const qsizetype to = std::min(start + run.length, position + length);
        if (to > from)
            result.m_runs.push_back(Run{to - from, run.attributes});
        start += run.length;
    }
    result.normalize();
    return result;
}

void AXAttributedText::append(const AXAttributedText& other)
{
    m_text += other.m_text;
    m_runs.insert(m_runs.end(), other.m_runs.begin(), other.m_runs.end());
    normalize();
}

void AXAttributedText::insert(qsizetype position, const AXAttributedText& other)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    // Built apart from *this, because the tail is still read from the unchanged text after `other`
    // is appended.
    AXAttributedText result = mid(0, position);
    result.append(other);
    result.append(mid(position, m_text.size() - position));
    *this = std::move(result);
}

void AXAttributedText::remove(qsizetype position, qsizetype length)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    length = std::clamp<qsizetype>(length, 0, m_text.size() - position);
    AXAttributedText result = mid(0, position);
    result.append(mid(position + length, m_text.size() - position - length));
    *this = std::move(result);
}

void AXAttributedText::normalize()
{
    std::vector<Run> merged;
    for (Run& run : m_runs) {
        if (run.length <= 0)
            continue;
        // Compares with the last kept run, so equal runs meet even when an empty one stood between
        // them: lengths 2, 0, 3 become 5.
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    m_runs = std::move(merged);
}

} // namespace scrivla::platform
