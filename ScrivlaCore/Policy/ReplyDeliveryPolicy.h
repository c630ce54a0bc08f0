#pragma once
// Decides, once a generation has finished and its suggestions are verified,
// which suggestion is selected and whether it goes into Mail without review.

#include "ScrivlaCore/Context/ReplyVerificationReport.h"

#include <QList>

#include <optional>

namespace scrivla::ReplyDeliveryPolicy {

// What started the generation.
enum class Trigger { user, shortcut, background, preview };

struct Completion {
    std::optional<qsizetype> selectedIndex; // absent when there are no suggestions
    bool insertDirectly = false;

    bool operator==(const Completion&) const = default;
};

// `reports` holds one entry per suggestion, in suggestion order; absent where
// the suggestion has not been verified.
Completion completion(const QList<std::optional<ReplyVerificationReport>>& reports, bool directInsertion,
                      Trigger trigger);

// A reply the user asked for may go in whatever its check found; one nobody
// asked for only when the check found it ready.
bool allowsDirectInsertion(const std::optional<ReplyVerificationReport>& report, bool userRequested);

} // namespace scrivla::ReplyDeliveryPolicy
