// Preloaded into the program by tests: every open of the file named by
// SCRIVLA_TEST_HOLD_OPEN waits in the kernel, as on a drive that does not
// answer, until the named pipe SCRIVLA_TEST_HOLD_GATE has a writer. Before
// waiting it creates the file SCRIVLA_TEST_HOLD_MARK, so the test knows that
// an open waits.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

OpenFunction realOpen()
{
    static const auto function = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return function;
}

OpenAtFunction realOpenAt()
{
    static const auto function = reinterpret_cast<OpenAtFunction>(dlsym(RTLD_NEXT, "openat"));
    return function;
}

void waitIfHeld(const char* path)
{
    const char* held = getenv("SCRIVLA_TEST_HOLD_OPEN");
    const char* gate = getenv("SCRIVLA_TEST_HOLD_GATE");
    const char* mark = getenv("SCRIVLA_TEST_HOLD_MARK");
    if (!held || !gate || !path || strcmp(path, held) != 0)
        return;
    if (mark) {
        const int marked = realOpen()(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (marked >= 0)
            close(marked);
    }
    // A named pipe opened for reading waits until it has a writer.
    const int waited = realOpen()(gate, O_RDONLY | O_CLOEXEC);
    if (waited >= 0)
        close(waited);
}

mode_t modeOf(int flags, va_list arguments)
{
    const bool needsMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return needsMode ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    waitIfHeld(path);
    return realOpen()(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    waitIfHeld(path);
    return realOpenAt()(folder, path, flags, mode);
}

// The same functions under their large-file names.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

} // extern "C"
