/*
 * Installs the dialogs that answer a running job's questions on a TKVInterfaceAsker: file exists,
 * rename, delete confirmation and error. Rename shows a text form without blocking and runs a
 * local event loop until the form finishes. Errors go to a message box, yes or no when the
 * request's Data asks for it. The owner widget is held through a QPointer, so a handler called
 * after the owner is destroyed passes null instead of a dangling pointer.
 */
#include "operations/KVOperationAskers.h"

#include "core/KVAsker.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "operations/formDelConfirm.h"
#include "operations/formFileExists.h"

#include <QEventLoop>
#include <QPointer>

namespace Korvabine {

namespace {
TKVAskAnswer askRename(QWidget *Owner, const TKVAskRequest &Request)
{
    TfGetText form(Owner);
    QEventLoop loop;
    // Connected before the form is shown, so its finish always ends the loop.
    QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
    form.ShowWithoutBlocking(Request.Caption, Request.Text,
                             Request.Data.value(QStringLiteral("name")).toString(), true, nullptr);
    // A form already closed would never emit finished again, and the loop would never return.
    if (form.isVisible()) loop.exec();
    TKVAskAnswer answer;
    answer.Code = form.FResult;
    // The text is read only on OK; any other code leaves Text empty.
    if (answer.Code == IDOK) answer.Text = form.GetText();
    return answer;
}

TKVAskAnswer askError(const TKVAskRequest &Request)
{
    TKVAskAnswer answer;
    // With "ask", a yes/no question without caption; otherwise OK only, with a warning icon for a
    // "notice" and an error icon for anything else.
    if (Request.Data.value(QStringLiteral("ask")).toBool())
        answer.Code = KVMessageBox(QString(), QString(), Request.Text, MB_YESNO | MB_ICONQUESTION);
    else
        answer.Code = KVMessageBox(
            Request.Caption, QString(), Request.Text,
            MB_OK | (Request.Data.value(QStringLiteral("notice")).toBool() ? MB_ICONWARNING : MB_ICONERROR) |
                MB_TOPMOST);
    return answer;
}
} // namespace

void KVInstallOperationAskers(TKVInterfaceAsker &Asker, QWidget *Owner)
{
    // owner.data() is null once the widget is destroyed.
    QPointer<QWidget> owner(Owner);
    Asker.SetHandler(TKVAskKind::FileExists,
                     [owner](const TKVAskRequest &r) { return KVAskFileExists(owner.data(), r); });
    Asker.SetHandler(TKVAskKind::Rename,
                     [owner](const TKVAskRequest &r) { return askRename(owner.data(), r); });
    Asker.SetHandler(TKVAskKind::DeleteConfirm,
                     [owner](const TKVAskRequest &r) { return KVAskDelConfirm(owner.data(), r); });
    Asker.SetHandler(TKVAskKind::ErrorContinue, [](const TKVAskRequest &r) { return askError(r); });
}

} // namespace Korvabine
