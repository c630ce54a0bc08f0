#pragma once
// One labelled value found in a capture.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>

namespace scrivla {

struct CaptureField {
    QString label;
    QString value;
    bool needsReview = false;

    bool operator==(const CaptureField&) const = default;

    json::Json toJson() const;
    static CaptureField fromJson(const json::Json& value);
};

} // namespace scrivla
