#pragma once
// The preferences dialog: eight pages of options bound to the settings object, which it edits in
// place on Apply and OK only, and a private copy of the list colour map edited on its colour page.
// The dialog saves no file: Apply hands the settings and the colour map to OnApplySettings (the
// main window applies and saves them) and leaves the dialog open; OK closes with 1 and the caller
// applies them; Cancel closes with 2 and changes nothing that Apply did not already hand over.

#include "panes/filelist/KVFileColorMap.h"

#include <QDialog>
#include <QGroupBox>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TKVFontSetting;
class TKorvabineSetting;
namespace Korvabine {
struct TKVFuncKeyRow;
}

// A group of radio buttons read and set by item index, -1 when none is checked.
class TKVRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TKVRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent);
    int ItemIndex() const;
    void SetItemIndex(int Index);
    QList<QRadioButton *> Buttons;

private:
    QButtonGroup *FGroup;
};

class TfPreferences : public QDialog
{
    Q_OBJECT
public:
    explicit TfPreferences(QWidget *Owner = nullptr);
    ~TfPreferences() override;

    // Takes the settings object to edit (not owned) and a copy of ColorMap (may be null), fills the
    // pages and runs the dialog modally: 1 after OK, 2 after Cancel or closing.
    int Execute(TKorvabineSetting *Settings, const Kvfilelistview::TKVFileColorMap *ColorMap);
    // The same without the modal run, for callers that show the dialog themselves.
    void Prepare(TKorvabineSetting *Settings, const Kvfilelistview::TKVFileColorMap *ColorMap);
    void LoadFromSetting();
    void SaveToSetting();
    // The dialog's colour map: what Apply hands over, and what the caller applies after OK.
    Kvfilelistview::TKVFileColorMap *ColorMap() const { return FColorMap.get(); }

    // Apply: the settings object holds the dialog's values; the owner applies them with this
    // colour map and saves both (the main window's apply-settings step), before Apply returns.
    std::function<void(Kvfilelistview::TKVFileColorMap *ColorMap)> OnApplySettings;
    // The function-key command editor: edits a display name and a command, true on OK. Without
    // it the list's Edit does nothing.
    std::function<bool(QWidget *Owner, QString &Name, QString &Command)> OnEditFunction;
    // Pickers; each defaults to the desktop's dialog.
    std::function<QString(const QString &Start)> OnSelectFolder;
    std::function<QString(const QString &InitialFile, const QString &Filter)> OnChooseProgram;
    std::function<bool(TKVFontSetting &Font)> OnChooseFont;
    std::function<QString(bool Save, const QString &Folder)> OnChooseColorFile;

    // Handlers.
    void btnOkClick();
    void btnApplyClick();
    void btnFontClick(int Tag);
    void cbViewStyle1Change();
    void cbViewStyle2Change();
    void cbDefDelBtnChange();
    void chkShowDeleteButtonClick();
    void btnEditFuncClick();
    void btnFuncDeleteClick();
    void BrowseStartPathClick(int Tag);
    void BrowseSystemPathClick(int Tag);
    void BrowseExtProgramClick(int Tag);

    // The colour page.
    void ExtColorsToStrings();
    void UpdateExtColor();
    void lbBasicColorDblClick();
    void lbExtColorDblClick();
    void btnAddColorClick();
    void btnEditColorClick();
    void btnDelColorClick();
    void btnSaveColorMapClick();
    void btnImportColorClick();
    // The page's own split: the pieces between separators, empty pieces skipped.
    static void Explode(const QString &Text, QChar Separator, QStringList &List);

    QTabWidget *PageControl;
    QWidget *tsDisplay, *tsTree, *tsColor, *tsOption, *tsExtProgram, *tsPath, *tsFunctionKey, *tsEtc;
    QPushButton *btnApply, *btnOk, *btnCancel;

    // File List.
    TKVRadioGroup *rgCharCase;
    QLabel *lListFontValue;
    QPushButton *btnListFont;
    QCheckBox *chkShowIcon, *chkDriveList, *chkShowColLine, *chkShowRowLine, *chkUseLogicalSort;
    QSpinBox *udLineSpace, *udThumbSize;
    QComboBox *cbViewStyle1, *cbViewStyle2, *cbSort1, *cbSort2, *cbColumn1, *cbColumn2;
    QCheckBox *chkAlwaysShowSize1, *chkAlwaysShowSize2, *chkScrollStep1, *chkScrollStep2;
    QCheckBox *chkSortDesc1, *chkSortDesc2, *chkShowHidden1, *chkShowHidden2;
    QComboBox *cbDateFormat, *cbTimeFormat, *cbSizeFormat;
    QCheckBox *chkUseDateAge, *chkThousandsSeparator, *chkAttachExt;

    // Folder Tree.
    QCheckBox *chkTreeMainWndSize, *chkTreeFileInRoot, *chkTreeShowHidden, *chkTreeShowIcon;
    QSpinBox *udTreeItemWidth;
    QLabel *lTreeFontValue;
    QPushButton *btnTreeFont;

    // Color.
    QLabel *lBasicColor, *lExtColor, *lHelp;
    QListWidget *lbBasicColor, *lbExtColor;
    QPushButton *btnAddColor, *btnEditColor, *btnDelColor, *btnSaveColorMap, *btnImportColor;
    QColorDialog *ColorDialog;

    // Option.
    QCheckBox *chkSelectAllFolder, *chkExplorerMenu, *chkUseExtArcProgram, *chkRemoveReadOnly,
        *chkDriveFolders, *chkConfirmDrop, *chkCompleteSound, *chkPlayWave, *chkUseTab, *chkShowDeleteButton;
    QComboBox *cbDefDelBtn, *cbESC;

    // Programs (browse tags 0 to 5).
    QLineEdit *eARJ, *eRAR, *e7Z, *eALZ, *eViewer, *eEditor;
    QPushButton *btnBrowse7, *btnBrowse8, *btnBrowse9, *btnBrowse10, *btnBrowse11, *btnBrowse12;

    // Path (system folders: tags 0 to 4; start folders: tags 0 and 1).
    QLineEdit *ePathDocuments, *ePathPictures, *ePathMusic, *ePathVideos, *ePathDownloads;
    QPushButton *btnBrowse3, *btnBrowse4, *btnBrowse5, *btnBrowse6, *btnBrowseDownloads;
    QCheckBox *chkStartPath1, *chkStartPath2;
    QLineEdit *eStartPath1, *eStartPath2;
    QPushButton *btnBrowse1, *btnBrowse2;

    // Function Key.
    QTreeWidget *lvFunctionKey;
    QPushButton *btnEditFunc, *btnFuncDelete;

    // Etc.
    QSpinBox *udMostUsedFolder;
    QLineEdit *eActivateKey;
    QCheckBox *chkCheckUpdate, *chkUseION, *chkRunOnce, *chkHanShiftDrive, *chkHideWhenMinimized,
        *chkAlphaWindow, *chkMenuAlpha;
    QSlider *tbAlphaValue;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void reject() override;

private:
    void BuildDisplayPage();
    void BuildTreePage();
    void BuildColorPage();
    void BuildOptionPage();
    void BuildProgramPage();
    void BuildPathPage();
    void BuildFunctionKeyPage();
    void BuildEtcPage();
    void ViewStyleChange(QComboBox *Style, QCheckBox *AlwaysShowSize, QCheckBox *ScrollStep);
    void FillFunctionKeys();
    void SaveFunctionKeys();
    void SetFuncKeyRow(QTreeWidgetItem *Item, const Korvabine::TKVFuncKeyRow &Row);
    QString SelectFolder(const QString &Start);
    void BasicColorChanged();
    bool AskColor(Kvfilelistview::TKVColor &Color);

    TKorvabineSetting *FSetting = nullptr;
    std::unique_ptr<Kvfilelistview::TKVFileColorMap> FColorMap;
    // The list font (0) and the tree font (1) as the settings file writes them; the labels show
    // them as a person reads them.
    QString FFontTexts[2];
};

namespace Korvabine {
// The options command: runs the dialog over Settings with a copy of ColorMap. Apply hands the
// edited map to ApplySettings while the dialog stays open; OK hands it over once more after the
// dialog has closed; Cancel hands nothing. EditFunction is the function-key command editor.
// Returns the dialog's result (1 OK, 2 Cancel).
int KVShowPreferences(
    QWidget *Owner, TKorvabineSetting *Settings, const Kvfilelistview::TKVFileColorMap *ColorMap,
    const std::function<void(Kvfilelistview::TKVFileColorMap *ColorMap)> &ApplySettings,
    const std::function<bool(QWidget *Owner, QString &Name, QString &Command)> &EditFunction = {});
} // namespace Korvabine
