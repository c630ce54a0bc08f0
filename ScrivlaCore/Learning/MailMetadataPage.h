#pragma once
// One answer of the metadata script: the folder's count when it was read,
// and its positions in Mail's order. After the first page, the first entry
// repeats the last position already counted. Not stored.

#include "ScrivlaCore/Support/Error.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace scrivla {

struct MailMessageMetadata {
    int id = 0;
    // The date sent; absent when Mail gave none.
    std::optional<QDateTime> date;
    bool deleted = false;
    bool operator==(const MailMessageMetadata&) const = default;
};

struct MailMetadataPage {
    int total = 0;
    std::vector<MailMessageMetadata> messages;
    bool operator==(const MailMetadataPage&) const = default;
};

enum class MailIndexErrorCase { changed, invalidPage };
QString userMessage(MailIndexErrorCase code);

class MailIndexError : public CaseError<MailIndexErrorCase> {
public:
    using CaseError::CaseError;
};

} // namespace scrivla
