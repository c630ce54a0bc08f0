#pragma once
// One library item: an imported document or a saved screen capture. Only its
// text is kept.

#include "CaptureKind.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>

namespace scrivla {

struct ReferenceDocument {
    QUuid id;
    QString name;
    // The file the document was imported from.
    std::optional<QString> originalName;
    QString text;
    // When the item was saved; retention counts from it.
    QDateTime importedAt;
    bool usedOCR = false;
    // Present exactly for saved captures.
    std::optional<CaptureKind> captureKind;
    std::optional<bool> automaticUse;
    // A set: order does not matter for equality, and it is written sorted.
    std::optional<std::set<QString>> allowedAccountIDs;
    std::optional<bool> sharedAcrossAccounts;

    static constexpr qsizetype maximumLibraryCount = 300;
    static constexpr qsizetype maximumNameLength = 200;
    static constexpr qsizetype maximumTextLength = 60'000;
    static constexpr qsizetype maximumAccountCount = 100;
    static constexpr qsizetype maximumAccountIDLength = 500;

    ReferenceDocument() = default;
    // Sets the given fields as passed, without trimming or checks.
    ReferenceDocument(QUuid id, QString name, QString text, QDateTime importedAt, bool usedOCR);

    // An absent optional equals only another absent one.
    bool operator==(const ReferenceDocument&) const = default;

    bool isCapture() const { return captureKind.has_value(); }

    // Throws DocumentError(tooMuchText) for every rule it breaks.
    void validate() const;
    // The text in NFC with every run of white space folded to one space and
    // none at either end; the key that refuses a second copy of a text.
    QString contentIdentity() const;
    bool isAvailable(const QString& accountID) const;
    bool isAssigned() const;

    json::Json toJson() const;
    static ReferenceDocument fromJson(const json::Json& value);
};

} // namespace scrivla
