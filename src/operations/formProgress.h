#pragma once
// The small window a running file job shows: where from, where to, the current file, files and
// bytes left, a bar and Cancel. It never stops a job itself: Cancel and every attempt to close it
// only ask the job to cancel; it closes when its owner force-closes it. TKVProgressWindow is the
// progress sink that shows it.

#include "core/KVProgressSink.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Korvabine {
class TKVCancelToken;
}

class TfProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TfProgress(QWidget *Owner = nullptr);

    // Caption and preparing text of a new job; the other texts empty, centred over the owner, shown.
    void Start(const QString &Caption, const QString &Preparing);
    // Shows what a job's update carries; empty texts and a negative percentage change nothing.
    void Apply(const Korvabine::TKVProgressView &View);
    void ForceClose();

    QProgressBar *ProgressBar1;
    QLabel *lFrom;
    QLabel *lTo;
    QLabel *lFileName;
    QLabel *lCount;
    QPushButton *btnCancel;
    QLabel *lRemaining;

    bool FForceClose = false;
    qint64 FTotalSize = 0;
    qint64 FDoneSize = 0;
    int FTotalCount = 0;
    int FFileIndex = 0;
    bool FCancelled = false;
    Korvabine::TKVCancelToken *FCancelFlag = nullptr;
    QPointer<QWidget> FCenterOver; // the window it is centred over

protected:
    void closeEvent(QCloseEvent *Event) override;
    void reject() override;

private:
    void btnCancelClick();
    void SetElided(QLabel *Label, const QString &Text, Qt::TextElideMode Mode);
};

// The progress sink of a run that shows the progress window: Begin opens it (a window of its own,
// centred over CenterOver's window or the active one), updates fill it, Cancel and every close
// attempt cancel the run's token, End force-closes and frees it. Without a screen it shows nothing.
class TKVProgressWindow : public Korvabine::TKVProgressRelay
{
public:
    explicit TKVProgressWindow(QWidget *CenterOver = nullptr);
    ~TKVProgressWindow() override;

    // The open window, none between runs.
    TfProgress *Form() const { return FForm; }

protected:
    void Started(const Korvabine::TKVProgressStart &Start) override;
    void Show(const Korvabine::TKVProgressView &View) override;
    void Ended() override;

private:
    void Free();

    QPointer<QWidget> FCenterOver;
    // No parent, so that no window can free it behind the run.
    TfProgress *FForm = nullptr;
};
