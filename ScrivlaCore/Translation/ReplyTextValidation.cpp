#include "ReplyTextValidation.h"

#include "ScrivlaCore/Support/Regex.h"

namespace scrivla::ReplyTextValidation {

namespace {

// A line holding only the label, optionally followed by ".", ")" or ":".
// The white space around it is kept inside the line: found anywhere, the
// label line is found on its own line as well, and a run of line breaks is
// not walked again from each of its line starts.
Regex headingLine(const QString& label)
{
    const QString space = QStringLiteral("[\\s&&[^\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]]*");
    return Regex(QStringLiteral("(?im)^") + space + label + QStringLiteral("[.):]?") + space + QStringLiteral("$"));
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
