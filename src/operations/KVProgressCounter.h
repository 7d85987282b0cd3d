#pragma once
// The file and byte counters of a file job and what the progress window shows of them. Headless:
// the job's worker changes the counters, the window reads a snapshot.

#include "core/KVProgressSink.h"

#include <QString>
#include <QtGlobal>

namespace Korvabine {

class TKVProgressCounter
{
public:
    void Reset();

    // A file (or an entry moved whole) is about to be worked: the "(n)" text, then one more done.
    QString StartFile();
    // A chunk of the current file: Transferred of Size. True when the whole percentage changed.
    bool FileProgress(quint64 Size, quint64 Transferred);
    // Bytes counted as done without being copied (skipped, failed, moved by a rename).
    // True when the whole percentage changed.
    bool AddDone(quint64 Bytes);
    // Raises the done counters to at least the given values (a folder counts in full).
    bool RaiseTo(quint64 Bytes, int Count);

    // -1 while the byte total is 0.
    int Percent() const;
    quint64 RemainingBytes() const { return FTotalBytes > FDoneBytes ? FTotalBytes - FDoneBytes : 0; }

    int FTotalCount = 0;
    int FDoneCount = 0;
    quint64 FTotalBytes = 0;
    quint64 FDoneBytes = 0;
    quint64 FBaseBytes = 0;

private:
    bool SetDone(quint64 Value);
};

// The shell's short byte-size text ("1.5 MB").
QString KVShortSizeText(quint64 Bytes);

} // namespace Korvabine
