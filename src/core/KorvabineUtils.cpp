#include "core/KorvabineUtils.h"

#include "core/KVLangManager.h"

#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

namespace Korvabine {

void CopyTextToClipboard(const QString &Text)
{
    if (QClipboard *cb = QGuiApplication::clipboard()) cb->setText(Text, QClipboard::Clipboard);
}

namespace {
QString displayNameOf(const QString &Path)
{
    const QString name = QFileInfo(QDir::cleanPath(Path)).fileName();
    return name.isEmpty() ? QStringLiteral("/") : name;
}

bool isInside(const QString &Path, const QString &Root)
{
    const QString p = QDir::cleanPath(Path), r = QDir::cleanPath(Root);
    return p == r || r == u'/' || p.startsWith(r + u'/');
}

QString runFolderDialog(QWidget *Owner, const QString &Title, const QString &Start, const QString &Root,
                        const QStringList &Places, QString *DisplayName)
{
    QFileDialog dlg(Owner, Title);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    // A root can only be enforced in Qt's own dialog; the desktop's dialog goes anywhere.
    const bool rooted = !Root.isEmpty();
    if (rooted || !Places.isEmpty()) dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    QString open = Start.isEmpty() || !QFileInfo(Start).isDir() ? QString() : Start;
    if (rooted && (open.isEmpty() || !isInside(open, Root))) open = Root;
    if (open.isEmpty() && !Places.isEmpty()) open = Places.first();
    if (!open.isEmpty()) dlg.setDirectory(open);
    if (!Places.isEmpty()) {
        QList<QUrl> urls;
        for (const QString &p : Places)
            urls << QUrl::fromLocalFile(p);
        dlg.setSidebarUrls(urls);
    }
    if (rooted) {
        QObject::connect(&dlg, &QFileDialog::directoryEntered, &dlg, [&dlg, Root](const QString &Dir) {
            if (!isInside(Dir, Root)) dlg.setDirectory(Root);
        });
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    const QString chosen = dlg.selectedFiles().constFirst();
    if (!QFileInfo(chosen).isDir() || (rooted && !isInside(chosen, Root))) return QString();
    if (DisplayName) *DisplayName = displayNameOf(chosen);
    return chosen;
}
} // namespace

QString SHSelectFolder(QWidget *Owner, const QString &Start, QString *DisplayName, const QString &Root)
{
    const QString root = !Root.isEmpty() && QFileInfo(Root).isDir() ? Root : QString();
    return runFolderDialog(Owner, KVLoadStr(QStringLiteral("SELECT_FOLDER"), QStringLiteral("Select Folder")),
                           Start, root, QStringList(), DisplayName);
}

QStringList KVNetworkMountFolders()
{
    QStringList out;
    const QString gvfs = QStringLiteral("/run/user/%1/gvfs").arg(::getuid());
    for (const QString &p : {gvfs, QStringLiteral("/mnt"), QStringLiteral("/media")})
        if (QFileInfo(p).isDir()) out << p;
    return out;
}

QString SHSelectNetworkFolder(QWidget *Owner, const QString &Start, QString *DisplayName)
{
    QStringList places = KVNetworkMountFolders();
    if (places.isEmpty()) places << QDir::rootPath();
    return runFolderDialog(Owner, KVLoadStr(QStringLiteral("NETWORK"), QStringLiteral("Network")), Start,
                           QString(), places, DisplayName);
}

void EnableSHAutoComplete(QWidget *Window, bool IsEdit)
{
    QLineEdit *edit = nullptr;
    if (IsEdit)
        edit = qobject_cast<QLineEdit *>(Window);
    else if (auto *cb = qobject_cast<QComboBox *>(Window))
        edit = cb->lineEdit();
    if (!edit) return;
    auto *completer = new QCompleter(edit); // owned by the edit box
    auto *model = new QFileSystemModel(completer);
    model->setRootPath(QString());
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    completer->setModel(model);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    // The model reads a folder only when it is asked for, and the completer asks for none: the
    // folder of what is typed is asked for at each change, so a path typed or pasted in one go,
    // or one the box starts with, completes once that folder is read.
    QObject::connect(edit, &QLineEdit::textChanged, completer, [model](const QString &Text) {
        const qsizetype slash = Text.lastIndexOf(QLatin1Char('/'));
        if (Text.startsWith(QLatin1Char('/')))
            model->index(slash == 0 ? QStringLiteral("/") : Text.left(slash));
    });
    // A combo box replaces its own completer when given one through its edit box.
    if (auto *cb = qobject_cast<QComboBox *>(Window))
        cb->setCompleter(completer);
    else
        edit->setCompleter(completer);
}

void ImeChangeMode(QWidget *, int) {}

void CopyPNGImage(const QImage &Source, int SX, int SY, int Width, int Height, QImage &Target, int TX, int TY)
{
    if (Source.isNull() || Target.isNull()) return;
    if (!Target.hasAlphaChannel()) Target = Target.convertToFormat(QImage::Format_ARGB32);
    // Clip to both images: a skin with a short strip must not write or read outside them.
    for (int r = 0; r < Height; ++r) {
        const int sy = SY + r, ty = TY + r;
        if (sy < 0 || ty < 0 || sy >= Source.height() || ty >= Target.height()) continue;
        for (int c = 0; c < Width; ++c) {
            const int sx = SX + c, tx = TX + c;
            if (sx < 0 || tx < 0 || sx >= Source.width() || tx >= Target.width()) continue;
            Target.setPixelColor(tx, ty, Source.pixelColor(sx, sy));
        }
    }
}
} // namespace Korvabine
