/*
 * Runs KVFileChecksum on the worker thread and keeps its text and error for the window to read
 * after finished(), polling the stop flag between blocks.
 */
#include "tools/checksum/KVChecksumThread.h"

#include "tools/checksum/KVChecksum.h"

TChecksumThread::TChecksumThread(const QString &FileName, int Kind, QObject *Parent)
    : QThread(Parent), FileName(FileName), Kind(Kind)
{}

TChecksumThread::~TChecksumThread()
{
    Terminate();
    wait();
}

void TChecksumThread::run()
{
    const Korvabine::TKVChecksumResult result =
        Korvabine::KVFileChecksum(FileName, Kind, [this] { return !FTerminated.load(); });
    Checksum = result.Text;
    Error = result.Error;
}
