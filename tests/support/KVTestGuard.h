#pragma once
// A scoped guard that puts global overrides back on every exit of a test function, also when a
// check fails and returns early. The keepers below cover the program's global hooks; each is
// inline, so a test links only the layers whose hooks it keeps.
//
//   TKVRestoreGuard guard;
//   KVKeepSystemPaths(guard, fixturePaths);   // the drive tables
//   KVKeepGlobalLang(guard, &lang);           // the text lookup

#include <functional>
#include <utility>
#include <vector>

class TKVRestoreGuard
{
public:
    TKVRestoreGuard() = default;
    ~TKVRestoreGuard()
    {
        // Last kept, first restored, so overrides of one hook nest.
        for (auto it = FRestore.rbegin(); it != FRestore.rend(); ++it)
            (*it)();
    }
    TKVRestoreGuard(const TKVRestoreGuard &) = delete;
    TKVRestoreGuard &operator=(const TKVRestoreGuard &) = delete;

    void Add(std::function<void()> Restore) { FRestore.push_back(std::move(Restore)); }
    // Saves what Get gives now and hands it back to Set at the end.
    template <typename Get, typename Set> void Keep(Get &&GetNow, Set &&SetBack)
    {
        auto saved = GetNow();
        Add([saved = std::move(saved), SetBack = std::forward<Set>(SetBack)] { SetBack(saved); });
    }

private:
    std::vector<std::function<void()>> FRestore;
};
