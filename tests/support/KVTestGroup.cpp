#include "support/KVTestGroup.h"

#include "support/KVTestWatchdog.h"
#include "support/KVTestWork.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {
// Filled by static initialisers, so built on first use.
std::map<std::string, KVTestGroup::TRun> &Entries()
{
    static std::map<std::string, KVTestGroup::TRun> entries;
    return entries;
}

std::string Current;
} // namespace

namespace KVTestGroup {

bool Register(const char *File, TRun Run)
{
    std::string name = File;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    if (!Entries().emplace(name, Run).second) {
        std::fprintf(stderr, "two tests are named %s\n", name.c_str());
        std::abort();
    }
    return true;
}

const char *CurrentName()
{
    return Current.c_str();
}

} // namespace KVTestGroup

int main(int argc, char *argv[])
{
    // A test's work for another process or user (support/KVTestWork.h): no test and no watchdog.
    if (KVTestWork::Asked(argc, argv)) KVTestWork::Run(argc, argv);
    const auto found = argc > 1 ? Entries().find(argv[1]) : Entries().end();
    if (found == Entries().end()) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]\ntests:\n", argv[0]);
        for (const auto &[name, run] : Entries())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    Current = found->first;
    // The test sees its own name as the program and the rest as Qt Test's options.
    argv[1] = argv[0];
    const TKVTestWatchdog watchdog;
    return found->second(argc - 1, argv + 1);
}
