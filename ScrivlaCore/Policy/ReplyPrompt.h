#pragma once
// The fixed texts of the reply generation contract: the prompt's version
// label and the system instructions for drafting replies on the user's
// behalf. The instructions are plain ASCII, one paragraph per section joined
// by single line feeds.

#include <QString>

namespace scrivla::ReplyPrompt {

const QString& version();
const QString& instructions();

} // namespace scrivla::ReplyPrompt
