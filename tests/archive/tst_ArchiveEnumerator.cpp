// The archive source: what a pane lists inside an archive and how it moves between folders.

#include "archive/ArchiveEnumerator.h"
#include "archive/KVArchive.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/ListAdapter.h"
#include "support/ArcFixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Kvfilelistview;
using F = TFixtureEntry;

// Each test gets a fresh ZIP from init and drives the enumerator by archive file name and a path
// inside the archive.
class tst_ArchiveEnumerator : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listsFolderWithParentFirst();
    void pathMoves();
    void sameNameDoesNotReopen();
    void notAnArchive();
    void adapterCreatesIt();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FZip;
};

// QtTest runs init before every test function, so each one starts from a new temporary folder and
// archive; replacing FDir removes the previous folder.
void tst_ArchiveEnumerator::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FZip = FDir->path() + QStringLiteral("/a.zip");
    // The folder entry has its own time, 1500000000, which the ".." row inside it must show. The
    // file under it holds two bytes.
    QVERIFY(MakeArchive(FZip, QStringLiteral("zip"),
                        {{"sub/", {}, F::Folder, {}, 1500000000},
                         {"sub/x.txt", "xx", F::File, {}, 1600000000},
                         {".hidden", "h"},
                         {"notes.md", "n"}}));
}

void tst_ArchiveEnumerator::listsFolderWithParentFirst()
{
    TKVArchiveEnumerator e;
    e.IncludeHidden = false;
    e.Filter = QStringLiteral("*.txt");
    e.SetArcFileName(FZip);
    QCOMPARE(e.Archive()->GetLastError(), 0);
    QVERIFY(e.IsRoot());
    TKVFileList list;
    int after = 0;
    e.OnAfterGetList = [&](TKVFileListEnumerator *, TKVFileList *) { ++after; };
    // The root yields four rows: ".." first, then the folder, then the two top-level files.
    // OnAfterGetList fires once per GetList call.
    QCOMPARE(e.GetList(&list), 4);
    QCOMPARE(after, 1);
    QStringList names;
    for (const auto &item : list)
        names << item->GetFileName();
    // Hidden entries and names outside the filter are listed all the same.
    QCOMPARE(names, QStringList({"..", "sub", ".hidden", "notes.md"}));
    // At the root, the ".." row carries the archive file's own modification time.
    QCOMPARE(KVFileTime::ToUnixSeconds(list[0]->LastWriteTime),
             QFileInfo(FZip).lastModified().toSecsSinceEpoch());
    QVERIFY(e.SetPath(QStringLiteral("sub")));
    QVERIFY(!e.IsRoot());
    // Inside "sub" there are two rows, ".." and x.txt, whose Size is the two bytes of "xx".
    QCOMPARE(e.GetList(&list), 2);
    QCOMPARE(list[0]->GetFileName(), QStringLiteral(".."));
    QCOMPARE(list[0]->LastWriteTime, KVFileTime::FromUnix(1500000000));
    QCOMPARE(list[1]->Size, 2u);
    QCOMPARE(e.GetImageIndex(1), 0);
}

void tst_ArchiveEnumerator::pathMoves()
{
    TKVArchiveEnumerator e;
    // No path can be set until an archive is open.
    QVERIFY(!e.SetPath(QStringLiteral("sub"))); // nothing open
    e.SetArcFileName(FZip);
    QVERIFY(e.SetPath(QStringLiteral("sub")));
    QCOMPARE(e.GetPath(), QStringLiteral("sub"));
    // A failed SetPath leaves the current path unchanged.
    QVERIFY(!e.SetPath(QStringLiteral("missing")));
    QCOMPARE(e.GetPath(), QStringLiteral("sub"));
    QVERIFY(e.SetToParent());
    QVERIFY(e.IsRoot());
    QVERIFY(e.SetToParent()); // at the root it stays there and succeeds
    QVERIFY(e.SetPath(QStringLiteral("sub")));
    QVERIFY(e.SetToRoot());
    QCOMPARE(e.GetPath(), QString());
    // Leaving the archive clears its name, after which GetList yields no rows.
    e.ExitArchive();
    QCOMPARE(e.GetArcFileName(), QString());
    TKVFileList list;
    QCOMPARE(e.GetList(&list), 0);
}

void tst_ArchiveEnumerator::sameNameDoesNotReopen()
{
    TKVArchiveEnumerator e;
    e.SetArcFileName(FZip);
    TKVArchive *first = e.Archive();
    QVERIFY(e.SetPath(QStringLiteral("sub")));
    // Setting the name of the archive already open keeps the same archive object and the current
    // folder.
    e.SetArcFileName(FZip);
    QCOMPARE(e.Archive(), first);
    QCOMPARE(e.GetPath(), QStringLiteral("sub"));
}

void tst_ArchiveEnumerator::notAnArchive()
{
    TKVArchiveEnumerator e;
    // A missing file and an empty plain file both leave no archive name and no archive.
    e.SetArcFileName(FDir->path() + QStringLiteral("/missing.zip"));
    QCOMPARE(e.GetArcFileName(), QString());
    QVERIFY(!e.Archive());
    const QString text = FDir->path() + QStringLiteral("/plain.txt");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    e.SetArcFileName(text);
    QCOMPARE(e.GetArcFileName(), QString());
    TKVFileList list;
    QCOMPARE(e.GetList(&list), 0);
}

void tst_ArchiveEnumerator::adapterCreatesIt()
{
    // Registration has to come before the adapter is built, so that it hands out an archive
    // enumerator in amArchive mode.
    TKVArchiveEnumerator::Register();
    TKVFileList list;
    TKVFileListAdapter adapter(nullptr, &list);
    adapter.SetMode(amArchive);
    auto *source = dynamic_cast<TKVArchiveEnumerator *>(adapter.ArchiveEnumerator());
    QVERIFY(source);
    QCOMPARE(source->Kind, skArchive);
    source->SetArcFileName(FZip);
    // The adapter's SetPath fills the list it was given with ".." and x.txt.
    QVERIFY(adapter.SetPath(QStringLiteral("sub")));
    QCOMPARE(list.Count(), 2);
}

QTEST_MAIN(tst_ArchiveEnumerator)
#include "tst_ArchiveEnumerator.moc"
