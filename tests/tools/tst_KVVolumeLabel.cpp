// Drive labels through UDisks2: against a stand-in of the service on a private bus, with a mount
// table of the test's own.

#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestWait.h"
#include "tools/rename/KVVolumeLabel.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

// What the service's manager answers: the object of the one device it knows.
class TFakeUDisksManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Manager")
public slots:
    // Each asked path is recorded; only /dev/sdz1 resolves, to the object path registered in
    // initTestCase, and any other device gets an empty list, which setLabel's "unknown device" row
    // expects to end as NotSupported.
    QList<QDBusObjectPath> ResolveDevice(const QVariantMap &DevSpec, const QVariantMap &Options)
    {
        Q_UNUSED(Options);
        Asked.append(DevSpec.value("path").toString());
        if (DevSpec.value("path") == QLatin1String("/dev/sdz1"))
            return {QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/sdz1")};
        return {};
    }

public:
    // Appended in call order across all rows and never cleared.
    QStringList Asked;
};

// The file system of that device: a label, refusals by name.
class TFakeUDisksFilesystem : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
public slots:
    // message() and sendErrorReply come from QDBusContext and are valid only while a D-Bus call is
    // delivered. After sendErrorReply the caller receives the error instead of the empty reply.
    // "deny" and "boom" produce the two UDisks2 errors mapped in errorCodes; any other value is
    // stored.
    void SetLabel(const QString &Value, const QVariantMap &Options)
    {
        Q_UNUSED(Options);
        Interactive = message().isInteractiveAuthorizationAllowed();
        if (Value == QLatin1String("deny"))
            sendErrorReply("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "Not authorized");
        else if (Value == QLatin1String("boom"))
            sendErrorReply("org.freedesktop.UDisks2.Error.Failed", "Error setting label");
        else
            Label = Value;
    }

public:
    // Cleared by setLabel before each row, so a failed call leaves it empty.
    QString Label;
    // Records whether the last call allowed interactive authorization; false until the first call.
    bool Interactive = false;
};

// One private dbus-daemon serves all slots. FAddress stays empty if it could not be started, and
// the bus-dependent slots then skip. Slots run in declaration order, so withoutService, which
// removes the service name, runs last.
class tst_KVVolumeLabel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void objectPaths_data();
    void objectPaths();
    void errorCodes_data();
    void errorCodes();
    void setLabel_data();
    void setLabel();
    void withoutService();

private:
    QTemporaryDir FDir;
    QProcess FBus;
    QString FAddress;
    TFakeUDisksManager FManager;
    TFakeUDisksFilesystem FFilesystem;
};

void tst_KVVolumeLabel::initTestCase()
{
    // The manager's reply type must be registered with the D-Bus type system before the slot can
    // be exported and answered.
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed");
    // The bus picks its own socket name: one below the test's deep folder would be too long.
    const QString config = FDir.filePath("bus.conf");
    KVWriteTestFile(
        config,
        QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .toUtf8());
    // --nofork keeps the daemon as this QProcess's child so it can be terminated, and
    // --print-address=1 writes the bus address to standard output as its first line.
    FBus.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
    QVERIFY(FBus.waitForStarted(KVTestStallMs));
    // Retries until the address line is there; on failure, the daemon's standard error is shown.
    KV_TRY_VERIFY2(FBus.canReadLine(), FBus.readAllStandardError().constData());
    FAddress = QString::fromUtf8(FBus.readLine()).trimmed();
    // Named connections can be fetched again by name: withoutService reuses "udisks", and
    // cleanupTestCase disconnects both names.
    QDBusConnection server = QDBusConnection::connectToBus(FAddress, "udisks");
    QVERIFY(server.isConnected());
    QVERIFY(server.registerObject("/org/freedesktop/UDisks2/Manager", &FManager,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(server.registerObject("/org/freedesktop/UDisks2/block_devices/sdz1", &FFilesystem,
                                  QDBusConnection::ExportAllSlots));
    // The well-known name is taken after both objects are registered, so any call addressed to it
    // finds them.
    QVERIFY(server.registerService("org.freedesktop.UDisks2"));
}

void tst_KVVolumeLabel::cleanupTestCase()
{
    // The connections are closed before the daemon is stopped, with up to 5000 ms for it to end.
    QDBusConnection::disconnectFromBus("udisks");
    QDBusConnection::disconnectFromBus("client");
    if (FBus.state() != QProcess::NotRunning) {
        FBus.terminate();
        FBus.waitForFinished(5000);
    }
}

// The object path is block_devices/ plus the device's last path part, with each character other
// than a letter or digit written as "_" and two hex digits: "-" (0x2d) becomes _2d and "_" (0x5f)
// becomes _5f.
void tst_KVVolumeLabel::objectPaths_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("object");
    QTest::newRow("partition") << "/dev/sdb1"
                               << "/org/freedesktop/UDisks2/block_devices/sdb1";
    QTest::newRow("mapper") << "/dev/dm-0"
                            << "/org/freedesktop/UDisks2/block_devices/dm_2d0";
    QTest::newRow("underscore") << "/dev/my_disk"
                                << "/org/freedesktop/UDisks2/block_devices/my_5fdisk";
}

void tst_KVVolumeLabel::objectPaths()
{
    QFETCH(QString, device);
    QFETCH(QString, object);
    QCOMPARE(KVUDisksBlockObjectPath(device), object);
}

// QTest requires each value to have the column's exact type, so codes are given as quint32 and
// notices as int. Both NotAuthorized names map to AccessDenied. A missing service, a missing
// interface and NotSupported all map to NotSupported. Cancelled gives no notice, and an unlisted
// name such as Failed falls back to InvalidFunction.
void tst_KVVolumeLabel::errorCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("notice");
    // clang-format off
    QTest::newRow("refused")        << "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain" << KVError::AccessDenied << int(lnAccessDenied);
    QTest::newRow("dismissed")      << "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed" << KVError::AccessDenied << int(lnAccessDenied);
    QTest::newRow("no service")     << "org.freedesktop.DBus.Error.ServiceUnknown"            << KVError::NotSupported << int(lnNotSupported);
    QTest::newRow("no file system") << "org.freedesktop.DBus.Error.UnknownInterface"          << KVError::NotSupported << int(lnNotSupported);
    QTest::newRow("not supported")  << "org.freedesktop.UDisks2.Error.NotSupported"           << KVError::NotSupported << int(lnNotSupported);
    QTest::newRow("no answer")      << "org.freedesktop.DBus.Error.NoReply"                   << KVError::Timeout      << int(lnError);
    QTest::newRow("busy")           << "org.freedesktop.UDisks2.Error.DeviceBusy"             << KVError::Busy         << int(lnError);
    QTest::newRow("cancelled")      << "org.freedesktop.UDisks2.Error.Cancelled"              << KVError::Cancelled    << int(lnNone);
    QTest::newRow("other")          << "org.freedesktop.UDisks2.Error.Failed"                 << KVError::InvalidFunction << int(lnError);
    // clang-format on
}

void tst_KVVolumeLabel::errorCodes()
{
    QFETCH(QString, name);
    QFETCH(quint32, code);
    QFETCH(int, notice);
    QCOMPARE(KVUDisksErrorCode(name), code);
    QCOMPARE(int(KVVolumeLabelNotice(code)), notice);
    QVERIFY(!KVVolumeLabelNotSupportedText().isEmpty());
}

// Roots are matched against the mount table written in setLabel. /media/usb, with or without a
// trailing slash, is /dev/sdz1, which the manager resolves. /media/other is /dev/sdz2, which it
// does not. /run/tmp has "tmpfs" as its source, not a device path. /media/usb/dir is below a mount
// point rather than one.
void tst_KVVolumeLabel::setLabel_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("label");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("set")                   << "/media/usb"     << "Holiday 2019" << 0u << "Holiday 2019";
    QTest::newRow("trailing separator")    << "/media/usb/"    << "Other"        << 0u << "Other";
    QTest::newRow("refused")               << "/media/usb"     << "deny"         << KVError::AccessDenied << "";
    QTest::newRow("failed")                << "/media/usb"     << "boom"         << KVError::InvalidFunction << "";
    QTest::newRow("unknown device")        << "/media/other"   << "x"            << KVError::NotSupported << "";
    QTest::newRow("not a block device")    << "/run/tmp"       << "x"            << KVError::NotSupported << "";
    QTest::newRow("below a mount point")   << "/media/usb/dir" << "x"            << KVError::NotSupported << "";
    // clang-format on
}

void tst_KVVolumeLabel::setLabel()
{
    QFETCH(QString, root);
    QFETCH(QString, label);
    QFETCH(quint32, code);
    QFETCH(QString, stored);
    if (FAddress.isEmpty()) QSKIP("no bus");
    QTemporaryDir dir;
    // In each line the fields after " - " are the file system type and the source device; the
    // mount point is the fifth field.
    KVWriteTestFile(dir.filePath("mountinfo"), "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                               "40 27 8:161 / /media/usb rw - vfat /dev/sdz1 rw\n"
                                               "41 27 8:177 / /media/other rw - vfat /dev/sdz2 rw\n"
                                               "42 27 0:50 / /run/tmp rw - tmpfs tmpfs rw\n");
    // The guard puts the real system paths back when the slot ends, so the next row starts clean.
    TKVRestoreGuard guard;
    pruvoShell::TKVSystemPaths paths;
    paths.MountInfo = dir.filePath("mountinfo");
    KVKeepSystemPaths(guard, paths);
    FFilesystem.Label.clear();
    // connectToBus with a name already in use returns the existing connection, so every row shares
    // one "client" connection.
    QDBusConnection client = QDBusConnection::connectToBus(FAddress, "client");
    QString message;
    QCOMPARE(KVSetVolumeLabel(root, label, client, &message), code);
    QCOMPARE(FFilesystem.Label, stored);
    // A refusal of the file system comes with the service's own words.
    if (label == "boom") QCOMPARE(message, QStringLiteral("Error setting label"));
    // Only a successful call reaches the stored label, so interactive authorization is checked
    // only then.
    if (code == 0) QVERIFY(FFilesystem.Interactive); // the desktop may ask the user for the right
}

void tst_KVVolumeLabel::withoutService()
{
    if (FAddress.isEmpty()) QSKIP("no bus");
    QTemporaryDir dir;
    KVWriteTestFile(dir.filePath("mountinfo"), "40 27 8:161 / /media/usb rw - vfat /dev/sdz1 rw\n");
    TKVRestoreGuard guard;
    pruvoShell::TKVSystemPaths paths;
    paths.MountInfo = dir.filePath("mountinfo");
    KVKeepSystemPaths(guard, paths);
    // A bus where nobody offers the service, and no bus at all.
    QDBusConnection empty = QDBusConnection::connectToBus(FAddress, "client");
    // Only the well-known name is released; the objects stay registered, but calls addressed to
    // the name now fail as an unknown service.
    QDBusConnection::connectToBus(FAddress, "udisks").unregisterService("org.freedesktop.UDisks2");
    QCOMPARE(KVSetVolumeLabel("/media/usb", "x", empty), KVError::NotSupported);
    // A connection made from a name never connected is not connected, and the call is expected to
    // give NotSupported without any bus traffic.
    QCOMPARE(KVSetVolumeLabel("/media/usb", "x", QDBusConnection("never connected")), KVError::NotSupported);
    // setLabel cleared the label and its last row failed, so an empty label shows that neither
    // call reached SetLabel.
    QVERIFY(FFilesystem.Label.isEmpty());
}

// Runs with a core application; the .moc include is needed for the Q_OBJECT classes declared in
// this .cpp.
QTEST_GUILESS_MAIN(tst_KVVolumeLabel)
#include "tst_KVVolumeLabel.moc"
