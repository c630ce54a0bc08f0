/*
 * Turns the case held by the state into its two display texts, worked out on every call by
 * visiting the variant with one lambda per case. There is no catch-all lambda, so a case added to
 * `Value` fails to compile until both methods have a text for it.
 */
#include "AssistantState.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

namespace {

// Merges the lambdas into one visitor. The using declaration puts their call operators into a
// single overload set; without it a call would be ambiguous between the bases.
template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

} // namespace

QString AssistantState::title() const
{
    return std::visit(Overloaded{
                          [](const Ready&) { return u"Ready to assist"_s; },
                          [](const Attention&) { return u"Manual insertion"_s; },
                          [](const Working&) { return u"Working"_s; },
                          [](const Failure&) { return u"Needs attention"_s; },
                          [](const Paused&) { return u"Paused"_s; },
                          [](const PermissionRequired&) { return u"Permission needed"_s; },
                          [](const MailClosed&) { return u"Mail is closed"_s; },
                          [](const Idle&) { return u"Waiting for Mail"_s; },
                          [](const Observing&) { return u"Checking draft"_s; },
                      },
                      m_value);
}

// Attention and Failure return their stored message unchanged, so an empty message gives an empty
// detail. Every lambda has to return a QString, as `std::visit` demands one common result type.
QString AssistantState::detail() const
{
    return std::visit(Overloaded{
                          [](const Ready&) { return u"The active compose editor supports safe insertion."_s; },
                          [](const Attention& state) { return state.message; },
                          [](const Working&) { return u"You can cancel at any time."_s; },
                          [](const Failure& state) { return state.message; },
                          [](const Paused&) { return u"Resume when you’re ready."_s; },
                          [](const PermissionRequired&) { return u"Allow Accessibility to identify Mail’s compose editor."_s; },
                          [](const MailClosed&) { return u"Open Apple Mail to begin."_s; },
                          [](const Idle&) { return u"Focus a compose window in Apple Mail."_s; },
                          [](const Observing&) { return u"Checking the editor and insertion point."_s; },
                      },
                      m_value);
}

} // namespace scrivla
