/*
 * Builds rename test folders from a list of names and reads them back as one sorted list. Each
 * file holds its own name, so the contents show where every file's bytes ended up.
 */
#include "KVRenameTestFolder.h"

#include "operations/KVFileIO.h"
#include "operations/KVFolderWalk.h"
#include "support/KVTestFiles.h"

#include <QDir>

using namespace Korvabine;

QStringList KVMakeNamedFiles(const QString &Dir, const QStringList &Names)
{
    QStringList paths;
    for (const QString &n : Names) {
        const QString p = KVJoinPath(Dir, n);
        if (n.endsWith('/'))
            QDir().mkpath(p);
        else
            KVWriteTestFile(p, n.toUtf8());
        // The trailing slash is dropped so a folder's path looks like any other path.
        paths.append(n.endsWith('/') ? p.chopped(1) : p);
    }
    return paths;
}

QStringList KVFolderContents(const QString &Dir)
{
    std::vector<TKVDirEntry> entries;
    KVListFolder(Dir, entries);
    QStringList r;
    for (const TKVDirEntry &e : entries)
        r.append(e.IsFolder ? e.Name + '/'
                            : e.Name + '=' + QString::fromUtf8(KVReadTestFile(KVJoinPath(Dir, e.Name))));
    r.sort();
    return r;
}
