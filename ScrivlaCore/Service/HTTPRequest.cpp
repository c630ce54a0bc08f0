/*
 * Finds and sets header fields by a linear scan that ignores letter case: setting "accept" after
 * "Accept" replaces the value but keeps the first spelling and the field's place in the list.
 */
#include "HTTPRequest.h"

#include <algorithm>

namespace scrivla {

namespace {
bool sameField(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

void HTTPRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    const auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& field) { return sameField(field.first, name); });
    if (it != headers.end())
        it->second = value;
    else
        headers.append({name, value});
}

std::optional<QByteArray> HTTPRequest::header(const QByteArray& name) const
{
    for (const auto& [field, value] : headers)
        if (sameField(field, name))
            return value;
    return std::nullopt;
}

} // namespace scrivla
