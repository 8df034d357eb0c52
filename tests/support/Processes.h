#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace compactra::testing {

// A process id that no process holds any more.
inline pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace compactra::testing
