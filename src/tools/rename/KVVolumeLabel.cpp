#include "tools/rename/KVVolumeLabel.h"

#include "core/KVLangManager.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QVariantMap>

#include <cstdlib>

namespace Korvabine {

namespace {

const QString UDisksService = QStringLiteral("org.freedesktop.UDisks2");
const QString UDisksBlocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");

// Answering the desktop's password question takes a person; the service itself answers at once.
constexpr int ResolveTimeout = 10 * 1000;
constexpr int SetLabelTimeout = 5 * 60 * 1000;

// The device with its links resolved (/dev/disk/by-uuid/..., /dev/mapper/...).
QString realDevice(const QString &Device)
{
    char *real = ::realpath(KVEncodeName(Device).constData(), nullptr);
    if (!real) return Device;
    const QString r = KVDecodeName(real);
    ::free(real);
    return r;
}

// The service's own object for the device; the path it is known to form when it cannot be asked.
QString blockObject(const QString &Device, const QDBusConnection &Bus, quint32 &Error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        UDisksService, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"));
    call << QVariantMap{{QStringLiteral("path"), Device}} << QVariantMap();
    const QDBusMessage reply = Bus.call(call, QDBus::BlockWithGui, ResolveTimeout);
    Error = 0;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QDBusReply<QList<QDBusObjectPath>> objects(reply);
        if (objects.isValid() && !objects.value().isEmpty()) return objects.value().first().path();
        Error = KVError::NotSupported;
        return QString();
    }
    // Older services have no ResolveDevice.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return KVUDisksBlockObjectPath(realDevice(Device));
    Error = KVUDisksErrorCode(reply.errorName());
    return QString();
}

} // namespace

QString KVUDisksBlockObjectPath(const QString &Device)
{
    const QByteArray name = KVEncodeName(Device.mid(Device.lastIndexOf(QLatin1Char('/')) + 1));
    QString path = UDisksBlocks;
    for (const char c : name) {
        const uchar u = uchar(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return path;
}

quint32 KVUDisksErrorCode(const QString &ErrorName)
{
    // clang-format off
    static const struct { const char *Name; quint32 Code; } table[] = {
        {"org.freedesktop.UDisks2.Error.NotAuthorized",          KVError::AccessDenied},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", KVError::AccessDenied},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", KVError::AccessDenied},
        {"org.freedesktop.DBus.Error.AccessDenied",              KVError::AccessDenied},
        {"org.freedesktop.DBus.Error.AuthFailed",                KVError::AccessDenied},
        {"org.freedesktop.UDisks2.Error.NotSupported",           KVError::NotSupported},
        {"org.freedesktop.DBus.Error.ServiceUnknown",            KVError::NotSupported},
        {"org.freedesktop.DBus.Error.NameHasNoOwner",            KVError::NotSupported},
        {"org.freedesktop.DBus.Error.UnknownObject",             KVError::NotSupported},
        {"org.freedesktop.DBus.Error.UnknownInterface",          KVError::NotSupported},
        {"org.freedesktop.DBus.Error.UnknownMethod",             KVError::NotSupported},
        {"org.freedesktop.DBus.Error.Disconnected",              KVError::NotSupported},
        {"org.freedesktop.DBus.Error.NoServer",                  KVError::NotSupported},
        {"org.freedesktop.DBus.Error.NoReply",                   KVError::Timeout},
        {"org.freedesktop.DBus.Error.Timeout",                   KVError::Timeout},
        {"org.freedesktop.UDisks2.Error.Cancelled",              KVError::Cancelled},
        {"org.freedesktop.UDisks2.Error.DeviceBusy",             KVError::Busy},
    };
    // clang-format on
    for (const auto &row : table)
        if (ErrorName == QLatin1String(row.Name)) return row.Code;
    return KVError::InvalidFunction;
}

quint32 KVSetVolumeLabel(const QString &Root, const QString &Label, QString *Message)
{
    return KVSetVolumeLabel(Root, Label, QDBusConnection::systemBus(), Message);
}

quint32 KVSetVolumeLabel(const QString &Root, const QString &Label, const QDBusConnection &Bus,
                         QString *Message)
{
    if (Message) Message->clear();
    pruvoShell::TKVMountEntry entry;
    const QString root = QDir::cleanPath(Root);
    // Only a mounted block device has a label UDisks2 can set.
    if (!pruvoShell::FindMountEntry(pruvoShell::ReadMountTable(), root, entry) || entry.MountPoint != root ||
        !entry.Source.startsWith(QLatin1String("/dev/")))
        return KVError::NotSupported;
    if (!Bus.isConnected()) return KVError::NotSupported;
    quint32 err = 0;
    const QString object = blockObject(entry.Source, Bus, err);
    if (err != 0) return err;
    QDBusMessage call = QDBusMessage::createMethodCall(UDisksService, object,
                                                       QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
                                                       QStringLiteral("SetLabel"));
    call << Label << QVariantMap();
    call.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = Bus.call(call, QDBus::BlockWithGui, SetLabelTimeout);
    if (reply.type() == QDBusMessage::ReplyMessage) return 0;
    if (Message) *Message = reply.errorMessage();
    return KVUDisksErrorCode(reply.errorName());
}

TKVLabelNotice KVVolumeLabelNotice(quint32 Error)
{
    if (Error == 0 || Error == KVError::Cancelled) return lnNone;
    if (Error == KVError::AccessDenied) return lnAccessDenied;
    if (Error == KVError::NotSupported) return lnNotSupported;
    return lnError;
}

QString KVVolumeLabelNotSupportedText()
{
    return KVLoadStr(QStringLiteral("MSG_DRIVELABEL_NOTSUPPORTED"),
                     QStringLiteral("The label of this drive cannot be changed here."));
}

QString KVVolumeLabelFailedText(const QString &Reason)
{
    return KVFormat(KVLoadStr(QStringLiteral("MSG_DRIVELABEL_FAILED"),
                              QStringLiteral("The label of this drive could not be changed:\n%s")),
                    Reason);
}

} // namespace Korvabine
