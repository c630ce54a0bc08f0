#pragma once
// The signed-in account as the hosted service describes it ("v1/account").

#include "ScrivlaCore/PreDraft/PreDraftUsage.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

#include <optional>

namespace scrivla {

struct ServiceAccount {
    std::optional<QString> ownerID; // the account's stable owner key, 64 lower-case hexadecimal digits
    std::optional<QString> email;
    std::optional<PreDraftUsage> preDraftUsage; // today's pre-draft counts

    bool operator==(const ServiceAccount&) const = default;

    // A present owner id has the owner-key form; present usage is valid.
    bool valid() const;

    static ServiceAccount fromJson(const json::Json& value);
};

} // namespace scrivla
