#pragma once
// Mounts made by a test stay inside the test process: the calling thread moves into a mount
// namespace of its own whose mounts do not propagate back to the machine. Child processes forked
// from that thread share it. A machine that refuses (no privilege, no namespaces) says why.

#include <QString>

// Once per process; false, with the reason in Why, when the machine refuses.
bool KVPrivateMountNamespace(QString *Why);
// A bind mount of Source on Target (an existing folder); false with the reason when refused.
bool KVBindMount(const QString &Source, const QString &Target, QString *Why);
// A small tmpfs on Target; false with the reason when refused.
bool KVMountTmpfs(const QString &Target, QString *Why);
// Mounts the file system image Image (a file) on Target through a free loop device, which goes
// back to the system by itself once the mount is gone, also when the test process dies; false with
// the reason when refused.
bool KVMountLoopImage(const QString &Image, const QString &Target, const QString &Type,
                      const QString &Options, QString *Why);
// Attaches the image Image to a free loop device, named in Device; the open device, which goes back
// to the system by itself once this and every later holder closed it, or -1 with the reason.
int KVAttachLoopImage(const QString &Image, QString *Device, QString *Why);
// Whether Path is the top of a mount other than its parent folder's.
bool KVTestIsMountPoint(const QString &Path);
// Takes a mount away again (lazily, so a test never hangs on a busy one).
void KVUnmount(const QString &Target);
