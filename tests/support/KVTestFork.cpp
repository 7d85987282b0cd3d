/*
 * Runs a callback in a forked child and turns the child's wait status into a plain exit code.
 */
#include "KVTestFork.h"

#include <sys/wait.h>
#include <unistd.h>

int KVRunForked(const std::function<void()> &Fn)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        Fn();
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
