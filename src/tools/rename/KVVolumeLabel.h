#pragma once
// A drive's volume label, changed through UDisks2 over the system D-Bus (the desktop asks for the
// right to do it where its policy wants that). Drives UDisks2 does not manage, or a desktop without
// it, answer NotSupported, which the caller tells the user as such.

#include <QDBusConnection>
#include <QString>

namespace Korvabine {

// Sets the label of the file system mounted at Root: 0, AccessDenied (refused, also by the user in
// the desktop's password question), NotSupported (no such service, not a mounted block device, a
// file system without labels) or another error code. Message (optional) gets the service's own
// words on a failure (a label too long for the file system), empty when it gave none.
quint32 KVSetVolumeLabel(const QString &Root, const QString &Label, QString *Message = nullptr);
// The same over a given bus (tests run a bus of their own).
quint32 KVSetVolumeLabel(const QString &Root, const QString &Label, const QDBusConnection &Bus,
                         QString *Message = nullptr);

// UDisks2's object of a block device by its name, as the service names them ("/dev/dm-0" gives
// ".../block_devices/dm_2d0"); asked of the service first, this is what it answers without one.
QString KVUDisksBlockObjectPath(const QString &Device);
// The error code of a D-Bus error name a UDisks2 call answered with.
quint32 KVUDisksErrorCode(const QString &ErrorName);

// What the window shows after a failed label change.
enum TKVLabelNotice : int {
    lnNone,         // cancelled by the user: nothing to say
    lnAccessDenied, // the "Access Denied" toast
    lnNotSupported, // a message that the label cannot be changed here
    lnError,        // any other failure: a message with its reason
};
TKVLabelNotice KVVolumeLabelNotice(quint32 Error);
QString KVVolumeLabelNotSupportedText();
// The message of any other failure, with its reason (the service's words or the error's text).
QString KVVolumeLabelFailedText(const QString &Reason);

} // namespace Korvabine
