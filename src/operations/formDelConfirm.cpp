/*
 * The two delete prompts and the functions that run them. TfDelConfirm asks about one file flagged
 * for its attributes; its buttons store an answer and close, and a close without a button records
 * cancel. KVAskDelConfirm turns that answer into a TKVAskAnswer. TfDelWarning asks before deleting
 * one or more entries, and runWarning fits the name, sets the marked-up text and the default
 * button. runWarning returns the modal result; in DelWarning, result 12 from the Delete button
 * turns a trash deletion into a plain one.
 */
#include "operations/formDelConfirm.h"

#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "operations/KVFileIO.h"
#include "operations/KVOperationTypes.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVFileTypes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <functional>

using namespace Korvabine;

namespace {
QPixmap questionIcon(QWidget *W, int Size)
{
    // The pixmap is taken at the widget's device pixel ratio so the icon is drawn at full
    // resolution.
    return W->style()
        ->standardIcon(QStyle::SP_MessageBoxQuestion)
        .pixmap(QSize(Size, Size), W->devicePixelRatioF());
}

QPushButton *makeButton(QWidget *Parent, const QString &Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setGeometry(Geometry);
    // autoDefault lets the focused button take Enter.
    b->setAutoDefault(true);
    return b;
}
} // namespace

// --- TfDelConfirm --------------------------------------------------------------------------------

TfDelConfirm::TfDelConfirm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fDelConfirm"));
    setWindowTitle(QStringLiteral("Delete Confirmation"));
    // Fixed-size and kept above other windows, so the question is not lost behind the main form
    // mid-job.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(434, 138);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(14, 14, 41, 41);
    lMsg = new QLabel(this);
    lMsg->setObjectName(QStringLiteral("lMsg"));
    lMsg->setGeometry(72, 10, 337, 58);
    lMsg->setTextFormat(Qt::PlainText);
    lMsg->setWordWrap(true);
    lMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lAttributes = new QLabel(this);
    lAttributes->setObjectName(QStringLiteral("lAttributes"));
    lAttributes->setGeometry(72, 72, 337, 18);
    lAttributes->setTextFormat(Qt::PlainText);
    btnAll = makeButton(this, QStringLiteral("btnAll"), QStringLiteral("&All"), QRect(166, 100, 80, 28));
    btnYes = makeButton(this, QStringLiteral("btnYes"), QStringLiteral("&Yes"), QRect(254, 100, 80, 28));
    btnNo = makeButton(this, QStringLiteral("btnNo"), QStringLiteral("&No"), QRect(342, 100, 80, 28));
    connect(btnAll, &QPushButton::clicked, this, [this] { Answer(daAll); });
    connect(btnYes, &QPushButton::clicked, this, [this] { Answer(daYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { Answer(daNo); });
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formDelConfirm"), this);
}

void TfDelConfirm::Answer(int Value)
{
    // Set before done, so done keeps this answer instead of recording cancel.
    FAnswer = Value;
    done(QDialog::Accepted);
}

void TfDelConfirm::showEvent(QShowEvent *Event)
{
    Image1->setPixmap(questionIcon(this, 41));
    // A long path is shortened in its middle so the question itself stays readable.
    const QString name = lMsg->fontMetrics().elidedText(FFileName, Qt::ElideMiddle, lMsg->width());
    lMsg->setText(
        KVFormat(KVLoadStr(QStringLiteral("QUE_DELCONFIRM"),
                           QStringLiteral("%s\nThis file has important attributes\nAre you sure you want "
                                          "to delete this file?")),
                 name));
    // The tooltip holds the full path the label may have shortened.
    lMsg->setToolTip(FFileName);
    lAttributes->setText(
        KVFormat(KVLoadStr(QStringLiteral("HAS_ATTRIBUTES"), QStringLiteral("File/Folder Attributes: %s")),
                 KVDelConfirmAttributes(KVStatEntry(FFileName).Attributes)));
    QDialog::showEvent(Event);
}

void TfDelConfirm::done(int Result)
{
    // Escape and the title bar's close end here without a button: the job is cancelled.
    if (FAnswer == 0) FAnswer = daCancel;
    QDialog::done(Result);
}

void TfDelConfirm::closeEvent(QCloseEvent *Event)
{
    // Same rule for a close that arrives as a close event.
    if (FAnswer == 0) FAnswer = daCancel;
    QDialog::closeEvent(Event);
}

// --- TfDelWarning --------------------------------------------------------------------------------

TfDelWarning::TfDelWarning(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fDelWarning"));
    setWindowTitle(QStringLiteral("Delete"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Only the height stays; showEvent sets the width from the message.
    resize(443, 119);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(14, 12, 45, 45);
    lMsg = new TKVLabel(this);
    lMsg->setObjectName(QStringLiteral("lMsg"));
    lMsg->setGeometry(68, 10, 364, 62);
    lMsg->SetDropShadow(true);
    lMsg->SetDropShadowColor(QColor(0xC0, 0xC0, 0xC0));
    lMsg->SetLineSpace(2);
    btnDelete =
        makeButton(this, QStringLiteral("btnDelete"), QStringLiteral("&Delete"), QRect(12, 81, 80, 28));
    // Hidden unless runWarning asks for it.
    btnDelete->hide();
    btnYes = makeButton(this, QStringLiteral("btnYes"), QStringLiteral("&Yes"), QRect(263, 81, 80, 28));
    btnNo = makeButton(this, QStringLiteral("btnNo"), QStringLiteral("&No"), QRect(351, 81, 80, 28));
    // 12 is a result apart from Accepted and Rejected; DelWarning reads it as "delete instead of
    // trash".
    connect(btnDelete, &QPushButton::clicked, this, [this] { done(12); });
    connect(btnYes, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    Image1->setPixmap(questionIcon(this, 45));
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formDelWarning"), this);
}

void TfDelWarning::showEvent(QShowEvent *Event)
{
    // The width fits the caption plus 20. When that is wider than the screen it becomes the screen
    // width less 50, and never less than 350: a caption 500 wide gives 68 + 500 + 20 = 588.
    int w = lMsg->x() + lMsg->CaptionWidth() + 20;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen && w > screen->availableGeometry().width()) w = screen->availableGeometry().width() - 50;
    w = qMax(w, 350);
    resize(w, height());
    // The label runs to 11 px from the right edge, No sits 12 px from it and Yes 8 px left of No;
    // Delete stays at the left.
    lMsg->resize(w - lMsg->x() - 11, lMsg->height());
    btnNo->move(w - 12 - btnNo->width(), btnNo->y());
    btnYes->move(btnNo->x() - 8 - btnYes->width(), btnYes->y());
    // FDefButton 0 picks Delete when shown, else Yes; 1 picks Yes; any other value picks No.
    QPushButton *focus = btnNo;
    if (FDefButton == 0)
        focus = btnDelete->isVisibleTo(this) ? btnDelete : btnYes;
    else if (FDefButton == 1)
        focus = btnYes;
    focus->setDefault(true);
    focus->setFocus();
    QDialog::showEvent(Event);
}

namespace Korvabine {

QString KVDelConfirmAttributes(quint32 Attributes)
{
    QStringList words;
    // The words come in the order Readonly, System, Hidden, joined by ", ".
    if (Attributes & KVAttr::ReadOnly)
        words.append(KVLoadStr(QStringLiteral("READONLY"), QStringLiteral("Readonly")));
    if (Attributes & KVAttr::System)
        words.append(KVLoadStr(QStringLiteral("SYSTEM"), QStringLiteral("System")));
    if (Attributes & KVAttr::Hidden)
        words.append(KVLoadStr(QStringLiteral("HIDDEN"), QStringLiteral("Hidden")));
    return words.join(QStringLiteral(", "));
}

namespace {
QString verbText(TKVDeleteMode Mode)
{
    // Trash and shred have their own wording; every other mode reads as a plain delete.
    switch (Mode) {
    case dmTrash:
        return KVLoadStr(QStringLiteral("MSG_DELWARN_RECYCLEBIN"),
                         QStringLiteral("send to the <b>RecycleBin</b>"));
    case dmShred:
        return KVLoadStr(QStringLiteral("MSG_DELWARN_SHRED"),
                         QStringLiteral("<b>shred</b>(<cFF0000>will not be able to recover</c>)"));
    default:
        return KVLoadStr(QStringLiteral("MSG_DELWARN_DELETE"), QStringLiteral("<b>delete</b>"));
    }
}

// Shortens a name to Width pixels with a trailing ellipsis and puts its extension back after it.
QString fitName(const QString &Name, const QFontMetrics &Metrics, int Limit, int Width)
{
    // Only names wider than Limit are cut. The extension is measured apart and kept, so
    // "report-final.pdf" may become "report…pdf". A leading dot, as in ".bashrc", does not count
    // as an extension.
    if (Metrics.horizontalAdvance(Name) <= Limit) return Name;
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? Name.mid(dot) : QString();
    return Metrics.elidedText(Name, Qt::ElideRight, qMax(0, Width - Metrics.horizontalAdvance(ext))) + ext;
}
} // namespace

namespace {
QString warningText(int Count, const QString &Name, const QString &Verb)
{
    // A single entry shows its name, escaped so the label's markup does not act on it; more show
    // only the count.
    if (Count == 1)
        return KVFormat(KVLoadStr(QStringLiteral("MSG_DELWARNING1"),
                                  QStringLiteral("Are you sure you want to %s a following file/folder?\n\n"
                                                 "<b><c0000FF>%s</c></b>")),
                        Verb, KVEscapeLabelText(Name));
    return KVFormat(KVLoadStr(QStringLiteral("MSG_DELWARNING2"),
                              QStringLiteral("Are you sure you want to %s following files/folders?\n\n"
                                             "<c0000FF>%d selected files/folders</c>")),
                    Verb, Count);
}

QString inTrashVerb()
{
    return KVLoadStr(
        QStringLiteral("MSG_DELWARN_FROMTRASH"),
        QStringLiteral("<b>delete</b> for good (<cFF0000>it is in the Trash already and will not be "
                       "able to recover</c>)"));
}

// Runs the warning with the message for Name fitted to the main form; its modal result.
int runWarning(int Count, const QString &Name, const std::function<QString(const QString &)> &Text,
               bool ShowDelete, QWidget *MainForm)
{
    // Without a main form the active window is the owner; if that is null too, fitting assumes a
    // width of 800.
    QWidget *main = MainForm ? MainForm : QApplication::activeWindow();
    TfDelWarning form(main);
    if (ShowDelete) form.btnDelete->setVisible(true);
    QString name = Name;
    if (Count == 1) {
        const int mainWidth = main ? main->width() : 800;
        // Only a single name is fitted: it may be as wide as the main form, else it is cut to 150
        // px less.
        name = fitName(Name, form.lMsg->fontMetrics(), mainWidth, mainWidth - 150);
    }
    form.lMsg->SetCaption(Text(name));
    // The default button comes from settings only when settings exist.
    if (KZSetting) form.FDefButton = KZSetting->defdelbtn;
    return form.exec();
}
} // namespace

QString KVDelWarningText(int Count, const QString &Name, TKVDeleteMode Mode)
{
    return warningText(Count, Name, verbText(Mode));
}

QString KVDelWarningInTrashText(int Count, const QString &Name)
{
    return warningText(Count, Name, inTrashVerb());
}

bool DelWarning(int Count, const QString &Name, TKVDeleteMode &Mode, QWidget *MainForm)
{
    const int result = runWarning(
        Count, Name, [&](const QString &Fitted) { return KVDelWarningText(Count, Fitted, Mode); },
        Mode == dmTrash && (!KZSetting || KZSetting->showdelbtn), MainForm);
    // The caller's Mode turns into plain deletion, and the answer counts as yes.
    if (result == 12) {
        Mode = dmDelete;
        return true;
    }
    return result == QDialog::Accepted;
}

bool DelWarningInTrash(int Count, const QString &Name, QWidget *MainForm)
{
    // Deleting is the only way left: no Delete button beside Yes.
    return runWarning(
               Count, Name, [&](const QString &Fitted) { return KVDelWarningInTrashText(Count, Fitted); },
               false, MainForm) == QDialog::Accepted;
}

TKVAskAnswer KVAskDelConfirm(QWidget *Owner, const TKVAskRequest &Request)
{
    TfDelConfirm dialog(Owner);
    dialog.FFileName = Request.Source;
    dialog.exec();
    TKVAskAnswer answer;
    // An answer still unset counts as cancel.
    answer.Code = dialog.FAnswer == 0 ? int(daCancel) : dialog.FAnswer;
    return answer;
}

} // namespace Korvabine
