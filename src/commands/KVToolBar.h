#pragma once
// The user toolbar as read from "toolbar.xml": one button per entry in file order, each with its
// kind, caption, command and icon; a Container carries sub-entries that drop down as a menu.
// The model places and draws nothing: the main window sizes the buttons, loads their images and
// wires their clicks.

#include "controls/KVImageButton.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QDomElement;

enum TKVToolButtonType : int {
    tbtInternalCommand = 0,
    tbtUserCommand = 1, // also every word of the file that is none of the four
    tbtSeparator = 2,
    tbtContainer = 3,
};

// Buttons whose command the main window treats apart from the plain click.
enum TKVToolButtonRole : int {
    tbrNone,
    tbrFavorites, // drops down the favourites menu
    tbrBack,      // enabled and hinted by the panes' history
    tbrForward,
    tbrRecycleBin, // click with Shift or Ctrl chooses delete or shred
};

class TKVToolButtonInfo
{
public:
    TKVToolButtonInfo() = default;
    TKVToolButtonInfo(TKVToolButtonType Type, const QString &Name, const QString &Command,
                      const QString &Icon);
    TKVToolButtonInfo(const TKVToolButtonInfo &) = delete;
    TKVToolButtonInfo &operator=(const TKVToolButtonInfo &) = delete;

    void Clear();
    // Throws std::out_of_range for an index outside 0 .. GetCount()-1.
    TKVToolButtonInfo *GetSubItems(int Index) const;
    int GetCount() const { return int(FSubItems.size()); }
    int AddSubItem(std::unique_ptr<TKVToolButtonInfo> Item);

    QString Command;
    QString Icon; // may hold "$(SKINDIR)"
    QString Name; // the caption; for an internal command, empty means its display name
    TKVToolButtonType ButtonType = tbtInternalCommand;

private:
    std::vector<std::unique_ptr<TKVToolButtonInfo>> FSubItems;
};

// The kind for a word of the attribute "type" (without regard to case); other words: UserCommand.
TKVToolButtonType StrToButtonType(const QString &Text);
QString ButtonTypeToStr(TKVToolButtonType Type);
// The special role of an internal-command entry by its command (without regard to case).
TKVToolButtonRole KVToolButtonRole(const TKVToolButtonInfo &Info);

class TKVToolButton : public TKVImageButton
{
    Q_OBJECT
public:
    explicit TKVToolButton(QWidget *Owner = nullptr);

    TKVToolButtonInfo Info;
    bool AlignRight = false;
};

class TKVToolBar
{
public:
    // Buttons are created as children of Owner (when given) so that a window closing first takes
    // them along; the model only keeps guarded references and deletes what is left itself.
    explicit TKVToolBar(QWidget *Owner = nullptr);
    ~TKVToolBar();
    TKVToolBar(const TKVToolBar &) = delete;
    TKVToolBar &operator=(const TKVToolBar &) = delete;

    void Clear();
    int Add(TKVToolButton *Button); // takes the button over
    // Throws std::out_of_range for an index outside 0 .. GetCount()-1; null when the owner
    // window already deleted the button.
    TKVToolButton *GetButtons(int Index) const;
    int GetCount() const { return int(FButtons.size()); }
    QWidget *Owner() const { return FOwner; }

    // Replaces the buttons by those of the file and writes the file back when old command names
    // were renamed (not when it would come out over 1 MB: the reason is then in Errors()). False,
    // with the buttons kept, the file untouched and the reason in Errors(), when the file is
    // missing, not a regular file, over 1 MB, nested more than 32 elements deep or not well-formed
    // XML.
    bool LoadFromFile(const QString &Path);
    // Writes the model as a toolbar file, whole, through a temporary file. False when a text holds
    // a character XML cannot carry, or the file cannot be written.
    bool SaveToFile(const QString &Path);
    // The toolbar a new user starts with (the content of the shipped default file).
    void LoadDefaults();
    const QStringList &Errors() const { return FErrors; }
    bool Modified() const { return FModified; }

    int LeftMargin = 4;
    int RightMargin = 6;
    int TopMargin = 4;

private:
    TKVToolButton *NewButton();

    std::vector<QPointer<TKVToolButton>> FButtons;
    QPointer<QWidget> FOwner;
    bool FModified = false;
    QStringList FErrors;
};

// Fills a button or a sub-entry from an entry element; Modified is set when an old command name
// was rewritten (in the element too, so that the document can be saved back).
TKVToolButton *CreateToolButton(QDomElement &Node, QWidget *Owner, bool &Modified);
std::unique_ptr<TKVToolButtonInfo> CreateToolButtonInfo(QDomElement &Node, bool &Modified);
