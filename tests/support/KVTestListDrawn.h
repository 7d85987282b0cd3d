#pragma once
// Whether a file list shows what its entries hold now: its picture as drawn equals the picture it
// draws from scratch. A list that kept an old picture after its texts changed fails.

#include "panes/filelist/KVFileListView.h"

#include <QImage>

inline bool KVListDrawnUpToDate(Kvfilelistview::TKVCustomFileListView *List)
{
    const QImage shown = List->grab().toImage();
    List->Repaint();
    return List->grab().toImage() == shown;
}
