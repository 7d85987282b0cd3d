/*
 * Builds the program's own message box: a grey title strip, an optional blue summary, an icon, a
 * wrapped text and up to three buttons. The button sets and answers follow the MB_ and ID
 * constants. KVMessageBoxOver makes a parentless TfMsgBox and puts it on the owner's screen.
 * Prepare then picks the icon and buttons and sizes the box to its texts within the screen's room,
 * moving a tall text into a scroll area. placeOver centres the box, and KVMsgBoxAnswer maps exec's
 * result. Each button carries its answer in a "ModalResult" property that it passes to done(). The
 * rest are helpers: a QMessageBox error box, trash refusal notices, and notices for files that
 * could not be opened.
 */
#include "core/formMsgBox.h"

#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPaintPanel.h"
#include "core/KVLangManager.h"
#include "shell/KVBoxFit.h"
#include "shell/KVDesktopApps.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTrashTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

namespace {
// The design size that the button positions are laid out against; PlaceButtons shifts the buttons
// by how far the box grows beyond it.
constexpr int KDesignWidth = 413;
constexpr int KDesignHeight = 119;

// Each entry holds the key for the translated caption, the fallback caption with its & mnemonic,
// and the answer its button returns.
const TKVMsgBoxButton KOk{QStringLiteral("OK"), QStringLiteral("&Ok"), IDOK};
const TKVMsgBoxButton KCancel{QStringLiteral("CANCEL"), QStringLiteral("&Cancel"), IDCANCEL};
const TKVMsgBoxButton KAbort{QStringLiteral("ABORT"), QStringLiteral("&Stop"), IDABORT};
const TKVMsgBoxButton KRetry{QStringLiteral("RETRY"), QStringLiteral("&Retry"), IDRETRY};
const TKVMsgBoxButton KIgnore{QStringLiteral("IGNORE"), QStringLiteral("&Ignore"), IDIGNORE};
const TKVMsgBoxButton KYes{QStringLiteral("YES"), QStringLiteral("&Yes"), IDYES};
const TKVMsgBoxButton KNo{QStringLiteral("NO"), QStringLiteral("&No"), IDNO};
// Continue answers mrContinue, which KVMsgBoxAnswer turns into IDCONTINUE.
const TKVMsgBoxButton KContinue{QStringLiteral("CONTINUE"), QStringLiteral("Conti&nue"), mrContinue};

QFont boldFont(int Pixels)
{
    QFont f = QApplication::font();
    f.setPixelSize(Pixels);
    f.setBold(true);
    return f;
}

void setupLabel(TKVLabel *Label, const QString &Name)
{
    Label->setObjectName(Name);
    Label->SetDropShadow(true);
    Label->SetDropShadowOffsetX(1);
    Label->SetDropShadowOffsetY(1);
    Label->SetDropShadowColor(QColor(128, 128, 128));
}

// Centres a parentless window over Owner (or the screen) and keeps it above Owner.
void placeOver(QWidget *Window, QWidget *Owner)
{
    QRect area;
    if (Owner) {
        Owner = Owner->window();
        area = Owner->frameGeometry();
        // winId() forces a native window, so windowHandle() exists before the box is shown;
        // without it the handle can be null and no transient parent would be set.
        Window->winId();
        // The transient parent keeps the box above its owner's window.
        if (Window->windowHandle() && Owner->windowHandle())
            Window->windowHandle()->setTransientParent(Owner->windowHandle());
    } else if (QScreen *s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    // When there is neither an owner nor a screen, the area is invalid and the position is left
    // unchanged.
    if (area.isValid())
        Window->move(area.x() + (area.width() - Window->width()) / 2,
                     area.y() + (area.height() - Window->height()) / 2);
    // Over an owner near the screen's edge the centre would put part of the box off the screen; the
    // box was sized for the owner's screen, so it is kept on that one.
    pruvoShell::KVKeepOnScreen(Window, Owner ? Owner->screen() : QGuiApplication::primaryScreen());
}
} // namespace

TKVMsgBoxButtons KVMsgBoxButtons(unsigned Style)
{
    TKVMsgBoxButtons b;
    // The low four bits choose the set. Btn1 is the rightmost button and Btn3 the leftmost.
    // DefaultButton and CancelButton hold button numbers for ButtonOf. Example: MB_YESNOCANCEL
    // shows Yes, No, Cancel from left to right; Enter picks Yes (3) and Escape clicks Cancel (1).
    switch (Style & 0x0F) {
    case MB_OKCANCEL:
        b.Btn2 = KOk;
        b.Btn1 = KCancel;
        b.DefaultButton = 2;
        b.CancelButton = 1;
        break;
    // No default or cancel number is set for this set, so both keep the struct's initial values.
    case MB_ABORTRETRYIGNORE:
        b.Btn3 = KAbort;
        b.Btn2 = KRetry;
        b.Btn1 = KIgnore;
        break;
    case MB_YESNOCANCEL:
        b.Btn3 = KYes;
        b.Btn2 = KNo;
        b.Btn1 = KCancel;
        b.DefaultButton = 3;
        b.CancelButton = 1;
        break;
    case MB_YESNO:
        b.Btn2 = KYes;
        b.Btn1 = KNo;
        b.DefaultButton = 2;
        b.CancelButton = 1;
        break;
    case MB_RETRYCANCEL:
        b.Btn2 = KRetry;
        b.Btn1 = KCancel;
        b.DefaultButton = 2;
        b.CancelButton = 1;
        break;
    // The middle button is Retry and answers IDRETRY, as callers of this set expect.
    case MB_CANCELTRYCONTINUE:
        b.Btn3 = KCancel;
        b.Btn2 = KRetry;
        b.Btn1 = KContinue;
        b.DefaultButton = 2;
        // Escape clicks Cancel, which is the left button, Btn3, in this set.
        b.CancelButton = 3;
        break;
    // The unused sets 7 to 15 show a plain OK like MB_OK, so the box can always be answered.
    default:
        b.Btn1 = KOk;
        b.DefaultButton = 1;
        b.CancelButton = 1;
        break;
    }
    return b;
}

int KVMsgBoxAnswer(int ModalResult)
{
    // The standard answers pass through and mrContinue becomes IDCONTINUE. Anything else,
    // including the 0 from reject(), becomes IDCANCEL.
    switch (ModalResult) {
    case IDOK:
    case IDABORT:
    case IDRETRY:
    case IDIGNORE:
    case IDYES:
    case IDNO:
        return ModalResult;
    case mrContinue:
        return IDCONTINUE;
    default:
        return IDCANCEL;
    }
}

TfMsgBox::TfMsgBox(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fMsgBox"));
    setWindowTitle(QStringLiteral("Korvabine"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    resize(KDesignWidth, KDesignHeight);

    pTitle = new TKVPaintPanel(this);
    pTitle->setObjectName(QStringLiteral("pTitle"));
    pTitle->SetBevelOuter(bvNone);
    pTitle->SetColor(QColor(233, 233, 233));
    // The title strip is 24 high; Prepare takes these 24 pixels off the box when there is no
    // title.
    pTitle->setGeometry(0, 0, KDesignWidth, 24);

    lTitle = new TKVLabel(pTitle);
    setupLabel(lTitle, QStringLiteral("lTitle"));
    lTitle->move(10, 4);
    lTitle->setFont(boldFont(12));
    lTitle->SetFontColor(QColor(70, 70, 70));

    lSummary = new TKVLabel(this);
    setupLabel(lSummary, QStringLiteral("lSummary"));
    lSummary->move(64, 41);
    lSummary->setFont(boldFont(12));
    lSummary->SetFontColor(QColor(28, 98, 174));

    btn3 = new QPushButton(this);
    btn3->setObjectName(QStringLiteral("btn3"));
    btn3->setGeometry(158, 86, 78, 25);
    btn2 = new QPushButton(this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setGeometry(239, 86, 78, 25);
    btn1 = new QPushButton(this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(320, 86, 78, 25);
    // With auto-default off, moving the focus does not move the default button; Enter is handled
    // in keyPressEvent. The answer is read from the property at click time, so SetButton can
    // change it after construction.
    for (QPushButton *b : {btn3, btn2, btn1}) {
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { done(b->property("ModalResult").toInt()); });
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 40, 32, 32);

    lText = new TKVLabel(this);
    setupLabel(lText, QStringLiteral("lText"));
    lText->move(64, 60);
    lText->SetLineSpace(4);
}

// Numbers outside 1 to 3, such as 0, give null, which Prepare reads as no default and no cancel
// button.
QPushButton *TfMsgBox::ButtonOf(int Number) const
{
    switch (Number) {
    case 1:
        return btn1;
    case 2:
        return btn2;
    case 3:
        return btn3;
    default:
        return nullptr;
    }
}

void TfMsgBox::SetButton(QPushButton *Button, const TKVMsgBoxButton &Def)
{
    // An empty key hides the button. The default flag is cleared so that only the button Prepare
    // names afterwards is the default.
    Button->setVisible(!Def.Key.isEmpty());
    Button->setText(Def.Key.isEmpty() ? QString() : Korvabine::KVLoadStr(Def.Key, Def.Default));
    Button->setProperty("ModalResult", Def.ModalResult);
    Button->setDefault(false);
}

void TfMsgBox::Prepare(const QString &Title, const QString &Summary, const QString &Text, unsigned Style)
{
    // -1 marks "no icon"; the bits 0xF0 of Style choose the icon.
    QStyle::StandardPixmap icon = QStyle::StandardPixmap(-1);
    switch (Style & 0xF0) {
    case MB_ICONWARNING:
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case MB_ICONINFORMATION:
        icon = QStyle::SP_MessageBoxInformation;
        break;
    case MB_ICONQUESTION:
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONERROR:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    default:
        break;
    }
    if (icon != QStyle::StandardPixmap(-1))
        Image1->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(32, 32));
    else
        Image1->clear();

    const TKVMsgBoxButtons set = KVMsgBoxButtons(Style);
    SetButton(btn3, set.Btn3);
    SetButton(btn2, set.Btn2);
    SetButton(btn1, set.Btn1);
    if (QPushButton *d = ButtonOf(set.DefaultButton)) d->setDefault(true);
    FCancelButton = ButtonOf(set.CancelButton);

    // Never wider than the screen's room (the text wraps instead), never narrower than the design.
    const QRect room = pruvoShell::KVWindowRoom(this);
    // An empty room sets no upper limit. The limit is never below the design width.
    const int widest = std::max(KDesignWidth, room.isEmpty() ? QWIDGETSIZE_MAX : room.width());
    int h = KDesignHeight;
    int width = 0;
    // Without a title, the strip is hidden and the icon, summary and text move up into its 24
    // pixels.
    if (Title.isEmpty()) {
        pTitle->hide();
        h -= 24;
        for (QWidget *w : {static_cast<QWidget *>(Image1), static_cast<QWidget *>(lSummary),
                           static_cast<QWidget *>(lText)})
            w->move(w->x(), w->y() - 24);
    } else {
        lTitle->SetCaption(Title);
        width = lTitle->width();
    }
    FSummary = Summary;
    if (Summary.isEmpty()) {
        lSummary->hide();
        // Without a summary, the text takes the summary's place and the box loses 20 pixels.
        lText->move(lText->x(), lSummary->y());
        h -= 20;
    } else {
        lSummary->SetCaption(WrapToWidth(lSummary, Summary, widest));
        // A summary of several lines pushes the text down by the lines it adds.
        const int added = lSummary->TextRect().height() - lSummary->LineHeight();
        lText->move(lText->x(), lText->y() + added);
        h += added;
        width = std::max(width, lSummary->width());
    }
    FText = Text;
    lText->SetCaption(WrapToWidth(lText, Text, widest));
    // A text taller than the room scrolls in the room left beside the rest of the box.
    if (!room.isEmpty() && h + lText->height() > room.height()) ScrollText(Text, widest, room.height() - h);
    const QWidget *shownText = FTextScroll ? static_cast<QWidget *>(FTextScroll) : lText;
    width = std::max(width, shownText->width());
    h += shownText->height();
    // Example: a label at x 64 and 300 wide gives 384, which is raised to the design's 413;
    // anything beyond the room's width is cut to widest.
    const int w = std::clamp(shownText->x() + width + 20, KDesignWidth, widest);
    setFixedSize(w, h);
    // The buttons are placed after the final size is set; resizeEvent places them again on any
    // later resize.
    PlaceButtons();
}

QString TfMsgBox::WrapToWidth(TKVLabel *Label, const QString &Text, int BoxWidth) const
{
    // The label's width holds its shadow; the box keeps 20 pixels right of the label.
    const int room =
        BoxWidth - Label->x() - 20 - (Label->DropShadow() ? std::abs(Label->DropShadowOffsetX()) : 0);
    return KVWrapMarkup(Text, room, [Label](const QString &Line) { return Label->TextWidth(Line); });
}

void TfMsgBox::ScrollText(const QString &Text, int BoxWidth, int Height)
{
    // A new scroll area is made on each call; Prepare calls this at most once per box.
    FTextScroll = new QScrollArea(this);
    FTextScroll->setObjectName(QStringLiteral("sbText"));
    FTextScroll->setFrameShape(QFrame::NoFrame);
    FTextScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTextScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The box's own background shows through, as under a label standing on the box.
    FTextScroll->viewport()->setAutoFillBackground(false);
    // The text is wrapped again, narrower by the scroll bar's width, so no horizontal scrolling is
    // needed.
    const int bar = FTextScroll->verticalScrollBar()->sizeHint().width();
    const QPoint at = lText->pos();
    lText->SetCaption(WrapToWidth(lText, Text, BoxWidth - bar));
    // The area is at least one line high, even when the room leaves less.
    FTextScroll->setGeometry(at.x(), at.y(), lText->width() + bar, std::max(Height, lText->LineHeight()));
    // setWidget reparents lText into the area, and from then on Prepare measures FTextScroll in
    // its place.
    FTextScroll->setWidget(lText);
    lText->setAutoFillBackground(false);
}

int TfMsgBox::Execute(const QString &Title, const QString &Summary, const QString &Text, unsigned Style)
{
    Prepare(Title, Summary, Text, Style);
    // Unlike KVMessageBoxOver, this runs the box where it stands, without centring it over an
    // owner.
    return KVMsgBoxAnswer(exec());
}

void TfMsgBox::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_Escape:
        // Without a cancel button Escape does nothing; only the close box answers then.
        if (FCancelButton && FCancelButton->isVisible()) FCancelButton->click();
        Event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter clicks the focused visible button first. Failing that, it clicks the first visible
        // default button in the order btn3, btn2, btn1; with neither, nothing is clicked.
        QPushButton *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *target = focused && focused->isVisible() ? focused : nullptr;
        for (QPushButton *b : {btn3, btn2, btn1})
            if (!target && b->isDefault() && b->isVisible()) target = b;
        if (target) target->click();
        Event->accept();
        return;
    }
    default:
        QDialog::keyPressEvent(Event);
    }
}

void TfMsgBox::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    PlaceButtons();
}

void TfMsgBox::PlaceButtons()
{
    // The buttons are anchored to the right and bottom edges.
    const int dx = width() - KDesignWidth;
    // The buttons keep their design distance of 33 pixels from the bottom edge. Example: a 500x150
    // box shifts them by 87, so btn1 lands at (407,117).
    const int y = height() - (KDesignHeight - 86);
    btn3->move(158 + dx, y);
    btn2->move(239 + dx, y);
    btn1->move(320 + dx, y);
    // The title strip is stretched to the box's full width.
    pTitle->resize(width(), pTitle->height());
}

void TfMsgBox::reject()
{
    // Reached by the close box: always the cancel answer.
    done(0);
}

namespace Korvabine {
int KVMessageBox(const QString &Title, const QString &Summary, const QString &Text, unsigned Style)
{
    // With no active window the owner is null, and the box is centred on the primary screen.
    return KVMessageBoxOver(QApplication::activeWindow(), Title, Summary, Text, Style);
}

void KVBoxOnScreenOf(QWidget *Window, QWidget *Owner)
{
    // A null owner leaves the box on its current screen.
    if (Owner) Window->setScreen(Owner->screen());
}

void KVPlaceOver(QWidget *Window, QWidget *Owner)
{
    placeOver(Window, Owner);
}

int KVMessageBoxOver(QWidget *Owner, const QString &Title, const QString &Summary, const QString &Text,
                     unsigned Style)
{
    // Parentless so that an owner going away during the box cannot take it along.
    auto box = std::make_unique<TfMsgBox>();
    // The box is sized for the screen it goes to.
    KVBoxOnScreenOf(box.get(), Owner);
    // An empty title is replaced, so the title strip always shows on this path.
    box->Prepare(Title.isEmpty() ? QStringLiteral("korvabine") : Title, Summary, Text, Style);
    placeOver(box.get(), Owner);
    return KVMsgBoxAnswer(box->exec());
}

QString ErrorMessageText(quint32 Code, bool Ask)
{
    QString text = KVErrorText(Code);
    // The shared mapping names codes it does not know "Error N."
    if (text == QStringLiteral("Error %1.").arg(Code))
        text = KVFormat(KVLoadStr(QStringLiteral("MSG_UNKNOWN_ERROR"),
                                  QStringLiteral("Unknown error occurred. Error number: %d")),
                        Code);
    if (Ask)
        text += u'\n' + KVLoadStr(QStringLiteral("MSG_WANTTOCONTINUE2"),
                                  QStringLiteral("Do you want to keep working on the rest of the files?"));
    return text;
}

bool ErrorMessage(quint32 Code, const QString &Caption, bool Ask, const QString &Subject)
{
    const QString caption = Caption.isEmpty()
                                ? KVLoadStr(QStringLiteral("TITLE_ERROR"), QStringLiteral("korvabine Error"))
                                : Caption.left(255);
    const QString text = ErrorMessageText(Code, Ask);
    // The subject, when given, stands on its own line above the error text.
    QMessageBox box(QMessageBox::Critical, caption, Subject.isEmpty() ? text : Subject + u'\n' + text,
                    Ask ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    // A file name is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("ErrorMessage"));
    // Task-modal and topmost: it must be seen even when no window of ours is active.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A subject naming a deep path is broken to fit the screen.
    pruvoShell::KVFitMessageBox(box);
    const int answer = box.exec();
    // Yes or Ok gives true; every other answer gives false.
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

namespace {
bool refuseInTrash(QWidget *Owner, const QString &Why)
{
    // An empty reason shows nothing and returns false: nothing is refused.
    if (Why.isEmpty()) return false;
    KVMessageBoxOver(Owner, KVLoadStr(QStringLiteral("TITLE_TRASH_FOLDER"), QStringLiteral("Trash")),
                     QString(), KVEscapeLabelText(Why), MB_OK | MB_ICONINFORMATION);
    return true;
}
} // namespace

bool KVRefuseEntryInTrash(QWidget *Owner, const QString &Folder)
{
    return refuseInTrash(Owner, pruvoShell::KVNoEntryInTrashText(Folder));
}

bool KVRefuseRenameInTrash(QWidget *Owner, const QStringList &Paths)
{
    return refuseInTrash(Owner, pruvoShell::KVNoRenameInTrashText(Paths));
}

bool KVRefuseMoveFromTrash(QWidget *Owner, const QStringList &Paths)
{
    return refuseInTrash(Owner, pruvoShell::KVNoMoveFromTrashText(Paths));
}

bool KVRefuseDeleteInTrash(QWidget *Owner, const QStringList &Paths)
{
    return refuseInTrash(Owner, pruvoShell::KVNoDeleteInTrashText(Paths));
}

void NotStartedMessage(const QString &Program)
{
    KVMessageBox(
        QString(), QString(),
        KVFormat(KVLoadStr(QStringLiteral("MSG_TEXTVIEW_FAILED"), QStringLiteral("%s could not be started.")),
                 KVEscapeLabelText(Program)),
        MB_OK | MB_ICONERROR);
}

void NoApplicationMessage(const QStringList &Files)
{
    QStringList names;
    // Only the part after the last '/' is kept: "/home/a.txt" gives "a.txt". A name without a
    // slash stays whole, since -1 + 1 is 0.
    for (const QString &f : Files)
        names << f.mid(f.lastIndexOf(u'/') + 1);
    KVMessageBox(QString(), QString(),
                 KVEscapeLabelText(KVNoApplicationText(names.join(QStringLiteral(", ")))),
                 MB_OK | MB_ICONERROR);
}

void OpenFailedMessage(const QStringList &Paths)
{
    QStringList programs, documents;
    for (const QString &p : Paths)
        (pruvoShell::IsProgramFile(p) ? programs : documents) << p;
    if (!documents.isEmpty()) NoApplicationMessage(documents);
    for (const QString &p : programs)
        NotStartedMessage(p.mid(p.lastIndexOf(u'/') + 1));
}
} // namespace Korvabine
