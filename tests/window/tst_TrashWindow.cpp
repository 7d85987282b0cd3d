// The Trash in the real window: F8 on a file of the Recycle Bin view deletes it for good, after the
// question, and its record goes with it; the Trash holds nothing new.

#include "support/KVDesktop.h"

#include <QtTest>

class tst_TrashWindow : public QObject
{
    Q_OBJECT
private slots:
    void trashKeyInTheTrashDeletesForGood();
};

void tst_TrashWindow::trashKeyInTheTrashDeletesForGood()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString docs = d.Home() + QStringLiteral("/docs");
    const QString trash = d.Home() + QStringLiteral("/.local/share/Trash");
    const QString record = trash + QStringLiteral("/info/old.txt.trashinfo");
    QVERIFY(TKVDesktop::MakeFile(docs + QStringLiteral("/keep.txt"), "keep"));
    QVERIFY(TKVDesktop::MakeFile(trash + QStringLiteral("/files/old.txt"), "old"));
    QVERIFY(
        TKVDesktop::MakeFile(record, "[Trash Info]\nPath=" + QFile::encodeName(docs).toPercentEncoding("/") +
                                         "/old.txt\nDeletionDate=2026-01-02T03:04:05\n"));
    QVERIFY2(d.ParkPointer() && d.StartProgram({docs}), qPrintable(d.Error()));

    // Ctrl+B shows the Trash's files in the pane; the cursor goes to the entry below "..": old.txt.
    const TKVDesktop::TWindow main = d.MainWindow();
    const QImage before = d.GrabStill(main.Geometry);
    QVERIFY2(d.Key(QStringLiteral("ctrl+b")) && !d.GrabChanged(main.Geometry, before).isNull(),
             qPrintable(d.Error()));
    const QImage listed = d.GrabStill(main.Geometry);
    QVERIFY2(d.Key(QStringLiteral("Home Down")) && !d.GrabChanged(main.Geometry, listed).isNull(),
             qPrintable(d.Error()));

    // F8, the trash key: the question, answered Yes.
    QVERIFY2(d.Key(QStringLiteral("F8")) && d.WaitWindow(QStringLiteral("^Delete$")), qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("alt+y")) && d.WaitGone(QStringLiteral("^Delete$")), qPrintable(d.Error()));
    const QString again = trash + QStringLiteral("/files/old (2).txt");
    QVERIFY2(d.WaitFor(
                 [&] {
                     return !QFileInfo::exists(trash + QStringLiteral("/files/old.txt")) &&
                            (!QFileInfo::exists(record) || QFileInfo::exists(again));
                 },
                 QStringLiteral("old.txt gone from the Trash")),
             qPrintable(d.Error()));

    // Gone for good with its record: nothing was sent into the Trash.
    const auto entries = [](const QString &Folder) {
        return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    QCOMPARE(entries(trash + QStringLiteral("/files")), QStringList());
    QCOMPARE(entries(trash + QStringLiteral("/info")), QStringList());
    QVERIFY(QFileInfo::exists(docs + QStringLiteral("/keep.txt")));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_TrashWindow)
#include "tst_TrashWindow.moc"
