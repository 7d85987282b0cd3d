#pragma once
// Every user option of the program, as public fields named after their keys in "korvabine.ini",
// and the side lists that outlive a run. Per-pane options are two-element arrays indexed by the
// pane (0 left, 1 right). Interface thread only.

#include "settings/KVDestPathHistory.h"
#include "settings/KVFolderFavorites.h"
#include "settings/KVTabSetting.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class TKVFontSetting
{
public:
    enum : quint8 { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    QString name;
    int size = 0;
    quint8 style = 0;
};

// Persistence mask: which settings files LoadFromFile/SaveToFile handle; 0 means all of them.
namespace KVSettingFiles {
constexpr int Main = 0x01;         // "korvabine.ini"
constexpr int DriveHistory = 0x02; // "history_drive.save"
constexpr int CmdHistory = 0x04;   // "history_cmd.save"
constexpr int Favorites = 0x08;    // "favorits.save"
constexpr int DestHistory = 0x10;  // "history_dest.save"
constexpr int Tabs = 0x20;         // "tabs.save"
constexpr int ExeHistory = 0x40;   // "history_exe.save"
constexpr int All = 0x7F;
} // namespace KVSettingFiles

class TKorvabineSetting
{
public:
    explicit TKorvabineSetting(const QString &UserDir);
    ~TKorvabineSetting();
    TKorvabineSetting(const TKorvabineSetting &) = delete;
    TKorvabineSetting &operator=(const TKorvabineSetting &) = delete;

    QString userdir;
    QStringList cmdhistory;
    std::unique_ptr<TKVDestPathHistory> desthistory;
    QStringList exehistory;   // name=program path
    QStringList drivehistory; // drive root=last folder
    std::unique_ptr<TKVFolderFavorites> favorites;
    std::array<QString, 5> WF;

    int left = 10, top = 10, width = 800, height = 600, maximized = 0;
    // The main file held the window's bounds when it was read; without them a first start fits
    // the window to the screen. Not a key of its own.
    bool hasbounds = false;
    std::array<int, 2> viewwidth{50, 50}, treewidth{120, 120};
    std::array<bool, 2> showtree{false, false};
    qint16 lastfocus = 0;
    bool dualview = true, stoolbar = true, sbuttonbar = true, sfolderinfobar = true, sfileinfobar = true,
         sextinfobar = true, svertbar = true, sdrivebtns = false, saddressbar = true;
    bool usewndalpha = false;
    int wndalpha = 255;
    QString skin;
    bool hidewhenminimized = false;
    struct TTreeWnd
    {
        int left, top, width, height;
    } treewnd{10, 10, 580, 450};
    bool tmaximized = false, tmainwndsize = true, tfileinroot = false;
    int titemwidth = 130;
    bool tshowhidden = false, tshowicon = true;
    int tfullrefreshlevel = 8;
    qint16 charcase = 0;
    bool showicon = true;
    TKVFontSetting listfont, treefont;
    bool showdrivelist = true, showcolline = true, showrowline = false, attachext = false;
    qint16 linespace = 0;
    bool usemenualpha = true;
    QString dateformat, timeformat;
    bool usedateage = true;
    qint16 sizeformat = 0;
    bool thousandsseparator = true;
    int thumbsize = 120;
    bool showfiletype = true, confirmdrop = true, delconfirm = true, renamewithext = true,
         selectfolder = false, explorermenu = false;
    QChar shortcutkey; // 0 for none
    bool remreadonly = true, savedrivefolders = true;
    int esckey = 0;
    bool completesound = true;
    int defdelbtn = 2;
    bool showdelbtn = true;
    int mufcount = 10;
    bool useextarc = false, checkupdate = true, useION = true, runonce = false, playwav = true,
         hanshdrive = false, uselogsort = true, usetab = true;
    qint16 defdest = 0;
    bool overlay = true;
    qint16 pathclick = 0;
    bool usecopyhandler = false;
    QString copyhandler;
    bool autosavesettings = true;
    // The update feed and the maker's home page (HTTPS addresses); empty: no update check.
    QString updateurl, homepage;
    // The maker's help page, language download page, file-extension lookup page (HTTPS addresses)
    // and contact e-mail address; empty: the command says it is not set.
    QString helpurl, languagesurl, fileinfourl, contactemail;
    std::array<qint16, 2> sort{1, 1};
    std::array<bool, 2> sortdesc{false, false};
    std::array<qint16, 2> foldersort{0, 0};
    std::array<bool, 2> foldersortdesc{false, false};
    std::array<qint16, 2> viewstyle{0, 0}, scrollstep{2, 2};
    std::array<bool, 2> alwaysshowsize{false, false};
    std::array<qint16, 2> listcolumn{0, 0};
    std::array<bool, 2> usestartpath{false, false};
    std::array<QString, 2> startpath, lastpath;
    std::array<bool, 2> showhidden{false, false};
    std::unique_ptr<TKVTabSetting> tabsetting;
    QString textviewer, texteditor, rarprog, sevenzprog, arjprog, alzprog;
    qint16 arcformat = 1, arccomplevel = 1;
    QString path_documents, path_pictures, path_musics, path_videos, path_downloads;
    int lang = 0;
    std::array<QString, 18> funckeys;

    // Read or write the files the mask selects (0: all), in the order main file, drive history,
    // favourites, command history, destination history, program history, tabs. Each file's path is
    // FileName when it is not empty, else the file's own name in userdir. A file that fails does not
    // stop the others; the result is false and Errors() names every failure of the call.
    // A file of userdir that exists but cannot be read, or a main file in which no setting of ours
    // is found, fails; it is then left out of every later save to userdir until a load reads it.
    bool LoadFromFile(int Mask, const QString &FileName);
    bool SaveToFile(int Mask, const QString &FileName);
    // The files of userdir (mask bits) whose last load failed.
    int LoadFailedFiles() const { return FLoadFailed; }
    bool LoadFile(int Mask) { return LoadFromFile(Mask, QString()); }
    bool UpdateFile(int Mask) { return SaveToFile(Mask, QString()); }
    const QStringList &Errors() const { return FErrors; }

    // The last folder shown under a drive root (a mount point), else the root itself.
    QString GetDrivePath(const QString &Drive) const;
    // Remembers the folder as the last one shown under the root of its file system.
    void SetDrivePath(const QString &Path);
    void ClearDrivePath() { drivehistory.clear(); }
    QString GetWorkFolders(int Index) const { return WF[size_t(Index)]; }
    void SetWorkFolders(int Index, const QString &Folder) { WF[size_t(Index)] = Folder; }
    QString GetFuncKeyDisplayName(int Slot) const;
    QString GetFuncKeyCommand(int Slot) const;
    void AddExeHistory(const QString &Path);

    // Finds the mount point holding a path; replaceable so that callers and tests can supply
    // their own drive list.
    std::function<QString(const QString &Path)> RootOfPath;

private:
    QString FilePath(const QString &FileName, const char *OwnName) const;
    bool LoadMain(const QString &Path);
    QStringList MainLines() const;
    void AddError(const QString &Error);

    QStringList FErrors;
    int FLoadFailed = 0;
};

namespace Korvabine {
// Lines of "korvabine.ini".
QString WriteInteger(const QString &Key, int Value);
QString WriteText(const QString &Key, const QString &Text);
QString WriteFont(const QString &Key, const TKVFontSetting &Font);
// A font as the comma text ReadFont takes: the face name in double quotes, the size, the style bits.
QString FontText(const TKVFontSetting &Font);
// Takes a font from its text only when the text holds exactly three comma fields.
void ReadFont(const QString &Text, TKVFontSetting &Font);
// What a program is called where no name is given: its file name without folder and extension.
QString KVProgramDisplayName(const QString &Program);
// What a function-key text is called: its "[name]", else an internal command's caption, else its
// program's display name.
QString KVFuncKeyDisplayName(const QString &Text);

// The one settings object; the main window creates it, loads it, and deletes it at exit.
inline TKorvabineSetting *KZSetting = nullptr;
} // namespace Korvabine
