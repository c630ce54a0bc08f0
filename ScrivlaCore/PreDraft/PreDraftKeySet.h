#pragma once
// A set of keys in its stored form: a list written in sorted order, so equal
// sets write equal bytes.

#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace scrivla::PreDraftKeySet {

inline QStringList sorted(const QSet<QString>& keys)
{
    QStringList list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list;
}

inline QSet<QString> fromList(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace scrivla::PreDraftKeySet
