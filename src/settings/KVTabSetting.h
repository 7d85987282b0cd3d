#pragma once
// The saved tabs of each pane and their file "tabs.save".

#include <QString>
#include <QStringList>
#include <vector>

class TKVTabSetting
{
public:
    explicit TKVTabSetting(int PaneCount);

    // Pane numbers are 0 to PaneCount - 1. A line is the tab strip's: caption, a tab, path.
    QStringList &GetTabs(int Pane) { return FTabs[size_t(Pane)]; }
    const QStringList &GetTabs(int Pane) const { return FTabs[size_t(Pane)]; }
    void Add(int Pane, const QString &Line) { FTabs[size_t(Pane)].append(Line); }
    void Clear(int Pane) { FTabs[size_t(Pane)].clear(); }
    void ClearAll();
    int Count(int Pane) const { return int(FTabs[size_t(Pane)].size()); }
    QString GetTab(int Pane, int Index) const { return FTabs[size_t(Pane)].at(Index); }
    int PaneCount() const { return FPaneCount; }

    // Builds a tab line that reads back as the same tab: tabs and line breaks in the caption become
    // blanks; a path with a line break cannot be stored and gives an empty result.
    static QString MakeLine(const QString &Caption, const QString &Path);

    // Nothing happens when the file does not exist. An older file is rewritten at once.
    bool LoadFromFile(const QString &FileName, QString *Error = nullptr);
    // Lines that could not be read back as the same tab (a line break, or the form of a pane line)
    // are left out of the file.
    bool SaveToFile(const QString &FileName, QString *Error = nullptr) const;

private:
    int FPaneCount;
    std::vector<QStringList> FTabs;
};
