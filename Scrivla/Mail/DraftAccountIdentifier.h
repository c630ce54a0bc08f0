#pragma once
// Which learned Mail account a draft is written from, judged by the
// addresses in its From text. Matching is by whole address, ignoring letter
// case: a plan for "ann@x.com" does not claim "Joann <joann@x.com>".

#include <QString>
#include <QStringList>

#include <vector>

namespace scrivla::DraftAccountIdentifier {

// A learned account: its identifier and its folder's addresses.
struct Plan {
    QString identifier;
    QStringList addresses;
};

// The addresses written in a From text ("Ann <ann@x.com>", "ann@x.com"),
// lower-cased, in order.
QStringList addresses(const QString& fromText);

// The identifier of the one plan with an address of `fromText`; empty when
// none or several match.
QString identify(const QString& fromText, const std::vector<Plan>& plans);

} // namespace scrivla::DraftAccountIdentifier
