#pragma once
// The scalars of a Mail draft text as two versions of it are compared:
// characters an editor inserts unseen are dropped and the no-break space reads
// as a space, so a text read back from Mail equals the text written into it.
// Nothing else changes: no folding, composition or trimming.

#include <QString>

#include <string>

namespace scrivla {

// U+200B–U+200D, U+2060, U+FEFF and U+FFFC are dropped; U+00A0 becomes
// U+0020. A lone surrogate stays as its own value.
std::u32string comparableScalars(const QString& text);

} // namespace scrivla
