#pragma once
// A simulated machine for tests that meet Mail: a workspace where this
// program runs (bundle "com.corvane.mac"), the simulated Mail installed in it
// (not running until launched), a test clock that Mail's slow answers move as
// if the caller had waited, and an in-memory pasteboard text that Mail's
// Paste, Copy and Cut use.
//
//   SimulatedMailWorld world;
//   auto reply = world.openReply();              // Mail in front, a reply window
//   world.mail->setFault(reply.body, u"AXValue"_s, {.delay = 200ms});
//   Accessibility& ax = *world.mail;             // what the code under test gets

#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Support/Clock.h"

#include <memory>
#include <optional>

namespace scrivla::test {

struct SimulatedMailWorld {
    SimulatedMailWorld();

    // A message from "Bob Sender" with a question, to answer in tests.
    static platform::SimulatedMail::Message sampleMessage();
    // Launches Mail in front and opens a reply to `sampleMessage`, with the
    // caret at the start of the body (which has the focus).
    platform::SimulatedMail::ComposeWindow openReply();

    TestClock clock;
    std::shared_ptr<platform::InMemoryWorkspace> workspace;
    std::shared_ptr<platform::SimulatedMail> mail;
    std::optional<QString> pasteboardText;
};

} // namespace scrivla::test
