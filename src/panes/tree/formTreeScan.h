#pragma once
// The window that shows a drive scan of the folder tree: the folder being read, how many were
// read, and Cancel, which the scan notices at its next folder. It frees itself when closed.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

class TfTreeScan : public QDialog
{
    Q_OBJECT
public:
    explicit TfTreeScan(QWidget *Owner = nullptr);

    // Counts one more folder and shows its path.
    void ShowFolder(const QString &Path);
    // The scan has ended: the window closes and frees itself. Closing it otherwise only cancels.
    void Finish();
    int Count() const { return FCount; }

    bool FCancel = false;
    QLabel *lPath;
    QLabel *lCount;
    QPushButton *btnCancel;

public slots:
    // Esc is the Cancel button: the scan stops at its next folder and then closes the window.
    void reject() override { FCancel = true; }

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void ElidePath();
    QString FPath;
    int FCount = 0;
};

// The scan window while a scan runs; null otherwise.
inline QPointer<TfTreeScan> fTreeScan;
