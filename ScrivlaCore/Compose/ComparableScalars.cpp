/*
 * Walks the UTF-16 text once, joining surrogate pairs before each scalar is dropped, replaced or
 * kept; "a", U+00A0, U+200B, "b" becomes "a b".
 */
#include "ComparableScalars.h"

namespace scrivla {

std::u32string comparableScalars(const QString& text)
{
    std::u32string scalars;
    scalars.reserve(std::size_t(text.size()));
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype index = 0; index < text.size(); ++index) {
        char32_t scalar = data[index];
        // The bounds check comes before the look ahead; D83D DE00 becomes 1F600 and uses up both
        // units.
        if (QChar::isHighSurrogate(scalar) && index + 1 < text.size() && QChar::isLowSurrogate(data[index + 1])) {
            scalar = QChar::surrogateToUcs4(data[index], data[index + 1]);
            ++index;
        }
        switch (scalar) {
        case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: case 0xFFFC:
            continue;
        case 0x00A0:
            scalars.push_back(U' ');
            continue;
        default:
            scalars.push_back(scalar);
        }
    }
    return scalars;
}

} // namespace scrivla
