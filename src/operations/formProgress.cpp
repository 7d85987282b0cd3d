#include "operations/formProgress.h"

#include "core/KVCancelToken.h"
#include "core/KVLangManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Korvabine;

TfProgress::TfProgress(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(441, 143);

    lFrom = new QLabel(this);
    lFrom->setObjectName(QStringLiteral("lFrom"));
    lFrom->setGeometry(12, 10, 417, 17);
    lTo = new QLabel(this);
    lTo->setObjectName(QStringLiteral("lTo"));
    lTo->setGeometry(12, 30, 417, 17);
    lFileName = new QLabel(this);
    lFileName->setObjectName(QStringLiteral("lFileName"));
    lFileName->setTextFormat(Qt::PlainText); // ampersands shown as they are
    lFileName->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    lFileName->setGeometry(12, 50, 340, 20);
    lCount = new QLabel(QStringLiteral("(128/1238)"), this);
    lCount->setObjectName(QStringLiteral("lCount"));
    lCount->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    lCount->setGeometry(352, 50, 77, 20);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(12, 76, 417, 18);
    lRemaining = new QLabel(QStringLiteral("Remaining"), this);
    lRemaining->setObjectName(QStringLiteral("lRemaining"));
    lRemaining->setGeometry(12, 108, 300, 20);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(341, 104, 88, 28);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    for (QLabel *l : {lFrom, lTo, lFileName, lCount, lRemaining})
        l->setTextFormat(Qt::PlainText);
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formProgress"), this);
}

void TfProgress::Start(const QString &Caption, const QString &Preparing)
{
    setWindowTitle(Caption);
    SetElided(lFileName, Preparing, Qt::ElideRight);
    lCount->clear();
    lFrom->clear();
    lTo->clear();
    lRemaining->clear();
    ProgressBar1->setValue(0);
    if (QWidget *owner = FCenterOver ? FCenterOver.data() : parentWidget()) {
        const QRect r = owner->window()->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    FCancelled = false;
    show();
}

void TfProgress::SetElided(QLabel *Label, const QString &Text, Qt::TextElideMode Mode)
{
    Label->setText(Label->fontMetrics().elidedText(Text, Mode, Label->width()));
    Label->setToolTip(Text);
}

void TfProgress::Apply(const TKVProgressView &View)
{
    if (!View.FileName.isEmpty()) {
        SetElided(lFrom, View.From, Qt::ElideMiddle);
        SetElided(lTo, View.To, Qt::ElideMiddle);
        SetElided(lFileName, View.FileName, Qt::ElideRight);
    }
    if (!View.Count.isEmpty()) lCount->setText(View.Count);
    if (View.Percent >= 0) ProgressBar1->setValue(qBound(0, View.Percent, 100));
    if (!View.Remaining.isEmpty()) lRemaining->setText(View.Remaining);
}

void TfProgress::btnCancelClick()
{
    FCancelled = true;
    if (FCancelFlag) FCancelFlag->Cancel();
}

void TfProgress::reject()
{
    // Escape is the Cancel button.
    btnCancelClick();
}

void TfProgress::closeEvent(QCloseEvent *Event)
{
    FCancelled = true;
    if (FForceClose) {
        Event->accept();
        return;
    }
    // Closing only asks the job to cancel; the window goes when the job is over.
    if (FCancelFlag) FCancelFlag->Cancel();
    Event->ignore();
}

void TfProgress::ForceClose()
{
    FCancelled = true;
    FForceClose = true;
    close();
}

// --- TKVProgressWindow ---------------------------------------------------------------------------

TKVProgressWindow::TKVProgressWindow(QWidget *CenterOver) : FCenterOver(CenterOver) {}

TKVProgressWindow::~TKVProgressWindow()
{
    Free();
}

void TKVProgressWindow::Started(const TKVProgressStart &Start)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    if (!FForm) FForm = new TfProgress(nullptr);
    FForm->FCenterOver = FCenterOver ? FCenterOver->window() : QApplication::activeWindow();
    FForm->FCancelFlag = Start.Token;
    FForm->Start(Start.Caption, Start.Preparing);
}

void TKVProgressWindow::Show(const TKVProgressView &View)
{
    if (!FForm) return;
    FForm->Apply(View);
    // A close attempt only marks the window; the run learns of it here.
    if (FForm->FCancelled && Token()) Token()->Cancel();
}

void TKVProgressWindow::Ended()
{
    Free();
}

void TKVProgressWindow::Free()
{
    if (!FForm) return;
    TfProgress *form = FForm;
    FForm = nullptr;
    form->FCancelFlag = nullptr;
    form->ForceClose();
    delete form;
}
