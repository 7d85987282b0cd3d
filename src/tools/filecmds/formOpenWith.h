#pragma once
// The "Open With" chooser: the desktop's applications for the file's type (from the .desktop files
// and the MIME associations), the default first; the chosen one is started on the file.

#include "shell/KVDesktopApps.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class TfOpenWith : public QDialog
{
    Q_OBJECT
public:
    explicit TfOpenWith(QWidget *Owner, const TKVXdgDirs &Dirs = TKVXdgDirs::FromEnvironment());

    // Lists the applications that open every one of the files and shows the chooser modally: 1 when
    // the chosen one was started, 2 when cancelled or nothing could be started.
    int Execute(const QStringList &Files);

    // Starts an application on the files; unset: the desktop entry's own command line.
    std::function<bool(const TKVDesktopEntry &Entry, const QStringList &Files)> Launch;

    QList<TKVDesktopEntry> Applications;
    QStringList Files;
    QLabel *lFile;
    QListWidget *lbApplications;
    QPushButton *btnOk, *btnCancel;

    void btnOkClick();

private:
    TKVXdgDirs FDirs;
};
