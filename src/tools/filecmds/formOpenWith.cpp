/*
 * Lets the user pick an application for one or more files and starts it on them. Execute stores
 * the files, fills the list from KVApplicationsForFiles with the folders given at construction,
 * and runs the dialog modally. btnOkClick is reached from OK or a double-click; it starts the
 * selected entry through Launch when that is set, otherwise through KVLaunchDesktopEntry. A failed
 * start keeps the dialog open with an error, so another application can be tried. A successful
 * start ends the dialog with 1, and Cancel ends it with 2.
 */
#include "tools/filecmds/formOpenWith.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace Korvabine;

TfOpenWith::TfOpenWith(QWidget *Owner, const TKVXdgDirs &Dirs) : QDialog(Owner), FDirs(Dirs)
{
    setObjectName(QStringLiteral("formOpenWith"));
    setWindowTitle(QStringLiteral("Open With"));
    setFixedSize(360, 330);
    lFile = new QLabel(this);
    lFile->setObjectName(QStringLiteral("lFile"));
    lFile->setGeometry(12, 8, 336, 20);
    lFile->setTextFormat(Qt::PlainText);
    lbApplications = new QListWidget(this);
    lbApplications->setObjectName(QStringLiteral("lbApplications"));
    lbApplications->setGeometry(12, 32, 336, 246);
    lbApplications->setIconSize(QSize(24, 24));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(182, 290, 80, 28);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(268, 290, 80, 28);
    connect(btnOk, &QPushButton::clicked, this, &TfOpenWith::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    // A double-click starts the application; Return reaches the default button on its own, so the
    // list's own activation on Return would start it a second time.
    connect(lbApplications, &QListWidget::itemDoubleClicked, this, &TfOpenWith::btnOkClick);
    // Applied last, so the translations find the object names set above.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formOpenWith"), this);
}

int TfOpenWith::Execute(const QStringList &Files)
{
    this->Files = Files;
    Applications = KVApplicationsForFiles(Files, FDirs);
    lbApplications->clear();
    for (const TKVDesktopEntry &app : Applications) {
        // Icons are looked up by theme name, and the tooltip shows the entry's command line.
        auto *item = new QListWidgetItem(QIcon::fromTheme(app.Icon), app.Name, lbApplications);
        item->setToolTip(app.Exec);
    }
    // One file shows its name alone; several show only their count.
    lFile->setText(Files.size() == 1
                       ? QFileInfo(Files.first()).fileName()
                       : KVFormat(KVLoadStr(QStringLiteral("OPENWITH_FILES"), QStringLiteral("%d files")),
                                  int(Files.size())));
    if (!Applications.isEmpty()) lbApplications->setCurrentRow(0);
    btnOk->setEnabled(!Applications.isEmpty());
    // With no applications, the list holds a single note row instead and OK stays disabled.
    if (Applications.isEmpty())
        lbApplications->addItem(KVLoadStr(QStringLiteral("OPENWITH_NONE"),
                                          QStringLiteral("No application opens this kind of file.")));
    return exec();
}

void TfOpenWith::btnOkClick()
{
    const int row = lbApplications->currentRow();
    // This also guards the double-click path, which goes round the disabled OK button: the note
    // row has index 0 but no application behind it.
    if (row < 0 || row >= Applications.size()) return;
    const TKVDesktopEntry &app = Applications.at(row);
    if (!(Launch ? Launch(app, Files) : KVLaunchDesktopEntry(app, Files))) {
        KVMessageBox(windowTitle(), QString(),
                     KVFormat(KVLoadStr(QStringLiteral("MSG_OPENWITH_FAILED"),
                                        QStringLiteral("%s could not be started.")),
                              KVEscapeLabelText(app.Name)),
                     MB_OK | MB_ICONERROR);
        return;
    }
    done(1);
}
