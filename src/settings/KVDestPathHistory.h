#pragma once
// The folders that copies and moves went to, with use counts and last use, and their file
// "history_dest.save".

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class TKVDestPath
{
public:
    QString Path; // without a trailing "/" unless it is "/"
    int UseCount = 0;
    QDateTime LastUse; // local time; invalid when new
};

enum TKVDestPathSortType { dpsMostUsed = 0, dpsLatestUsed = 1 };

// Reads the time written into the history: the fields sit at fixed places ("yyyy/MM/dd HH:mm:ss"),
// any single character may separate them. An invalid QDateTime when the text is no valid time.
QDateTime KVStrToDateTime(const QString &Text);

class TKVDestPathHistory
{
public:
    TKVDestPathHistory() = default;

    int GetCount() const { return int(FList.size()); }
    TKVDestPath *GetDest(int Index) const { return FList.at(size_t(Index)).get(); }
    // One use of a folder: the first equal entry counts up, else a new entry goes to the end.
    void Add(const QString &Path);
    // Removes the first entry equal to the path, written with or without its trailing "/".
    void DeletePath(const QString &Path);
    // dpsMostUsed: least used first; dpsLatestUsed: most recent first; other values do nothing.
    void Sort(int SortType);
    void Clear() { FList.clear(); }

    // Appends the file's entries younger than the age limit; nothing when the file does not exist.
    // An older file is rewritten at once.
    bool LoadFromFile(const QString &FileName, QString *Error = nullptr);
    // Writes the entries whose folder exists; a path with a tab or line break cannot stand in its
    // line and is left out of the file (both kinds stay in memory).
    bool SaveToFile(const QString &FileName, QString *Error = nullptr) const;

    int MaxAgeDays() const { return FMaxAgeDays; }

private:
    std::vector<std::unique_ptr<TKVDestPath>> FList;
    const int FMaxAgeDays = 60;
};
