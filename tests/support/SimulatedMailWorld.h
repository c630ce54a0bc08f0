#pragma once
// A simulated machine for tests that meet Mail: a workspace where this
// program runs (bundle "com.corvane.mac"), the simulated Mail installed in it
// (not running until launched), a test clock that Mail's slow answers move as
// if the caller had waited and that runs Mail's timers and current date, and
// an in-memory pasteboard that Mail's Paste, Copy and Cut use.
//
//   SimulatedMailWorld world;
//   auto reply = world.openReply();              // Mail in front, a reply window
//   world.mail->setFault(reply.body, u"AXValue"_s, {.delay = 200ms});
//   Accessibility& ax = *world.mail;             // what the code under test gets

#include "Platform/Pasteboard/InMemoryPasteboard.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Support/Clock.h"

#include <memory>
#include <optional>
#include <vector>

namespace scrivla::test {

struct SimulatedMailWorld {
    SimulatedMailWorld();

    // A message from "Bob Sender" with a question, to answer in tests.
    static platform::SimulatedMail::Message sampleMessage();
    // Launches Mail in front and opens a reply to `sampleMessage`, with the
    // caret at the start of the body (which has the focus).
    platform::SimulatedMail::ComposeWindow openReply();

    // Ann's account (id `accountID`) with its "Inbox".
    static inline const QString accountID = QStringLiteral("4C1F3B2A-8D6E-4F70-9A1B-2C3D4E5F6A7B");
    struct Inbox {
        platform::SimulatedMail::MailboxID mailbox = 0;
        // Mail's ids of the messages filed, in order.
        std::vector<platform::SimulatedMail::MessageID> messages;
        platform::SimulatedMail::ViewerWindow viewer;
    };
    // Launches Mail in front, files `messages` in Ann's inbox and opens a
    // viewer on it with the messages at the indexes `selected` selected.
    Inbox openInbox(const std::vector<platform::SimulatedMail::Message>& messages,
                    const std::vector<std::size_t>& selected);

    TestClock clock;
    std::shared_ptr<platform::InMemoryWorkspace> workspace;
    std::shared_ptr<platform::SimulatedMail> mail;
    std::shared_ptr<platform::InMemoryPasteboard> pasteboard = std::make_shared<platform::InMemoryPasteboard>();

    // The pasteboard's plain text; absent when it holds none.
    std::optional<QString> pasteboardText() const;
};

} // namespace scrivla::test
