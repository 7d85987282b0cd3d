/*
 * Helpers of the folder-tree window that work on the item tree or on side files without drawing.
 * The expand helpers change expanded flags between BeginUpdate and EndUpdate so the tree reacts
 * once to the whole change. The file readers get their bytes through KVReadSideFile and split them
 * into lines before parsing.
 */
#include "panes/tree/KVFolderTreeRules.h"

#include "panes/filelist/KVFileColorMap.h"
#include "panes/tree/KVTreeItems.h"
#include "settings/KVSettingsFile.h"
#include "shell/KVTextUtils.h"

#include <QStringConverter>

namespace Kvfoldertreeview {

void KVExpandByLevel(TKVTreeItems &Items, TKVTreeItem *Focused, int Levels)
{
    if (!Focused) return;
    Items.BeginUpdate();
    const int base = Focused->FLevel;
    for (TKVTreeItem *i = Focused; i; i = TKVTreeItems::NextItem(i)) {
        // The subtree ends at the first item that is not deeper than Focused.
        if (i != Focused && i->FLevel <= base) break;
        // Example with Focused at level 1 and Levels 2: levels 1 and 2 are expanded, and level 3
        // and below collapsed. Unread folders stay collapsed, and Levels 0 collapses Focused too.
        i->FExpanded = i->FLevel < base + Levels && !i->FUnscanned;
    }
    Items.EndUpdate();
}

bool KVExpandTree(TKVTreeItems &Items, bool Expand)
{
    // With fewer than three items it does nothing and returns false.
    if (Items.Count() < 3 || !Items.Root()) return false;
    Items.BeginUpdate();
    for (TKVTreeItem *i = Items.Root()->FFirstChild; i; i = i->FNextSibling) {
        if (Expand)
            i->Expand(true);
        else
            i->Collapse(true);
    }
    Items.EndUpdate();
    return true;
}

QStringList KVLoadTreeExcludes(const QString &File)
{
    QStringList out;
    // Regular files only: a pipe or a device in its place must not hang the window.
    QByteArray bytes;
    if (!Korvabine::KVReadSideFile(File, bytes)) return out;
    for (const QString &line : Korvabine::KVSplitLines(QString::fromUtf8(bytes))) {
        const QString path = line.trimmed();
        // Only absolute paths are kept, each one once; the sort follows.
        if (path.startsWith(QLatin1Char('/')) && !out.contains(path)) out.append(path);
    }
    out.sort();
    return out;
}

bool KVReadTreeColors(const QString &File, TKVTreeColorMap &Colors)
{
    QByteArray bytes;
    if (!Korvabine::KVReadSideFile(File, bytes)) return false;
    const auto bom = QStringConverter::encodingForData(bytes);
    // Without a byte-order mark, the bytes are read as UTF-16 little endian.
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf16LE));
    const QStringList lines = Korvabine::KVSplitLines(decoder.decode(bytes));
    auto value = [&](const char *Key) {
        for (const QString &l : lines) {
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            // Keys match without regard to case and the first matching line wins; a key with no
            // line gives black.
            if (eq >= 0 && l.left(eq).compare(QLatin1String(Key), Qt::CaseInsensitive) == 0)
                return Kvfilelistview::KVToQColor(Kvfilelistview::RGBStrToColor(l.mid(eq + 1), 0));
        }
        return QColor(Qt::black);
    };
    Colors.BackColor = value("KVTBACK");
    Colors.LineColor = value("KVTLINE");
    Colors.ForeColor = value("KVTFORE");
    Colors.FocusedColor = value("KVTFOCUSED");
    Colors.OpenedColor = value("KVTOPENED");
    Colors.HintColor = value("KVTHINT");
    return true;
}

QString KVDateFolderName(const QDate &Date, const QLocale &Locale)
{
    QString name = Locale.toString(Date, QLocale::ShortFormat);
    // Characters a file name cannot hold and control characters become dashes, so a slash used as
    // a date separator cannot split the name into folders.
    for (QChar &c : name)
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    return name;
}

QStringList KVSearchFolders(const TKVTreeItems &Items, const QString &Text)
{
    QStringList out;
    if (Text.isEmpty()) return out;
    // The root's name is its mount point, a path rather than a folder name.
    for (TKVTreeItem *i = Items.Root() ? TKVTreeItems::NextItem(Items.Root()) : nullptr; i;
         i = TKVTreeItems::NextItem(i))
        if (i->FName.contains(Text, Qt::CaseInsensitive)) out.append(i->GetFullPath());
    return out;
}

} // namespace Kvfoldertreeview
