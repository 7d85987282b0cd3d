#include "operations/formSelectDest.h"

#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/KorvabineUtils.h"
#include "core/formMsgBox.h"
#include "operations/KVProgressCounter.h"
#include "panes/tree/formFolderTree.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVSysImageList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

using namespace Korvabine;
using namespace KVSelectDest;

namespace {

int SettingMUFCount()
{
    return KZSetting ? KZSetting->mufcount : 10;
}

bool DestFolderExists(const QString &Path)
{
    return pruvoShell::FolderExists(Path);
}

// The path shortened to Width, keeping its last component whole as long as it fits.
void FitDestPath(const QFontMetrics &Metrics, int Width, QString &FolderPart, QString &Name)
{
    if (Metrics.horizontalAdvance(FolderPart + Name) + 2 <= Width) return;
    const int nameWidth = Metrics.horizontalAdvance(Name);
    if (nameWidth >= Width) {
        FolderPart.clear();
        Name = Metrics.elidedText(Name, Qt::ElideMiddle, Width);
        return;
    }
    FolderPart = Metrics.elidedText(FolderPart, Qt::ElideMiddle, Width - nameWidth - 2);
}

} // namespace

QImage KVWorkFolderBadges(qreal PixelRatio)
{
    QImage strip(QSize(16, 128) * PixelRatio, QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(PixelRatio);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    for (int n = 0; n < 8; ++n) {
        // A small disc in the lower right corner, over the folder icon.
        const QRectF disc(7, 16 * n + 7, 9, 9);
        p.setPen(QPen(QColor(255, 255, 255), 1));
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(disc);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, QString::number(n + 1));
    }
    return strip;
}

// Draws and measures the rows.
class TDestItemDelegate : public QStyledItemDelegate
{
public:
    explicit TDestItemDelegate(TfSelectDest *Form) : QStyledItemDelegate(Form), FForm(Form) {}

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const int row = Index.row();
        if (row < 0 || row >= int(FForm->FRowData.size())) return QSize(Option.rect.width(), ItemHeight);
        return QSize(Option.rect.width(), RowHeight(row, FForm->FRowData[size_t(row)].Item));
    }

    void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const int row = Index.row();
        if (row < 0 || row >= int(FForm->FRowData.size())) return;
        const TDestRow &data = FForm->FRowData[size_t(row)];
        const QPalette &pal = FForm->lbList->palette();
        const bool selected = Option.state & QStyle::State_Selected;
        P->save();
        P->fillRect(Option.rect, pal.color(QPalette::Base));
        QRect r = Option.rect;
        const bool groupStart = row > 0 && data.Item.GroupIndex == 0;
        if (groupStart) r.setTop(r.top() + GroupGap);
        if (selected) {
            QLinearGradient gradient(r.topLeft(), r.bottomLeft());
            gradient.setColorAt(0, QColor(90, 90, 90));
            gradient.setColorAt(1, QColor(50, 50, 50));
            P->fillRect(r, gradient);
            P->setPen(QColor(50, 50, 50));
            P->drawLine(r.left(), r.top(), r.right(), r.top());
            P->setPen(QColor(120, 120, 120));
            P->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        }
        const int iconY = r.top() + (r.height() - 16) / 2;
        const QRect textRect(r.left() + 24, r.top(), r.width() - 24 - 4, r.height());
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const QFontMetrics metrics(Option.font);
        P->setFont(Option.font);

        if (data.Item.ItemType != ditDrive) {
            const int icon = FForm->FImages->GetIconIndex(data.Text, KVAttr::Directory, false);
            FForm->FImages->Draw(*P, pruvoShell::sisSmall, r.left() + 4, iconY, icon, false, false, 0);
            const qreal badgeRatio = FForm->FWorkFolderImage.devicePixelRatio();
            if (data.Item.ItemType == ditWorkFolder && data.Item.Index >= 0 && data.Item.Index < 8)
                P->drawImage(QRect(r.left() + 4, iconY, 16, 16), FForm->FWorkFolderImage,
                             QRectF(0, 16 * data.Item.Index * badgeRatio, 16 * badgeRatio, 16 * badgeRatio));
            QString folder, name;
            SplitPath(data.Text, folder, name);
            FitDestPath(metrics, textRect.width(), folder, name);
            P->setPen(selected ? QColor(192, 192, 192) : QColor(128, 128, 128));
            P->drawText(textRect, flags, folder);
            QRect nameRect = textRect;
            if (!folder.isEmpty()) nameRect.setLeft(textRect.left() + metrics.horizontalAdvance(folder) + 2);
            P->setPen(selected ? QColor(255, 255, 255) : QColor(0, 0, 0));
            P->drawText(nameRect, flags, name);
        } else if (const TKVDestDrive *drive = FForm->DriveOfRow(row)) {
            const int icon = FForm->FImages->GetDriveIconIndex(drive->DriveType);
            FForm->FImages->Draw(*P, pruvoShell::sisSmall, r.left() + 4, iconY, icon, false, false, 0);
            P->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            // A drive row shows its volume's name; letters are only keys here.
            P->drawText(textRect, flags, drive->Name);
            if (drive->DriveType == pruvoShell::DRIVE_FIXED) {
                const QString freeText =
                    QStringLiteral("%1 %2")
                        .arg(KVShortSizeText(drive->FreeSize), 10, QLatin1Char(' '))
                        .arg(KVLoadStr(QStringLiteral("DISKFREE"), QStringLiteral("Free")));
                const int freeLeft = textRect.left() + FForm->FMaxDriveNameWidth + 4;
                P->drawText(QRect(freeLeft, r.top(), std::max(0, r.right() - freeLeft), r.height()), flags,
                            freeText);
                const int barLeft = freeLeft + metrics.horizontalAdvance(freeText) + 6;
                const int barRight = std::min(r.right(), barLeft + 80);
                if (barRight - barLeft > 2) {
                    const QRect frame(barLeft, r.top() + 4, barRight - barLeft, r.height() - 8);
                    const QColor frameColor(128, 128, 128); // the system grey text
                    const int used = UsedPercent(drive->TotalSize, drive->FreeSize);
                    P->fillRect(QRect(frame.left() + 1, frame.top() + 1, UsageFillWidth(frame.width(), used),
                                      frame.height() - 2),
                                UsageColor(used, pal.color(QPalette::Base), frameColor));
                    P->setPen(frameColor);
                    P->setBrush(Qt::NoBrush);
                    P->drawRect(frame.adjusted(0, 0, -1, -1));
                }
            }
        }
        if (selected) {
            QPen focus(QColor(192, 192, 192), 1, Qt::DotLine);
            P->setPen(focus);
            P->setBrush(Qt::NoBrush);
            P->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        if (groupStart) {
            P->setPen(QColor(192, 192, 192));
            P->drawLine(Option.rect.left(), Option.rect.top() + 1, Option.rect.right(),
                        Option.rect.top() + 1);
        }
        P->restore();
    }

private:
    TfSelectDest *FForm;
};

TfSelectDest::TfSelectDest(QWidget *Owner)
    : QDialog(Owner), FImages(std::make_unique<pruvoShell::TKVShellImageList>())
{
    setObjectName(QStringLiteral("formSelectDest"));
    setWindowTitle(QStringLiteral("Select Destination"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(350);
    resize(426, 428);

    lbList = new QListWidget(this);
    lbList->setObjectName(QStringLiteral("lbList"));
    lbList->setItemDelegate(new TDestItemDelegate(this));
    lbList->setUniformItemSizes(false);
    lbList->setAttribute(Qt::WA_InputMethodEnabled, false);
    lbList->setContextMenuPolicy(Qt::CustomContextMenu);
    lbList->setFrameShape(QFrame::NoFrame);
    QPalette pal = lbList->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    lbList->setPalette(pal);

    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    cbPath = new QComboBox(Panel);
    cbPath->setObjectName(QStringLiteral("cbPath"));
    cbPath->setEditable(true);
    cbPath->setInsertPolicy(QComboBox::NoInsert);
    cbPath->setToolTip(QStringLiteral("Alt+D"));
    btnTree = new QPushButton(QStringLiteral("&Folder Tree"), Panel);
    btnTree->setObjectName(QStringLiteral("btnTree"));
    btnOk = new QPushButton(QStringLiteral("OK"), Panel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    pmMUFolder = new QMenu(this);
    pmMUFolder->setObjectName(QStringLiteral("pmMUFolder"));
    pmiMUFDelete = pmMUFolder->addAction(QStringLiteral("&Remove From List"));
    pmiMUFDelete->setObjectName(QStringLiteral("pmiMUFDelete"));
    pmMUFolder->addSeparator();
    pmiClearMUFHistory = pmMUFolder->addAction(QStringLiteral("&Clear"));
    pmiClearMUFHistory->setObjectName(QStringLiteral("pmiClearMUFHistory"));

    FWorkFolderImage = KVWorkFolderBadges(2);

    connect(lbList, &QListWidget::currentRowChanged, this, [this] {
        if (!FQuietSelect) lbListClick();
    });
    connect(lbList, &QListWidget::itemDoubleClicked, this, [this] { btnOkClick(); });
    connect(lbList, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        const QModelIndex index = lbList->indexAt(Pos);
        if (index.isValid() && GetItemType(index.row()) == ditHistory)
            pmMUFolder->popup(lbList->viewport()->mapToGlobal(Pos));
    });
    connect(btnOk, &QPushButton::clicked, this, &TfSelectDest::btnOkClick);
    connect(btnTree, &QPushButton::clicked, this, &TfSelectDest::btnTreeClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(pmiMUFDelete, &QAction::triggered, this, &TfSelectDest::pmiMUFDeleteClick);
    connect(pmiClearMUFHistory, &QAction::triggered, this, &TfSelectDest::pmiClearMUFHistoryClick);

    // Keys reach the form before the focused control.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    lbList->viewport()->installEventFilter(this);

    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formSelectDest"), this);
    PlacePanel();
}

TfSelectDest::~TfSelectDest()
{
    Clear();
}

QString TfSelectDest::Choose(QWidget *Owner, const QString &Caption, const QString &Current,
                             const QString &Target)
{
    TfSelectDest dialog(Owner);
    if (!Caption.isEmpty()) dialog.setWindowTitle(Caption);
    dialog.OnSelectFolder = [](const QString &Start, const QString &Title) {
        return KVSelectFolder(Start, Title);
    };
    if (KZSetting) {
        if (KZSetting->desthistory)
            dialog.MUFolderList =
                HistoryFolders(*KZSetting->desthistory, Target, KZSetting->mufcount, DestFolderExists);
        for (int i = 0; i < WorkFolderSlots; ++i)
            dialog.WorkFolderList << KZSetting->GetWorkFolders(i);
    }
    if (KVDriveList) {
        for (int k = 0; k < KVDriveList->GetCount(); ++k) {
            pruvoShell::TKVDriveInfo *info = KVDriveList->GetItems(k);
            info->UpdateFreeSize();
            dialog.Drives.push_back(TKVDestDrive{info->Root, info->Letter(), info->Name, info->DriveType,
                                                 info->TotalSize, info->FreeSize});
            if (!KZSetting || info->DriveType == pruvoShell::DRIVE_CDROM) continue;
            const QString last = KZSetting->GetDrivePath(info->Root);
            if (!last.isEmpty() && last != info->Root) dialog.DriveFolderList << info->Root + u'=' + last;
        }
    }
    return dialog.Execute(Current, Target);
}

QString TfSelectDest::Execute(const QString &CurrentPath, const QString &TargetPath)
{
    FCurrentPath = CurrentPath;
    FTargetPath = TargetPath;
    btnTree->setEnabled(bool(OnSelectFolder));
    return exec() == 1 ? FSelectedPath : QString();
}

void TfSelectDest::Clear()
{
    FQuietSelect = true;
    lbList->clear();
    FQuietSelect = false;
}

int TfSelectDest::GetItemType(int Row) const
{
    if (Row < 0 || Row >= int(FRowData.size())) return -1;
    return FRowData[size_t(Row)].Item.ItemType;
}

void TfSelectDest::RefreshList()
{
    lbList->setUpdatesEnabled(false);
    FMaxPathWidth = 0;
    FMaxDriveNameWidth = 0;
    FRowData.clear();
    Clear();
    const TRowSet set =
        BuildRows(FTargetPath, MUFolderList, SettingMUFCount(), WorkFolderList, Drives, DestFolderExists);
    const QFontMetrics metrics(lbList->font());
    // The delegate measures a row while it is added, so the row's data is there first.
    for (const TDestRow &row : set.Rows) {
        FRowData.push_back(row);
        if (row.Item.ItemType == ditDrive) {
            const TKVDestDrive &drive = Drives[size_t(row.Item.Index)];
            FMaxDriveNameWidth = std::max(FMaxDriveNameWidth, metrics.horizontalAdvance(drive.Name));
        } else {
            FMaxPathWidth = std::max(FMaxPathWidth, metrics.horizontalAdvance(row.Text));
        }
        FQuietSelect = true;
        lbList->addItem(row.Text);
        FQuietSelect = false;
    }
    lbList->setUpdatesEnabled(true);
    if (FRowData.empty()) return;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 768;
    resize(ClientWidth(FMaxPathWidth), ClientHeight(int(FRowData.size()), set.Groups, screenHeight));
    SelectRow(0, true);
}

void TfSelectDest::SelectRow(int Row, bool RunClick)
{
    FQuietSelect = true;
    lbList->setCurrentRow(Row);
    if (Row < 0) lbList->clearSelection();
    FQuietSelect = false;
    if (RunClick) lbListClick();
}

void TfSelectDest::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfSelectDest::FormShow()
{
    RefreshList();
    if (!FTargetPath.isEmpty()) {
        SelectRow(0, true);
    } else {
        int match = -1;
        // The drive holding the current folder: the deepest root that contains it.
        int depth = -1;
        for (int row = 0; row < int(FRowData.size()) && !FCurrentPath.isEmpty(); ++row) {
            const TKVDestDrive *drive = DriveOfRow(row);
            if (!drive) continue;
            const QString &root = drive->Root;
            const bool holds =
                FCurrentPath == root || FCurrentPath.startsWith(root.endsWith(u'/') ? root : root + u'/');
            if (holds && root.size() > depth) {
                depth = int(root.size());
                match = row;
            }
        }
        if (match >= 0)
            SelectRow(match, true);
        else
            SelectRow(-1, false); // the path box keeps the first row's path
    }
    EnableSHAutoComplete(cbPath, false);
}

const TKVDestDrive *TfSelectDest::DriveOfRow(int Row) const
{
    if (GetItemType(Row) != ditDrive) return nullptr;
    const int k = FRowData[size_t(Row)].Item.Index;
    return k >= 0 && k < int(Drives.size()) ? &Drives[size_t(k)] : nullptr;
}

const TKVDestDrive *TfSelectDest::DriveOfRoot(const QString &Root) const
{
    for (const TKVDestDrive &drive : Drives)
        if (drive.Root == Root) return &drive;
    return nullptr;
}

void TfSelectDest::lbListClick()
{
    const int row = lbList->currentRow();
    if (row < 0 || row >= int(FRowData.size())) return;
    if (const TKVDestDrive *drive = DriveOfRow(row))
        cbPath->setEditText(drive->Root);
    else
        cbPath->setEditText(FRowData[size_t(row)].Text);
}

void TfSelectDest::Choose(const QString &Path)
{
    FSelectedPath = Path;
    done(1);
}

void TfSelectDest::btnOkClick()
{
    const QString text = cbPath->currentText();
    if (const TKVDestDrive *drive = DriveOfRow(lbList->currentRow()); drive && drive->Root == text) {
        btnTreeClick();
        return;
    }
    if (pruvoShell::FolderExists(text)) Choose(text);
}

void TfSelectDest::btnTreeClick()
{
    QString start = cbPath->currentText();
    QString caption = windowTitle();
    if (pruvoShell::FolderExists(start)) {
        if (DriveOfRoot(start)) {
            const QString prefix = start + u'=';
            for (const QString &line : DriveFolderList)
                if (line.startsWith(prefix)) {
                    const QString last = line.mid(prefix.size());
                    if (pruvoShell::FolderExists(last)) start = last;
                    break;
                }
        }
    } else {
        start = FCurrentPath;
        caption.clear();
    }
    // Without the folder tree, the folder it would open at is the choice.
    const QString chosen = OnSelectFolder ? OnSelectFolder(start, caption)
                                          : (pruvoShell::FolderExists(start) ? start : QString());
    if (!chosen.isEmpty()) Choose(chosen);
}

bool TfSelectDest::lbListKeyDown(QKeyEvent *Event)
{
    const TKeyDecision decision = DecideKey(Event->key(), Event->modifiers());
    const int row = lbList->currentRow();
    switch (decision.Action) {
    case kaNone:
        return false;
    case kaDriveLetter: {
        const QChar letter(decision.Value);
        for (const TKVDestDrive &drive : Drives) {
            if (drive.DriveType == pruvoShell::DRIVE_CDROM || drive.Letter.toUpper() != letter) continue;
            cbPath->setEditText(drive.Root);
            btnTreeClick();
            break;
        }
        if (isVisible()) SelectRow(row, false);
        return true;
    }
    case kaTarget:
        if (!FTargetPath.isEmpty() && pruvoShell::FolderExists(FTargetPath)) Choose(FTargetPath);
        return true;
    case kaWorkFolder:
        // A work folder that is gone is no destination, even though its key is known.
        if (decision.Value < WorkFolderList.size() && !WorkFolderList.at(decision.Value).isEmpty() &&
            pruvoShell::FolderExists(WorkFolderList.at(decision.Value)))
            Choose(WorkFolderList.at(decision.Value));
        return true;
    case kaHistory:
        if (decision.Value < MUFolderList.size() && decision.Value < SettingMUFCount() &&
            pruvoShell::FolderExists(MUFolderList.at(decision.Value)))
            Choose(MUFolderList.at(decision.Value));
        return true;
    case kaRemoveHistory:
        pmiMUFDeleteClick();
        return true;
    case kaClearHistory:
        pmiClearMUFHistoryClick();
        return true;
    }
    return false;
}

bool TfSelectDest::FormKeyDown(QKeyEvent *Event)
{
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && Event->key() == Qt::Key_D) {
        cbPath->setFocus();
        return true;
    }
    if (mods != Qt::ControlModifier) return false;
    TKVSpecialFolder folder;
    switch (Event->key()) {
    case Qt::Key_D:
        folder = sfDesktop;
        break;
    case Qt::Key_G:
        folder = sfDocuments;
        break;
    case Qt::Key_Q:
        folder = sfPictures;
        break;
    case Qt::Key_S:
        folder = sfMusic;
        break;
    case Qt::Key_O:
        folder = sfVideos;
        break;
    default:
        return false;
    }
    const QString path = KVGetSpecialFolderPath(folder);
    if (!path.isEmpty()) {
        cbPath->setEditText(path);
        cbPath->setFocus();
        cbPath->lineEdit()->selectAll();
    }
    return true;
}

bool TfSelectDest::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (FormKeyDown(key)) return true;
        if (Watched == lbList && lbListKeyDown(key)) return true;
    } else if (Event->type() == QEvent::MouseButtonPress && Watched == lbList->viewport()) {
        // A right press selects the row for its menu without touching the path box.
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = lbList->indexAt(mouse->position().toPoint());
            if (index.isValid()) SelectRow(index.row(), false);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfSelectDest::ForgetHistory(const QString &Path, bool All)
{
    if (!KZSetting || !KZSetting->desthistory) return;
    TKVDestPathHistory &history = *KZSetting->desthistory;
    if (All) {
        history.Clear();
    } else {
        for (int before = history.GetCount() + 1; history.GetCount() < before;) {
            before = history.GetCount();
            history.DeletePath(Path);
        }
    }
    KZSetting->UpdateFile(KVSettingFiles::DestHistory);
}

void TfSelectDest::pmiMUFDeleteClick()
{
    const int row = lbList->currentRow();
    if (GetItemType(row) != ditHistory) return;
    const QString text = FRowData[size_t(row)].Text;
    if (KVMessageBox(
            QString(), QString(),
            KVLoadStr(QStringLiteral("SELDEST_DELMUFOLDER"),
                      QStringLiteral("Are you sure you want to delete a selected item from history?")),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    MUFolderList.removeOne(text);
    RefreshList();
    const int count = int(FRowData.size());
    if (row < count)
        SelectRow(row, false);
    else if (count > 0)
        SelectRow(count - 1, false);
    ForgetHistory(text, false);
}

void TfSelectDest::pmiClearMUFHistoryClick()
{
    if (KVMessageBox(QString(), QString(),
                     KVLoadStr(QStringLiteral("SELDEST_CLEARMUFOLDER"),
                               QStringLiteral("Are you sure you want to clear history?")),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    MUFolderList.clear();
    RefreshList();
    if (!FRowData.empty()) SelectRow(0, false);
    ForgetHistory(QString(), true);
}

void TfSelectDest::PlacePanel()
{
    const int w = width();
    lbList->setGeometry(0, 0, w, std::max(0, height() - 70));
    Panel->setGeometry(0, height() - 70, w, 70);
    cbPath->setGeometry(8, 6, w - 16, 24);
    btnTree->setGeometry(8, 38, 110, 26);
    btnCancel->setGeometry(w - 8 - 86, 38, 86, 26);
    btnOk->setGeometry(w - 8 - 86 - 6 - 86, 38, 86, 26);
}

void TfSelectDest::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    PlacePanel();
    lbList->viewport()->update();
}
