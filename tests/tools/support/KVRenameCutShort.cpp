/*
 * Runs a multi-rename in a separate worker program and reports whether that program ended at its
 * first progress report. The caller passes the plan folder, the rules joined by newlines and then
 * each file name as byte arguments. The worker decodes them from the same positions and builds the
 * manager from them. It exits with 0 from the progress callback, or with 1 if Run returns without
 * ever reporting.
 */
#include "support/KVRenameCutShort.h"

#include "support/KVTestWork.h"
#include "tools/rename/KVRenameManager.h"

#include <QFile>

#include <unistd.h>

namespace {

QByteArrayList encodeNames(const QStringList &Names)
{
    QByteArrayList bytes;
    for (const QString &name : Names)
        bytes << QFile::encodeName(name);
    return bytes;
}

QStringList decodeNames(const QByteArrayList &Bytes)
{
    QStringList names;
    for (const QByteArray &bytes : Bytes)
        names << QFile::decodeName(bytes);
    return names;
}

} // namespace

// Arguments: the plan folder, the rules one to a line, then the files.
KV_TEST_WORK(renameCutShort)
{
    Korvabine::TKVRenameManager m;
    m.PlanFolder = QFile::decodeName(Args.value(0));
    m.SetFiles(decodeNames(Args.mid(2)));
    for (const QByteArray &rule : Args.value(1).split('\n'))
        m.AddAction(Korvabine::TKVRenameAction::FromPresetLine(QString::fromUtf8(rule)));
    // Leaving from inside the first report stops the rename half done; _exit skips destructors and
    // exit handlers, so nothing tidies up after it.
    m.OnProgress = [](Korvabine::TKVRenameManager *) { ::_exit(0); };
    m.Run();
    ::_exit(1);
}

bool KVRenameCutShort(const QString &PlanFolder, const QStringList &Files, const QStringList &Rules,
                      QString *Output)
{
    const TKVWorkDone done = KVRunWork(
        "renameCutShort",
        QByteArrayList{QFile::encodeName(PlanFolder), Rules.join(u'\n').toUtf8()} + encodeNames(Files));
    *Output = done.Output;
    return done.Ended && done.ExitCode == 0;
}
