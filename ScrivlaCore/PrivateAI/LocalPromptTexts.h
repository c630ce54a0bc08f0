#pragma once
// The texts of the on-device reply prompt: what the model is told, the
// frame of its data, the fixed values of the prompt data and the patterns
// that recognise parts of the user's note and of the thread.

#include <QString>

namespace scrivla::LocalPromptTexts {

// The standing instructions, in English.
const QString& englishInstructions();
// The standing instructions, in German.
const QString& germanInstructions();
const QString& englishDataHeading();
const QString& germanDataHeading();
const QString& englishNoteHeading();
const QString& germanNoteHeading();
// The same for every composition mode; begins with its own blank line.
const QString& englishClosing();
const QString& germanNewEmailClosing();
const QString& germanReplyClosing();
const QString& englishLanguageRequirement();
const QString& germanLanguageRequirement();
const QString& automaticStyleDefaults();
const QString& adaptiveLengthDefault();
const QString& briefLengthDefault();
const QString& detailedLengthDefault();
// Begins with a space.
const QString& defaultsSentence();
// Stands in for the tone text when no tone is recognised.
const QString& conversationTone();
// Begins with a space.
const QString& brevitySentence();
const QString& newEmailMode();
const QString& replyExpansionMode();
const QString& recipientNamePolicy();
const QString& brevityPattern();
const QString& negativeInstructionPattern();
const QString& attributionPattern();

// The compact model's system texts, and the formal examples appended for a formal reply.
const QString& compactEnglishInstructions();
const QString& compactGermanInstructions();
// Both additions begin with two line feeds.
const QString& compactEnglishFormalAddition();
const QString& compactGermanFormalAddition();
// The instructions of the editing pass.
const QString& englishEditingInstructions();
const QString& germanEditingInstructions();

} // namespace scrivla::LocalPromptTexts
