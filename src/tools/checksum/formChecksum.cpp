/*
 * Shows one file's checksum. Showing the dialog starts a TChecksumThread, and its finished signal
 * brings the sum into the read-only field and enables copying. Closing or destroying the dialog
 * detaches a running worker instead of waiting for it, and a wait cursor is held only while a sum
 * runs.
 */
#include "tools/checksum/formChecksum.h"

#include "core/KVLangManager.h"
#include "core/KorvabineUtils.h"
#include "tools/checksum/KVChecksum.h"
#include "tools/checksum/KVChecksumThread.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace Korvabine;

TfChecksum::TfChecksum(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formChecksum"));
    setWindowTitle(QStringLiteral("Checksum"));
    // The dialog deletes itself when closed; the destructor then detaches any worker still
    // running.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(380, 86);

    eChecksum = new QLineEdit(this);
    eChecksum->setObjectName(QStringLiteral("eChecksum"));
    eChecksum->setGeometry(10, 12, 360, 24);
    eChecksum->setReadOnly(true);
    eChecksum->setFrame(false);
    eChecksum->setAlignment(Qt::AlignCenter);
    eChecksum->setFocusPolicy(Qt::ClickFocus);
    // The dialog's own colour, so the sum reads as a label that can still be selected.
    eChecksum->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    eChecksum->setText(QStringLiteral("Calculating..."));

    btnCopy = new QPushButton(QStringLiteral("&Copy to Clipboard"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setGeometry(110, 48, 160, 28);
    btnCopy->setEnabled(false);
    connect(btnCopy, &QPushButton::clicked, this, &TfChecksum::btnCopyClick);

    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formChecksum"), this);
}

TfChecksum::~TfChecksum()
{
    DetachThread();
    SetBusy(false);
}

int TfChecksum::Execute(const QString &FileName, int Kind)
{
    this->FileName = FileName;
    this->Kind = Kind;
    return exec();
}

void TfChecksum::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    Calculate();
}

void TfChecksum::SetBusy(bool Busy)
{
    // Qt's override cursors stack, so FBusyCursor makes each set pair with exactly one restore,
    // however often SetBusy is called.
    if (Busy == FBusyCursor) return;
    FBusyCursor = Busy;
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfChecksum::Calculate()
{
    btnCopy->setEnabled(false);
    const QString caption = KVChecksumCaption(Kind);
    if (!caption.isEmpty()) setWindowTitle(caption);
    eChecksum->setText(KVLoadStr(QStringLiteral("CALCULATING"), QStringLiteral("Calculating...")));
    // A second show while a sum runs keeps that worker rather than starting another.
    if (Thread) return;
    SetBusy(true);
    Thread = new TChecksumThread(FileName, Kind); // freed once it has reported, or by DetachThread
    connect(Thread, &QThread::finished, this, &TfChecksum::ThreadTerminate);
    Thread->start();
}

void TfChecksum::ThreadTerminate()
{
    // Thread is cleared first so a later DetachThread, from done or the destructor, finds nothing
    // to stop.
    TChecksumThread *thread = Thread;
    Thread = nullptr;
    SetBusy(false);
    if (!thread) return;
    // finished is emitted just before the thread ends, so wait makes sure run has returned before
    // Checksum is read.
    thread->wait();
    const QString sum = thread->Checksum;
    thread->deleteLater();
    if (sum.isEmpty()) {
        eChecksum->setText(KVLoadStr(QStringLiteral("ERROR"), QStringLiteral("Error")));
        btnCopy->setEnabled(false);
        return;
    }
    eChecksum->setText(sum);
    btnCopy->setEnabled(true);
    btnCopy->setFocus();
}

void TfChecksum::btnCopyClick()
{
    CopyTextToClipboard(eChecksum->text());
}

void TfChecksum::DetachThread()
{
    TChecksumThread *thread = Thread;
    Thread = nullptr;
    if (!thread) return;
    // Nothing reaches this window any more; the worker stops at its next block and goes by itself.
    // The application holds it meanwhile, so one still running at exit is stopped and waited for.
    thread->disconnect(this);
    thread->Terminate();
    thread->setParent(qApp);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A worker that has already finished will not emit finished again for the connection above, so
    // it is deleted here directly.
    if (thread->isFinished()) thread->deleteLater();
}

void TfChecksum::done(int Result)
{
    DetachThread();
    // done can run before the worker reports, so the cursor is restored here too.
    SetBusy(false);
    QDialog::done(Result);
}
