/*
 * Base defaults: GetDirList empties List and fails; DoAfterGetList fires OnAfterGetList when set.
 */
#include "panes/sources/FileListEnumerator.h"

bool TKVFileListEnumerator::GetDirList(const QString &, QStringList &List)
{
    List.clear();
    return false;
}

void TKVFileListEnumerator::DoAfterGetList(Kvfilelistview::TKVFileList *List)
{
    if (auto call = OnAfterGetList) call(this, List);
}
