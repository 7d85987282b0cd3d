/*
 * Runs the "Shortcut Keys" tool window. UpdateListView rebuilds the two-column list from
 * FShortCutList whenever the search text changes or the window is shown from code, and stores each
 * row's line index in the row. A double-click opens a modal TfEditShortCut on the row's caption
 * and key. A confirmed key is written back to that line, shown in the row and reported through
 * OnShortCutChanged. KVOpenShortcutWindow keeps one window in fShortcut, sizes it through
 * NeededWidth and focuses the search box; the destructor clears fShortcut.
 */
#include "commands/formShortcut.h"

#include "commands/KVCommandCaptions.h"
#include "commands/KVKeyEditRules.h"
#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "commands/formEditShortCut.h"
#include "core/KVLangManager.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>

namespace {
// How opaque the window is, of 255.
constexpr int WindowAlpha = 240;
// Top edge of the list, just below the tip label (36 + 15 = 51); resizeEvent keeps the list there.
constexpr int ListTop = 54;
} // namespace

TfShortcut::TfShortcut(QWidget *Owner) : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fShortcut"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Shortcut Keys"));
    // 240 / 255 gives an opacity of about 0.94.
    setWindowOpacity(WindowAlpha / 255.0);

    eSearch = new QLineEdit(this);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    eSearch->setGeometry(4, 8, 181, 21);
    // The filter sees the search box's keys so that Esc typed there closes the window.
    eSearch->installEventFilter(this);
    connect(eSearch, &QLineEdit::textChanged, this, [this](const QString &Text) { UpdateListView(Text); });

    lTip = new QLabel(QStringLiteral("Double Click to edit the shortcut key"), this);
    lTip->setObjectName(QStringLiteral("lTip"));
    lTip->setGeometry(7, 36, 320, 15);

    lvShortCut = new QTreeWidget(this);
    lvShortCut->setObjectName(QStringLiteral("lvShortCut"));
    lvShortCut->setColumnCount(2);
    lvShortCut->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Key")});
    lvShortCut->setColumnWidth(0, 140);
    lvShortCut->setColumnWidth(1, 115);
    lvShortCut->setRootIsDecorated(false);
    lvShortCut->setUniformRowHeights(true);
    lvShortCut->setAllColumnsShowFocus(true);
    lvShortCut->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvShortCut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvShortCut->header()->setSectionsClickable(false);
    lvShortCut->installEventFilter(this);
    connect(lvShortCut, &QTreeWidget::itemDoubleClicked, this, [this] { lvShortCutDblClick(); });

    resize(333, 629);
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formShortcut"), this);
}

TfShortcut::~TfShortcut()
{
    if (fShortcut == this) fShortcut = nullptr;
}

void TfShortcut::UpdateListView(const QString &Filter)
{
    if (!FShortCutList) return;
    const QString search = KVSearchTextOf(Filter);
    // Painting is held off while the list is cleared and refilled, so it repaints once.
    lvShortCut->setUpdatesEnabled(false);
    lvShortCut->clear();
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < FShortCutList->GetCount(); ++i) {
        const QString name = FShortCutList->GetCommands(i);
        // A command the user cannot see has no key to show or edit.
        if (FShortCutList->IsUnavailable(name) || (OnIsReachable && !OnIsReachable(name))) continue;
        // Each row shows its own line, so the second line of a name is seen and edited as it is.
        const QString keyText = ShortCutToStr(FShortCutList->GetShortCutAt(i));
        const QString caption = GetCommandDisplayName(name);
        if (!KVShortCutRowMatches(search, name, keyText, caption)) continue;
        auto *row = new QTreeWidgetItem({caption, keyText}); // the list takes it below
        row->setData(0, Qt::UserRole, i);
        rows.append(row);
    }
    // All rows are added in one call after the loop.
    lvShortCut->addTopLevelItems(rows);
    // Names are shown whole; a list wider than the window scrolls sideways.
    lvShortCut->resizeColumnToContents(0);
    lvShortCut->resizeColumnToContents(1);
    lvShortCut->setUpdatesEnabled(true);
}

int TfShortcut::NeededWidth()
{
    // Column widths come from the current rows, so the rows are rebuilt before measuring. With
    // columns of 150 and 90, a 17-wide scroll bar and a 1-pixel frame, the result is 150 + 90 + 17
    // + 2 + 3 = 262.
    UpdateListView(eSearch->text());
    QTreeWidget *list = lvShortCut;
    // The list stands 3 pixels narrower than the window.
    return list->columnWidth(0) + list->columnWidth(1) + list->verticalScrollBar()->sizeHint().width() +
           2 * list->frameWidth() + 3;
}

void TfShortcut::lvShortCutDblClick()
{
    QTreeWidgetItem *row = lvShortCut->currentItem();
    if (!row || !FShortCutList) return;
    const int line = row->data(0, Qt::UserRole).toInt();

    // exec() runs a nested event loop in which this window can close and delete itself together
    // with its child editor; the QPointers detect both cases.
    QPointer<TfShortcut> self(this);
    QPointer<TfEditShortCut> editor = new TfEditShortCut(this); // freed below, or with this window
    // The editor is published only while exec() runs and cleared as soon as it returns.
    fEditShortCut = editor;
    editor->FShortCutList = FShortCutList;
    editor->lCommandName->setText(row->text(0));
    editor->FOriginalKey = row->text(1);
    editor->eShortCut->setText(row->text(1));
    const int result = editor->exec();
    fEditShortCut = nullptr;
    // The window may have been closed while the editor ran.
    if (!self || !editor) return;
    // The text is read before the editor is deleted.
    const QString text = editor->eShortCut->text();
    delete editor;
    // Only a result of 1 stores a key; Cancel or closing the dialog returns 2.
    if (result != 1) return;

    const QKeyCombination key = StrToShortCut(text);
    // When the list refuses the key, the row and the listeners are left unchanged.
    if (!FShortCutList->SetShortCutAt(line, key)) return;
    // The row shows the key's text as converted back from the key, not the raw text of the box.
    row->setText(1, ShortCutToStr(key));
    if (OnShortCutChanged) OnShortCutChanged(FShortCutList->GetCommands(line));
}

void TfShortcut::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // A show requested by code rebuilds the rows; a spontaneous show from the window system keeps
    // them.
    if (!Event->spontaneous()) UpdateListView(eSearch->text());
}

void TfShortcut::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

bool TfShortcut::eventFilter(QObject *Watched, QEvent *Event)
{
    // Esc closes the window whichever of its controls has the focus.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfShortcut::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // The list is 3 pixels narrower than the window, which NeededWidth adds back, and it fills the
    // height below ListTop minus 2.
    lvShortCut->setGeometry(1, ListTop, width() - 3, height() - ListTop - 2);
}

TfShortcut *KVOpenShortcutWindow(QWidget *Main, TKVShortCutList *List,
                                 std::function<void(const QString &Name)> OnChanged,
                                 std::function<bool(const QString &Name)> Reachable)
{
    // A second call returns the open window unchanged, keeping its list and callbacks.
    if (fShortcut) return fShortcut;
    fShortcut = new TfShortcut(Main); // frees itself when closed
    fShortcut->FShortCutList = List;
    if (Main) {
        const QScreen *screen = Main->screen();
        // Without a screen, Main's own frame serves as the work area.
        const QRect work = screen ? screen->availableGeometry() : Main->frameGeometry();
        fShortcut->setGeometry(KVShortcutWindowBounds(Main->frameGeometry(), work, fShortcut->NeededWidth()));
    }
    fShortcut->OnShortCutChanged = std::move(OnChanged);
    fShortcut->OnIsReachable = std::move(Reachable);
    // show() triggers the non-spontaneous showEvent, which rebuilds the rows now that Reachable is
    // set.
    fShortcut->show();
    // A tool window is not made active by showing it: typing would still go to the file list.
    fShortcut->raise();
    fShortcut->activateWindow();
    fShortcut->eSearch->setFocus();
    return fShortcut;
}
