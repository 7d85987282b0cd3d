// Archive commands: extracting (chosen, current, new or automatic folder), adding to an
// archive, and the archive events of a running job.

#include "main/formMain.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "operations/KVFileOperation.h"
#include "panes/KorvabineView.h"
#include "panes/sources/ListAdapter.h"
#include "shell/KVShellUtils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace Korvabine;

namespace {
void ArchiveNotAvailable()
{
    KVMessageBox(QString(), QString(),
                 KVLoadStr(QStringLiteral("MSG_NOT_AVAILABLE"),
                           QStringLiteral("This command is not available in this version.")),
                 MB_OK | MB_ICONINFORMATION);
}
} // namespace

void TfMain::ConnectArchiveCommands() {}

void TfMain::ExtractArchive(const QString &, const QString &, const QStringList &, int &, int)
{
    ArchiveNotAvailable();
}

void TfMain::ArcGetPassword(void *, const QString &Archive, QByteArray &Password, bool &Cancel)
{
    QString text;
    const QString prompt =
        KVFormat(KVLoadStr(QStringLiteral("MSG_ARC_PASSWORD"), QStringLiteral("Type the password of %s")),
                 QFileInfo(Archive).fileName());
    Cancel = GetUserText(this, KVLoadStr(QStringLiteral("TITLE_PASSWORD"), QStringLiteral("Password")),
                         prompt, text, nullptr, GUT_PASSWORD) != 1;
    if (!Cancel) Password = text.toUtf8();
}
