#pragma once
// The JSON value type alone, for headers that only name it
// (`json::Json toJson() const;`). Source files that read or write JSON
// include Json.h.

#include <nlohmann/json_fwd.hpp>

namespace scrivla::json {

using Json = nlohmann::ordered_json;

// A whole value as JSON bytes, for templates in headers that only name it;
// complete in Json.h, so the file that instantiates one includes that.
template <typename T> struct BytesCodec;

} // namespace scrivla::json
