#pragma once
// Starts the built program as the desktop would for a sign-in callback URL,
// with its runtime folder set to `runtimeFolder`, and lets this thread's event
// loop run until it ends. Only in the app tests, which know the program.

#include <QString>

namespace scrivla::test {

// The program's exit code, or -1 when it did not end normally.
int launchProgramWithArgument(const QString& program, const QString& runtimeFolder, const QString& argument);

} // namespace scrivla::test
