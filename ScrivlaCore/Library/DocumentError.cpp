/*
 * Maps each document error case to the sentence meant for the user. The limits are written out in
 * the sentences, so a changed constant, such as the 4 documents and 40,000 characters of
 * DocumentContext, has to be changed here as well.
 */
#include "DocumentError.h"

#include "Platform/Keychain/Keychain.h"

namespace scrivla {

QString userMessage(DocumentErrorCase code)
{
    // Without a default label, a compiler that checks enum switches can point out a case added to
    // the enum but not here.
    switch (code) {
    case DocumentErrorCase::unsupported:
        return QStringLiteral("Choose a PDF, Word (.docx), text, Markdown, RTF, PNG, JPEG, or HEIC file.");
    case DocumentErrorCase::tooLarge:
        return QStringLiteral("Choose a file smaller than 10 MB.");
    case DocumentErrorCase::unreadable:
        return QStringLiteral("This document couldn’t be read. Try exporting it as a PDF or text file.");
    case DocumentErrorCase::lockedPDF:
        return QStringLiteral("Unlock this PDF in a PDF viewer and save a copy before importing it.");
    case DocumentErrorCase::tooManyPages:
        return QStringLiteral("Choose a PDF with no more than 40 pages.");
    case DocumentErrorCase::noText:
        return QStringLiteral("No readable text was found. Try a clearer scan or a text version.");
    case DocumentErrorCase::tooMuchText:
        return QStringLiteral("A document can contain up to 60,000 characters. Import a shorter section.");
    case DocumentErrorCase::contextTooLong:
        return QStringLiteral("Choose up to 4 reference documents with 40,000 characters in total. Open an item in the Library to shorten its saved text if needed.");
    case DocumentErrorCase::libraryFull:
        return QStringLiteral("Your local library is full. Remove a document before adding another.");
    case DocumentErrorCase::damagedLibrary:
        return QStringLiteral("Your document library couldn’t be opened. The saved file has been left untouched.");
    case DocumentErrorCase::libraryLocked:
        return QStringLiteral("Unlock Scrivla’s local reference library in your keyring to continue. Your saved data has not been replaced.");
    case DocumentErrorCase::libraryBusy:
        return QStringLiteral("The reference library is reading or saving. Try capturing again when it finishes.");
    // The wording comes from the platform layer, so that this case reads the same as the keychain
    // code's own message.
    case DocumentErrorCase::noSecretStore: return platform::noSecretStoreMessage();
    }
    // Reached just for a value outside the listed cases; the caller then gets a null string.
    return {};
}

} // namespace scrivla
