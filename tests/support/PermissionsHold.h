#pragma once
// File permissions as a person's account meets them. Root reads and searches
// whatever the permissions say (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so a
// test of a folder that cannot be searched or a file that cannot be read runs,
// in a process that has that override, once more in a child process of the
// same test program that gave it up before anything else: such a test runs
// as root and as a normal user alike, never skipped.

#include <functional>

namespace scrivla::test {

// Whether file permissions bind this process.
bool permissionsHold();

// Runs the current test once more in a child process where permissions hold;
// its failures, and a skip, fail this test. Call where `permissionsHold()` is
// false, from the test's own thread.
void rerunWherePermissionsHold();

// Runs `call` on a thread of its own that has given up root's right to
// change another user's file as its owner (CAP_FOWNER) and the override of
// file permissions, so a mode change of another user's folder fails there
// as it does for a person. Capabilities belong to a thread: the rest of the
// process keeps its own. Whether the thread could give them up.
bool runWithoutOwnersRights(const std::function<void()>& call);

// The test main's first step, before any thread starts: in that child,
// gives the override up.
void giveUpPermissionOverrideWhenAsked();

} // namespace scrivla::test
