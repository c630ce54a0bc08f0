#include "ReplyTextValidation.h"

#include "ScrivlaCore/Support/Regex.h"

namespace scrivla::ReplyTextValidation {

namespace {

// A line holding only the label, optionally followed by ".", ")" or ":".
Regex headingLine(const QString& label)
{
    return Regex(QStringLiteral("(?im)^\\s*") + label + QStringLiteral("[.):]?\\s*$"));
}

bool containsLabelPair(const Regex& first, const Regex& second, const QString& text)
{
    return first.contains(text) && second.contains(text);
}

} // namespace

bool containsAlternativeDrafts(const QString& text)
{
    static const Regex optionA = headingLine(QStringLiteral("(?:A|(?:Option|Version)\\s*A)"));
    static const Regex optionB = headingLine(QStringLiteral("(?:B|(?:Option|Version)\\s*B)"));
    static const Regex natural = headingLine(QStringLiteral("Natural"));
    static const Regex alternative = headingLine(QStringLiteral("Alternative"));
    return containsLabelPair(optionA, optionB, text) || containsLabelPair(natural, alternative, text);
}

} // namespace scrivla::ReplyTextValidation
