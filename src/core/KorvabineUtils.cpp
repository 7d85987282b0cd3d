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

#include <limits>
#include <unistd.h>

namespace Korvabine {
namespace {
// Leading decimal digits with an optional sign, as the platform's string-to-integer reads them.
bool readDecimal(QStringView Text, qint64 Limit, qint64 *Value)
{
    qsizetype i = 0;
    bool neg = false;
    if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+'))
        neg = Text[i++] == u'-';
    qint64 v = 0;
    const qsizetype first = i;
    for (; i < Text.size() && IsNum(Text[i]); ++i) {
        v = v * 10 + (Text[i].unicode() - u'0');
        if (v > Limit)
            return false;
    }
    if (i == first)
        return false;
    *Value = neg ? -v : v;
    return true;
}
} // namespace

int WStrToIntDef(const QString &Text, int Default)
{
    QStringView t(Text);
    while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
        t = t.mid(1);
    qint64 v = 0;
    if (!readDecimal(t, 0xFFFFFFFFLL, &v))
        return Default;
    return int(quint32(v));
}

bool IsNum(QChar C)
{
    return C >= u'0' && C <= u'9';
}

qint64 StrToSize(const QString &Text)
{
    const QString up = Text.toUpper();
    qint64 mul = 1;
    if (up.contains(QLatin1String("GB")))
        mul = qint64(1) << 30;
    else if (up.contains(QLatin1String("MB")))
        mul = qint64(1) << 20;
    else if (up.contains(QLatin1String("KB")))
        mul = 1024;
    qsizetype cut = 0;
    while (cut < up.size() && up.at(cut) != u' ' && !up.at(cut).isLetter())
        ++cut;
    qint64 v = 0;
    if (!readDecimal(QStringView(up).left(cut), std::numeric_limits<qint64>::max() / 10, &v))
        return 0;
    qint64 r = 0;
    if (__builtin_mul_overflow(v, mul, &r))
        return 0;
    return r;
}

QString &KVTrimRight(QString &Buffer)
{
    qsizetype n = Buffer.size();
    while (n > 0 && Buffer.at(n - 1) == u' ')
        --n;
    Buffer.truncate(n);
    return Buffer;
}

QString &WTrim(QString &Buffer)
{
    if (Buffer.isEmpty())
        return Buffer;
    KVTrimRight(Buffer);
    qsizetype first = 0;
    while (first < Buffer.size() && Buffer.at(first) == u' ')
        ++first;
    Buffer.remove(0, first);
    return Buffer;
}

void SplitCommand(const QString &Line, QString *Program, QString *Parameters)
{
    QString prog, params;
    if (!Line.isEmpty()) {
        const bool quoted = Line.at(0) == u'"';
        const qsizetype start = quoted ? 1 : 0;
        const qsizetype end = Line.indexOf(quoted ? u'"' : u' ', start);
        if (end >= 0) {
            prog = Line.mid(start, end - start);
            params = Line.mid(end + 1);
        } else {
            prog = Line.mid(start);
        }
    }
    if (Program)
        *Program = WTrim(prog);
    if (Parameters)
        *Parameters = WTrim(params);
}

QString ReplaceStrW(const QString &Text, const QString &Find, const QString &Replacement)
{
    // An empty find text would match at every position without advancing.
    if (Text.isEmpty() || Find.isEmpty())
        return Text;
    QString out;
    out.reserve(Text.size());
    qsizetype last = 0, i = 0;
    const qsizetype n = Text.size(), f = Find.size();
    while (n - i >= f) {
        if (QStringView(Text).mid(i, f).compare(Find, Qt::CaseInsensitive) == 0) {
            out += QStringView(Text).mid(last, i - last);
            out += Replacement;
            i += f;
            last = i;
        } else {
            ++i;
        }
    }
    out += QStringView(Text).mid(last);
    return out;
}

QStringList KVSplitLines(const QString &Text)
{
    QStringList lines;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(Text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && Text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(Text.mid(start));
    return lines;
}

void Explode(const QString &Text, QChar Separator, QStringList &List)
{
    List = Text.split(Separator, Qt::KeepEmptyParts);
}

qsizetype FTPPathFindFileNamePos(const QString &Path)
{
    for (qsizetype i = Path.size() - 2; i >= 0; --i)
        if (Path.at(i) == u'/' || Path.at(i) == u'\\')
            return i + 1;
    return 0;
}

QString FTPPathFindFileName(const QString &Path)
{
    return Path.mid(FTPPathFindFileNamePos(Path));
}

void CopyTextToClipboard(const QString &Text)
{
    if (QClipboard *cb = QGuiApplication::clipboard())
        cb->setText(Text, QClipboard::Clipboard);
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
    if (rooted || !Places.isEmpty())
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    QString open = Start.isEmpty() || !QFileInfo(Start).isDir() ? QString() : Start;
    if (rooted && (open.isEmpty() || !isInside(open, Root)))
        open = Root;
    if (open.isEmpty() && !Places.isEmpty())
        open = Places.first();
    if (!open.isEmpty())
        dlg.setDirectory(open);
    if (!Places.isEmpty()) {
        QList<QUrl> urls;
        for (const QString &p : Places)
            urls << QUrl::fromLocalFile(p);
        dlg.setSidebarUrls(urls);
    }
    if (rooted) {
        QObject::connect(&dlg, &QFileDialog::directoryEntered, &dlg, [&dlg, Root](const QString &Dir) {
            if (!isInside(Dir, Root))
                dlg.setDirectory(Root);
        });
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dlg.selectedFiles().constFirst();
    if (!QFileInfo(chosen).isDir() || (rooted && !isInside(chosen, Root)))
        return QString();
    if (DisplayName)
        *DisplayName = displayNameOf(chosen);
    return chosen;
}
} // namespace

QString SHSelectFolder(QWidget *Owner, const QString &Start, QString *DisplayName, const QString &Root)
{
    const QString root = !Root.isEmpty() && QFileInfo(Root).isDir() ? Root : QString();
    return runFolderDialog(Owner, KVLoadStr(QStringLiteral("SELECT_FOLDER"), QStringLiteral("Select Folder")), Start,
                           root, QStringList(), DisplayName);
}

QStringList KVNetworkMountFolders()
{
    QStringList out;
    const QString gvfs = QStringLiteral("/run/user/%1/gvfs").arg(::getuid());
    for (const QString &p : {gvfs, QStringLiteral("/mnt"), QStringLiteral("/media")})
        if (QFileInfo(p).isDir())
            out << p;
    return out;
}

QString SHSelectNetworkFolder(QWidget *Owner, const QString &Start, QString *DisplayName)
{
    QStringList places = KVNetworkMountFolders();
    if (places.isEmpty())
        places << QDir::rootPath();
    return runFolderDialog(Owner, KVLoadStr(QStringLiteral("NETWORK"), QStringLiteral("Network")), Start, QString(),
                           places, DisplayName);
}

void EnableSHAutoComplete(QWidget *Window, bool IsEdit)
{
    QLineEdit *edit = nullptr;
    if (IsEdit)
        edit = qobject_cast<QLineEdit *>(Window);
    else if (auto *cb = qobject_cast<QComboBox *>(Window))
        edit = cb->lineEdit();
    if (!edit)
        return;
    auto *completer = new QCompleter(edit); // owned by the edit box
    auto *model = new QFileSystemModel(completer);
    model->setRootPath(QString());
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    completer->setModel(model);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    // A combo box replaces its own completer when given one through its edit box.
    if (auto *cb = qobject_cast<QComboBox *>(Window))
        cb->setCompleter(completer);
    else
        edit->setCompleter(completer);
}

void ImeChangeMode(QWidget *, int) {}

void CopyPNGImage(const QImage &Source, int SX, int SY, int Width, int Height, QImage &Target, int TX, int TY)
{
    if (Source.isNull() || Target.isNull())
        return;
    if (!Target.hasAlphaChannel())
        Target = Target.convertToFormat(QImage::Format_ARGB32);
    // Clip to both images: a skin with a short strip must not write or read outside them.
    for (int r = 0; r < Height; ++r) {
        const int sy = SY + r, ty = TY + r;
        if (sy < 0 || ty < 0 || sy >= Source.height() || ty >= Target.height())
            continue;
        for (int c = 0; c < Width; ++c) {
            const int sx = SX + c, tx = TX + c;
            if (sx < 0 || tx < 0 || sx >= Source.width() || tx >= Target.width())
                continue;
            Target.setPixelColor(tx, ty, Source.pixelColor(sx, sy));
        }
    }
}
} // namespace Korvabine
