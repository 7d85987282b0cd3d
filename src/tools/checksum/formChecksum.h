#pragma once
// The checksum window: sums one file on its worker thread and lets the user copy the result.
//
//   auto *window = new TfChecksum(owner);   // frees itself when closed
//   window->Execute(path, Korvabine::ckSHA1);

#include <QDialog>

class QLineEdit;
class QPushButton;
class TChecksumThread;

class TfChecksum : public QDialog
{
    Q_OBJECT
public:
    explicit TfChecksum(QWidget *Owner);
    ~TfChecksum() override;

    // Stores the file and the kind (0 CRC-32, 1 MD5, 2 SHA-1) and shows the window modally; it frees
    // itself once closed, so the caller must not use it after this returns.
    int Execute(const QString &FileName, int Kind);

    QLineEdit *eChecksum;
    QPushButton *btnCopy;

    int Kind = 0;
    QString FileName;
    TChecksumThread *Thread = nullptr; // the running worker, null once it has reported

    void Calculate();
    void btnCopyClick();
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void ThreadTerminate();
    void DetachThread();
    void SetBusy(bool Busy);

    bool FBusyCursor = false;
};
