/*
 * Compares two folders in a dialog and lists the result for each file. btnOkClick copies the
 * folders and the two options into FCompare and runs it on the interface thread. Its OnRow
 * callback adds each row as it arrives and moves the progress bar, while KeepAlive lets pending
 * events through at most every 30 ms so that Stop, Close and repaints still work. The finished
 * rows are kept in FRows: header clicks re-sort the list from them, UpdateResult counts them and
 * Save writes them to an HTML report. Closing during a run is put off: the run is stopped and the
 * dialog closes once Run returns.
 */
#include "tools/formCompareFolder.h"

#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "operations/KVFileIO.h"
#include "tools/KVCompareReport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

using namespace Korvabine;

namespace {
// One clock for the whole window: how long since events were last let through.
qint64 nowMs()
{
    // Started on the first call, so times are milliseconds since then; only their differences are
    // used.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

QString withoutTrailingSlash(const QString &Folder)
{
    // Drops one trailing slash but keeps the root: "/data/" gives "/data", and "/" stays "/".
    return Folder.size() > 1 && Folder.endsWith(u'/') ? Folder.chopped(1) : Folder;
}
} // namespace

// Any code not listed, such as ccNotCompared, falls to the brown that UpdateResult also uses for
// the not-compared count.
QColor KVCompareRowColor(int Code)
{
    switch (Code) {
    case ccSame:
        return QColor(128, 128, 128);
    case ccDifferent:
        return QColor(255, 0, 0);
    case ccOnlyLeft:
        return QColor(0, 128, 0);
    case ccOnlyRight:
        return QColor(0, 0, 255);
    default:
        return QColor(160, 80, 0);
    }
}

TfCompareFolder::TfCompareFolder(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formCompareFolder"));
    setWindowTitle(QStringLiteral("Compare Folders"));
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    resize(720, 460);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(12);
    ProgressBar->hide();
    lResult = new TKVLabel(this);
    lResult->setFixedHeight(20);

    lvList = new QTreeWidget(this);
    lvList->setColumnCount(4);
    lvList->setRootIsDecorated(false);
    lvList->setUniformRowHeights(true);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
    // Column 0 is an empty 30-pixel gutter, 1 and 3 hold the left and right paths under the folder
    // names set by SetFolders, and 2 holds the result marker.
    lvList->setHeaderLabels({QString(), QString(), QStringLiteral("Result"), QString()});
    lvList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    lvList->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    // Widths are set by lvListResize instead, whenever the viewport is resized.
    lvList->header()->setStretchLastSection(false);
    lvList->header()->setSectionsClickable(true);
    lvList->setColumnWidth(0, 30);
    lvList->setColumnWidth(1, 250);
    lvList->setColumnWidth(2, 100);
    lvList->setColumnWidth(3, 250);
    connect(lvList->header(), &QHeaderView::sectionClicked, this, &TfCompareFolder::lvListColumnClick);
    lvList->viewport()->installEventFilter(this);

    chkRecursive = new QCheckBox(QStringLiteral("Include Subfolders(&R)"), this);
    chkCompareContents = new QCheckBox(
        QStringLiteral("&Compare Files Contents - If you uncheck this, compare only file time"), this);
    chkCompareContents->setChecked(true);
    btnOk = new QPushButton(QStringLiteral("Compare"), this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfCompareFolder::btnOkClick);
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->hide();
    connect(btnStop, &QPushButton::clicked, this, &TfCompareFolder::btnStopClick);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setEnabled(false);
    connect(btnSave, &QPushButton::clicked, this, &TfCompareFolder::btnSaveClick);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    connect(btnCancel, &QPushButton::clicked, this, &TfCompareFolder::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(ProgressBar);
    layout->addWidget(lResult);
    layout->addWidget(lvList, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(chkRecursive);
    options->addSpacing(12);
    options->addWidget(chkCompareContents);
    options->addStretch(1);
    layout->addLayout(options);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Stop takes Compare's place while a run goes on.
    buttons->addWidget(btnOk);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Language files reach the controls by these names.
    for (const auto &[control, name] :
         std::initializer_list<std::pair<QObject *, const char *>>{{lResult, "lResult"},
                                                                   {ProgressBar, "ProgressBar"},
                                                                   {lvList, "lvList"},
                                                                   {chkRecursive, "chkRecursive"},
                                                                   {chkCompareContents, "chkCompareContents"},
                                                                   {btnOk, "btnOk"},
                                                                   {btnStop, "btnStop"},
                                                                   {btnSave, "btnSave"},
                                                                   {btnCancel, "btnCancel"}})
        control->setObjectName(QLatin1String(name));
    // The default asks for a save path; an empty result, from a cancelled dialog, makes
    // btnSaveClick do nothing.
    OnChooseReportFile = [this](const QString &Proposed) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("html"));
        dialog.setNameFilter(QStringLiteral("HTML File (*.html)"));
        dialog.selectFile(Proposed);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    // The old list is cleared only when the first new row arrives, so earlier results stay visible
    // until the run produces something.
    FCompare.OnRow = [this](const TKVCompareRow &Row, int Percent) {
        if (FClearPending) lvList->clear();
        FClearPending = false;
        AddRowItem(Row);
        ProgressBar->setValue(Percent);
        KeepAlive(false);
    };
    // Keeps the window served when the comparer signals idle between rows.
    FCompare.OnIdle = [this] { KeepAlive(false); };

    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formCompareFolder"), this);
    lResult->SetCaption(QString());
}

void TfCompareFolder::SetFolders(const QString &Left, const QString &Right)
{
    // Trailing slashes are removed so that GetListInFolder can match subfolders by the base plus
    // "/".
    LeftFolder = withoutTrailingSlash(Left);
    RightFolder = withoutTrailingSlash(Right);
    lvList->headerItem()->setText(1, LeftFolder);
    lvList->headerItem()->setText(3, RightFolder);
}

int TfCompareFolder::Execute(const QString &Left, const QString &Right)
{
    SetFolders(Left, Right);
    return exec();
}

bool TfCompareFolder::CompareFiles(const QString &A, const QString &B)
{
    // The callback runs during the content comparison: it serves events and returns false once
    // Stop was pressed, which ends the comparison. Anything but fmSame, a stopped comparison
    // included, counts as not the same.
    return KVCompareFileContents(A, B, [this] {
               KeepAlive(false);
               return !Stopped;
           }) == fmSame;
}

void TfCompareFolder::GetListInFolder(int Side, const QString &Folder, QStringList &List, bool Recursive)
{
    // Side 1 means the left folder, and any other value the right one.
    const QString base = Side == 1 ? LeftFolder : RightFolder;
    QString prefix;
    // Entries are named relative to the side's base folder: with base "/a" and Folder "/a/b/c",
    // the entry "x" is appended as "b/c/x". A Folder outside the base gets no prefix, and List is
    // only appended to, never cleared.
    if (Folder != base && Folder.startsWith(base + u'/')) prefix = Folder.mid(base.size() + 1);
    std::vector<TKVCompareEntry> entries;
    KVListCompareFolder(Folder, Recursive, entries);
    for (const TKVCompareEntry &e : entries)
        List << (prefix.isEmpty() ? e.Path : prefix + u'/' + e.Path);
}

void TfCompareFolder::KeepAlive(bool Force)
{
    // Stop, Close and painting are served while the run goes on, but not after every row: a
    // repaint per row would cost more than comparing.
    const qint64 now = nowMs();
    // Force skips the wait; without it, calls within 30 ms of the last pass return at once.
    if (!Force && now - FLastEvents < 30) return;
    FLastEvents = now;
    QCoreApplication::processEvents();
    // Read after processEvents, where a Stop click is handled; the OR keeps a stop once FCompare
    // has it.
    FCompare.Stopped = FCompare.Stopped || Stopped;
}

void TfCompareFolder::btnOkClick()
{
    // Events are served during a run, so a second Compare could arrive while Run is still on the
    // stack.
    if (FRunning) return;
    FRunning = true;
    Stopped = false;
    btnOk->hide();
    btnStop->show();
    ProgressBar->setValue(0);
    ProgressBar->show();
    // Runs on every way out of this method: it restores the buttons and carries out a close that
    // reject put off during the run.
    const auto ending = qScopeGuard([this] {
        ProgressBar->hide();
        btnStop->hide();
        btnOk->show();
        FRunning = false;
        if (FCloseAfterRun) QDialog::reject();
    });
    FCompare.LeftFolder = LeftFolder;
    FCompare.RightFolder = RightFolder;
    FCompare.Recursive = chkRecursive->isChecked();
    FCompare.CompareContents = chkCompareContents->isChecked();
    std::vector<TKVCompareRow> rows;
    // Rows appear as they are made; a run that lists nothing leaves the earlier rows.
    FClearPending = true;
    // Blocks until the comparison ends or is stopped; meanwhile rows are shown through OnRow and
    // also collected in rows.
    const bool ran = FCompare.Run(rows);
    if (ran) {
        // A run that went through but produced no row still clears the old list here.
        if (FClearPending) lvList->clear();
        // Kept for sorting, the counts and the report; Save becomes available only after a run
        // that ran.
        FRows = std::move(rows);
        UpdateResult();
        btnSave->setEnabled(true);
    }
    // A folder that cannot be listed is said, never shown as an empty one.
    if (!FCompare.Unreadable.isEmpty())
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_COMPARE_UNREADABLE"),
                               QStringLiteral("These folders could not be read:")) +
                         QLatin1Char('\n') + KVEscapeLabelText(FCompare.Unreadable.join(QLatin1Char('\n'))),
                     MB_ICONWARNING);
}

void TfCompareFolder::btnStopClick()
{
    // Stopped is what the callback in CompareFiles checks; FCompare.Stopped is set as well, so the
    // run sees it without waiting for KeepAlive.
    Stopped = true;
    FCompare.Stopped = true;
}

void TfCompareFolder::AddRowItem(const TKVCompareRow &Row)
{
    // Column 0 stays empty and uncoloured, and the marker for the code goes in column 2.
    auto *item = new QTreeWidgetItem({QString(), Row.Left, KVCompareMarker(Row.Code), Row.Right});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    // Long paths are cut in their columns; the hint shows them whole.
    item->setToolTip(1, Row.Left);
    item->setToolTip(3, Row.Right);
    const QColor colour = KVCompareRowColor(Row.Code);
    for (int c = 1; c < 4; ++c)
        item->setForeground(c, colour);
    lvList->addTopLevelItem(item);
}

void TfCompareFolder::FillList()
{
    lvList->clear();
    for (const TKVCompareRow &row : FRows)
        AddRowItem(row);
}

void TfCompareFolder::lvListColumnClick(int Column)
{
    // No sorting happens during a run, when FRows still holds the previous result, and column 0
    // has nothing to sort by.
    if (FRunning || Column < 1 || Column > 3) return;
    KVSortCompareRows(FRows, Column);
    FillList();
}

void TfCompareFolder::lvListResize()
{
    // The result column keeps its width unless it was shrunk below 30, in which case it becomes
    // 80. The gutter takes 30 and the two path columns share the rest equally: a viewport of 720
    // with a result column of 100 gives (720 - 100 - 30) / 2 = 295 each.
    int result = lvList->columnWidth(2);
    if (result < 30) result = 80;
    const int name = qMax(0, (lvList->viewport()->width() - result - 30) / 2);
    lvList->setColumnWidth(0, 30);
    lvList->setColumnWidth(1, name);
    lvList->setColumnWidth(3, name);
}

bool TfCompareFolder::eventFilter(QObject *Watched, QEvent *Event)
{
    // The list's own size, once its layout has placed it.
    if (Watched == lvList->viewport() && Event->type() == QEvent::Resize) lvListResize();
    return QDialog::eventFilter(Watched, Event);
}

void TfCompareFolder::UpdateResult()
{
    // The counts are indexed by result code.
    const std::vector<int> counts = KVCompareCounts(FRows);
    QString text = KVFormat(
        KVLoadStr(
            QStringLiteral("FOLDERCOMPARE_RESULT"),
            QStringLiteral("<c666666>Identical: <b>%d</b></c>, <cFF0000>Different: <b>%d</b></c>, "
                           "<c008000>Only in left: <b>%d</b></c>, <c0000FF>Only in right: <b>%d</b></c>")),
        counts[ccSame], counts[ccDifferent], counts[ccOnlyLeft], counts[ccOnlyRight]);
    // The not-compared part is appended only when there is any.
    if (counts[ccNotCompared] > 0)
        text += KVFormat(KVLoadStr(QStringLiteral("FOLDERCOMPARE_NOTCOMPARED"),
                                   QStringLiteral(", <cA05000>Not compared: <b>%d</b></c>")),
                         counts[ccNotCompared]);
    lResult->SetCaption(text);
}

void TfCompareFolder::btnSaveClick()
{
    // OnChooseReportFile may be replaced or cleared; without it Save does nothing.
    if (FRunning || !OnChooseReportFile) return;
    const QString path = OnChooseReportFile(QStringLiteral("compare result.html"));
    if (path.isEmpty()) return;
    QString error;
    // The error text names the path and the reason, escaped for the label markup.
    if (!KVSaveCompareReport(path, LeftFolder, RightFolder, FRows, &error))
        KVMessageBox(
            QString(),
            KVLoadStr(QStringLiteral("FOLDERCOMPARE_SAVEFAILED"), QStringLiteral("The report was not saved")),
            KVEscapeLabelText(path + u'\n' + error), MB_OK | MB_ICONERROR);
}

void TfCompareFolder::reject()
{
    // Closing waits for the run to end; the run is asked to stop at once.
    if (FRunning) {
        FCloseAfterRun = true;
        btnStopClick();
        return;
    }
    QDialog::reject();
}

void TfCompareFolder::closeEvent(QCloseEvent *Event)
{
    // The window's close button goes through reject too, so a close during a run is also put off.
    if (FRunning) {
        Event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(Event);
}
