// The wait for a slow server: input to the window is held back, while a question asked during the
// wait and the wait bar's Cancel take keys and clicks. Input is sent to the windows as the window
// system delivers it (to the window first, then to its widgets).

#include "remote/KVRemoteWait.h"

#include "core/formMsgBox.h"
#include "remote/FTPEnumerator.h"
#include "support/FTPTestServers.h"
#include "support/KVTestModal.h"
#include "support/KVTestWait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using Korvabine::KVMessageBoxOver;

namespace {
// Typed into the window as the window system delivers keys.
void TypeInto(QWindow *Window, const QString &Text)
{
    for (const QChar c : Text)
        QTest::keyClick(Window, c.toLatin1());
}
} // namespace

class tst_KVRemoteWait : public QObject
{
    Q_OBJECT
private slots:
    void questionTakesKeys_data();
    void questionTakesKeys();
    void questionTakesClicks();
    void barCancelTakesClick();
    void windowInputIsHeldBack();
    void keepAliveToAStoppedServerWaitsAsACall();

private:
    // A main window with an edit box and a button, shown and active.
    struct TWindow
    {
        QWidget Main;
        QLineEdit *Edit = nullptr;
        QPushButton *Button = nullptr;
    };
    static void Open(TWindow &W);
};

void tst_KVRemoteWait::Open(TWindow &W)
{
    auto *layout = new QVBoxLayout(&W.Main);
    W.Edit = new QLineEdit(&W.Main);
    W.Button = new QPushButton(QStringLiteral("Press"), &W.Main);
    layout->addWidget(W.Edit);
    layout->addWidget(W.Button);
    W.Main.resize(400, 300);
    W.Main.show();
    QVERIFY(QTest::qWaitForWindowActive(&W.Main, KVTestStallMs));
    W.Edit->setFocus();
}

void tst_KVRemoteWait::questionTakesKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("answer");
    QTest::newRow("Return") << QList<int>{Qt::Key_Return} << IDYES;
    QTest::newRow("Space") << QList<int>{Qt::Key_Space} << IDYES;
    QTest::newRow("Tab then Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << IDNO;
    QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << IDNO;
}

void tst_KVRemoteWait::questionTakesKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, answer);
    TWindow w;
    Open(w);
    TKVRemoteWait wait(&w.Main);
    KVWhenModal([keys](QWidget *Box) {
        QVERIFY(QTest::qWaitForWindowActive(Box, KVTestStallMs));
        for (const int key : keys)
            QTest::keyClick(Box->windowHandle(), Qt::Key(key));
    });
    QCOMPARE(KVMessageBoxOver(&w.Main, QStringLiteral("Unknown host key"), QString(),
                              QStringLiteral("Trust this key and connect?"), MB_YESNO | MB_ICONWARNING),
             answer);
    // Escape in the question answers it; the wait goes on.
    QVERIFY(!wait.Cancelled());
}

void tst_KVRemoteWait::questionTakesClicks()
{
    TWindow w;
    Open(w);
    TKVRemoteWait wait(&w.Main);
    KVWhenModal([](QWidget *Box) {
        QVERIFY(QTest::qWaitForWindowActive(Box, KVTestStallMs));
        const auto buttons = Box->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons)
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("Yes"))
                QTest::mouseClick(Box->windowHandle(), Qt::LeftButton, {}, b->mapTo(Box, b->rect().center()));
    });
    QCOMPARE(KVMessageBoxOver(&w.Main, QStringLiteral("Unknown host key"), QString(),
                              QStringLiteral("Trust this key and connect?"), MB_YESNO | MB_ICONWARNING),
             IDYES);
}

void tst_KVRemoteWait::barCancelTakesClick()
{
    TWindow w;
    Open(w);
    TKVRemoteWait wait(&w.Main);
    QPushButton *cancel = nullptr;
    KV_TRY_VERIFY(
        (wait.Poll(), cancel = w.Main.findChild<QPushButton *>(QStringLiteral("btnRemoteWaitCancel"))));
    KV_TRY_VERIFY((wait.Poll(), cancel->isVisible()));
    QTest::mouseClick(w.Main.windowHandle(), Qt::LeftButton, {},
                      cancel->mapTo(&w.Main, cancel->rect().center()));
    QVERIFY(!wait.Poll());
}

void tst_KVRemoteWait::windowInputIsHeldBack()
{
    TWindow w;
    Open(w);
    int pressed = 0;
    connect(w.Button, &QPushButton::clicked, this, [&pressed] { ++pressed; });
    // Without a wait the same input arrives.
    TypeInto(w.Main.windowHandle(), QStringLiteral("abc"));
    QCOMPARE(w.Edit->text(), QStringLiteral("abc"));
    w.Edit->clear();
    {
        TKVRemoteWait wait(&w.Main);
        TypeInto(w.Main.windowHandle(), QStringLiteral("abc"));
        QTest::mouseClick(w.Main.windowHandle(), Qt::LeftButton, {},
                          w.Button->mapTo(&w.Main, w.Button->rect().center()));
        QVERIFY(wait.Poll());
        QCOMPARE(w.Edit->text(), QString());
        QCOMPARE(pressed, 0);
        QTest::keyClick(w.Main.windowHandle(), Qt::Key_Escape);
        QVERIFY(!wait.Poll());
    }
    // After the wait the window takes input again.
    w.Edit->setFocus();
    TypeInto(w.Main.windowHandle(), QStringLiteral("abc"));
    QCOMPARE(w.Edit->text(), QStringLiteral("abc"));
}

// The keep-alive of an idle connection whose server stopped answering waits as every call does:
// the window goes on meanwhile, the wait's bar shows, and its Cancel ends the wait.
void tst_KVRemoteWait::keepAliveToAStoppedServerWaitsAsACall()
{
    Korvabine::TFakeFTPServer server;
    server.SilentNoop = true;
    TWindow w;
    Open(w);
    TKVFTPEnumerator source;
    source.Host = QStringLiteral("127.0.0.1");
    source.Port = server.Port();
    source.Passive = true;
    source.TimerOwner = &w.Main;
    source.KeepAliveInterval = 10;
    QVERIFY(source.Connect());
    bool barShown = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *cancel = w.Main.findChild<QPushButton *>(QStringLiteral("btnRemoteWaitCancel"));
        if (!cancel || !cancel->isVisible()) return;
        barShown = true;
        QTest::mouseClick(w.Main.windowHandle(), Qt::LeftButton, {},
                          cancel->mapTo(&w.Main, cancel->rect().center()));
    });
    watcher.start(20);
    KV_TRY_VERIFY(server.Commands().contains(QStringLiteral("NOOP")) && !source.InCall());
    QVERIFY(barShown);
    // Given up: the next call opens the connection again.
    QVERIFY(!source.IsConnected());
}

QTEST_MAIN(tst_KVRemoteWait)
#include "tst_KVRemoteWait.moc"
