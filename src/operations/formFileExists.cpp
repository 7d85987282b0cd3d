#include "operations/formFileExists.h"

#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPaintPanel.h"
#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "operations/KVOperationTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

using namespace Korvabine;

namespace {
constexpr int kButtonWidth = 112;
constexpr int kButtonHeight = 28;
// The dialog at its smallest, and the panel's room for the folder and info lines in it.
constexpr int kFormWidth = 545;
constexpr int kFormHeight = 253;
constexpr int kMargin = 12;
constexpr int kPanelToButtons = 14;
constexpr int kLineLeft = 54;
constexpr int kLinePadRight = 11;
constexpr int kLineWidth = 330;

QLabel *makeLabel(QWidget *Parent, const QString &Name, const QRect &Geometry,
                  const QString &Text = QString())
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    l->setGeometry(Geometry);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The icon of a path; a path that does not exist gets the icon of its name alone.
QPixmap iconOf(const QString &Path, bool IsFolder, QWidget *Widget)
{
    QIcon icon;
    if (IsFolder) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull()) icon = Widget->style()->standardIcon(QStyle::SP_DirIcon);
    } else {
        const QMimeDatabase db;
        const QMimeType type = QFileInfo::exists(Path)
                                   ? db.mimeTypeForFile(Path)
                                   : db.mimeTypeForFile(Path, QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull()) icon = Widget->style()->standardIcon(QStyle::SP_FileIcon);
    }
    return icon.pixmap(QSize(32, 32), Widget->devicePixelRatioF());
}

QString folderText(const QString &Path)
{
    QString folder = Path;
    KVPathRemoveFileSpec(folder);
    return folder;
}
} // namespace

TfFileExists::TfFileExists(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fFileExists"));
    setWindowTitle(QStringLiteral("Confirm File/Folder Replace"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kFormWidth, kFormHeight);

    lMsg = makeLabel(this, QStringLiteral("lMsg"), QRect(12, 10, 395, 18),
                     QStringLiteral("A destination folder already contains a file/folder named"));
    lFileName = makeLabel(this, QStringLiteral("lFileName"), QRect(12, 30, 395, 18));
    QFont bold(QStringLiteral("Segoe UI"));
    bold.setPixelSize(12);
    bold.setBold(true);
    lFileName->setFont(bold);

    Panel1 = new TKVPaintPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(12, 54, 395, 160);
    Panel1->SetCustomDraw(true);
    Panel1->OnPaint = [](QObject *, QPainter &Canvas, QRect &Rect) {
        Canvas.setRenderHint(QPainter::Antialiasing, true);
        Canvas.setBrush(Qt::white);
        Canvas.setPen(QColor(230, 230, 230));
        Canvas.drawRoundedRect(QRectF(Rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    };
    QFont titleFont = font();
    titleFont.setBold(true);
    lOrgTitle = makeLabel(Panel1, QStringLiteral("lOrgTitle"), QRect(10, 6, 300, 17),
                          QStringLiteral("Existing File:"));
    lOrgTitle->setFont(titleFont);
    imgOrg = makeLabel(Panel1, QStringLiteral("imgOrg"), QRect(12, 28, 32, 32));
    lOrgDir = makeLabel(Panel1, QStringLiteral("lOrgDir"), QRect(kLineLeft, 26, kLineWidth, 17));
    lOrgFile = new TKVLabel(Panel1);
    lOrgFile->setObjectName(QStringLiteral("lOrgFile"));
    lOrgFile->setGeometry(kLineLeft, 45, kLineWidth, 18);
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(10, 74, 375, 2);
    lNewTitle = makeLabel(Panel1, QStringLiteral("lNewTitle"), QRect(10, 84, 300, 17),
                          QStringLiteral("Copying File:"));
    lNewTitle->setFont(titleFont);
    imgNew = makeLabel(Panel1, QStringLiteral("imgNew"), QRect(12, 106, 32, 32));
    lNewDir = makeLabel(Panel1, QStringLiteral("lNewDir"), QRect(kLineLeft, 104, kLineWidth, 17));
    lNewFile = new TKVLabel(Panel1);
    lNewFile->setObjectName(QStringLiteral("lNewFile"));
    lNewFile->setGeometry(kLineLeft, 123, kLineWidth, 18);
    for (TKVLabel *l : {lOrgFile, lNewFile}) {
        l->SetDropShadow(true);
        l->SetDropShadowColor(QColor(0xC0, 0xC0, 0xC0));
        l->SetTransparent(true);
    }

    btnResume = AnswerButton(QStringLiteral("btnResume"), QStringLiteral("Res&ume"), eaResume, 10);
    btnResume->hide();
    btnOverwrite =
        AnswerButton(QStringLiteral("btnOverwrite"), QStringLiteral("Over&write"), eaOverwrite, 44);
    btnSkip = AnswerButton(QStringLiteral("btnSkip"), QStringLiteral("&Skip"), eaSkip, 78);
    btnOverNewer = AnswerButton(QStringLiteral("btnOverNewer"), QStringLiteral("Overwrite N&ewer"),
                                eaOverwriteNewer, 112);
    btnReplace =
        AnswerButton(QStringLiteral("btnReplace"), QStringLiteral("Replac&e Folder"), eaReplaceFolder, 112);
    btnReplace->hide();
    btnRename = AnswerButton(QStringLiteral("btnRename"), QStringLiteral("&Rename"), eaRename, 146);
    btnAbort = new QPushButton(QStringLiteral("&Cancel"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setGeometry(width() - 12 - kButtonWidth, height() - 12 - kButtonHeight, kButtonWidth,
                          kButtonHeight);
    btnAbort->setProperty("Tag", int(eaCancel));
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });

    chkApplyAll = new QCheckBox(QStringLiteral("&Apply to all"), this);
    chkApplyAll->setObjectName(QStringLiteral("chkApplyAll"));
    chkApplyAll->setGeometry(12, height() - 34, 250, 22);

    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formFileExists"), this);
}

void TfFileExists::FitWidth(int InfoWidth)
{
    // The size and time lines are what Overwrite and Overwrite Newer are decided on: the panel,
    // and the dialog with it, grows until the wider one reads whole. Only the width follows them.
    const int panelWidth = std::max(kFormWidth - 2 * kMargin - kButtonWidth - kPanelToButtons,
                                    kLineLeft + InfoWidth + kLinePadRight);
    setFixedSize(2 * kMargin + panelWidth + kPanelToButtons + kButtonWidth, kFormHeight);
    const int lineWidth = panelWidth - kLineLeft - kLinePadRight;
    lMsg->resize(panelWidth, lMsg->height());
    lFileName->resize(panelWidth, lFileName->height());
    Panel1->resize(panelWidth, Panel1->height());
    Bevel1->resize(panelWidth - 2 * Bevel1->x(), Bevel1->height());
    lOrgDir->resize(lineWidth, lOrgDir->height());
    lNewDir->resize(lineWidth, lNewDir->height());
    for (QPushButton *b : {btnResume, btnOverwrite, btnSkip, btnOverNewer, btnReplace, btnRename, btnAbort})
        b->move(width() - kMargin - kButtonWidth, b->y());
}

QPushButton *TfFileExists::AnswerButton(const QString &Name, const QString &Caption, int Tag, int Y)
{
    auto *b = new QPushButton(Caption, this);
    b->setObjectName(Name);
    b->setGeometry(width() - 12 - kButtonWidth, Y, kButtonWidth, kButtonHeight);
    b->setProperty("Tag", Tag);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, b] { bBtnClick(b); });
    return b;
}

void TfFileExists::Init(const TfeFileInfo *Existing, const TfeFileInfo *Incoming)
{
    FOrgInfo = *Existing;
    FNewInfo = *Incoming;
    if (FOrgInfo.Size == -1) GetFileInfo(&FOrgInfo);
    if (FNewInfo.Size == -1) GetFileInfo(&FNewInfo);
    const bool folderConflict = btnReplace->isVisibleTo(this);
    const TKVExistsRules rules = KVExistsRulesFor(FOrgInfo.Path, FNewInfo.Path, folderConflict,
                                                  btnResume->isVisibleTo(this) && btnResume->isEnabled(),
                                                  quint64(FOrgInfo.Size), quint64(FNewInfo.Size));
    btnOverwrite->setEnabled(rules.Overwrite);
    // Which side is newer cannot be told when a time is unknown (a server that gives none).
    btnOverNewer->setEnabled(rules.NewerOrReplace && FOrgInfo.WriteTime != 0 && FNewInfo.WriteTime != 0);
    btnReplace->setEnabled(rules.NewerOrReplace);
    btnResume->setEnabled(rules.Resume);
    UpdateCaptions();
}

void TfFileExists::Init(const QString &Existing, const QString &Incoming)
{
    TfeFileInfo existing, incoming;
    existing.Path = Existing;
    existing.Size = -1;
    incoming.Path = Incoming;
    incoming.Size = -1;
    Init(&existing, &incoming);
}

void TfFileExists::UpdateCaptions()
{
    const QString name = QFileInfo(FOrgInfo.Path).fileName();
    lFileName->setToolTip(name);
    const bool known = FOrgInfo.WriteTime != 0 && FNewInfo.WriteTime != 0;
    const int c = !known ? 0
                  : FOrgInfo.WriteTime < FNewInfo.WriteTime
                      ? -1
                      : (FOrgInfo.WriteTime > FNewInfo.WriteTime ? 1 : 0);
    QString orgText, newText;
    if (FOrgInfo.IsFolder) {
        // Paths have no end: they are shortened to the room the dialog has at its smallest.
        orgText =
            KVEscapeLabelText(lOrgFile->fontMetrics().elidedText(FOrgInfo.Path, Qt::ElideMiddle, kLineWidth));
        newText =
            KVEscapeLabelText(lNewFile->fontMetrics().elidedText(FNewInfo.Path, Qt::ElideMiddle, kLineWidth));
        btnOverwrite->setText(KVLoadStr(QStringLiteral("MERGE_FOLDER"), QStringLiteral("Mer&ge")));
    } else {
        orgText = GetFileInfoStr(&FOrgInfo);
        newText = GetFileInfoStr(&FNewInfo);
    }
    if (c < 0)
        newText = QStringLiteral("<c0000FF>") + newText + QStringLiteral("</c>");
    else if (c > 0)
        orgText = QStringLiteral("<c0000FF>") + orgText + QStringLiteral("</c>");
    lOrgFile->SetCaption(orgText);
    lNewFile->SetCaption(newText);
    // The labels size themselves to their text, drop shadow included.
    FitWidth(std::max(lOrgFile->width(), lNewFile->width()));
    lFileName->setText(lFileName->fontMetrics().elidedText(name, Qt::ElideMiddle, lFileName->width()));
    for (auto [label, path] : {std::pair{lOrgDir, FOrgInfo.Path}, std::pair{lNewDir, FNewInfo.Path}}) {
        const QString folder = folderText(path);
        label->setText(label->fontMetrics().elidedText(folder, Qt::ElideMiddle, label->width()));
        label->setToolTip(folder);
    }
    imgOrg->setPixmap(iconOf(FOrgInfo.Path, FOrgInfo.IsFolder, this));
    imgNew->setPixmap(iconOf(FNewInfo.Path, FNewInfo.IsFolder, this));
}

void TfFileExists::bBtnClick(QPushButton *Button)
{
    FAnswer = Button->property("Tag").toInt();
    if (chkApplyAll->isChecked()) FAnswer |= eaApplyToAll;
    setResult(QDialog::Accepted);
    done(QDialog::Accepted);
}

void TfFileExists::btnAbortClick()
{
    FAnswer = eaCancel;
    done(QDialog::Rejected);
}

void TfFileExists::reject()
{
    // Escape is Cancel, whatever the apply-to-all box says.
    btnAbortClick();
}

void TfFileExists::closeEvent(QCloseEvent *Event)
{
    if (FAnswer == 0) {
        FAnswer = eaCancel;
        setResult(QDialog::Rejected);
    }
    QDialog::closeEvent(Event);
}

namespace Korvabine {

TKVAskAnswer KVAskFileExists(QWidget *Owner, const TKVAskRequest &Request)
{
    TfFileExists dialog(Owner);
    const bool folder = Request.Data.value(QStringLiteral("folder")).toBool();
    dialog.btnOverNewer->setVisible(!folder);
    dialog.btnReplace->setVisible(folder);
    if (Request.Data.contains(QStringLiteral("rename")))
        dialog.btnRename->setEnabled(Request.Data.value(QStringLiteral("rename")).toBool());
    if (Request.Data.value(QStringLiteral("resume")).toBool()) dialog.btnResume->setVisible(true);
    TfeFileInfo existing, incoming;
    existing.Path = Request.Target;
    existing.Size = -1;
    incoming.Path = Request.Source;
    incoming.Size = -1;
    if (Request.Data.contains(QStringLiteral("incomingSize"))) {
        incoming.Size = Request.Data.value(QStringLiteral("incomingSize")).toLongLong();
        incoming.IsFolder = folder;
        incoming.WriteTime = Request.Data.value(QStringLiteral("incomingTime")).toLongLong();
        if (incoming.WriteTime != 0)
            incoming.LocalTime = KVFileTime::ToDateTime(incoming.WriteTime).toLocalTime();
    }
    // A remote target cannot be looked at here: the asker passes what the server said of it.
    if (Request.Data.contains(QStringLiteral("existingSize"))) {
        existing.Size = Request.Data.value(QStringLiteral("existingSize")).toLongLong();
        existing.IsFolder = folder;
        existing.WriteTime = Request.Data.value(QStringLiteral("existingTime")).toLongLong();
        if (existing.WriteTime != 0)
            existing.LocalTime = KVFileTime::ToDateTime(existing.WriteTime).toLocalTime();
    }
    dialog.Init(&existing, &incoming);
    dialog.exec();
    TKVAskAnswer answer;
    answer.Code = dialog.FAnswer == 0 ? int(eaCancel) : dialog.FAnswer;
    answer.ApplyToAll = answer.Code & eaApplyToAll;
    return answer;
}

} // namespace Korvabine
