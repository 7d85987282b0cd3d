/*
 * Builds the texts a file pane shows: selection, folder, file and drive summaries, the drag header
 * and drop questions, the extension info address and server names. Language templates come from
 * KVLoadStr with a built-in fallback and are filled by KVFormat. Label markup such as <b> and
 * <cRRGGBB> stays in the templates, while names from the file system pass through
 * KVEscapeLabelText. ColorOf and RGBText read colour values with red in the low byte, and
 * ShortSize is the size form shared by the folder, file and drive texts.
 */
#include "panes/KVPaneTexts.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListTexts.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"

#include <QUrl>
#include <QUrlQuery>

using Korvabine::KVFormat;
using Korvabine::KVLoadStr;
using namespace Kvfilelistview;

namespace KVPaneTexts {

QColor ColorOf(quint32 Value)
{
    // Red sits in the low byte: 0x0000FF gives pure red.
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

QString RGBText(quint32 Value)
{
    // Bytes are written low byte first: 0x123456 gives "563412".
    return QStringLiteral("%1%2%3")
        .arg(Value & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((Value >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((Value >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool IsNetworkFolder(const QString &Path)
{
    if (Path.isEmpty()) return false;
    // The drive type of the path's root decides, so any folder below a network mount counts.
    return pruvoShell::GetDriveType(pruvoShell::RootPath(Path)) == pruvoShell::DRIVE_REMOTE;
}

QString ShortSize(quint64 Size, const QLocale &Locale)
{
    // The list writes small sizes as bare numbers under its size column; a summary names the unit.
    if (Size < 1024) return QString::number(Size) + QStringLiteral(" B");
    return SizeToStrFormat(Size, Locale);
}

QString SelectionText(int Count, quint64 Size, bool AnyFolder, const QLocale &Locale)
{
    // This is the full byte count with the locale's group separators, not the short form the other
    // summaries use.
    QString size = Locale.toString(qulonglong(Size));
    if (AnyFolder) size += QLatin1Char('+');
    return KVFormat(KVLoadStr(QStringLiteral("SELECTED_INFO"),
                              QStringLiteral("Selected: <b>%d</b> objects (<b>%s</b> bytes)")),
                    Count, size);
}

QString FolderInfoText(int Folders, int Files, quint64 FileBytes, const QString &ColorHex,
                       const QLocale &Locale)
{
    // The colour goes into the template, never into the filled text: a count of a million holds
    // "000000" too.
    return KVFormat(
        KVLoadStr(
            QStringLiteral("FOLDERINFO"),
            QStringLiteral("Folders: <c000000><b>%d</b></c>, Files: <c000000><b>%d</b></c> (<b>%s</b>)"))
            .replace(QLatin1String("000000"), ColorHex),
        Folders, Files, ShortSize(FileBytes, Locale));
}

QString FileInfoText(const TKVFileItem &Item, bool Remote, const QLocale &Locale)
{
    if (Item.ItemType == fitDrive) {
        const pruvoShell::TKVDriveInfo *drive = Item.DriveInfo();
        // Without drive details, the entry's extension text stands in.
        if (!drive) return KVEscapeLabelText(Item.Ext());
        // Indexed by drive type 0..6. Types 0 and 1, and values outside the table, get no name.
        static const char *const typeNames[] = {
            "", "", "Removable Disk", "Hard Disk", "Network Drive", "CD/DVD", "RAM Disk"};
        const QString type = QString::fromLatin1(
            drive->DriveType >= 0 && drive->DriveType <= 6 ? typeNames[drive->DriveType] : "");
        const QString name = DriveNameText(*drive).trimmed();
        // Only fixed disks add free and total space.
        if (drive->DriveType == pruvoShell::DRIVE_FIXED)
            return QStringLiteral("%1  |  %2  |  %3 %4 / %5")
                .arg(name, type, ShortSize(drive->FreeSize, Locale),
                     KVLoadStr(QStringLiteral("DISKFREE"), QStringLiteral("Free")),
                     ShortSize(drive->TotalSize, Locale));
        return QStringLiteral("%1  |  %2").arg(name, type);
    }
    // Files, and folders whose size is known (state 0 or more), show the byte count. State -2
    // marks an unreadable folder, and any other negative state shows plain "Folder".
    const QString size =
        Item.ItemType != fitFolder || Item.FolderSizeState() >= 0 ? Locale.toString(qulonglong(Item.Size))
        : Item.FolderSizeState() == -2
            ? KVLoadStr(QStringLiteral("FOLDER_UNREADABLE"), QStringLiteral("Folder (cannot be read)"))
            : KVLoadStr(QStringLiteral("FOLDER"), QStringLiteral("Folder"));
    const QString time = pruvoShell::FormatFileTime(Item.LastWriteTime, 2);
    const QString attr = Remote ? Item.PermissionText() : Item.AttributeText();
    QString text = QStringLiteral("%1  |  %2  |  %3").arg(size, time, attr);
    // A description, when there is one, replaces the file name and is shown in its own colour.
    if (Item.Description().isEmpty())
        text += QStringLiteral("  |  ") + KVEscapeLabelText(Item.GetFileName());
    else
        text +=
            QStringLiteral("  |  <c6B9FFF>") + KVEscapeLabelText(Item.Description()) + QStringLiteral("</c>");
    return text;
}

QString DriveNameText(const pruvoShell::TKVDriveInfo &Drive)
{
    // The volume name alone: Linux has no drive letter to add.
    return KVEscapeLabelText(Drive.Name) + QLatin1Char(' ');
}

QString DiskInfoLong(quint64 Free, quint64 Total, const QLocale &Locale)
{
    // This template's "000000" colour stays as it is; DiskInfoShort swaps in the skin colour.
    return KVFormat(KVLoadStr(QStringLiteral("DISKINFO_LONG"),
                              QStringLiteral("<c000000><b>%s</b></c> Free (Total <b>%s</b>)")),
                    ShortSize(Free, Locale), ShortSize(Total, Locale));
}

QString DiskInfoShort(quint64 Free, const QString &ColorHex, const QLocale &Locale)
{
    return KVFormat(KVLoadStr(QStringLiteral("DISKINFO_SHORT"), QStringLiteral("<c000000><b>%s</b></c> Free"))
                        .replace(QLatin1String("000000"), ColorHex),
                    ShortSize(Free, Locale));
}

QString DragHeader(int Count)
{
    return KVFormat(KVLoadStr(QStringLiteral("DRAGFILES_INFO"), QStringLiteral("Dragging %d object(s)")),
                    Count);
}

QString DropConfirmText(bool Move, int Count)
{
    if (Move)
        return KVFormat(
            KVLoadStr(QStringLiteral("DROPMOVE_CONFIRM"), QStringLiteral("You want to move %d object(s)?")),
            Count);
    return KVFormat(
        KVLoadStr(QStringLiteral("DROPCOPY_CONFIRM"), QStringLiteral("You want to copy %d object(s)?")),
        Count);
}

QString ExtInfoUrl(const QString &Base, const QString &Extension)
{
    if (Base.isEmpty()) return {};
    QUrl url(Base.endsWith(QLatin1Char('/')) ? Base : Base + QLatin1Char('/'));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ext"), QString::fromLatin1(QUrl::toPercentEncoding(Extension)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString ServerText(const QString &Host, int Port)
{
    // A host containing ":" is taken as an IPv6 address and bracketed so the port stays readable:
    // "::1" with 22 gives "[::1]:22". A port of 0 or less adds nothing.
    QString server = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    if (Port > 0) server += QLatin1Char(':') + QString::number(Port);
    return server;
}

} // namespace KVPaneTexts
