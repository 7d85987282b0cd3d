#include "shell/KVGlobalHotKey.h"
#include "support/KVTestWait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

using pruvoShell::TKVGlobalHotKey;

namespace {

// Set in the child that runs on the private X server.
constexpr const char *KChildVar = "KV_HOTKEY_ON_X11";

// Presses keys on the child's display the way a user would (through the XTest extension).
bool Press(const QString &Keys)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + Keys.split(u' '));
    return KVWaitForProcess(p) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_KVGlobalHotKey : public QObject
{
    Q_OBJECT
private slots:
    void nothingWithoutX11();
    void keysOnX11();
};

// Offscreen (like Wayland) has no desktop-wide keys: registering says so and holds nothing.
void tst_KVGlobalHotKey::nothingWithoutX11()
{
    if (qEnvironmentVariableIsSet(KChildVar)) QSKIP("runs on the default platform");
    QVERIFY(!TKVGlobalHotKey::Available());
    TKVGlobalHotKey key;
    QVERIFY(!key.Register(QLatin1Char('K')));
    QVERIFY(!key.IsRegistered());
    key.Unregister();
}

// The parent starts a private X server and runs this test again in a child on it, where keys are
// pressed through XTest and the child sees which reached it.
void tst_KVGlobalHotKey::keysOnX11()
{
    if (!qEnvironmentVariableIsSet(KChildVar)) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) QSKIP("Xvfb is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        QProcess server;
        // The server picks a free display itself and tells its number.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
        QVERIFY(server.waitForStarted(KVTestStallMs));
        const auto stop = qScopeGuard([&server] {
            server.terminate();
            if (!server.waitForFinished(5000)) server.kill();
            server.waitForFinished(5000);
        });
        QByteArray number;
        QDeadlineTimer deadline(KVTestStallMs);
        while (!number.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running)
            if (server.waitForReadyRead(500)) number += server.readAllStandardOutput();
        QVERIFY2(number.contains('\n'), server.readAllStandardError().constData());

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(KChildVar), QStringLiteral("1"));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("tst_KVGlobalHotKey"), QStringLiteral("keysOnX11")});
        QVERIFY(KVWaitForProcess(child));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : tst_KVGlobalHotKey::keysOnX11()"), output.constData());
        return;
    }

    QVERIFY(TKVGlobalHotKey::Available());
    TKVGlobalHotKey key;
    int pressed = 0;
    key.OnActivated = [&pressed] { ++pressed; };

    // Another program holding the combination with Caps Lock on: refused, and what was taken
    // before the refusal is given back (the other program can then take the plain combination).
    {
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        const auto grab = [other](quint16 Modifiers) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
            xcb_generic_error_t *error =
                xcb_request_check(other, xcb_grab_key_checked(other, 1, root, Modifiers, XCB_GRAB_ANY,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            const bool taken = error == nullptr;
            std::free(error);
            return taken;
        };
        QVERIFY(grab(XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK));
        QVERIFY(!key.Register(QLatin1Char('j')));
        QVERIFY(!key.IsRegistered());
        QVERIFY(grab(XCB_MOD_MASK_4));
        xcb_disconnect(other);
    }
    // A character that no key of the layout types.
    QVERIFY(!key.Register(QChar(0x4e2d)));

    // An upper-case setting is the letter's key; the lock keys do not stand in the way.
    QVERIFY(key.Register(QLatin1Char('K')));
    QVERIFY(key.IsRegistered());
    struct TRow
    {
        const char *Keys;
        int Expected;
    };
    const TRow rows[] = {
        {"super+k", 1},
        {"k", 0},
        {"ctrl+super+k", 0},
        {"super+j", 0},
        {"Num_Lock super+k Num_Lock", 1},
        {"Caps_Lock super+k Caps_Lock", 1},
    };
    for (const TRow &row : rows) {
        pressed = 0;
        QVERIFY2(Press(QString::fromLatin1(row.Keys)), row.Keys);
        if (row.Expected)
            KV_TRY_COMPARE(pressed, row.Expected);
        else
            QTest::qWait(300);
        QVERIFY2(pressed == row.Expected, row.Keys);
    }

    // Registering another key lets the first go.
    QVERIFY(key.Register(QLatin1Char('j')));
    pressed = 0;
    QVERIFY(Press(QStringLiteral("super+k")));
    QTest::qWait(300);
    QCOMPARE(pressed, 0);
    QVERIFY(Press(QStringLiteral("super+j")));
    KV_TRY_COMPARE(pressed, 1);

    key.Unregister();
    pressed = 0;
    QVERIFY(Press(QStringLiteral("super+j")));
    QTest::qWait(300);
    QCOMPARE(pressed, 0);
}

QTEST_MAIN(tst_KVGlobalHotKey)
#include "tst_KVGlobalHotKey.moc"
