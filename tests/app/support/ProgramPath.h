#pragma once

#include <QString>

namespace scrivla::test {

// The program built beside these tests. Only one file names its path, so the
// compiler cache reuses every other test file in another checkout.
QString programPath();
// The program signed in to the stand-in service (`tests/app/shots/`).
QString shotsProgramPath();
// A library the program can be started with (LD_PRELOAD) whose opens of one
// file wait in the kernel (`tests/preload/HoldOpen.cpp`).
QString holdOpenLibraryPath();

} // namespace scrivla::test
