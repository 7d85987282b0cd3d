#pragma once
// Makes temporary folders drives for the folder tree: paths below a registered folder belong to it,
// each drive gets its own cache name, and invalid-data messages are collected instead of shown.
// Everything is put back when the guard goes, also after a failed check.

#include "panes/tree/KVTreeItems.h"
#include "shell/KVDriveList.h"

#include <QString>
#include <QStringList>
#include <deque>

class TKVTreeTestDrive
{
public:
    struct TDrive
    {
        QString Root;
        int Type;
        bool Writable;
        bool Ready;
    };

    TKVTreeTestDrive()
    {
        auto &d = Kvfoldertreeview::KVTreeDrives();
        d.RootPath = [this](const QString &Path) { return Find(Path).Root; };
        d.DriveType = [this](const QString &Root) { return Find(Root).Type; };
        d.IsDriveReady = [this](const QString &Root) { return Find(Root).Ready; };
        d.RootWritable = [this](const QString &Root) { return Find(Root).Writable; };
        d.CacheName = [this](const QString &Root) {
            for (size_t i = 0; i < FDrives.size(); ++i)
                if (FDrives[i].Root == Root)
                    return QStringLiteral("0000%1").arg(i, 4, 16, QLatin1Char('0')).toUpper();
            return QString();
        };
        Kvfoldertreeview::ShowInvalidTreeData = [this](const QString &Text) { Messages.append(Text); };
    }
    ~TKVTreeTestDrive()
    {
        Kvfoldertreeview::ResetTreeDrives();
        Kvfoldertreeview::ShowInvalidTreeData = nullptr;
    }
    TKVTreeTestDrive(const TKVTreeTestDrive &) = delete;
    TKVTreeTestDrive &operator=(const TKVTreeTestDrive &) = delete;

    TDrive &Add(const QString &Root, int Type = pruvoShell::DRIVE_FIXED, bool Writable = true)
    {
        FDrives.push_back({Root, Type, Writable, true});
        return FDrives.back();
    }

    QStringList Messages;

private:
    TDrive Find(const QString &Path) const
    {
        TDrive best{QString(), pruvoShell::DRIVE_NO_ROOT_DIR, false, false};
        for (const TDrive &d : FDrives)
            if ((Path == d.Root || Path.startsWith(d.Root + QLatin1Char('/'))) &&
                d.Root.size() > best.Root.size())
                best = d;
        return best;
    }

    std::deque<TDrive> FDrives;
};
