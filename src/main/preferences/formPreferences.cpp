/*
 * Builds the eight-tab preferences dialog, loads a TKorvabineSetting into its widgets, and writes
 * them back. KVShowPreferences creates the dialog and sets its callbacks. Execute then stores the
 * settings pointer, copies the colour map and fills every page before running the dialog modally.
 * OK saves and ends with 1, Cancel and reject end with 2, and Apply saves and hands the dialog's
 * colour-map copy to OnApplySettings without closing. When set, the OnChooseFont, OnSelectFolder,
 * OnChooseProgram and OnEditFunction callbacks stand in for the built-in dialogs, and function-key
 * rows keep their saved fields in item data roles.
 */
#include "main/preferences/formPreferences.h"

#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/KorvabineUtils.h"
#include "main/preferences/KVPrefRules.h"
#include "settings/KorvabineSetting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

// A row of the function-key list remembers whether it has sub-items (an empty slot has none).
constexpr int HasSubItemsRole = Qt::UserRole + 1;
// The row's name as it is saved; the Name column may show a caption in its place.
constexpr int NameRole = Qt::UserRole + 2;

// Names the widget and returns the same pointer, so creating and naming fit in one expression.
template <typename W> W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

QCheckBox *Check(QWidget *Parent, const char *Name, const QString &Caption)
{
    return Named(new QCheckBox(Caption, Parent), Name);
}

// An editable combo gets NoInsert, so text the user types is never added to the item list.
QComboBox *Combo(QWidget *Parent, const char *Name, const QStringList &Items, bool Editable = false)
{
    auto *c = Named(new QComboBox(Parent), Name);
    c->setEditable(Editable);
    c->addItems(Items);
    if (Editable) c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QSpinBox *Spin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *s = Named(new QSpinBox(Parent), Name);
    s->setRange(Min, Max);
    s->setAlignment(Qt::AlignRight);
    return s;
}

QPushButton *Button(QWidget *Parent, const char *Name, const QString &Caption)
{
    return Named(new QPushButton(Caption, Parent), Name);
}

// A buddy links the label's mnemonic to the widget it captions.
QLabel *Label(QWidget *Parent, const QString &Caption, QWidget *Buddy = nullptr)
{
    auto *l = new QLabel(Caption, Parent);
    if (Buddy) l->setBuddy(Buddy);
    return l;
}

// A row of a path grid: its caption (or check box), an edit and the edit's narrow "..." button.
QLineEdit *BrowseRow(QGridLayout *Grid, int Row, QWidget *Caption, const char *EditName,
                     const char *BrowseName, QPushButton *&Browse)
{
    // The grid must already be set on a widget, because that widget becomes the parent of the new
    // edit and button.
    QWidget *parent = Grid->parentWidget();
    auto *edit = Named(new QLineEdit(parent), EditName);
    Browse = Button(parent, BrowseName, QStringLiteral("..."));
    Browse->setFixedWidth(32);
    // Only a QLabel caption gets the edit as buddy. The start-folder rows pass check boxes, which
    // stay unlinked.
    if (auto *label = qobject_cast<QLabel *>(Caption)) label->setBuddy(edit);
    Grid->addWidget(Caption, Row, 0);
    Grid->addWidget(edit, Row, 1);
    Grid->addWidget(Browse, Row, 2);
    return edit;
}

QVBoxLayout *PageLayout(QWidget *Page)
{
    auto *v = new QVBoxLayout(Page);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(4);
    return v;
}

void SetChecked(QCheckBox *Box, bool Value)
{
    Box->setChecked(Value);
}

void SetChoice(QComboBox *Combo, int Value)
{
    // KVChoiceToIndex turns the stored value into an index, given how many items the combo has.
    Combo->setCurrentIndex(KVChoiceToIndex(Value, Combo->count()));
}

// A combo's text without the completer's help: what the user typed or chose.
void SetComboText(QComboBox *Combo, const QString &Text)
{
    // On an editable combo this shows the stored text even when it matches none of the listed
    // items.
    Combo->setEditText(Text);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TKVRadioGroup

TKVRadioGroup::TKVRadioGroup(const QString &Caption, const QStringList &Items, QWidget *Parent)
    : QGroupBox(Caption, Parent), FGroup(new QButtonGroup(this))
{
    // Button ids equal their positions, so the group's checkedId is the item index.
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 4, 8, 4);
    v->setSpacing(2);
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items[i], this);
        // objectName() is read inside the constructor, before Named can rename the group. For
        // rgCharCase the buttons are therefore named by index alone.
        b->setObjectName(objectName() + QString::number(i));
        FGroup->addButton(b, i);
        v->addWidget(b);
        Buttons.append(b);
    }
}

int TKVRadioGroup::ItemIndex() const
{
    // QButtonGroup gives -1 when no button is checked.
    return FGroup->checkedId();
}

void TKVRadioGroup::SetItemIndex(int Index)
{
    // An in-range index checks that button, and the exclusive group unchecks the rest.
    if (Index >= 0 && Index < Buttons.size()) {
        Buttons[Index]->setChecked(true);
        return;
    }
    // No item: every button off, which a group that keeps one checked does not allow by itself.
    FGroup->setExclusive(false);
    for (QRadioButton *b : Buttons)
        b->setChecked(false);
    // Exclusivity is turned back on so that later clicks behave as a radio group again.
    FGroup->setExclusive(true);
}

// ------------------------------------------------------------------------------------------------
// TfPreferences: construction

TfPreferences::TfPreferences(QWidget *Owner) : QDialog(Owner), FColorMap(std::make_unique<TKVFileColorMap>())
{
    setObjectName(QStringLiteral("formPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    // The dialog has a fixed size. The tab widget and the three buttons below it are placed by
    // absolute geometry, not by a layout.
    setFixedSize(577, 512);

    PageControl = Named(new QTabWidget(this), "PageControl");
    PageControl->setGeometry(6, 6, 565, 462);
    // Each page is created as a tab in call order, so the order of these calls is the tab order.
    const auto page = [this](const char *Name, const char *Caption) {
        auto *w = Named(new QWidget(PageControl), Name);
        PageControl->addTab(w, QString::fromLatin1(Caption));
        return w;
    };
    tsDisplay = page("tsDisplay", "File List");
    tsTree = page("tsTree", "Folder Tree");
    tsColor = page("tsColor", "Color");
    tsOption = page("tsOption", "Option");
    tsExtProgram = page("tsExtProgram", "Programs");
    tsPath = page("tsPath", "Path");
    tsFunctionKey = page("tsFunctionKey", "Function Key");
    tsEtc = page("tsEtc", "Etc");
    // Every Build call fills the page widget made just above it, so the pages must exist first.
    BuildDisplayPage();
    BuildTreePage();
    BuildColorPage();
    BuildOptionPage();
    BuildProgramPage();
    BuildPathPage();
    BuildFunctionKeyPage();
    BuildEtcPage();
    PageControl->setCurrentIndex(0);

    btnApply = Button(this, "btnApply", QStringLiteral("&Apply"));
    btnOk = Button(this, "btnOk", QStringLiteral("&OK"));
    btnCancel = Button(this, "btnCancel", QStringLiteral("Cancel"));
    btnApply->setGeometry(323, 478, 80, 26);
    btnOk->setGeometry(407, 478, 80, 26);
    btnCancel->setGeometry(491, 478, 80, 26);
    btnOk->setDefault(true);
    connect(btnApply, &QPushButton::clicked, this, &TfPreferences::btnApplyClick);
    connect(btnOk, &QPushButton::clicked, this, &TfPreferences::btnOkClick);
    // Cancel ends with 2, the same result reject gives, while OK ends with 1. Callers such as
    // KVShowPreferences treat only 1 as accepted.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // The language manager runs last, once every widget has been created and named.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formPreferences"), this);
}

TfPreferences::~TfPreferences() = default;

void TfPreferences::BuildDisplayPage()
{
    QWidget *p = tsDisplay;
    auto *grid = new QGridLayout(p);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);

    // The page has two columns, stretched 4 to 5: the list column and the pane column.
    grid->addLayout(DisplayListColumn(p), 0, 0);
    grid->addLayout(DisplayPaneColumn(p), 0, 1);
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 5);

    // Tag 0 selects the list font in btnFontClick.
    connect(btnListFont, &QPushButton::clicked, this, [this] { btnFontClick(0); });
    // A change of view style switches the pane's size and scroll-step boxes on or off.
    connect(cbViewStyle1, &QComboBox::currentIndexChanged, this, &TfPreferences::cbViewStyle1Change);
    connect(cbViewStyle2, &QComboBox::currentIndexChanged, this, &TfPreferences::cbViewStyle2Change);
}

QBoxLayout *TfPreferences::DisplayListColumn(QWidget *p)
{
    auto *left = new QVBoxLayout;
    left->setSpacing(3);
    // Four choices. LoadFromSetting maps the stored case using this button count.
    rgCharCase =
        Named(new TKVRadioGroup(QStringLiteral("Charcase"),
                                {QStringLiteral("Normal"), QStringLiteral("Lower Case"),
                                 QStringLiteral("Upper Case"), QStringLiteral("Capitalize First Letter")},
                                p),
              "rgCharCase");
    left->addWidget(rgCharCase);
    auto *font = Named(new QGroupBox(QStringLiteral("Font"), p), "gbListFont");
    auto *fontRow = new QHBoxLayout(font);
    fontRow->setContentsMargins(8, 2, 8, 4);
    lListFontValue = Named(new QLabel(font), "lListFontValue");
    btnListFont = Button(font, "btnListFont", QStringLiteral("Change Font"));
    fontRow->addWidget(lListFontValue, 1);
    fontRow->addWidget(btnListFont);
    left->addWidget(font);
    chkShowIcon = Check(p, "chkShowIcon", QStringLiteral("Show Icon"));
    chkDriveList = Check(p, "chkDriveList", QStringLiteral("Show Drive List"));
    chkShowColLine = Check(p, "chkShowColLine", QStringLiteral("Show Grid Column Line"));
    chkShowRowLine = Check(p, "chkShowRowLine", QStringLiteral("Show Grid Row Line"));
    chkUseLogicalSort = Check(p, "chkUseLogicalSort", QStringLiteral("Use logical sort in file list"));
    chkAttachExt = Check(p, "chkAttachExt", QStringLiteral("Attach Extension to name"));
    for (QCheckBox *c :
         {chkShowIcon, chkDriveList, chkShowColLine, chkShowRowLine, chkUseLogicalSort, chkAttachExt})
        left->addWidget(c);
    auto *spins = new QGridLayout;
    // QSpinBox clamps loaded values to these ranges: 0 to 10 for line space, 64 to 300 for
    // thumbnail size.
    udLineSpace = Spin(p, "udLineSpace", 0, 10);
    udThumbSize = Spin(p, "udThumbSize", 64, 300);
    spins->addWidget(Label(p, QStringLiteral("Line Space:"), udLineSpace), 0, 0);
    spins->addWidget(udLineSpace, 0, 1);
    spins->addWidget(Label(p, QStringLiteral("Thumb Size:"), udThumbSize), 1, 0);
    spins->addWidget(udThumbSize, 1, 1);
    spins->setColumnStretch(2, 1);
    left->addLayout(spins);
    left->addStretch(1);
    return left;
}

QBoxLayout *TfPreferences::DisplayPaneColumn(QWidget *p)
{
    auto *right = new QVBoxLayout;
    right->setSpacing(3);
    const QStringList styles{QStringLiteral("Auto"), QStringLiteral("Names"), QStringLiteral("Details"),
                             QStringLiteral("Thumbnails")};
    const QStringList sorts{QStringLiteral("None"),    QStringLiteral("by Name"),
                            QStringLiteral("by Type"), QStringLiteral("by Size"),
                            QStringLiteral("by Time"), QStringLiteral("by Attributes"),
                            QStringLiteral("by Color")};
    const QStringList columns{QStringLiteral("Auto"),     QStringLiteral("1 Column"),
                              QStringLiteral("2 Column"), QStringLiteral("3 Column"),
                              QStringLiteral("4 Column"), QStringLiteral("5 Column"),
                              QStringLiteral("6 Column")};
    // Builds one pane's group and hands its widgets back through the reference parameters. Object
    // names get the pane number as a suffix, for example cbViewStyle1 and chkShowHidden2. The grid
    // has Style and Column on row 0, Sort and Descend on row 1, the two size and scroll boxes on
    // row 2, and Hidden across row 3.
    const auto paneGroup = [&](int Pane, QComboBox *&Style, QComboBox *&Sort, QCheckBox *&Desc,
                               QComboBox *&Column, QCheckBox *&Size, QCheckBox *&Step, QCheckBox *&Hidden) {
        // The pane number is built as bytes so it can be appended to the Latin-1 name literals.
        const QByteArray n = QByteArray::number(Pane);
        auto *g = new QGroupBox(Pane == 1 ? QStringLiteral("Left Pane") : QStringLiteral("Right Pane"), p);
        g->setObjectName(QStringLiteral("gbPane%1").arg(Pane));
        auto *gl = new QGridLayout(g);
        gl->setContentsMargins(8, 2, 8, 4);
        gl->setVerticalSpacing(2);
        Style = Combo(g, ("cbViewStyle" + n).constData(), styles);
        Sort = Combo(g, ("cbSort" + n).constData(), sorts);
        Desc = Check(g, ("chkSortDesc" + n).constData(), QStringLiteral("Descend"));
        Column = Combo(g, ("cbColumn" + n).constData(), columns);
        Size = Check(g, ("chkAlwaysShowSize" + n).constData(), QStringLiteral("Always Show Size"));
        Step = Check(g, ("chkScrollStep" + n).constData(), QStringLiteral("Scroll by Page"));
        Hidden = Check(g, ("chkShowHidden" + n).constData(), QStringLiteral("Show Hidden Files"));
        gl->addWidget(Label(g, QStringLiteral("List Style"), Style), 0, 0);
        gl->addWidget(Style, 0, 1);
        gl->addWidget(Label(g, QStringLiteral("Column"), Column), 0, 2);
        gl->addWidget(Column, 0, 3);
        gl->addWidget(Label(g, QStringLiteral("Sort"), Sort), 1, 0);
        gl->addWidget(Sort, 1, 1);
        gl->addWidget(Desc, 1, 2, 1, 2);
        gl->addWidget(Size, 2, 0, 1, 2);
        gl->addWidget(Step, 2, 2, 1, 2);
        gl->addWidget(Hidden, 3, 0, 1, 4);
        right->addWidget(g);
    };
    paneGroup(1, cbViewStyle1, cbSort1, chkSortDesc1, cbColumn1, chkAlwaysShowSize1, chkScrollStep1,
              chkShowHidden1);
    paneGroup(2, cbViewStyle2, cbSort2, chkSortDesc2, cbColumn2, chkAlwaysShowSize2, chkScrollStep2,
              chkShowHidden2);
    right->addLayout(DisplayFormats(p));
    right->addStretch(1);
    return right;
}

QLayout *TfPreferences::DisplayFormats(QWidget *p)
{
    auto *formats = new QGridLayout;
    formats->setVerticalSpacing(3);
    // The date and time combos are editable. SaveToSetting reads their current text through
    // KVPictureFromText, so typed formats are kept, not just the listed ones.
    cbDateFormat =
        Combo(p, "cbDateFormat",
              {QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("M/d/yyyy"),
               QStringLiteral("MM/dd/yyyy"), QStringLiteral("dd-MMM-yyyy"), QStringLiteral("MMM dd',' yy")},
              true);
    cbTimeFormat = Combo(p, "cbTimeFormat",
                         {QStringLiteral("HH:mm"), QStringLiteral("H:mm"), QStringLiteral("hh:mm tt"),
                          QStringLiteral("h:mm tt"), QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss")},
                         true);
    // The size combo is not editable; its index goes through KVChoiceFromIndex like the other
    // choice combos.
    cbSizeFormat = Combo(p, "cbSizeFormat",
                         {QStringLiteral("Auto"), QStringLiteral("bytes"), QStringLiteral("KB"),
                          QStringLiteral("MB"), QStringLiteral("GB")});
    chkUseDateAge = Check(p, "chkUseDateAge", QStringLiteral("Use Date Age"));
    chkThousandsSeparator = Check(p, "chkThousandsSeparator", QStringLiteral("Use Thousands Separator"));
    formats->addWidget(Label(p, QStringLiteral("Date Format:"), cbDateFormat), 0, 0);
    formats->addWidget(cbDateFormat, 0, 1);
    formats->addWidget(chkUseDateAge, 1, 1);
    formats->addWidget(Label(p, QStringLiteral("Time Format:"), cbTimeFormat), 2, 0);
    formats->addWidget(cbTimeFormat, 2, 1);
    formats->addWidget(Label(p, QStringLiteral("Size Format:"), cbSizeFormat), 3, 0);
    formats->addWidget(cbSizeFormat, 3, 1);
    formats->addWidget(chkThousandsSeparator, 4, 1);
    formats->setColumnStretch(1, 1);
    return formats;
}

void TfPreferences::BuildTreePage()
{
    QWidget *p = tsTree;
    auto *v = PageLayout(p);
    chkTreeMainWndSize =
        Check(p, "chkTreeMainWndSize", QStringLiteral("Open folder tree window with size of main window"));
    chkTreeFileInRoot = Check(p, "chkTreeFileInRoot",
                              QStringLiteral("Save folder tree data file in root folders of each drive"));
    chkTreeShowHidden = Check(p, "chkTreeShowHidden", QStringLiteral("Show Hidden Folders"));
    chkTreeShowIcon = Check(p, "chkTreeShowIcon", QStringLiteral("Show Icon"));
    for (QCheckBox *c : {chkTreeMainWndSize, chkTreeFileInRoot, chkTreeShowHidden, chkTreeShowIcon})
        v->addWidget(c);
    auto *width = new QHBoxLayout;
    // Folder-name width is limited to 60 to 400 pixels.
    udTreeItemWidth = Spin(p, "udTreeItemWidth", 60, 400);
    width->addWidget(Label(p, QStringLiteral("Folder Name Width:"), udTreeItemWidth));
    width->addWidget(udTreeItemWidth);
    width->addWidget(Label(p, QStringLiteral("pixel")));
    width->addStretch(1);
    v->addLayout(width);
    auto *font = Named(new QGroupBox(QStringLiteral("Font"), p), "gbTreeFont");
    auto *row = new QHBoxLayout(font);
    lTreeFontValue = Named(new QLabel(font), "lTreeFontValue");
    btnTreeFont = Button(font, "btnTreeFont", QStringLiteral("Change Font"));
    row->addWidget(lTreeFontValue, 1);
    row->addWidget(btnTreeFont);
    v->addWidget(font);
    v->addStretch(1);
    // Tag 1 selects the tree font in btnFontClick.
    connect(btnTreeFont, &QPushButton::clicked, this, [this] { btnFontClick(1); });
}

void TfPreferences::BuildOptionPage()
{
    QWidget *p = tsOption;
    auto *v = PageLayout(p);
    chkSelectAllFolder = Check(p, "chkSelectAllFolder", QStringLiteral("Select folder when select all"));
    chkExplorerMenu = Check(p, "chkExplorerMenu", QStringLiteral("Use an explorer menu for right click"));
    chkUseExtArcProgram =
        Check(p, "chkUseExtArcProgram", QStringLiteral("Use external program for archive files"));
    chkRemoveReadOnly =
        Check(p, "chkRemoveReadOnly", QStringLiteral("Remove read only attribute when copying from CD/DVD"));
    chkDriveFolders = Check(p, "chkDriveFolders", QStringLiteral("Save last folder of each drive"));
    chkConfirmDrop = Check(p, "chkConfirmDrop", QStringLiteral("Confirm on drag and drop operation"));
    chkCompleteSound = Check(p, "chkCompleteSound", QStringLiteral("Play sound when operation is completed"));
    chkPlayWave = Check(p, "chkPlayWave", QStringLiteral("Play wav sound file(.wav) in Korvabine"));
    chkUseTab = Check(p, "chkUseTab", QStringLiteral("Use Tabs"));
    chkShowDeleteButton =
        Check(p, "chkShowDeleteButton", QStringLiteral("Show 'Delete' button on delete confirmation dialog"));
    for (QCheckBox *c :
         {chkSelectAllFolder, chkExplorerMenu, chkUseExtArcProgram, chkRemoveReadOnly, chkDriveFolders,
          chkConfirmDrop, chkCompleteSound, chkPlayWave, chkUseTab, chkShowDeleteButton})
        v->addWidget(c);
    auto *grid = new QGridLayout;
    cbDefDelBtn =
        Combo(p, "cbDefDelBtn", {QStringLiteral("Delete"), QStringLiteral("Yes"), QStringLiteral("No")});
    cbESC = Combo(p, "cbESC",
                  {QStringLiteral("Minimize"), QStringLiteral("Exit Program"), QStringLiteral("Command Line"),
                   QStringLiteral("Deselect All"), QStringLiteral("Go to Parent")});
    grid->addWidget(Label(p, QStringLiteral("Default Button :"), cbDefDelBtn), 0, 0);
    grid->addWidget(cbDefDelBtn, 0, 1);
    grid->addWidget(Label(p, QStringLiteral("ESC function:"), cbESC), 1, 0);
    grid->addWidget(cbESC, 1, 1);
    grid->setColumnStretch(2, 1);
    v->addSpacing(6);
    v->addLayout(grid);
    v->addStretch(1);
    // QCheckBox::clicked and QComboBox::activated come only from the user, not from setChecked or
    // setCurrentIndex. LoadFromSetting therefore fills both widgets without running the
    // delete-button rule.
    connect(chkShowDeleteButton, &QCheckBox::clicked, this, &TfPreferences::chkShowDeleteButtonClick);
    connect(cbDefDelBtn, &QComboBox::activated, this, &TfPreferences::cbDefDelBtnChange);
}

void TfPreferences::BuildProgramPage()
{
    QWidget *p = tsExtProgram;
    auto *v = PageLayout(p);
    // Each group box is added to the page at once, and its grid is returned for rows.
    const auto group = [&](const QString &Caption) {
        auto *g = new QGroupBox(Caption, p);
        auto *gl = new QGridLayout(g);
        gl->setVerticalSpacing(4);
        v->addWidget(g);
        return gl;
    };
    // tag counts rows in creation order, so each row's tag matches its index in the edits array of
    // BrowseExtProgramClick: 0 is ARJ and 5 is the editor. Reordering these rows means reordering
    // that array too.
    int tag = 0;
    const auto row = [&](QGridLayout *Grid, const char *EditName, const char *Caption, const char *BrowseName,
                         QLineEdit *&Edit, QPushButton *&Browse) {
        // rowCount() puts each row below the ones already in the grid.
        Edit = BrowseRow(Grid, Grid->rowCount(), Label(p, QString::fromLatin1(Caption)), EditName, BrowseName,
                         Browse);
        const int t = tag++;
        connect(Browse, &QPushButton::clicked, this, [this, t] { BrowseExtProgramClick(t); });
    };
    QGridLayout *archivers = group(QStringLiteral("External Archive Programs"));
    row(archivers, "eARJ", "ARJ:", "btnBrowse7", eARJ, btnBrowse7);
    row(archivers, "eRAR", "RAR:", "btnBrowse8", eRAR, btnBrowse8);
    row(archivers, "e7Z", "7Z:", "btnBrowse9", e7Z, btnBrowse9);
    row(archivers, "eALZ", "ALZ:", "btnBrowse10", eALZ, btnBrowse10);
    QGridLayout *programs = group(QStringLiteral("External Program"));
    row(programs, "eViewer", "View:", "btnBrowse11", eViewer, btnBrowse11);
    row(programs, "eEditor", "Edit:", "btnBrowse12", eEditor, btnBrowse12);
    v->addStretch(1);
}

void TfPreferences::BuildPathPage()
{
    QWidget *p = tsPath;
    auto *v = PageLayout(p);
    auto *paths = new QGroupBox(QStringLiteral("Paths"), p);
    auto *pl = new QGridLayout(paths);
    pl->setVerticalSpacing(4);
    // The hint takes row 0 across all three columns, so the path rows start below it.
    pl->addWidget(Label(paths, QStringLiteral("Leave blank to use system default path")), 0, 0, 1, 3);
    int tag = 0;
    const auto row = [&](const char *EditName, const char *Caption, const char *BrowseName, QLineEdit *&Edit,
                         QPushButton *&Browse) {
        Edit = BrowseRow(pl, pl->rowCount(), Label(paths, QString::fromLatin1(Caption)), EditName, BrowseName,
                         Browse);
        // The tags follow the order of the edits array in BrowseSystemPathClick, 0 for Documents
        // through 4 for Downloads.
        const int t = tag++;
        connect(Browse, &QPushButton::clicked, this, [this, t] { BrowseSystemPathClick(t); });
    };
    row("ePathDocuments", "Documents:", "btnBrowse3", ePathDocuments, btnBrowse3);
    row("ePathPictures", "Pictures:", "btnBrowse4", ePathPictures, btnBrowse4);
    row("ePathMusic", "Music:", "btnBrowse5", ePathMusic, btnBrowse5);
    row("ePathVideos", "Videos:", "btnBrowse6", ePathVideos, btnBrowse6);
    row("ePathDownloads", "Downloads:", "btnBrowseDownloads", ePathDownloads, btnBrowseDownloads);
    v->addWidget(paths);

    auto *start = new QGroupBox(QStringLiteral("Start Folder"), p);
    auto *sl = new QGridLayout(start);
    sl->setVerticalSpacing(4);
    sl->addWidget(Label(start, QStringLiteral("Always start Korvabine  with following folders")), 0, 0, 1, 3);
    const auto startRow = [&](int Tag, const char *CheckName, const char *Caption, const char *EditName,
                              const char *BrowseName, QCheckBox *&Box, QLineEdit *&Edit,
                              QPushButton *&Browse) {
        Box = Check(start, CheckName, QString::fromLatin1(Caption));
        // The start rows are placed at Tag + 1, under the hint label, and Tag 0 or 1 picks the
        // pane's edit in BrowseStartPathClick.
        Edit = BrowseRow(sl, Tag + 1, Box, EditName, BrowseName, Browse);
        connect(Browse, &QPushButton::clicked, this, [this, Tag] { BrowseStartPathClick(Tag); });
    };
    startRow(0, "chkStartPath1", "Left Pane:", "eStartPath1", "btnBrowse1", chkStartPath1, eStartPath1,
             btnBrowse1);
    startRow(1, "chkStartPath2", "Right Pane:", "eStartPath2", "btnBrowse2", chkStartPath2, eStartPath2,
             btnBrowse2);
    v->addWidget(start);
    v->addStretch(1);
}

void TfPreferences::BuildFunctionKeyPage()
{
    QWidget *p = tsFunctionKey;
    auto *v = PageLayout(p);
    // Shows one row per function-key slot. The rows are created once, below, and are never added
    // or removed, so top-level item i is always slot i.
    lvFunctionKey = Named(new QTreeWidget(p), "lvFunctionKey");
    lvFunctionKey->setRootIsDecorated(false);
    lvFunctionKey->setUniformRowHeights(true);
    lvFunctionKey->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFunctionKey->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows cannot be edited in place; changes go through btnEditFuncClick and OnEditFunction.
    lvFunctionKey->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFunctionKey->setHeaderLabels(
        {QStringLiteral("Key"), QStringLiteral("Name"), QStringLiteral("Command")});
    lvFunctionKey->header()->setSectionsClickable(false);
    lvFunctionKey->setColumnWidth(0, 60);
    lvFunctionKey->setColumnWidth(1, 120);
    lvFunctionKey->setColumnWidth(2, 300);
    // The dialog's eventFilter turns Return, Enter and Delete in this list into Edit and Delete.
    lvFunctionKey->installEventFilter(this);
    v->addWidget(lvFunctionKey, 1);
    auto *buttons = new QHBoxLayout;
    btnEditFunc = Button(p, "btnEditFunc", QStringLiteral("Edit"));
    btnFuncDelete = Button(p, "btnFuncDelete", QStringLiteral("Delete"));
    buttons->addWidget(btnEditFunc);
    buttons->addWidget(btnFuncDelete);
    buttons->addStretch(1);
    buttons->addWidget(Label(p, QStringLiteral("^F1 = Ctrl+F1")));
    v->addLayout(buttons);
    // Only the key caption is set here; LoadFromSetting fills the Name and Command columns.
    for (int i = 0; i < KVFuncKeySlotCount; ++i)
        new QTreeWidgetItem(lvFunctionKey, {KVFuncKeyCaption(i)});
    connect(btnEditFunc, &QPushButton::clicked, this, &TfPreferences::btnEditFuncClick);
    connect(btnFuncDelete, &QPushButton::clicked, this, &TfPreferences::btnFuncDeleteClick);
    connect(lvFunctionKey, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditFuncClick(); });
}

void TfPreferences::BuildEtcPage()
{
    QWidget *p = tsEtc;
    auto *v = PageLayout(p);
    auto *recent = new QHBoxLayout;
    // The recent-folder count is limited to 0 to 10.
    udMostUsedFolder = Spin(p, "udMostUsedFolder", 0, 10);
    recent->addWidget(Label(p, QStringLiteral("The number of recent folder on Select Destination dialog:"),
                            udMostUsedFolder));
    recent->addWidget(udMostUsedFolder);
    recent->addStretch(1);
    v->addLayout(recent);
    auto *key = new QHBoxLayout;
    eActivateKey = Named(new QLineEdit(p), "eActivateKey");
    eActivateKey->setFixedWidth(32);
    eActivateKey->setAlignment(Qt::AlignCenter);
    key->addWidget(Label(p, QStringLiteral("Bring Korvabine to front:"), eActivateKey));
    key->addWidget(Label(p, QStringLiteral("WinKey+")));
    key->addWidget(eActivateKey);
    key->addWidget(Label(p, QStringLiteral("(Restart required)")));
    key->addStretch(1);
    v->addLayout(key);
    // What is typed comes in upper case.
    connect(eActivateKey, &QLineEdit::textEdited, this, [this](const QString &Text) {
        const QString upper = Text.toUpper();
        // Returning when the text is already upper case avoids a setText that would move the
        // cursor. setText does not emit textEdited, so setting it cannot loop.
        if (upper == Text) return;
        // The cursor position is saved and restored, because setText moves the cursor to the end.
        const int pos = eActivateKey->cursorPosition();
        eActivateKey->setText(upper);
        eActivateKey->setCursorPosition(pos);
    });
    chkCheckUpdate = Check(p, "chkCheckUpdate", QStringLiteral("Check update when program starts"));
    chkUseION = Check(p, "chkUseION", QStringLiteral("Read comment file \"descript.ion\""));
    chkRunOnce = Check(p, "chkRunOnce", QStringLiteral("Allow only one Korvabine running"));
    chkHanShiftDrive =
        Check(p, "chkHanShiftDrive", QStringLiteral("Use Shift + Drive Letter regardless of input mode"));
    chkHideWhenMinimized = Check(p, "chkHideWhenMinimized", QStringLiteral("Hide when minimized"));
    for (QCheckBox *c : {chkCheckUpdate, chkUseION, chkRunOnce, chkHanShiftDrive, chkHideWhenMinimized})
        v->addWidget(c);

    auto *alpha = Named(new QGroupBox(QStringLiteral("Window Transparency"), p), "gbTransparency");
    auto *al = new QGridLayout(alpha);
    chkAlphaWindow = Check(alpha, "chkAlphaWindow", QStringLiteral("Use Transparent Window"));
    tbAlphaValue = Named(new QSlider(Qt::Horizontal, alpha), "tbAlphaValue");
    // The slider runs from KVMinWindowAlpha to KVMaxWindowAlpha, with page steps and ticks every
    // 10.
    tbAlphaValue->setRange(KVMinWindowAlpha, KVMaxWindowAlpha);
    tbAlphaValue->setPageStep(10);
    tbAlphaValue->setTickInterval(10);
    tbAlphaValue->setTickPosition(QSlider::TicksBelow);
    al->addWidget(chkAlphaWindow, 0, 0, 1, 3);
    al->addWidget(Label(alpha, QStringLiteral("Transparent")), 1, 0);
    al->addWidget(tbAlphaValue, 1, 1);
    al->addWidget(Label(alpha, QStringLiteral("Opaque")), 1, 2);
    v->addWidget(alpha);
    // The position is shown below the bar while it moves.
    connect(tbAlphaValue, &QSlider::valueChanged, this, [this](int Value) {
        // The tooltip always holds the current value. While the handle is being dragged, a tip is
        // also shown at the bottom centre of the bar.
        tbAlphaValue->setToolTip(QString::number(Value));
        if (tbAlphaValue->isSliderDown())
            QToolTip::showText(
                tbAlphaValue->mapToGlobal(QPoint(tbAlphaValue->width() / 2, tbAlphaValue->height())),
                QString::number(Value), tbAlphaValue);
    });
    chkMenuAlpha = Check(p, "chkMenuAlpha", QStringLiteral("Use Transparent Menu"));
    v->addWidget(chkMenuAlpha);
    v->addStretch(1);
}

// ------------------------------------------------------------------------------------------------
// Loading and saving

int TfPreferences::Execute(TKorvabineSetting *Settings, const TKVFileColorMap *ColorMap)
{
    // Loads the settings into the widgets before exec, so the dialog opens showing them. The
    // result is 1 for OK and 2 for Cancel or close.
    Prepare(Settings, ColorMap);
    return exec();
}

void TfPreferences::Prepare(TKorvabineSetting *Settings, const TKVFileColorMap *ColorMap)
{
    // The pointer is kept, and SaveToSetting writes through it; a null pointer makes load and save
    // do nothing.
    FSetting = Settings;
    // The colour map is copied, so edits on the colour page change only the dialog's copy until it
    // is applied.
    FColorMap->Assign(ColorMap);
    LoadFromSetting();
}

void TfPreferences::reject()
{
    // Escape and the close button also end with 2, the same as Cancel.
    done(2);
}

void TfPreferences::LoadFromSetting()
{
    // Without settings the widgets keep their defaults, and the function-key and colour refreshes
    // below are skipped as well.
    if (!FSetting) return;
    const TKorvabineSetting &s = *FSetting;

    // SetItemIndex unchecks every button when the index is outside 0 to 3.
    rgCharCase->SetItemIndex(KVChoiceToIndex(s.charcase, int(rgCharCase->Buttons.size())));
    // FFontTexts holds each font as text; the label shows a readable form. btnFontClick replaces
    // that text, and SaveToSetting parses it back.
    FFontTexts[0] = FontText(s.listfont);
    lListFontValue->setText(KVFontDisplayText(s.listfont));
    SetChecked(chkShowIcon, s.showicon);
    SetChecked(chkDriveList, s.showdrivelist);
    SetChecked(chkShowColLine, s.showcolline);
    SetChecked(chkShowRowLine, s.showrowline);
    SetChecked(chkUseLogicalSort, s.uselogsort);
    udLineSpace->setValue(s.linespace);
    udThumbSize->setValue(s.thumbsize);
    // View styles use their own index mapping, not SetChoice.
    cbViewStyle1->setCurrentIndex(KVViewStyleToIndex(s.viewstyle[0]));
    cbViewStyle2->setCurrentIndex(KVViewStyleToIndex(s.viewstyle[1]));
    SetChecked(chkAlwaysShowSize1, s.alwaysshowsize[0]);
    SetChecked(chkAlwaysShowSize2, s.alwaysshowsize[1]);
    // The scroll-step box shows KVScrollStepChecked of the stored value; saving converts it back
    // with KVScrollStepFromChecked.
    SetChecked(chkScrollStep1, KVScrollStepChecked(s.scrollstep[0]));
    SetChecked(chkScrollStep2, KVScrollStepChecked(s.scrollstep[1]));
    SetChoice(cbSort1, s.sort[0]);
    SetChoice(cbSort2, s.sort[1]);
    SetChecked(chkSortDesc1, s.sortdesc[0]);
    SetChecked(chkSortDesc2, s.sortdesc[1]);
    SetChecked(chkShowHidden1, s.showhidden[0]);
    SetChecked(chkShowHidden2, s.showhidden[1]);
    SetChoice(cbColumn1, s.listcolumn[0]);
    SetChoice(cbColumn2, s.listcolumn[1]);
    SetComboText(cbDateFormat, s.dateformat);
    SetChecked(chkUseDateAge, s.usedateage);
    SetComboText(cbTimeFormat, s.timeformat);
    SetChoice(cbSizeFormat, s.sizeformat);
    SetChecked(chkThousandsSeparator, s.thousandsseparator);
    SetChecked(chkAttachExt, s.attachext);

    SetChecked(chkTreeMainWndSize, s.tmainwndsize);
    SetChecked(chkTreeFileInRoot, s.tfileinroot);
    SetChecked(chkTreeShowHidden, s.tshowhidden);
    SetChecked(chkTreeShowIcon, s.tshowicon);
    udTreeItemWidth->setValue(s.titemwidth);
    FFontTexts[1] = FontText(s.treefont);
    lTreeFontValue->setText(KVFontDisplayText(s.treefont));

    SetChecked(chkSelectAllFolder, s.selectfolder);
    SetChecked(chkExplorerMenu, s.explorermenu);
    SetChecked(chkUseExtArcProgram, s.useextarc);
    SetChecked(chkRemoveReadOnly, s.remreadonly);
    SetChecked(chkDriveFolders, s.savedrivefolders);
    SetChecked(chkConfirmDrop, s.confirmdrop);
    SetChecked(chkCompleteSound, s.completesound);
    SetChecked(chkPlayWave, s.playwav);
    SetChecked(chkUseTab, s.usetab);
    SetChecked(chkShowDeleteButton, s.showdelbtn);
    SetChoice(cbDefDelBtn, s.defdelbtn);
    SetChoice(cbESC, s.esckey);

    eARJ->setText(s.arjprog);
    eRAR->setText(s.rarprog);
    e7Z->setText(s.sevenzprog);
    eALZ->setText(s.alzprog);
    eViewer->setText(s.textviewer);
    eEditor->setText(s.texteditor);

    ePathDocuments->setText(s.path_documents);
    ePathPictures->setText(s.path_pictures);
    ePathMusic->setText(s.path_musics);
    ePathVideos->setText(s.path_videos);
    ePathDownloads->setText(s.path_downloads);
    SetChecked(chkStartPath1, s.usestartpath[0]);
    eStartPath1->setText(s.startpath[0]);
    SetChecked(chkStartPath2, s.usestartpath[1]);
    eStartPath2->setText(s.startpath[1]);

    udMostUsedFolder->setValue(s.mufcount);
    // The shortcut key is shown as text and is parsed back by KVShortcutKeyFromText on save.
    eActivateKey->setText(KVShortcutKeyText(s.shortcutkey));
    SetChecked(chkCheckUpdate, s.checkupdate);
    SetChecked(chkUseION, s.useION);
    SetChecked(chkRunOnce, s.runonce);
    SetChecked(chkHanShiftDrive, s.hanshdrive);
    SetChecked(chkHideWhenMinimized, s.hidewhenminimized);
    SetChecked(chkAlphaWindow, s.usewndalpha);
    // The stored value is set directly, and then the tooltip is set to what the slider actually
    // holds after clamping.
    tbAlphaValue->setValue(s.wndalpha);
    tbAlphaValue->setToolTip(QString::number(tbAlphaValue->value()));
    SetChecked(chkMenuAlpha, s.usemenualpha);

    FillFunctionKeys();

    // Rebuilds the colour page from the copied map and sets the extension list's background, as
    // BasicColorChanged does.
    ExtColorsToStrings();
    QPalette palette = lbExtColor->palette();
    palette.setColor(QPalette::Base, KVToQColor(FColorMap->GetBasic(KVBACK)));
    lbExtColor->setPalette(palette);
    lbBasicColor->viewport()->update();

    // Called directly because setCurrentIndex emits no change signal when the index stays the
    // same. This keeps the size and scroll-step boxes in step either way.
    cbViewStyle1Change();
    cbViewStyle2Change();
    // Edit is enabled only when OnEditFunction is set. KVShowPreferences sets that callback before
    // Execute, so it is already known here.
    btnEditFunc->setEnabled(bool(OnEditFunction));
}

void TfPreferences::SaveToSetting()
{
    if (!FSetting) return;
    TKorvabineSetting &s = *FSetting;

    // Each FromIndex and FromText call gets the stored value as well as the widget's, as its
    // second argument.
    s.charcase = qint16(KVChoiceFromIndex(rgCharCase->ItemIndex(), s.charcase));
    // The font is parsed from the text kept in FFontTexts, not from the label.
    ReadFont(FFontTexts[0], s.listfont);
    s.showicon = chkShowIcon->isChecked();
    s.showdrivelist = chkDriveList->isChecked();
    s.showcolline = chkShowColLine->isChecked();
    s.showrowline = chkShowRowLine->isChecked();
    s.uselogsort = chkUseLogicalSort->isChecked();
    s.linespace = qint16(udLineSpace->value());
    s.thumbsize = udThumbSize->value();
    s.viewstyle[0] = KVViewStyleFromIndex(cbViewStyle1->currentIndex(), s.viewstyle[0]);
    s.viewstyle[1] = KVViewStyleFromIndex(cbViewStyle2->currentIndex(), s.viewstyle[1]);
    s.alwaysshowsize[0] = chkAlwaysShowSize1->isChecked();
    s.alwaysshowsize[1] = chkAlwaysShowSize2->isChecked();
    s.scrollstep[0] = KVScrollStepFromChecked(chkScrollStep1->isChecked());
    s.scrollstep[1] = KVScrollStepFromChecked(chkScrollStep2->isChecked());
    s.sort[0] = qint16(KVChoiceFromIndex(cbSort1->currentIndex(), s.sort[0]));
    s.sort[1] = qint16(KVChoiceFromIndex(cbSort2->currentIndex(), s.sort[1]));
    s.sortdesc[0] = chkSortDesc1->isChecked();
    s.sortdesc[1] = chkSortDesc2->isChecked();
    s.showhidden[0] = chkShowHidden1->isChecked();
    s.showhidden[1] = chkShowHidden2->isChecked();
    s.listcolumn[0] = qint16(KVChoiceFromIndex(cbColumn1->currentIndex(), s.listcolumn[0]));
    s.listcolumn[1] = qint16(KVChoiceFromIndex(cbColumn2->currentIndex(), s.listcolumn[1]));
    s.dateformat = KVPictureFromText(cbDateFormat->currentText(), s.dateformat);
    s.usedateage = chkUseDateAge->isChecked();
    s.timeformat = KVPictureFromText(cbTimeFormat->currentText(), s.timeformat);
    s.sizeformat = qint16(KVChoiceFromIndex(cbSizeFormat->currentIndex(), s.sizeformat));
    s.thousandsseparator = chkThousandsSeparator->isChecked();
    s.attachext = chkAttachExt->isChecked();

    s.tmainwndsize = chkTreeMainWndSize->isChecked();
    s.tfileinroot = chkTreeFileInRoot->isChecked();
    s.tshowhidden = chkTreeShowHidden->isChecked();
    s.tshowicon = chkTreeShowIcon->isChecked();
    s.titemwidth = udTreeItemWidth->value();
    ReadFont(FFontTexts[1], s.treefont);

    s.selectfolder = chkSelectAllFolder->isChecked();
    s.explorermenu = chkExplorerMenu->isChecked();
    s.useextarc = chkUseExtArcProgram->isChecked();
    s.remreadonly = chkRemoveReadOnly->isChecked();
    s.savedrivefolders = chkDriveFolders->isChecked();
    s.confirmdrop = chkConfirmDrop->isChecked();
    s.completesound = chkCompleteSound->isChecked();
    s.playwav = chkPlayWave->isChecked();
    s.usetab = chkUseTab->isChecked();
    s.showdelbtn = chkShowDeleteButton->isChecked();
    s.defdelbtn = KVChoiceFromIndex(cbDefDelBtn->currentIndex(), s.defdelbtn);
    s.esckey = KVChoiceFromIndex(cbESC->currentIndex(), s.esckey);

    s.arjprog = eARJ->text();
    s.rarprog = eRAR->text();
    s.sevenzprog = e7Z->text();
    s.alzprog = eALZ->text();
    s.textviewer = eViewer->text();
    s.texteditor = eEditor->text();

    s.path_documents = ePathDocuments->text();
    s.path_pictures = ePathPictures->text();
    s.path_musics = ePathMusic->text();
    s.path_videos = ePathVideos->text();
    s.path_downloads = ePathDownloads->text();
    s.usestartpath[0] = chkStartPath1->isChecked();
    s.startpath[0] = eStartPath1->text();
    s.usestartpath[1] = chkStartPath2->isChecked();
    s.startpath[1] = eStartPath2->text();

    s.mufcount = udMostUsedFolder->value();
    s.shortcutkey = KVShortcutKeyFromText(eActivateKey->text());
    s.checkupdate = chkCheckUpdate->isChecked();
    s.useION = chkUseION->isChecked();
    s.runonce = chkRunOnce->isChecked();
    s.hanshdrive = chkHanShiftDrive->isChecked();
    s.hidewhenminimized = chkHideWhenMinimized->isChecked();
    s.usewndalpha = chkAlphaWindow->isChecked();
    // The slider position is converted by KVWindowAlphaFromPosition on save, while loading set the
    // stored value straight into the slider.
    s.wndalpha = KVWindowAlphaFromPosition(tbAlphaValue->value());
    s.usemenualpha = chkMenuAlpha->isChecked();

    // Function keys are written last, from the rows' data roles.
    SaveFunctionKeys();
}

void TfPreferences::FillFunctionKeys()
{
    // Relies on BuildFunctionKeyPage having made exactly KVFuncKeySlotCount rows. It is only
    // called after LoadFromSetting's null check, so FSetting is set.
    for (int i = 0; i < KVFuncKeySlotCount; ++i) {
        QTreeWidgetItem *item = lvFunctionKey->topLevelItem(i);
        const TKVFuncKeyRow row = KVFuncKeyRowOf(*FSetting, i);
        SetFuncKeyRow(item, row);
    }
}

void TfPreferences::SetFuncKeyRow(QTreeWidgetItem *Item, const TKVFuncKeyRow &Row)
{
    // Column 0 keeps whether the slot has sub-items, and column 1 keeps the saved name. What
    // column 1 shows is the caption from KVFuncKeyRowCaption, which can differ from that name.
    Item->setData(0, HasSubItemsRole, Row.HasSubItems);
    Item->setData(1, NameRole, Row.Name);
    Item->setText(1, KVFuncKeyRowCaption(Row));
    Item->setText(2, Row.Command);
}

void TfPreferences::SaveFunctionKeys()
{
    for (int i = 0; i < KVFuncKeySlotCount; ++i) {
        const QTreeWidgetItem *item = lvFunctionKey->topLevelItem(i);
        // Each row is rebuilt from the stored roles and the command column, never from the shown
        // caption.
        const TKVFuncKeyRow row{item->data(0, HasSubItemsRole).toBool(), item->data(1, NameRole).toString(),
                                item->text(2)};
        // funckeys is indexed by slot number, the same as the list rows.
        FSetting->funckeys[size_t(i)] = KVFuncKeySlotText(row);
    }
}

// ------------------------------------------------------------------------------------------------
// Handlers

void TfPreferences::btnOkClick()
{
    // Saves and ends with 1; KVShowPreferences then calls its apply callback with the colour map.
    SaveToSetting();
    done(1);
}

void TfPreferences::btnApplyClick()
{
    SaveToSetting();
    // Saves into the settings and, when a callback is set, applies them at once with the dialog's
    // map copy; the dialog stays open.
    if (OnApplySettings) OnApplySettings(FColorMap.get());
}

void TfPreferences::btnFontClick(int Tag)
{
    // Tag 1 is the tree font; any other tag means the list font.
    const int which = Tag == 1 ? 1 : 0;
    TKVFontSetting font;
    // Starts from the stored font text, so a cancelled choice leaves everything as it was.
    ReadFont(FFontTexts[which], font);
    bool chosen = false;
    if (OnChooseFont) {
        chosen = OnChooseFont(font);
    } else {
        QFont initial(font.name);
        // The point size offered to the dialog is clamped to 6 to 30 as well.
        initial.setPointSize(qBound(6, font.size, 30));
        initial.setBold(font.style & TKVFontSetting::fsBold);
        initial.setItalic(font.style & TKVFontSetting::fsItalic);
        initial.setUnderline(font.style & TKVFontSetting::fsUnderline);
        initial.setStrikeOut(font.style & TKVFontSetting::fsStrikeOut);
        QFontDialog dialog(initial, this);
        if (dialog.exec() == QDialog::Accepted) {
            const QFont f = dialog.selectedFont();
            font.name = f.family();
            font.size = f.pointSize();
            // The four style flags are rebuilt from the chosen font, so any flag not offered by
            // the dialog is cleared.
            font.style =
                quint8((f.bold() ? TKVFontSetting::fsBold : 0) | (f.italic() ? TKVFontSetting::fsItalic : 0) |
                       (f.underline() ? TKVFontSetting::fsUnderline : 0) |
                       (f.strikeOut() ? TKVFontSetting::fsStrikeOut : 0));
            chosen = true;
        }
    }
    if (!chosen) return;
    // Sizes outside 6 to 30 are not offered.
    font.size = qBound(6, font.size, 30);
    FFontTexts[which] = FontText(font);
    (which == 1 ? lTreeFontValue : lListFontValue)->setText(KVFontDisplayText(font));
}

void TfPreferences::ViewStyleChange(QComboBox *Style, QCheckBox *AlwaysShowSize, QCheckBox *ScrollStep)
{
    // Whether each box is enabled depends only on the style's index: KVAlwaysShowSizeEnabled
    // decides the size box and KVScrollStepEnabled the scroll-step box.
    AlwaysShowSize->setEnabled(KVAlwaysShowSizeEnabled(Style->currentIndex()));
    ScrollStep->setEnabled(KVScrollStepEnabled(Style->currentIndex()));
}

void TfPreferences::cbViewStyle1Change()
{
    ViewStyleChange(cbViewStyle1, chkAlwaysShowSize1, chkScrollStep1);
}

void TfPreferences::cbViewStyle2Change()
{
    ViewStyleChange(cbViewStyle2, chkAlwaysShowSize2, chkScrollStep2);
}

void TfPreferences::chkShowDeleteButtonClick()
{
    // The default-button index is worked out again from the check box and the current index; both
    // user triggers end here.
    cbDefDelBtn->setCurrentIndex(
        KVDefDelBtnFor(chkShowDeleteButton->isChecked(), cbDefDelBtn->currentIndex()));
}

void TfPreferences::cbDefDelBtnChange()
{
    chkShowDeleteButtonClick();
}

void TfPreferences::btnEditFuncClick()
{
    QTreeWidgetItem *item = lvFunctionKey->currentItem();
    if (!item || !item->isSelected() || !OnEditFunction) return;
    const bool has = item->data(0, HasSubItemsRole).toBool();
    // An empty slot opens the editor with an empty name and command, not its shown caption.
    QString name = has ? item->data(1, NameRole).toString() : QString();
    QString command = has ? item->text(2) : QString();
    if (!OnEditFunction(this, name, command)) return;
    // After a successful edit the row is always marked as having sub-items.
    SetFuncKeyRow(item, {true, name, command});
}

void TfPreferences::btnFuncDeleteClick()
{
    QTreeWidgetItem *item = lvFunctionKey->currentItem();
    if (!item) return;
    // An empty row clears the slot: no sub-items, no name and no command. Unlike Edit, this does
    // not ask for the row to be selected.
    SetFuncKeyRow(item, {});
    lvFunctionKey->setFocus();
    lvFunctionKey->viewport()->update();
}

bool TfPreferences::eventFilter(QObject *Watched, QEvent *Event)
{
    // Return, Enter and Delete in the function-key list are consumed here; every other event goes
    // on to the base filter.
    if (Watched == lvFunctionKey && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnEditFuncClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            btnFuncDeleteClick();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

QString TfPreferences::SelectFolder(const QString &Start)
{
    // SHSelectFolder is used only when no OnSelectFolder callback is set.
    return OnSelectFolder ? OnSelectFolder(Start) : SHSelectFolder(this, Start);
}

void TfPreferences::BrowseStartPathClick(int Tag)
{
    QLineEdit *edit = Tag == 0 ? eStartPath1 : eStartPath2;
    // The picker starts from the edit's text. An empty result, such as a cancel, leaves the edit
    // unchanged.
    const QString folder = SelectFolder(edit->text());
    if (!folder.isEmpty()) edit->setText(folder);
}

void TfPreferences::BrowseSystemPathClick(int Tag)
{
    QLineEdit *const edits[] = {ePathDocuments, ePathPictures, ePathMusic, ePathVideos, ePathDownloads};
    // Tags outside the five path rows are ignored.
    if (Tag < 0 || Tag >= int(std::size(edits))) return;
    const QString folder = SelectFolder(edits[Tag]->text());
    if (!folder.isEmpty()) edits[Tag]->setText(folder);
}

void TfPreferences::BrowseExtProgramClick(int Tag)
{
    QLineEdit *const edits[] = {eARJ, eRAR, e7Z, eALZ, eViewer, eEditor};
    if (Tag < 0 || Tag >= int(std::size(edits))) return;
    QLineEdit *edit = edits[Tag];
    const QString programDir = KVProgramDir();
    // Macros in the stored path are expanded for the dialog's starting point; an empty edit stays
    // empty.
    const QString initial = edit->text().isEmpty() ? QString() : ReplaceMacroStr(edit->text());
    // Programs here carry no extension that a pattern could pick them by.
    const QString filter = KVLoadStr(QStringLiteral("OD_PROGRAMFILTER"), QStringLiteral("All Files (*)"));
    const QString chosen = OnChooseProgram ? OnChooseProgram(initial, filter)
                                           : QFileDialog::getOpenFileName(this, QString(), initial, filter);
    if (chosen.isEmpty()) return;
    // The chosen file is made absolute and then passed with the program folder to
    // KVProgramPathToSetting, which gives the text stored in the edit.
    edit->setText(KVProgramPathToSetting(QFileInfo(chosen).absoluteFilePath(), programDir));
}

namespace Korvabine {
// Shows the dialog modally and returns its result. Apply calls ApplySettings each time it is
// pressed, and OK calls it once more after the dialog closes with 1. A Cancel after an Apply
// leaves the settings already saved by that Apply.
int KVShowPreferences(
    QWidget *Owner, TKorvabineSetting *Settings, const TKVFileColorMap *ColorMap,
    const std::function<void(TKVFileColorMap *ColorMap)> &ApplySettings,
    const std::function<bool(QWidget *Owner, QString &Name, QString &Command)> &EditFunction)
{
    TfPreferences dialog(Owner);
    dialog.OnApplySettings = ApplySettings;
    dialog.OnEditFunction = EditFunction;
    const int result = dialog.Execute(Settings, ColorMap);
    if (result == 1 && ApplySettings) ApplySettings(dialog.ColorMap());
    return result;
}
} // namespace Korvabine
