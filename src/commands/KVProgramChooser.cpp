/*
 * Runs Qt's own file dialog with a proxy model that, while the first name filter is chosen, keeps
 * folders and only the files KVIsProgramFile accepts. Choosing any other filter switches the proxy
 * off, and the dialog then lists every file.
 */
#include "commands/KVProgramChooser.h"

#include "commands/KVFuncKeyRules.h"
#include "core/KVLangManager.h"

#include <QFileDialog>
#include <QFileSystemModel>

void TKVProgramFilter::SetProgramsOnly(bool Value)
{
    // Returns early when nothing changes, because invalidateFilter makes the view filter every row
    // again.
    if (Value == FProgramsOnly) return;
    FProgramsOnly = Value;
    invalidateFilter();
}

bool TKVProgramFilter::filterAcceptsRow(int SourceRow, const QModelIndex &SourceParent) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!FProgramsOnly || !files) return true;
    const QFileInfo info = files->fileInfo(files->index(SourceRow, 0, SourceParent));
    return info.isDir() || KVIsProgramFile(info);
}

QString KVChooseProgram(QWidget *Owner, const QString &Start)
{
    QFileDialog dialog(Owner);
    // The filter model needs Qt's own dialog; a desktop portal would not take it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto *filter = new TKVProgramFilter(&dialog);
    dialog.setProxyModel(filter);
    // Both default patterns are "*", so the dialog's own matching passes every file and the proxy
    // alone narrows the list.
    const QStringList filters = Korvabine::KVLoadStr(QStringLiteral("OD_PROGRAMFILTER"),
                                                     QStringLiteral("Programs (*);;All Files (*)"))
                                    .split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // FProgramsOnly starts true, which matches the first filter that the dialog selects when it
    // opens.
    QObject::connect(&dialog, &QFileDialog::filterSelected, filter, [filter, filters](const QString &Chosen) {
        filter->SetProgramsOnly(Chosen == filters.value(0));
    });
    if (!Start.isEmpty()) {
        const QFileInfo start(Start);
        // A bare file name keeps the dialog's current folder, while a path also moves the dialog
        // to that folder.
        if (Start.contains(u'/')) dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}
