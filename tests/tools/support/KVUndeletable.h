#pragma once
// A file that cannot be deleted for as long as the guard lives: immutable where the file system and
// the process allow it (root), else its folder closed for writing (any other user).

#include <QString>

class TKVUndeletable
{
public:
    explicit TKVUndeletable(const QString &Path);
    ~TKVUndeletable();
    TKVUndeletable(const TKVUndeletable &) = delete;
    TKVUndeletable &operator=(const TKVUndeletable &) = delete;
    // False when neither way worked here: the test has nothing to show.
    bool Ok() const { return FHow != 0; }
    // True when the file itself is held and its folder stays writable.
    bool Immutable() const { return FHow == 1; }

private:
    QString FPath;
    int FHow = 0; // 1 immutable, 2 folder closed
};
