#pragma once
// Archives made at test time, with any names and links the test wants (hostile ones included).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TFixtureEntry
{
    enum Type { File, Folder, Symlink, Hardlink };
    TFixtureEntry(const char *name, const QByteArray &data = {}, Type kind = File, const QString &target = {},
                  qint64 mtime = 1700000000, int mode = 0644)
        : Name(QString::fromUtf8(name)), Data(data), Kind(kind), Target(target), MTime(mtime), Mode(mode)
    {}
    TFixtureEntry(const QString &name, const QByteArray &data = {}, Type kind = File,
                  const QString &target = {}, qint64 mtime = 1700000000, int mode = 0644)
        : Name(name), Data(data), Kind(kind), Target(target), MTime(mtime), Mode(mode)
    {}
    QString Name;
    QByteArray Data;
    Type Kind = File;
    QString Target; // links
    qint64 MTime = 1700000000;
    int Mode = 0644;
};

// Format: "zip", "7z", "tar", "tar.gz", "tar.xz". A password makes an encrypted ZIP (AES-256 unless
// Traditional). False when the library refused.
bool MakeArchive(const QString &Path, const QString &Format, const std::vector<TFixtureEntry> &Entries,
                 const QByteArray &Password = QByteArray(), bool Traditional = false);

// Every file and folder below Root as "relative/path" (folders with a trailing "/"), sorted.
QStringList TreeOf(const QString &Root);

// Runs a short Python script (the system's /usr/bin/python3) with Args; its standard output, or a
// null array when it could not run or failed. Fixtures that need a byte patched are made this way.
QByteArray RunPython(const QString &Script, const QStringList &Args = {});

// Runs a program in Folder (empty: the current one); true when it started and exited with 0.
bool RunTool(const QString &Program, const QStringList &Args, const QString &Folder = QString());
