/*
 * Tests for TKVFileSystemEnumerator, which lists a local folder into a TKVFileList. The tests
 * cover masks and hidden names, the details of each entry, the order before the sort, the root and
 * unreadable folders, path moves, names that are raw bytes, a large folder checked against readdir
 * and lstat, and a large folder that grows in steps while a thread reads it. The fixed tree is
 * built once by initTestCase and shared by the slots that follow, which run in declaration order.
 * listedEntries changes permissions in that tree, and those changes stay in place for the later
 * slots. The growth tests change static settings of the enumerator and put them back through a
 * scope guard.
 */
#include "panes/sources/FileSystemEnumerator.h"

#include "panes/filelist/KVFileList.h"
#include "panes/sources/NameMask.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"
#include "support/KVTestNobody.h"
#include "support/KVTestWait.h"

#include <QMimeDatabase>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kvfilelistview;

namespace {

// Opening WriteOnly truncates, so the file always ends up holding exactly 4 bytes; the size checks
// rely on that. Returns false if the open fails or the write is short.
bool touchData(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write("data") == 4;
}

// The names come back in the list's current index order, so comparing the result checks order as
// well as content.
QStringList NamesOf(const TKVFileList &List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
        names << List.GetItems(i)->GetFileName();
    return names;
}

// A folder listed as ".." alone, with the folder's own time, refused.
bool listsParentAloneRefused(const QString &Folder, TKVFileTime OwnTime)
{
    TKVFileSystemEnumerator source;
    TKVFileList list;
    // GetList only runs once SetPath has succeeded. Any count other than exactly one entry fails
    // before that entry is looked at.
    if (!source.SetPath(Folder) || source.GetList(&list) != 1) return false;
    return list.GetItems(0)->GetFileName() == ".." && list.GetItems(0)->LastWriteTime == OwnTime &&
           source.LastError == KVError::AccessDenied;
}

// Registered under the same name that unreadableFolder hands to KVRunAsNobody. Args[0] holds the
// encoded folder path and Args[1] the decimal folder time, as the caller builds them.
KV_TEST_WORK(listsParentAloneRefused)
{
    // decodeName reverses the encodeName the caller used. The bool goes back as the text "1" or
    // "0", which the caller compares with 1.
    return QByteArray::number(
        int(listsParentAloneRefused(QFile::decodeName(Args.value(0)), Args.value(1).toLongLong())));
}

} // namespace

// FDir owns the temporary tree and removes it when the fixture is destroyed, so no slot cleans up
// after itself. FTree is the "tree" folder inside it.
class tst_FileSystemEnumerator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listing_data();
    void listing();
    void listedEntries();
    void maskOrderBeforeSort();
    void rootHasNoParentEntry();
    void unreadableFolder();
    void moves_data();
    void moves();
    void rawByteNameListsAndReachesItsFile();
    void largeFolderListsAsTheSystemHoldsIt_data();
    void largeFolderListsAsTheSystemHoldsIt();
    void largeFolderGrowsInSteps_data();
    void largeFolderGrowsInSteps();

private:
    QTemporaryDir FDir;
    QString FTree;
};

// tree/  sub/  Zeta/  .hiddendir/  linkdir -> sub  a.TXT  b.txt  c.doc  Makefile  .hidden  linkfile -> b.txt
//        file10.txt file9.txt
void tst_FileSystemEnumerator::initTestCase()
{
    // A failure here aborts every slot, since they all depend on the tree.
    QVERIFY(FDir.isValid());
    FTree = FDir.filePath("tree");
    QDir d;
    // mkpath creates "sub" on the way to "sub/deeper"; the moves rows need that deeper folder.
    QVERIFY(d.mkpath(FTree + "/sub/deeper") && d.mkpath(FTree + "/Zeta") && d.mkpath(FTree + "/.hiddendir"));
    for (const char *name : {"a.TXT", "b.txt", "c.doc", "Makefile", ".hidden", "file10.txt", "file9.txt"})
        QVERIFY(touchData(FTree + "/" + name));
    // An absolute link to a folder, so the listing sees a link that must still count as a folder.
    QVERIFY(QFile::link(FTree + "/sub", FTree + "/linkdir"));
    // The relative target "b.txt" resolves against the link's own folder.
    QVERIFY(QFile::link("b.txt", FTree + "/linkfile"));
}

// Each row gives a filter, whether hidden names show, and the exact names in order after the sort.
void tst_FileSystemEnumerator::listing_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("names");

    const QStringList folders{"..", "linkdir", "sub", "Zeta"};
    // These rows show the sort rules: ".." first, then folders before files, and names compared
    // without case ("a.TXT" before "b.txt", "sub" before "Zeta"). Digits are compared by value, so
    // "file9.txt" comes before "file10.txt".
    QTest::newRow("all, folders first with '..' on top")
        << "*.*" << false << folders + QStringList{"a.TXT",      "b.txt",    "c.doc",   "file9.txt",
                                                   "file10.txt", "linkfile", "Makefile"};
    // With hidden names on, dotted names sort ahead of letters within their group: ".hiddendir"
    // among the folders and ".hidden" among the files.
    QTest::newRow("hidden entries shown")
        << "*.*" << true
        << QStringList{"..",    ".hiddendir", "linkdir",   "sub",        "Zeta",     ".hidden", "a.TXT",
                       "b.txt", "c.doc",      "file9.txt", "file10.txt", "linkfile", "Makefile"};
    // Masks only narrow the files; every folder is listed whatever the filter says.
    QTest::newRow("two masks, every folder")
        << "*.doc;*.txt" << false
        << folders + QStringList{"a.TXT", "b.txt", "c.doc", "file9.txt", "file10.txt"};
    QTest::newRow("a file matching two masks is listed once")
        << "*.txt;b*" << false << folders + QStringList{"a.TXT", "b.txt", "file9.txt", "file10.txt"};
    // "*." matches names with no dot. Among the files only "linkfile" and "Makefile" qualify, and
    // the link counts as a file.
    QTest::newRow("names without a dot") << "*." << false << folders + QStringList{"linkfile", "Makefile"};
    QTest::newRow("question marks") << "file?.txt" << false << folders + QStringList{"file9.txt"};
    // With an empty filter no file matches, yet ".." and all folders still come.
    QTest::newRow("empty filter lists folders only") << "" << false << folders;
}

void tst_FileSystemEnumerator::listing()
{
    QFETCH(QString, filter);
    QFETCH(bool, hidden);
    QFETCH(QStringList, names);
    TKVFileSystemEnumerator source;
    // This checks the default filter before the row overrides it.
    QCOMPARE(source.Filter, QString("*.*"));
    source.Filter = filter;
    source.IncludeHidden = hidden;
    QVERIFY(source.SetPath(FTree));
    TKVFileList list;
    // GetList's return value must equal the number of entries it put into the list.
    QCOMPARE(source.GetList(&list), names.size());
    QCOMPARE(NamesOf(list), names);
    // A listing that succeeds leaves LastError at zero.
    QCOMPARE(source.LastError, 0u);
}

// Kinds, attributes, permissions, sizes, times and type names of what the listing holds.
void tst_FileSystemEnumerator::listedEntries()
{
    // The setuid bit in 04750 is what shows as the "s" in "-rwsr-x---" below.
    QVERIFY(::chmod(QFile::encodeName(FTree + "/c.doc").constData(), 04750) == 0);
    QVERIFY(::chmod(QFile::encodeName(FTree + "/Zeta").constData(), 0750) == 0);
    // FDir becomes the parent of the tree, so ".." is expected to read "drwx--x--x". The owner
    // keeps full rights, so the later slots still work.
    QVERIFY(::chmod(QFile::encodeName(FDir.path()).constData(), 0711) == 0);
    TKVFileSystemEnumerator source;
    QVERIFY(source.SetPath(FTree));
    TKVFileList list;
    source.GetList(&list);
    const QMimeDatabase mime;

    // Index 0 is ".." after the sort. It carries the parent folder's write time but an empty type
    // name.
    TKVFileItem *up = list.GetItems(0);
    QCOMPARE(up->ItemType, fitFolder);
    QCOMPARE(up->FileType(), QString());
    TKVFileTime parentTime = 0;
    // FDir is the tree's parent, so its time is what ".." must show.
    QVERIFY(pruvoShell::GetFolderTime(FDir.path(), parentTime));
    QCOMPARE(up->LastWriteTime, parentTime);

    // A link to a folder lists as a folder and keeps both the Directory and ReparsePoint bits.
    TKVFileItem *link = list.GetItems(list.Find(u"linkdir"));
    QCOMPARE(link->ItemType, fitFolder);
    QCOMPARE(link->Attributes & (KVAttr::Directory | KVAttr::ReparsePoint),
             KVAttr::Directory | KVAttr::ReparsePoint);
    // Unlike "..", the folder link gets the type name of a directory.
    QCOMPARE(link->FileType(), mime.mimeTypeForName("inode/directory").comment());

    TKVFileItem *upper = list.GetItems(list.Find(u"a.TXT"));
    TKVFileItem *lower = list.GetItems(list.Find(u"b.txt"));
    QCOMPARE(upper->ItemType, fitFile);
    QCOMPARE(upper->Size, quint64(4));
    QCOMPARE(upper->FileType(), mime.mimeTypeForName("text/plain").comment());
    // "a.TXT" and "b.txt" get the same type name, so the extension is matched without regard to
    // case.
    QCOMPARE(lower->FileType(), upper->FileType());
    TKVFileTime written = 0;
    // GetFolderTime also works on a file here and must agree with the listed write time.
    QVERIFY(pruvoShell::GetFolderTime(FTree + "/b.txt", written));
    QCOMPARE(lower->LastWriteTime, written);

    // A link to a file stays a file item but still carries ReparsePoint.
    TKVFileItem *fileLink = list.GetItems(list.Find(u"linkfile"));
    QCOMPARE(fileLink->ItemType, fitFile);
    QVERIFY(fileLink->Attributes & KVAttr::ReparsePoint);

    // Local entries show their permissions, as server entries do; links as the links they are.
    const QList<QPair<const char16_t *, QString>> permissions = {
        {u"..", "drwx--x--x"},       {u"Zeta", "drwxr-x---"},    {u"c.doc", "-rwsr-x---"},
        {u"linkfile", "lrwxrwxrwx"}, {u"linkdir", "lrwxrwxrwx"},
    };
    // Both links show the link's own mode, "lrwxrwxrwx", not the mode of their targets.
    for (const auto &[name, text] : permissions)
        QCOMPARE(list.GetItems(list.Find(name))->AttributeText(), text);
}

// Before the list sorts (what OnAfterGetList sees): "..", the folders, then each mask's files.
void tst_FileSystemEnumerator::maskOrderBeforeSort()
{
    // The filter "*.doc;*.txt" puts c.doc, the only match of the first mask, at index 4: after
    // ".." and the three folders, and ahead of every ".txt" file.
    TKVFileSystemEnumerator source;
    source.Filter = "*.doc;*.txt";
    QVERIFY(source.SetPath(FTree));
    TKVFileList list;
    QStringList seen;
    // The handler sees the list while it is still being updated. The entry it adds counts in
    // GetList's result: 9 entries seen plus 1 added gives the 10 expected.
    source.OnAfterGetList = [&](TKVFileListEnumerator *Sender, TKVFileList *List) {
        QCOMPARE(Sender, &source);
        QVERIFY(List->GetUpdating());
        seen = NamesOf(*List);
        List->Add("added by the handler", 0, 0, 0);
    };
    QCOMPARE(source.GetList(&list), 10);
    QCOMPARE(seen.size(), 9);
    QCOMPARE(seen.first(), QString(".."));
    // Only the set of folders is checked, since their order before the sort is not fixed.
    QCOMPARE(QSet<QString>(seen.begin() + 1, seen.begin() + 4), (QSet<QString>{"linkdir", "sub", "Zeta"}));
    QCOMPARE(seen.at(4), QString("c.doc"));
}

void tst_FileSystemEnumerator::rootHasNoParentEntry()
{
    TKVFileSystemEnumerator source;
    // At "/" the source reports IsRoot and lists no "..".
    QVERIFY(source.SetPath("/"));
    QVERIFY(source.IsRoot());
    TKVFileList list;
    source.GetList(&list);
    QVERIFY(list.Count() > 0);
    QCOMPARE(list.Find(u".."), -1);
    // Up from the top stays there.
    QVERIFY(source.SetToParent());
    QCOMPARE(source.GetPath(), QString("/"));
}

// A folder that cannot be read lists ".." alone and says why; the old entries are gone.
void tst_FileSystemEnumerator::unreadableFolder()
{
    // Part one: the folder is removed after SetPath succeeds. GetList must then drop the stale
    // entry, list ".." alone and set FileNotFound.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("gone") && QDir(dir.path()).mkpath("locked"));
    QVERIFY(touchData(dir.filePath("locked/secret.txt")));

    TKVFileSystemEnumerator source;
    QVERIFY(source.SetPath(dir.filePath("gone")));
    TKVFileList list;
    list.Add("stale.txt", 0, 0, 0);
    QVERIFY(QDir(dir.path()).rmdir("gone"));
    QCOMPARE(source.GetList(&list), 1);
    QCOMPARE(NamesOf(list), QStringList{".."});
    QCOMPARE(source.LastError, KVError::FileNotFound);

    // Search but no read permission: the folder can be entered, not listed.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0311) == 0);
    TKVFileTime ownTime = 0;
    QVERIFY(pruvoShell::GetFolderTime(dir.filePath("locked"), ownTime));
    const QString locked = dir.filePath("locked");
    // The guard restores "locked" to 0755 whichever way the test leaves, so the temporary folder
    // can be removed.
    const auto guard = qScopeGuard([&] { ::chmod(QFile::encodeName(locked).constData(), 0755); });
    // Root reads any folder: the check runs as an unprivileged user then.
    if (::geteuid() != 0) {
        QVERIFY(listsParentAloneRefused(locked, ownTime));
        return;
    }
    if (const QString why = KVNobodyCannotReach({locked}); !why.isEmpty()) QSKIP(qPrintable(why));
    QCOMPARE(
        KVRunAsNobody("listsParentAloneRefused", {QFile::encodeName(locked), QByteArray::number(ownTime)}),
        1);
}

// In these rows "start" is relative to the tree, with empty meaning the tree itself. Each request
// is applied in turn, and an "ABS:" prefix becomes an absolute path under the tree. "lastOk" is
// the result of the final request only.
void tst_FileSystemEnumerator::moves_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("lastOk");
    QTest::addColumn<QString>("path"); // relative to the tree; "=" for the tree's root path
    QTest::addColumn<quint32>("error");

    QTest::newRow("relative") << "" << QStringList{"sub"} << true << "sub" << 0u;
    QTest::newRow("relative, two deep") << "" << QStringList{"sub/deeper"} << true << "sub/deeper" << 0u;
    QTest::newRow("parent") << "sub/deeper" << QStringList{".."} << true << "sub" << 0u;
    QTest::newRow("parent twice, cleaned")
        << "sub/deeper" << QStringList{"../../Zeta/."} << true << "Zeta" << 0u;
    QTest::newRow("absolute") << "sub" << QStringList{"ABS:Zeta"} << true << "Zeta" << 0u;
    // The path goes linkdir, then deeper, then up twice, and must end back at the tree with no
    // trailing part.
    QTest::newRow("up out of a linked folder goes back")
        << "" << QStringList{"linkdir", "deeper", "..", ".."} << true << "" << 0u;
    // A failed move keeps the previous path and says why: a missing name gives FileNotFound.
    QTest::newRow("missing folder keeps the path")
        << "sub" << QStringList{"nothing"} << false << "sub" << KVError::FileNotFound;
    // Naming a file, or giving an empty request, gives PathNotFound instead, and the path is again
    // unchanged.
    QTest::newRow("a file is no folder")
        << "" << QStringList{"b.txt"} << false << "" << KVError::PathNotFound;
    QTest::newRow("empty request") << "sub" << QStringList{""} << false << "sub" << KVError::PathNotFound;
    // "\\" moves to pruvoShell::RootPath of the tree, not to the parent.
    QTest::newRow("backslash is the drive root") << "sub" << QStringList{"\\"} << true << "=" << 0u;
}

// Moves resolve against the source's own folder; the process's current folder plays no part.
void tst_FileSystemEnumerator::moves()
{
    QFETCH(QString, start);
    QFETCH(QStringList, requests);
    QFETCH(bool, lastOk);
    QFETCH(QString, path);
    QFETCH(quint32, error);

    const QString oldCurrent = QDir::currentPath();
    // Moving the current folder to sub/deeper means a relative "sub" resolved against it would
    // miss. The "relative" row succeeds only if resolution uses the source's own path.
    QVERIFY(QDir::setCurrent(FTree + "/sub/deeper"));
    TKVFileSystemEnumerator source;
    // A fresh source has no path, so a relative request fails.
    QVERIFY(!source.SetPath("sub")); // nothing to resolve against yet
    QVERIFY(source.SetPath(start.isEmpty() ? FTree : FTree + "/" + start));
    bool ok = false;
    for (const QString &r : requests)
        ok = source.SetPath(r.startsWith("ABS:") ? FTree + "/" + r.mid(4) : r);
    // The current folder is restored before any QCOMPARE, because a failing comparison returns
    // early and would leave it changed for later tests.
    QDir::setCurrent(oldCurrent);

    QCOMPARE(ok, lastOk);
    const QString expected = path == "="      ? pruvoShell::RootPath(FTree)
                             : path.isEmpty() ? FTree
                                              : FTree + "/" + path;
    QCOMPARE(source.GetPath(), expected);
    QCOMPARE(source.LastError, error);
    // Stored paths never end in "/", except "/" itself.
    QVERIFY(!source.GetPath().endsWith('/') || source.GetPath() == "/");
}

void tst_FileSystemEnumerator::rawByteNameListsAndReachesItsFile()
{
    // A Latin-1 name beside the UTF-8 name a lossy decode would give it.
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // Each file is written with its own path bytes, so its size must equal the length of that
    // path.
    const QByteArray raw = folder + "/\xff-raw.txt";
    const QByteArray twin = folder + "/\xef\xbf\xbd-raw.txt";
    for (const QByteArray &p : {raw, twin}) {
        // O_EXCL makes creation fail if the two names ended up the same, so the two files are
        // certain to be distinct.
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, p.constData(), size_t(p.size())), ssize_t(p.size()));
        ::close(fd);
    }
    TKVFileSystemEnumerator source;
    QVERIFY(source.SetPath(dir.path()));
    TKVFileList list;
    // The count of 3 is ".." plus both files, which shows the two names did not merge into one
    // entry.
    QCOMPARE(source.GetList(&list), 3);
    const int at = list.Find(KVDecodeName(QByteArray("\xff-raw.txt")));
    QVERIFY(at >= 0);
    const QString path = dir.path() + u'/' + list.GetItems(at)->GetFileName();
    QCOMPARE(list.GetItems(at)->Size, quint64(raw.size()));
    // Encoding the listed name gives back the original bytes exactly. That is why stat, the read
    // and FileExists can all reach the right file through the shown name.
    QCOMPARE(KVEncodeName(path), raw);
    struct stat st;
    QCOMPARE(::stat(KVEncodeName(path).constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(raw.size()));
    QByteArray bytes;
    QVERIFY(KVReadRegularFile(path, bytes));
    QCOMPARE(bytes, raw);
    QVERIFY(pruvoShell::FileExists(path));
}

// The rows mix "*.*" and "*" with hidden names on and off, and one or two masks, against the same
// large folder.
void tst_FileSystemEnumerator::largeFolderListsAsTheSystemHoldsIt_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("every name") << "*.*" << false;
    QTest::newRow("every name, hidden too") << "*" << true;
    QTest::newRow("one mask") << "*.txt" << false;
    QTest::newRow("two masks") << "*.dat;*.txt" << true;
}

void tst_FileSystemEnumerator::largeFolderListsAsTheSystemHoldsIt()
{
    // A folder larger than one piece of the read, with folders, links to folders and files,
    // dangling links, hidden names and names that are not UTF-8, against a plain readdir + lstat
    // of the same folder.
    QFETCH(QString, filter);
    QFETCH(bool, hidden);
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    // Qt's own removal cannot reach names that are not UTF-8: the entries go by their bytes.
    const auto removeEntries = qScopeGuard([&] {
        if (DIR *d = ::opendir(base.constData())) {
            while (const dirent *e = ::readdir(d))
                if (::unlinkat(::dirfd(d), e->d_name, 0) != 0)
                    ::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR);
            ::closedir(d);
        }
    });
    // Folder links with odd i point here.
    QCOMPARE(::mkdir((base + "target").constData(), 0700), 0);
    // For each i, i % 13 == 0 makes the name hidden, and i % 17 and i % 11 append byte pairs. i %
    // 3 chooses ".txt", ".dat" or no extension. Example: i = 0 gets all four additions and, since
    // 0 % 50 == 0, is a folder.
    for (int i = 0; i < 5000; ++i) {
        QByteArray name = (i % 13 == 0 ? "." : "") + QByteArray("n ") + QByteArray::number(i);
        if (i % 17 == 0) name += "\xff\xc3";
        if (i % 11 == 0) name += "\xc3\xa9";
        name += i % 3 == 0 ? ".txt" : (i % 3 == 1 ? ".dat" : "");
        const QByteArray path = base + name;
        // Multiples of 50 become folders. Other multiples of 97 become links: odd i (97, 291) to
        // "target", and even i (194) to "nowhere", which dangles.
        if (i % 50 == 0) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        } else if (i % 97 == 0) {
            QCOMPARE(::symlink(i % 2 ? "target" : "nowhere", path.constData()), 0);
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            // Files get i % 7 bytes, so sizes run from 0 to 6.
            QCOMPARE(::write(fd, path.constData(), size_t(i % 7)), ssize_t(i % 7));
            ::close(fd);
        }
    }
    // What the listing must hold: name -> size, time, attributes.
    struct TExpected
    {
        quint64 Size;
        TKVFileTime Time;
        quint32 Attributes;
    };
    QHash<QString, TExpected> expected;
    const TKVMaskList masks(filter);
    DIR *d = ::opendir(base.constData());
    QVERIFY(d);
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // The model skips "." and ".." always, and dotted names unless hidden names are on,
        // matching the source's IncludeHidden.
        if (name == "." || name == ".." || (name.startsWith('.') && !hidden)) continue;
        struct stat st, target;
        QCOMPARE(::lstat((base + name).constData(), &st), 0);
        // A link counts as a folder only when stat through it reaches a folder. A dangling link
        // fails stat and is treated as a file.
        const bool folder =
            S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat((base + name).constData(), &target) == 0 &&
                                    S_ISDIR(target.st_mode));
        // As in the listing rows, masks only filter what is not a folder.
        if (!folder && !masks.Matches(KVDecodeName(name))) continue;
        // Folders are given size 0, and a link to a folder gets the Directory bit on top of its
        // own lstat attributes.
        quint32 attributes = KVAttributesFromStat(st, KVDecodeName(name)) | (folder ? KVAttr::Directory : 0);
        expected.insert(KVDecodeName(name),
                        {folder ? 0 : quint64(st.st_size),
                         KVFileTime::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), attributes});
    }
    ::closedir(d);

    TKVFileSystemEnumerator source;
    source.Filter = filter;
    source.IncludeHidden = hidden;
    QVERIFY(source.SetPath(dir.path()));
    TKVFileList list;
    QStringList beforeSort;
    // Records each item type, as a decimal string, in the order the list holds before the sort.
    source.OnAfterGetList = [&](TKVFileListEnumerator *, TKVFileList *List) {
        for (const auto &item : *List)
            beforeSort << QString::number(item->ItemType);
    };
    // The listing must hold the model's entries plus "..".
    QCOMPARE(source.GetList(&list), int(expected.size()) + 1);
    // Before the sort: the way up, the folders, then the files.
    QCOMPARE(beforeSort.first(), QString::number(fitFolder));
    // Starting with the folder type, the types must never go back in string order, so no folder
    // follows a file before the sort.
    QVERIFY(std::is_sorted(beforeSort.begin(), beforeSort.end()));
    QCOMPARE(list[0]->GetFileName(), QStringLiteral(".."));
    // Type names by extension, as the read pieces numbered them in the list.
    const QMimeDatabase mime;
    const QString folderType = mime.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    QHash<QString, QString> typeByExt;
    // Index 0 is "..", which the model leaves out.
    for (int i = 1; i < list.Count(); ++i) {
        const TKVFileItem *item = list[i];
        const QString name = item->GetFileName();
        QVERIFY2(expected.contains(name), qPrintable(name));
        const TExpected &want = expected[name];
        const QString ext = item->Ext().toLower();
        // Each lowercase extension's type is taken once from a dummy name matched by extension
        // only. Every file with that extension must show the same type.
        if (item->ItemType == fitFile && !typeByExt.contains(ext))
            typeByExt.insert(
                ext, mime.mimeTypeForFile(ext.isEmpty() ? QStringLiteral("x") : QStringLiteral("x.") + ext,
                                          QMimeDatabase::MatchExtension)
                         .comment());
        QCOMPARE(item->FileType(), item->ItemType == fitFolder ? folderType : typeByExt[ext]);
        QCOMPARE(item->Size, want.Size);
        QCOMPARE(item->LastWriteTime, want.Time);
        QCOMPARE(item->Attributes, want.Attributes);
        QCOMPARE(item->ItemType, (want.Attributes & KVAttr::Directory) ? fitFolder : fitFile);
        // Every listed name, encoded again, must exist on disk. Links are exempt, since F_OK
        // follows a dangling link and fails.
        QVERIFY(::access(KVEncodeName(dir.path() + u'/' + name).constData(), F_OK) == 0 ||
                (want.Attributes & KVAttr::ReparsePoint));
    }
}

void tst_FileSystemEnumerator::largeFolderGrowsInSteps_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("how");
    // The "undrawn" prefix on a mode is stripped in the test and marks a pane that is not yet
    // drawn.
    QTest::addColumn<int>("stepEntries"); // 0: as the program has it
    QTest::newRow("small folder comes whole") << 50 << "end" << 0;
    QTest::newRow("read to the end") << 12000 << "end" << 0;
    QTest::newRow("stopped half-way") << 12000 << "stop" << 0;
    QTest::newRow("moved away half-way") << 12000 << "move" << 0;
    QTest::newRow("held off, then let grow") << 12000 << "held" << 0;
    QTest::newRow("held off, then stopped") << 12000 << "heldstop" << 0;
    QTest::newRow("small steps, read to the end") << 12000 << "end" << 1000;
    QTest::newRow("small steps, held off, then let grow") << 12000 << "held" << 1000;
    QTest::newRow("small steps, held off, then stopped") << 12000 << "heldstop" << 1000;
    QTest::newRow("small steps, held off, then moved away") << 12000 << "heldmove" << 1000;
    QTest::newRow("small steps, an entry deleted while a step is sorted in") << 12000 << "edit" << 1000;
    // A pane not yet drawn: the thread reads nothing before the first step the pane may take.
    QTest::newRow("not drawn, held off, then let grow") << 12000 << "undrawnheld" << 0;
    QTest::newRow("not drawn, held off, then stopped") << 12000 << "undrawnheldstop" << 0;
}

// A folder still being read when GetList returns grows in steps: never an entry twice, the way
// up and the sort kept at every step, and at the end the very list a whole read gives.
void tst_FileSystemEnumerator::largeFolderGrowsInSteps()
{
    QFETCH(int, files);
    QFETCH(QString, how);
    QFETCH(int, stepEntries);
    const bool undrawn = how.startsWith("undrawn");
    // The "undrawn" prefix is 7 characters, so mid(7) leaves "held" or "heldstop".
    if (undrawn) how = how.mid(7);
    QTemporaryDir dir;
    const QString folder = dir.filePath("big"), other = dir.filePath("other");
    QVERIFY(QDir().mkpath(folder + "/sub") && QDir().mkpath(other));
    for (int i = 0; i < files; ++i) {
        // 7919 shares no factor with 50 or 12000, so (i * 7919) % files reaches each index once.
        // Every file exists, but they are created out of name order.
        const int fd =
            ::open(QFile::encodeName(folder + QStringLiteral("/f%1.txt").arg((i * 7919) % files)).constData(),
                   O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QVERIFY(touchData(other + "/only.txt"));
    const auto wholeList = [](const QString &Path) {
        TKVFileSystemEnumerator whole;
        TKVFileList list;
        // A whole listing on its own enumerator gives the reference order after the sort, or an
        // empty list if it fails.
        return whole.SetPath(Path) && whole.GetList(&list) > 0 ? NamesOf(list) : QStringList();
    };
    const QStringList all = wholeList(folder);
    // The 2 extra entries are ".." and "sub".
    QCOMPARE(all.size(), files + 2);

    const int readAhead = TKVFileSystemEnumerator::ReadAheadMs;
    const size_t stepSize = TKVFileSystemEnumerator::StepEntries;
    // These statics are shared by every enumerator, so they are saved here and restored by the
    // guard below, even when a comparison fails early.
    TKVFileSystemEnumerator::ReadAheadMs = 0;
    TKVFileSystemEnumerator::HoldReadOn = how == "stop" || how == "move";
    if (stepEntries > 0) TKVFileSystemEnumerator::StepEntries = size_t(stepEntries);
    auto restore = qScopeGuard([&] {
        TKVFileSystemEnumerator::ReadAheadMs = readAhead;
        TKVFileSystemEnumerator::HoldReadOn = false;
        TKVFileSystemEnumerator::StepEntries = stepSize;
    });
    TKVFileSystemEnumerator source;
    TKVFileList list;
    int before = 0, after = 0, done = 0, countBefore = 0, largestStep = 0;
    QString broken;
    // The handler is called before and after each step. In the "after" calls it measures how much
    // the step added and checks that the list is still an ordered subsequence of the whole list.
    source.OnListGrow = [&](TKVFileListEnumerator *, TKVFileList *List, bool Before, bool Done) {
        (Before ? before : after) += 1;
        done += Done;
        if (Before) countBefore = List->Count();
        if (Before) return;
        largestStep = std::max(largestStep, List->Count() - countBefore);
        // Each step leaves a list in order: a subsequence of the whole one.
        const QStringList names = NamesOf(*List);
        qsizetype at = 0;
        for (const QString &name : names) {
            // Searching only from just past the previous match makes a name that is out of order,
            // or listed twice, return -1. The first such name is recorded and checking stops.
            at = all.indexOf(name, at);
            if (at < 0) broken = QStringLiteral("%1 out of order or twice").arg(name);
            if (at < 0) return;
            ++at;
        }
    };
    // The held modes refuse growth at first; offered counts how many times the list was asked.
    bool mayGrow = !how.startsWith("held");
    int offered = 0; // steps the list was offered
    source.OnMayGrow = [&] {
        ++offered;
        return mayGrow;
    };
    if (undrawn) source.OnUndrawn = [] { return true; };
    QVERIFY(source.SetPath(folder));
    const int first = source.GetList(&list);
    // The 50-file row is read whole by GetList itself: no thread, and no growth callbacks.
    if (files < 4096) {
        QVERIFY(!source.Reading());
        QCOMPARE(NamesOf(list), all);
        QCOMPARE(before + after, 0);
        return;
    }
    QVERIFY(source.Reading());
    // The first batch must be well under way and yet short of the whole folder; a pane that is not
    // drawn starts with less.
    QVERIFY2(first > (undrawn ? 1000 : 4000) && first < files + 2, qPrintable(QString::number(first)));
    QCOMPARE(list.GetItems(0)->GetFileName(), QStringLiteral(".."));
    const auto readToTheEnd = [&] {
        // The wait uses the list's count as its progress measure, alongside the condition that
        // reading has stopped.
        return KVWaitWhileProgress([&] { return !source.Reading(); }, [&] { return list.Count(); });
    };
    if (how == "end") {
        QVERIFY(readToTheEnd());
        QCOMPARE(NamesOf(list), all);
        QCOMPARE(done, 1);
    } else if (how == "edit") {
        // The step's entries come all the same, after the usual sort.
        QVERIFY(KVWaitWhileProgress([&] { return list.GrowthPending() || !source.Reading(); },
                                    [&] { return list.Count(); }));
        // A step is waiting to be sorted in when entry 5 is deleted. The final list must be the
        // whole list without that one name.
        QVERIFY(list.GrowthPending());
        const int listed = list.Count();
        QStringList want = all;
        want.removeOne(NamesOf(list)[5]);
        list.Delete(5);
        QCOMPARE(list.Count(), listed - 1);
        QVERIFY(readToTheEnd());
        QCOMPARE(NamesOf(list), want);
        QCOMPARE(done, 1);
    } else if (how == "stop") {
        // StopReading takes effect at once: Reading is false on return, and Done has been reported
        // once.
        source.StopReading();
        QVERIFY(!source.Reading());
        QCOMPARE(done, 1);
        QVERIFY(list.Count() >= first && list.Count() < files + 2);
    } else if (how.startsWith("held")) {
        // Put off, the list stays as first handed back however long the thread has been done:
        // once the thread has read all it reads ahead, and steps were offered since.
        const auto waiting = [&] {
            std::size_t entries = 0;
            source.ReadOnParked(&entries);
            return qint64(entries);
        };
        // This first waits for the thread to park, using its count of waiting entries as progress,
        // and then for three more offers. The list must still equal the first batch, with no step
        // begun.
        QVERIFY(KVWaitWhileProgress([&] { return source.ReadOnParked(); }, waiting));
        const int offeredWhenParked = offered;
        QVERIFY(KVWaitWhileProgress([&] { return offered >= offeredWhenParked + 3; }));
        QVERIFY(source.Reading());
        QCOMPARE(list.Count(), first);
        QCOMPARE(before, 0);
        if (how == "held") {
            mayGrow = true;
            QVERIFY(readToTheEnd());
            QCOMPARE(NamesOf(list), all);
        } else if (how == "heldmove") {
            // The thread waits for the list to take its entries; a move ends it all the same.
            QVERIFY(source.SetPath(other));
            QCOMPARE(source.GetList(&list), 2);
            QVERIFY(!source.Reading());
            QCOMPARE(NamesOf(list), QStringList({"..", "only.txt"}));
            QCOMPARE(done, 0);
            return;
        } else {
            // Stopping is never put off; what the thread read joins the list.
            source.StopReading();
            QVERIFY(!source.Reading());
            QVERIFY(list.Count() <= files + 2);
            // Not drawn, the thread never started; else it read on while held off, and stopped
            // once a step's worth was waiting.
            if (undrawn)
                QCOMPARE(list.Count(), first);
            else
                QVERIFY(list.Count() > first);
            // With small steps, stopping cuts the read short of the whole folder.
            if (stepEntries > 0)
                QVERIFY2(list.Count() < files + 2, qPrintable(QString::number(list.Count())));
        }
        QCOMPARE(done, 1);
    } else {
        QVERIFY(source.SetPath(other));
        QCOMPARE(source.GetList(&list), 2);
        QVERIFY(!source.Reading());
        // The pause gives any late growth from the old read a chance to land; the list must stay
        // as the new folder's.
        QTest::qWait(100);
        QCOMPARE(NamesOf(list), QStringList({"..", "only.txt"}));
        QCOMPARE(done, 0);
    }
    // Every "before" call is paired with an "after" call.
    QCOMPARE(before, after);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    // The thread reads in pieces of 2,048 entries and waits once a step's worth is waiting.
    if (stepEntries > 0 && how != "heldstop")
        QVERIFY2(largestStep <= stepEntries + 2048, qPrintable(QString::number(largestStep)));
    // With HoldReadOn set, the stop still let at least one step happen.
    if (how == "stop") QVERIFY(before >= 1);
    QCOMPARE(source.LastError, 0u);
}

// The tests need no GUI, only the event loop used by the waits.
QTEST_GUILESS_MAIN(tst_FileSystemEnumerator)
#include "tst_FileSystemEnumerator.moc"
