/*
 * A dialog that builds rename rules from six tab pages, keeps them in a TKVRenameManager, and
 * shows each item's old and new name through a table model that reads the manager's name lists
 * directly. Execute loads the presets, hands the paths to the manager and shows the old names
 * only. Each change to the rule list goes through the manager and then UpdateActionList, which
 * rebuilds the list box and switches the preview to new names. A run reports progress through the
 * manager's OnProgress callback, lists the failures and closes with 1, while Cancel closes with 2.
 * Presets are sections in FMacroList and are written back by SavePresets unless the user's file
 * could not be read.
 */
#include "tools/rename/formAdvRename.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/KorvabineUtils.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "tools/rename/KVRenameActions.h"
#include "tools/rename/KVRenameManager.h"
#include "tools/rename/KVRenamePlan.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace Korvabine;

namespace Korvabine {

// The preview's rows straight from the engine, so that thousands of items cost nothing to show.
class TKVRenamePreviewModel : public QAbstractTableModel
{
public:
    // Keeps a pointer it does not own; the dialog declares FPreview after FRenameManager, so the
    // model is destroyed first.
    explicit TKVRenamePreviewModel(const TKVRenameManager *Manager) : FManager(Manager) {}

    // A full reset is used because the manager's lists can change length and content at once;
    // OldOnly blanks the new-name column.
    void Refill(bool OldOnly)
    {
        beginResetModel();
        FOldOnly = OldOnly;
        endResetModel();
    }
    // False in old-only mode and for any row past the end of NewNames, so a NewNames list shorter
    // than OldNames never paints a row red.
    bool IsRed(int Row) const
    {
        return !FOldOnly && Row >= 0 && Row < FManager->NewNames.size() &&
               !IsValidFileName(FManager->NewNames.at(Row));
    }

    // A flat table: one row per old name and no children under any index.
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        // Rows follow OldNames, so every item appears even before any new names exist.
        return Parent.isValid() ? 0 : int(FManager->OldNames.size());
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        // QStringList::value returns an empty string for a row out of range, so the name columns
        // never read past either list.
        const int row = Index.row();
        if (Role == Qt::DisplayRole) {
            switch (Index.column()) {
            case 0:
                // The number column is 1-based: row 4 shows "5".
                return QString::number(row + 1);
            case 1:
                return FManager->OldNames.value(row);
            case 2:
                return FOldOnly ? QString() : FManager->NewNames.value(row);
            }
        }
        // Only the new-name column can turn red; every other cell is black.
        if (Role == Qt::ForegroundRole)
            return QColor(Index.column() == 2 && IsRed(row) ? Qt::red : Qt::black);
        return QVariant();
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        // Only the column headings have text; the vertical header is hidden by the dialog.
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return QVariant();
        return FHeaders.value(Section);
    }
    // The language file's column headings come through here.
    bool setHeaderData(int Section, Qt::Orientation Orientation, const QVariant &Value, int Role) override
    {
        // Rejects sections outside the three headings, so FHeaders always keeps exactly three
        // entries; EditRole is accepted as well as DisplayRole.
        if (Orientation != Qt::Horizontal || (Role != Qt::DisplayRole && Role != Qt::EditRole) ||
            Section < 0 || Section >= FHeaders.size())
            return false;
        FHeaders[Section] = Value.toString();
        // Lets the view redraw just the heading that changed.
        emit headerDataChanged(Orientation, Section, Section);
        return true;
    }

private:
    const TKVRenameManager *FManager;
    // Starts true, so the new-name column stays blank until the first Refill(false).
    bool FOldOnly = true;
    // English headings used until a language file sets others through setHeaderData.
    QStringList FHeaders{QStringLiteral("Number"), QStringLiteral("Original Name"),
                         QStringLiteral("New Name")};
};

} // namespace Korvabine

namespace {

// A bold blue heading placed at fixed bounds on Parent.
QLabel *sectionLabel(QWidget *Parent, const QString &Name, const QString &Text, const QRect &Bounds)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    label->setGeometry(Bounds);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(63, 101, 233);"));
    return label;
}

// Buddy, when given, makes the label's & mnemonic move focus to that control.
QLabel *label(QWidget *Parent, const QString &Name, const QString &Text, const QRect &Bounds,
              QWidget *Buddy = nullptr)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    l->setGeometry(Bounds);
    if (Buddy) l->setBuddy(Buddy);
    return l;
}

// Each control is created as a child of Parent, so Qt deletes it with the parent; positions are
// fixed, with no layouts.
template <typename T> T *control(QWidget *Parent, const QString &Name, const QRect &Bounds)
{
    auto *w = new T(Parent);
    w->setObjectName(Name);
    w->setGeometry(Bounds);
    return w;
}

QRadioButton *radio(QWidget *Parent, const QString &Name, const QString &Text, const QRect &Bounds)
{
    auto *r = control<QRadioButton>(Parent, Name, Bounds);
    r->setText(Text);
    return r;
}

QSpinBox *spin(QWidget *Parent, const QString &Name, const QRect &Bounds, int Min, int Max, int Value)
{
    auto *s = control<QSpinBox>(Parent, Name, Bounds);
    s->setRange(Min, Max);
    s->setValue(Value);
    return s;
}

QPushButton *button(QWidget *Parent, const QString &Name, const QString &Text, const QRect &Bounds)
{
    auto *b = control<QPushButton>(Parent, Name, Bounds);
    b->setText(Text);
    // With auto-default off, a button does not become the dialog's default when it takes focus, so
    // Enter does not click it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfAdvRename::TfAdvRename(QWidget *Owner, const QString &UserDir)
    : QDialog(Owner), FRenameManager(std::make_unique<TKVRenameManager>()), FUserDir(UserDir)
{
    setObjectName(QStringLiteral("formAdvRename"));
    setWindowTitle(QStringLiteral("Advanced Rename"));
    setFixedSize(650, 555);
    // The file that presets are saved to; Execute may read them from another path.
    FMacroFileName = KVUserPresetPath(UserDir);
    // Called once per item during a run, which advances the progress bar.
    FRenameManager->OnProgress = [this](TKVRenameManager *) { OnFileRename(); };
    FRenameManager->PlanFolder = KVRenamePlanFolder(UserDir);
    // The model is made after the manager because it keeps a pointer to it.
    FPreview = std::make_unique<TKVRenamePreviewModel>(FRenameManager.get());

    sectionLabel(this, QStringLiteral("lSecChoose"), QStringLiteral("1. Choose Action"), {12, 8, 300, 16});
    pcActions = control<QTabWidget>(this, QStringLiteral("pcActions"), {12, 28, 626, 178});
    // The pages must exist before the language file is applied and before cbDelFrom is used below.
    BuildPages();

    sectionLabel(this, QStringLiteral("lSecApply"), QStringLiteral("2. Apply Action"), {12, 214, 300, 16});
    rbApplyToName = radio(this, QStringLiteral("rbApplyToName"), QStringLiteral("Name"), {20, 238, 110, 20});
    rbApplyToName->setChecked(true);
    rbApplyToExt =
        radio(this, QStringLiteral("rbApplyToExt"), QStringLiteral("Extension"), {20, 260, 110, 20});
    btnAddAction = button(this, QStringLiteral("btnAddAction"), QStringLiteral("&Add >"), {20, 290, 108, 26});
    btnDeleteAction =
        button(this, QStringLiteral("btnDeleteAction"), QStringLiteral("< &Delete"), {20, 322, 108, 26});
    lbActions = control<QListWidget>(this, QStringLiteral("lbActions"), {140, 254, 410, 100});
    label(this, QStringLiteral("lActions"), QStringLiteral("App&lied Actions"), {140, 236, 300, 16},
          lbActions);
    btnUp = button(this, QStringLiteral("btnUp"), QStringLiteral("Up"), {558, 254, 80, 26});
    btnDown = button(this, QStringLiteral("btnDown"), QStringLiteral("Down"), {558, 286, 80, 26});
    cbMacroList = control<QComboBox>(this, QStringLiteral("cbMacroList"), {140, 360, 350, 24});
    // Entry 0 stands for no preset; the preset handlers treat index 0 or less as nothing to load
    // or delete.
    cbMacroList->addItem(QStringLiteral("Custom"));
    sbtnSave = control<QToolButton>(this, QStringLiteral("sbtnSave"), {494, 360, 26, 24});
    sbtnSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    sbtnSave->setToolTip(QStringLiteral("Save"));
    sbtnDelete = control<QToolButton>(this, QStringLiteral("sbtnDelete"), {524, 360, 26, 24});
    sbtnDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    sbtnDelete->setToolTip(QStringLiteral("Delete"));

    sectionLabel(this, QStringLiteral("lSecPreview"), QStringLiteral("3. Preview"), {12, 392, 300, 16});
    lvPreview = control<QTableView>(this, QStringLiteral("lvPreview"), {12, 412, 626, 102});
    lvPreview->setModel(FPreview.get());
    lvPreview->setShowGrid(true);
    lvPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPreview->setSelectionMode(QAbstractItemView::SingleSelection);
    // The preview is read-only; its only key action is the copy handled in eventFilter.
    lvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPreview->verticalHeader()->hide();
    lvPreview->verticalHeader()->setDefaultSectionSize(18);
    lvPreview->horizontalHeader()->setSectionsClickable(false);
    lvPreview->setColumnWidth(0, 80);
    lvPreview->setColumnWidth(1, 250);
    lvPreview->setColumnWidth(2, 250);
    // Lets eventFilter take the Copy key before the view handles it.
    lvPreview->installEventFilter(this);

    ProgressBar = control<QProgressBar>(this, QStringLiteral("ProgressBar"), {12, 526, 440, 18});
    // A percentage, matching the scale OnFileRename computes.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    btnRun = button(this, QStringLiteral("btnRun"), QStringLiteral("&Rename"), {476, 522, 78, 26});
    btnCancel = button(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"), {560, 522, 78, 26});

    connect(btnAddAction, &QPushButton::clicked, this, &TfAdvRename::btnAddActionClick);
    connect(btnDeleteAction, &QPushButton::clicked, this, &TfAdvRename::btnDeleteActionClick);
    connect(btnUp, &QPushButton::clicked, this, &TfAdvRename::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TfAdvRename::btnDownClick);
    connect(btnRun, &QPushButton::clicked, this, &TfAdvRename::btnRunClick);
    // Result 2 is the cancel code, as opposed to 1 after a run.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(sbtnSave, &QToolButton::clicked, this, &TfAdvRename::sbtnSaveClick);
    connect(sbtnDelete, &QToolButton::clicked, this, &TfAdvRename::sbtnDeleteClick);
    // Only the user's choice loads a preset; filling and selecting from code does not.
    connect(cbMacroList, &QComboBox::activated, this, &TfAdvRename::cbMacroListChange);
    // Alt+1 to Alt+6 select pages 0 to 5; for example page 2 gets Qt::Key_1 + 2, that is Alt+3,
    // which opens the Delete page.
    for (int page = 0; page < 6; ++page) {
        auto *key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + page)), this);
        connect(key, &QShortcut::activated, this, [this, page] { pcActions->setCurrentIndex(page); });
    }

    // With no language manager the English texts stay.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formAdvRename"), this);
    // A language file may have replaced these lists.
    cbDelFrom->setCurrentIndex(0);
    // Left-to-right is the default direction; cbDelFromChange is then called by hand because
    // activated only fires on the user's choice.
    cbDelDirection->setCurrentIndex(1);
    cbDelFromChange();
    // Enables each value box to match the radio buttons checked by default.
    UpdateEnabled();
}

TfAdvRename::~TfAdvRename()
{
    // The view lets go of the model before the model goes.
    lvPreview->setModel(nullptr);
}

void TfAdvRename::BuildPages()
{
    // Each page is made without a parent; addTab gives it to the tab widget, and the order of the
    // calls below sets the page index that ActionFromPage and the Alt shortcuts use.
    auto page = [this](const QString &Name, const QString &Caption) {
        auto *w = new QWidget;
        w->setObjectName(Name);
        pcActions->addTab(w, Caption);
        return w;
    };

    tsInsert = page(QStringLiteral("tsInsert"), QStringLiteral("Insert"));
    eInsertText = control<QLineEdit>(tsInsert, QStringLiteral("eInsertText"), {110, 14, 360, 24});
    label(tsInsert, QStringLiteral("lInsertText"), QStringLiteral("A. &Text:"), {16, 18, 90, 16},
          eInsertText);
    label(tsInsert, QStringLiteral("lInsertLoc"), QStringLiteral("B. Location"), {16, 52, 120, 16});
    rbInsertLocPos =
        radio(tsInsert, QStringLiteral("rbInsertLocPos"), QStringLiteral("Po&sition"), {30, 74, 110, 22});
    rbInsertLocPos->setChecked(true);
    // Positions run from 1 to 255 and start at 1.
    seInsertPos = spin(tsInsert, QStringLiteral("seInsertPos"), {144, 73, 70, 24}, 1, 255, 1);
    rbInsertLocFirst =
        radio(tsInsert, QStringLiteral("rbInsertLocFirst"), QStringLiteral("Pre&fix"), {30, 98, 110, 22});
    rbInsertLocLast =
        radio(tsInsert, QStringLiteral("rbInsertLocLast"), QStringLiteral("Suffi&x"), {30, 122, 110, 22});

    tsReplace = page(QStringLiteral("tsReplace"), QStringLiteral("Find/Replace"));
    eReplaceFind = control<QLineEdit>(tsReplace, QStringLiteral("eReplaceFind"), {110, 14, 360, 24});
    label(tsReplace, QStringLiteral("lReplaceFind"), QStringLiteral("F&ind:"), {16, 18, 90, 16},
          eReplaceFind);
    eReplaceReplace = control<QLineEdit>(tsReplace, QStringLiteral("eReplaceReplace"), {110, 46, 360, 24});
    label(tsReplace, QStringLiteral("lReplaceReplace"), QStringLiteral("Repla&ce:"), {16, 50, 90, 16},
          eReplaceReplace);
    rbReplaceAll = radio(tsReplace, QStringLiteral("rbReplaceAll"), QStringLiteral("All &occurrences"),
                         {30, 86, 150, 22});
    rbReplaceAll->setChecked(true);
    rbReplaceFirst = radio(tsReplace, QStringLiteral("rbReplaceFirst"), QStringLiteral("&First occurrence"),
                           {190, 86, 150, 22});
    rbReplaceLast = radio(tsReplace, QStringLiteral("rbReplaceLast"), QStringLiteral("La&st occurrence"),
                          {350, 86, 150, 22});

    tsDelete = page(QStringLiteral("tsDelete"), QStringLiteral("Delete"));
    cbDelFrom = control<QComboBox>(tsDelete, QStringLiteral("cbDelFrom"), {130, 14, 140, 24});
    // The order of these entries is the index that cbDelFromChange and ActionFromPage switch on: 0
    // Position, 1 From start, 2 From end, 3 Delimiter.
    cbDelFrom->addItems({QStringLiteral("Position"), QStringLiteral("From start"), QStringLiteral("From end"),
                         QStringLiteral("Delimiter")});
    label(tsDelete, QStringLiteral("lDelFrom"), QStringLiteral("A. Fro&m:"), {16, 18, 110, 16}, cbDelFrom);
    // This box and the delimiter edit below share the same bounds; cbDelFromChange shows at most
    // one of them.
    seDelFromPos = spin(tsDelete, QStringLiteral("seDelFromPos"), {278, 14, 70, 24}, 1, 255, 1);
    eDelFromDelimiter = control<QLineEdit>(tsDelete, QStringLiteral("eDelFromDelimiter"), {278, 14, 160, 24});
    cbDelDirection = control<QComboBox>(tsDelete, QStringLiteral("cbDelDirection"), {130, 46, 180, 24});
    // Index 0 is right-to-left and index 1 is left-to-right; ActionFromPage stores this as
    // Direction 0 or 1.
    cbDelDirection->addItems({QStringLiteral("right-to-left <--"), QStringLiteral("left-to-right -->")});
    label(tsDelete, QStringLiteral("lDelDirection"), QStringLiteral("B. Dir&ection:"), {16, 50, 110, 16},
          cbDelDirection);
    label(tsDelete, QStringLiteral("lDelTo"), QStringLiteral("C. To"), {16, 82, 110, 16});
    rbDelCount = radio(tsDelete, QStringLiteral("rbDelCount"), QStringLiteral("&Count:"), {40, 102, 90, 22});
    rbDelCount->setChecked(true);
    // A count of 0 is allowed and is the starting value.
    seDelCount = spin(tsDelete, QStringLiteral("seDelCount"), {130, 101, 70, 24}, 0, 255, 0);
    label(tsDelete, QStringLiteral("lDelChars"), QStringLiteral("character(s)"), {206, 105, 120, 16});
    rbToDelimiter =
        radio(tsDelete, QStringLiteral("rbToDelimiter"), QStringLiteral("Delimi&ter:"), {40, 128, 90, 22});
    eDelToDelimiter = control<QLineEdit>(tsDelete, QStringLiteral("eDelToDelimiter"), {130, 127, 160, 24});

    tsCase = page(QStringLiteral("tsCase"), QStringLiteral("Case"));
    rbCaseUpper = radio(tsCase, QStringLiteral("rbCaseUpper"),
                        QStringLiteral("&Uppercase   (ex: PROGRAM FILES)"), {30, 16, 400, 22});
    rbCaseUpper->setChecked(true);
    rbCaseLower = radio(tsCase, QStringLiteral("rbCaseLower"),
                        QStringLiteral("L&owercase    (ex: program files)"), {30, 44, 400, 22});
    rbCaseWordFirst =
        radio(tsCase, QStringLiteral("rbCaseWordFirst"),
              QStringLiteral("First of each &word uppercase   (ex: Program Files)"), {30, 72, 400, 22});
    rbCaseFirstLetter =
        radio(tsCase, QStringLiteral("rbCaseFirstLetter"),
              QStringLiteral("&First letter uppercase    (ex: Program files)"), {30, 100, 400, 22});

    tsNumbering = page(QStringLiteral("tsNumbering"), QStringLiteral("Numbering"));
    label(tsNumbering, QStringLiteral("lNumFormat"), QStringLiteral("A. Format"), {16, 12, 120, 16});
    seNumStart = spin(tsNumbering, QStringLiteral("seNumStart"), {100, 34, 90, 24}, 0, 999999, 1);
    label(tsNumbering, QStringLiteral("lNumStart"), QStringLiteral("S&tart:"), {30, 38, 68, 16}, seNumStart);
    // The range lets the step be negative.
    seNumStep = spin(tsNumbering, QStringLiteral("seNumStep"), {280, 34, 90, 24}, -999999, 999999, 1);
    label(tsNumbering, QStringLiteral("lNumStep"), QStringLiteral("St&ep:"), {212, 38, 66, 16}, seNumStep);
    seNumDigit = spin(tsNumbering, QStringLiteral("seNumDigit"), {460, 34, 70, 24}, 1, 250, 1);
    label(tsNumbering, QStringLiteral("lNumDigit"), QStringLiteral("Di&git:"), {392, 38, 66, 16}, seNumDigit);
    label(tsNumbering, QStringLiteral("lNumLoc"), QStringLiteral("B. Location"), {16, 72, 120, 16});
    rbNumLocPos =
        radio(tsNumbering, QStringLiteral("rbNumLocPos"), QStringLiteral("Po&sition"), {30, 94, 110, 22});
    rbNumLocPos->setChecked(true);
    seNumLocPos = spin(tsNumbering, QStringLiteral("seNumLocPos"), {144, 93, 70, 24}, 1, 255, 1);
    rbNumLocFirst =
        radio(tsNumbering, QStringLiteral("rbNumLocFirst"), QStringLiteral("Pre&fix"), {240, 94, 110, 22});
    rbNumLocLast =
        radio(tsNumbering, QStringLiteral("rbNumLocLast"), QStringLiteral("Suffi&x"), {360, 94, 110, 22});

    tsExtension = page(QStringLiteral("tsExtension"), QStringLiteral("Extension"));
    eExtNew = control<QLineEdit>(tsExtension, QStringLiteral("eExtNew"), {140, 14, 200, 24});
    label(tsExtension, QStringLiteral("lExtNew"), QStringLiteral("New &Extension"), {16, 18, 120, 16},
          eExtNew);

    // Each set is a group of its own: the dialog's radio buttons share one parent with the pages.
    for (const auto &set :
         {QList<QRadioButton *>{rbInsertLocPos, rbInsertLocFirst, rbInsertLocLast},
          QList<QRadioButton *>{rbReplaceAll, rbReplaceFirst, rbReplaceLast},
          QList<QRadioButton *>{rbDelCount, rbToDelimiter},
          QList<QRadioButton *>{rbCaseUpper, rbCaseLower, rbCaseWordFirst, rbCaseFirstLetter},
          QList<QRadioButton *>{rbNumLocPos, rbNumLocFirst, rbNumLocLast}}) {
        // Each group is owned by the dialog, so the buttons of one set are exclusive only among
        // themselves.
        auto *group = new QButtonGroup(this);
        for (QRadioButton *r : set)
            group->addButton(r);
    }
    // toggled fires for the button turned off as well as the one turned on, so every change of
    // choice re-runs UpdateEnabled.
    for (QRadioButton *r : {rbInsertLocPos, rbInsertLocFirst, rbInsertLocLast, rbNumLocPos, rbNumLocFirst,
                            rbNumLocLast, rbDelCount, rbToDelimiter})
        connect(r, &QRadioButton::toggled, this, &TfAdvRename::UpdateEnabled);
    // Only the user's choice triggers this, which is why the constructor calls cbDelFromChange
    // itself.
    connect(cbDelFrom, &QComboBox::activated, this, &TfAdvRename::cbDelFromChange);
}

void TfAdvRename::UpdateEnabled()
{
    // Each value box is usable only while the radio button it belongs to is checked.
    seInsertPos->setEnabled(rbInsertLocPos->isChecked());
    seNumLocPos->setEnabled(rbNumLocPos->isChecked());
    seDelCount->setEnabled(rbDelCount->isChecked());
    eDelToDelimiter->setEnabled(rbToDelimiter->isChecked());
}

void TfAdvRename::cbDelFromChange()
{
    // Index 0 shows the position box and index 3 shows the delimiter edit; indexes 1 and 2 show
    // neither.
    const int from = cbDelFrom->currentIndex();
    seDelFromPos->setVisible(from == 0);
    eDelFromDelimiter->setVisible(from == 3);
    // From start forces left-to-right and From end forces right-to-left; Position and Delimiter
    // keep the direction already chosen.
    if (from == 1) cbDelDirection->setCurrentIndex(1);
    if (from == 2) cbDelDirection->setCurrentIndex(0);
}

int TfAdvRename::Execute(const QStringList &Paths)
{
    // Starts at Custom, so no preset is selected when the dialog opens.
    cbMacroList->setCurrentIndex(0);
    // This may name a file other than FMacroFileName; a failed load of such a file still leaves
    // saving allowed.
    const QString presets = KVPresetPathToRead(FUserDir);
    // A file of the user's that cannot be read is never written over with what little we have.
    if (!presets.isEmpty() && !FMacroList.Load(presets) && presets == FMacroFileName)
        FPresetsUnreadable = true;
    // The manager's OldNames, which the preview's row count follows, come from these paths.
    FRenameManager->SetFiles(Paths);
    // Preset names are added after Custom, so preset indexes start at 1.
    cbMacroList->addItems(KVSectionNames(FMacroList.Lines));
    // No rule is set yet, so only the old names are shown.
    UpdatePreview(true);
    // Blocks until done(1) after a run or done(2) on Cancel.
    return exec();
}

// Builds a new rule on the heap from the active page's controls; btnAddActionClick hands it
// straight to the manager.
TKVRenameAction *TfAdvRename::ActionFromPage() const
{
    TKVRenameAction *rule = nullptr;
    switch (pcActions->currentIndex()) {
    case 0: {
        auto *r = new TKVRenameInsert;
        r->Text = eInsertText->text();
        // The spin value is used only when neither Prefix nor Suffix is checked.
        r->Position = rbInsertLocFirst->isChecked()  ? rpFirst
                      : rbInsertLocLast->isChecked() ? rpLast
                                                     : seInsertPos->value();
        rule = r;
        break;
    }
    case 1: {
        // Returns before anything is allocated, so an empty find text creates no rule.
        if (eReplaceFind->text().isEmpty()) return nullptr;
        auto *r = new TKVRenameReplace;
        r->Find = eReplaceFind->text();
        r->Replacement = eReplaceReplace->text();
        r->Mode = rbReplaceFirst->isChecked()  ? TKVRenameReplace::rmFirst
                  : rbReplaceLast->isChecked() ? TKVRenameReplace::rmLast
                                               : TKVRenameReplace::rmAll;
        rule = r;
        break;
    }
    case 2: {
        auto *r = new TKVRenameDelete;
        switch (cbDelFrom->currentIndex()) {
        case 1:
            r->From = TKVRenameDelete::dfFirst;
            break;
        case 2:
            r->From = TKVRenameDelete::dfLast;
            break;
        case 3:
            r->From = TKVRenameDelete::dfDelimiter;
            r->FromDelimiter = eDelFromDelimiter->text();
            break;
        default:
            // Index 0, Position, stores the 1-based value from the spin box.
            r->From = seDelFromPos->value();
        }
        // Any index other than 0 gives Direction 1.
        r->Direction = cbDelDirection->currentIndex() == 0 ? 0 : 1;
        r->Count = seDelCount->value();
        // Count is stored every time, but the end delimiter is set only when the Delimiter choice
        // is checked.
        if (rbToDelimiter->isChecked()) r->ToDelimiter = eDelToDelimiter->text();
        rule = r;
        break;
    }
    case 3: {
        auto *r = new TKVRenameCase;
        // Uppercase is the fallback when no other case button is checked.
        r->Mode = rbCaseLower->isChecked()         ? TKVRenameCase::cmLower
                  : rbCaseWordFirst->isChecked()   ? TKVRenameCase::cmUpperWord
                  : rbCaseFirstLetter->isChecked() ? TKVRenameCase::cmUpperFirst
                                                   : TKVRenameCase::cmUpper;
        rule = r;
        break;
    }
    case 4: {
        auto *r = new TKVRenameNumbering;
        r->Start = seNumStart->value();
        r->Step = seNumStep->value();
        r->Digits = seNumDigit->value();
        r->Position = rbNumLocFirst->isChecked()  ? rpFirst
                      : rbNumLocLast->isChecked() ? rpLast
                                                  : seNumLocPos->value();
        rule = r;
        break;
    }
    case 5: {
        auto *r = new TKVRenameChangeExtension;
        r->NewExtension = eExtNew->text();
        rule = r;
        break;
    }
    default:
        // Returns before the Target line, which would otherwise dereference a null rule, for
        // example when the tab widget reports no current page.
        return nullptr;
    }
    // Every kind of rule gets the name-or-extension choice from the Apply Action buttons.
    rule->Target = rbApplyToExt->isChecked() ? TKVRenameAction::rtExtension : TKVRenameAction::rtName;
    return rule;
}

void TfAdvRename::btnAddActionClick()
{
    TKVRenameAction *rule = ActionFromPage();
    // The replace page without a find text yields null, and nothing is added.
    if (!rule) return;
    FRenameManager->AddAction(rule);
    UpdateActionList();
}

void TfAdvRename::btnDeleteActionClick()
{
    const int row = lbActions->currentRow();
    // currentRow is -1 with no selection, and the guard leaves the list unchanged then.
    if (row < 0 || row >= FRenameManager->GetActionCount()) return;
    FRenameManager->DeleteAction(row);
    UpdateActionList();
    const int count = FRenameManager->GetActionCount();
    // Keeps the selection on the same row or on the new last one: deleting row 2 of 3 leaves 2
    // rules and selects row 1.
    if (count > 0) lbActions->setCurrentRow(std::min(row, count - 1));
}

void TfAdvRename::btnUpClick()
{
    const int row = lbActions->currentRow();
    // Row 0 cannot move up.
    if (row <= 0 || row >= FRenameManager->GetActionCount()) return;
    FRenameManager->ExchangeAction(row, row - 1);
    UpdateActionList();
    // UpdateActionList clears the list box, so the moved rule is selected again at its new row.
    lbActions->setCurrentRow(row - 1);
}

void TfAdvRename::btnDownClick()
{
    const int row = lbActions->currentRow();
    // The last row cannot move down: with 3 rules, row 2 gives 2 + 1 >= 3.
    if (row < 0 || row + 1 >= FRenameManager->GetActionCount()) return;
    FRenameManager->ExchangeAction(row, row + 1);
    UpdateActionList();
    lbActions->setCurrentRow(row + 1);
}

void TfAdvRename::UpdateActionList()
{
    // Rule kinds in page order, indexed by rule->Type; a language file may replace the list, and
    // value() gives an empty kind for a Type past its end.
    const QStringList kinds =
        KVLoadStr(QStringLiteral("ADVRENAME_ACTIONS"),
                  QStringLiteral("Insert;Find/Replace;Delete;Case;Numbering;Change Extension"))
            .split(QLatin1Char(';'));
    lbActions->clear();
    for (int i = 0; i < FRenameManager->GetActionCount(); ++i) {
        const TKVRenameAction *rule = FRenameManager->GetActions(i);
        // Each entry shows the kind, the rule's options in parentheses and whether it acts on the
        // name or the extension.
        lbActions->addItem(QStringLiteral("%1 (%2)").arg(kinds.value(rule->Type), rule->OptionToText(true)) +
                           (rule->Target == TKVRenameAction::rtExtension ? QStringLiteral(" - extension")
                                                                         : QStringLiteral(" - name")));
    }
    // Every change to the rule list passes through here, so the preview always shows new names
    // after one.
    UpdatePreview(false);
}

void TfAdvRename::UpdatePreview(bool OldOnly)
{
    // Used both for the old-names-only view from Execute and for the full view after rule changes.
    FPreview->Refill(OldOnly);
}

bool TfAdvRename::IsPreviewRowRed(int Row) const
{
    // Lets callers read the preview's red state without reaching into the model.
    return FPreview->IsRed(Row);
}

void TfAdvRename::OnFileRename()
{
    // Counts the items done in this run; btnRunClick resets it to zero first.
    ++FRenameCount;
    const qsizetype n = FRenameManager->Files().size();
    // No items means no percentage, which also avoids dividing by zero.
    if (n <= 0) return;
    // The 64-bit product cannot overflow for large counts; for example, 7 of 20 items gives 700 /
    // 20 = 35.
    const int value = int(qint64(FRenameCount) * 100 / n);
    // An unchanged percentage is skipped, so the bar is redrawn at most once per whole percent.
    if (value == ProgressBar->value()) return;
    ProgressBar->setValue(value);
    // The run holds the interface thread; draw the bar now, at most a hundred times a run.
    ProgressBar->repaint();
}

void TfAdvRename::btnRunClick()
{
    // Nothing is run without rules, and the dialog stays open.
    if (FRenameManager->GetActionCount() == 0) return;
    // The progress count restarts, so the percentage starts at zero.
    FRenameCount = 0;
    // When Run returns false the dialog stays open and no failures are shown.
    if (!FRenameManager->Run()) return;
    ShowFailures();
    // Closes with 1 so the caller knows a run went through the items.
    done(1);
}

void TfAdvRename::ShowFailures()
{
    const TKVRenameManager &m = *FRenameManager;
    QStringList lines;
    int failed = 0;
    // At most 15 failures are listed; the rest are summed up in one line.
    constexpr int maxListed = 15;
    for (int i = 0; i < m.Results.size(); ++i) {
        // A result of 0 is a success and is not listed.
        if (m.Results.at(i) == 0) continue;
        // Counting goes on past the limit so the summary can give the total: with 20 failures, 15
        // are listed and "... and 5 more" follows.
        if (++failed > maxListed) continue;
        QString line = m.OldNames.value(i) + QStringLiteral(" -> ") + m.NewNames.value(i) +
                       QStringLiteral(": ") + ErrorMessageText(m.Results.at(i), false).trimmed();
        // Only when even undoing failed does an item stay under a temporary name; say which.
        const QString where = m.Where.value(i);
        // Where differs from the item's path only for an item left under another name, which is
        // then shown in parentheses.
        if (where != m.Files().value(i)) line += QStringLiteral(" (") + where + QLatin1Char(')');
        // Each line is passed through KVEscapeLabelText before it goes into the message.
        lines.append(KVEscapeLabelText(line));
    }
    // A run with no failures shows no box at all.
    if (failed == 0) return;
    if (failed > maxListed)
        lines.append(KVFormat(KVLoadStr(QStringLiteral("REN_MOREFAILED"), QStringLiteral("... and %d more")),
                              failed - maxListed));
    // The heading gives the failed count out of every item in the run.
    const QString head =
        KVFormat(KVLoadStr(QStringLiteral("REN_FAILED"),
                           QStringLiteral("%d of %d items could not be renamed and keep their names:")),
                 failed, int(m.Results.size()));
    KVMessageBox(windowTitle(), QString(), head + QLatin1Char('\n') + lines.join(QLatin1Char('\n')),
                 MB_OK | MB_ICONWARNING);
}

void TfAdvRename::SavePresets()
{
    QString error;
    // Set by Execute when the user's own file failed to load; saving is refused, so that file is
    // never overwritten.
    if (FPresetsUnreadable)
        error = KVLoadStr(QStringLiteral("MSG_PRESETS_UNREADABLE"),
                          QStringLiteral("The file could not be read."));
    else if (FMacroList.Save(FMacroFileName, &error))
        return;
    KVMessageBox(windowTitle(), QString(),
                 KVFormat(KVLoadStr(QStringLiteral("MSG_SAVEPRESETS_FAILED"),
                                    QStringLiteral("The presets could not be saved in %s:\n%s")),
                          KVEscapeLabelText(FMacroFileName), KVEscapeLabelText(error)),
                 MB_OK | MB_ICONERROR);
}

void TfAdvRename::sbtnSaveClick()
{
    QString name;
    // Only a result of 1 goes on; any other result from the prompt leaves the presets as they are.
    if (GetUserText(this, KVLoadStr(QStringLiteral("NAME"), QStringLiteral("Name")), QString(), name, nullptr,
                    0) != 1)
        return;
    // Without rules or with an empty name nothing is saved, even after the prompt was accepted.
    if (FRenameManager->GetActionCount() == 0 || name.isEmpty()) return;
    if (!KVIsPresetNameValid(name)) {
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_PRESETNAME_INVALID"),
                               QStringLiteral("A preset name cannot hold a line break.")),
                     MB_OK | MB_ICONINFORMATION);
        return;
    }
    QStringList lines;
    for (int i = 0; i < FRenameManager->GetActionCount(); ++i)
        lines.append(FRenameManager->GetActions(i)->OptionToText(false));
    // The user is asked only when a section of that name exists; answering No leaves both the list
    // and the file untouched.
    if (KVFindSection(name, FMacroList.Lines) >= 0 &&
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_SAMENAME"),
                               QStringLiteral("Same name already exists. Do you want to replace it?")),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The section is put into FMacroList's lines, which SavePresets then writes to the user's
    // file.
    KVPutSection(name, lines, FMacroList.Lines);
    SavePresets();
    int item = -1;
    // The search starts at 1 to skip Custom and ignores case, so a name differing only in case
    // reuses its entry instead of adding a second.
    for (int i = 1; i < cbMacroList->count() && item < 0; ++i)
        if (cbMacroList->itemText(i).compare(name, Qt::CaseInsensitive) == 0) item = i;
    if (item < 0) {
        cbMacroList->addItem(name);
        item = cbMacroList->count() - 1;
    }
    // Setting the index from code does not fire activated, so the rules just saved are not
    // reloaded.
    cbMacroList->setCurrentIndex(item);
}

void TfAdvRename::sbtnDeleteClick()
{
    const int item = cbMacroList->currentIndex();
    // Custom (index 0) or no selection (-1) cannot be deleted.
    if (item <= 0) return;
    if (KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_DELETEITEM"),
                               QStringLiteral("Are you sure you want to delete a selected item?")),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The entry's text is the section name removed from FMacroList's lines.
    DeleteSection(cbMacroList->itemText(item), FMacroList.Lines);
    cbMacroList->removeItem(item);
    // Falls back to Custom; the current rules stay as they are.
    cbMacroList->setCurrentIndex(0);
    SavePresets();
}

void TfAdvRename::cbMacroListChange()
{
    const int item = cbMacroList->currentIndex();
    // Choosing Custom keeps the current rules.
    if (item <= 0) return;
    // The preset replaces the whole rule list rather than adding to it.
    FRenameManager->ClearActions();
    QStringList lines;
    GetSection(cbMacroList->itemText(item), FMacroList.Lines, lines);
    int added = 0;
    for (const QString &line : std::as_const(lines)) {
        // Lines that FromPresetLine cannot turn into a rule are skipped.
        if (TKVRenameAction *rule = TKVRenameAction::FromPresetLine(line)) {
            FRenameManager->AddAction(rule);
            ++added;
        }
    }
    // With no rule added, the manager's new names are rebuilt directly so they match the now empty
    // rule list.
    if (added == 0) FRenameManager->BuildNewNames();
    UpdateActionList();
}

bool TfAdvRename::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lvPreview && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->matches(QKeySequence::Copy)) {
        // Copy takes only the original name of the current row.
        const QModelIndex current = lvPreview->currentIndex();
        if (current.isValid()) CopyTextToClipboard(FRenameManager->OldNames.value(current.row()));
        // The key is taken even when no row is current, so the view's own copy never runs.
        return true;
    }
    // Other events and other watched objects go on to the normal handling.
    return QDialog::eventFilter(Watched, Event);
}
