// The open-with chooser offscreen: the applications of the file's type from fixture .desktop files,
// the default first, and the chosen one started on the file.

#include "controls/KVLabel.h"
#include "core/formMsgBox.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "tools/filecmds/formOpenWith.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class tst_formOpenWith : public QObject
{
    Q_OBJECT
private slots:
    void choosesAndStarts();
    void nothingForTheType();
    void fieldCodeInsideAnArgumentIsNotRun();
    void returnStartsOnce();
};

namespace {
// Writes three .desktop entries under data/applications, two for text/plain and two for image/png.
// It also writes a mimeapps.list naming beta as the text/plain default, and returns a TKVXdgDirs
// whose ConfigHome and DataHome point at these folders.
TKVXdgDirs fixtureDirs(const QTemporaryDir &Dir)
{
    const auto app = [&Dir](const char *Id, const char *Name, const char *Types) {
        // Each entry runs /bin/true with %F, so every fixture application accepts a list of files.
        KVWriteTestFile(Dir.filePath(QStringLiteral("data/applications/") + QLatin1String(Id)),
                        QByteArray("[Desktop Entry]\nType=Application\nName=") + Name +
                            "\nExec=/bin/true %F\nMimeType=" + Types + "\n");
    };
    app("alpha.desktop", "Alpha Editor", "text/plain;");
    app("beta.desktop", "Beta Viewer", "text/plain;image/png;");
    app("gamma.desktop", "Gamma Pictures", "image/png;");
    KVWriteTestFile(Dir.filePath(QStringLiteral("config/mimeapps.list")),
                    "[Default Applications]\ntext/plain=beta.desktop\n");
    TKVXdgDirs dirs;
    dirs.ConfigHome = Dir.filePath(QStringLiteral("config"));
    dirs.DataHome = Dir.filePath(QStringLiteral("data"));
    return dirs;
}
} // namespace

void tst_formOpenWith::choosesAndStarts()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a b.txt"));
    KVWriteTestFile(file, "text");
    TfOpenWith dialog(nullptr, fixtureDirs(dir));
    QString started;
    QStringList startedFiles;
    // Stands in for starting the process: it records the entry's name and the files, and returns
    // true as a successful start.
    dialog.Launch = [&](const TKVDesktopEntry &Entry, const QStringList &Files) {
        started = Entry.Name;
        startedFiles = Files;
        return true;
    };
    // The callback runs once the chooser is modal inside Execute. Only the two text/plain entries
    // are listed, with the default Beta first even though Alpha comes first by name.
    KVWhenModal([&](QWidget *) {
        QCOMPARE(dialog.lbApplications->count(), 2);
        QCOMPARE(dialog.lbApplications->item(0)->text(), QStringLiteral("Beta Viewer")); // the default
        QCOMPARE(dialog.lbApplications->item(1)->text(), QStringLiteral("Alpha Editor"));
        KVSaveShotsAtRatios(&dialog, QStringLiteral("open-with"));
        dialog.lbApplications->setCurrentRow(1);
        dialog.btnOk->click();
    });
    // Execute returns 1 when an application was started with OK, and 2 after Cancel in the later
    // cases.
    QCOMPARE(dialog.Execute({file}), 1);
    QCOMPARE(started, QStringLiteral("Alpha Editor"));
    QCOMPARE(startedFiles, QStringList{file});

    // One that cannot be started says so and the chooser stays.
    dialog.Launch = [](const TKVDesktopEntry &, const QStringList &) { return false; };
    bool stayed = false;
    KVWhenModal([&](QWidget *) {
        // The inner callback waits for a modal box over the chooser and presses its btn1. The
        // chooser stays visible after the failed start, so Cancel is needed to end Execute.
        KVWhenModal([](QWidget *Box) { qobject_cast<TfMsgBox *>(Box)->btn1->click(); }, &dialog);
        dialog.btnOk->click();
        stayed = dialog.isVisible();
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.Execute({file}), 2);
    QVERIFY(stayed);
}

void tst_formOpenWith::nothingForTheType()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.unknownkind"));
    // Three raw bytes with an unknown ending match none of the fixture types, so the list is empty
    // and OK is disabled.
    KVWriteTestFile(file, QByteArray("\x01\x02\x03", 3));
    TfOpenWith dialog(nullptr, fixtureDirs(dir));
    KVWhenModal([&](QWidget *) {
        QVERIFY(!dialog.btnOk->isEnabled());
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.Execute({file}), 2);
    QVERIFY(dialog.Applications.isEmpty());
}

// An entry that would paste the name into a shell's text is not started; the chooser says so.
void tst_formOpenWith::fieldCodeInsideAnArgumentIsNotRun()
{
    QTemporaryDir dir;
    // %f sits inside the quoted argument of sh -c, so the file name would become part of the
    // shell's own text.
    KVWriteTestFile(dir.filePath(QStringLiteral("data/applications/shell.desktop")),
                    "[Desktop Entry]\nType=Application\nName=Shell Cat\nExec=sh -c \"cat %f\"\n"
                    "MimeType=text/plain;\n");
    TKVXdgDirs dirs;
    dirs.ConfigHome = dir.filePath(QStringLiteral("config"));
    dirs.DataHome = dir.filePath(QStringLiteral("data"));
    // The name holds semicolons and "touch ran"; if the entry were started, the shell would create
    // a file named ran, so its absence is checked at the end.
    const QString file = dir.filePath(QStringLiteral("notes;touch ran;.txt"));
    KVWriteTestFile(file, "text");
    TfOpenWith dialog(nullptr, dirs);
    QString told;
    KVWhenModal([&](QWidget *) {
        QCOMPARE(dialog.lbApplications->count(), 1);
        KVWhenModal(
            [&](QWidget *Box) {
                auto *box = qobject_cast<TfMsgBox *>(Box);
                QVERIFY(box);
                told = box->Text();
                box->btn1->click();
            },
            &dialog);
        dialog.btnOk->click();
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.Execute({file}), 2);
    QVERIFY2(told.contains(QStringLiteral("Shell Cat")), qPrintable(told));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ran"))));
}

// Return in the list starts the chosen application once: a failure is told once, a double-click
// starts it too.
void tst_formOpenWith::returnStartsOnce()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    KVWriteTestFile(file, "text");
    TfOpenWith dialog(nullptr, fixtureDirs(dir));
    int launches = 0;
    // Every start fails, so each start shows exactly one failure box.
    dialog.Launch = [&launches](const TKVDesktopEntry &, const QStringList &) {
        ++launches;
        return false;
    };
    int boxes = 0;
    KVWhenModal([&](QWidget *) {
        // Every box over the chooser is counted and closed; the boxes are modal, so all came when
        // the key press returns.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box == &dialog || !box->isVisible()) return;
            ++boxes;
            box->close();
        });
        closer.start();
        dialog.activateWindow();
        dialog.lbApplications->setFocus();
        // One Return press gives one start and one box, not a second start from the list and the
        // default button together.
        QTest::keyClick(dialog.lbApplications, Qt::Key_Return);
        QCOMPARE(launches, 1);
        QCOMPARE(boxes, 1);
        const QRect row = dialog.lbApplications->visualItemRect(dialog.lbApplications->item(0));
        QTest::mouseClick(dialog.lbApplications->viewport(), Qt::LeftButton, {}, row.center());
        // The single click selects the row and the double-click starts it. The second failure box
        // is counted only after this, which is why boxes reaches 2 at the end.
        QTest::mouseDClick(dialog.lbApplications->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(launches, 2);
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.Execute({file}), 2);
    QCOMPARE(boxes, 2);
}

QTEST_MAIN(tst_formOpenWith)
#include "tst_formOpenWith.moc"
