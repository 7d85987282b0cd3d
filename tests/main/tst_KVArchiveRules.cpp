/*
 * Checks the pure archive rules behind extraction, packing and their progress display. They cover
 * whether an archive's contents need a folder of their own, which folder name is free, which
 * overwrite answer carries on to the next file, the proposed archive name, which setting holds
 * each outside archiver, and the counts and bytes shown during a run. The folder tests build real
 * inputs: a zip made by MakeArchive and read back through TKVArchive, or a temporary folder
 * holding folders, files and a dangling link. The progress tests feed one TKVArcProgressCounter a
 * sequence of Step calls and check the view each returns, so the order of the calls matters.
 */
#include "archive/KVArchive.h"
#include "archive/support/ArcFixtures.h"
#include "main/KVArchiveRules.h"
#include "operations/KVOperationTypes.h"
#include "settings/KorvabineSetting.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KVArchiveRules : public QObject
{
    Q_OBJECT
private slots:
    void autoFolderDecision_data();
    void autoFolderDecision();
    void uniqueFolderName_data();
    void uniqueFolderName();
    void carriedAnswer_data();
    void carriedAnswer();
    void proposedNames_data();
    void proposedNames();
    void archiverSettingPerFormat();
    void progressCounts();
    void progressBytesBeyond32Bits();
};

void tst_KVArchiveRules::autoFolderDecision_data()
{
    QTest::addColumn<QStringList>("entries"); // a trailing "/" makes a folder entry
    QTest::addColumn<bool>("ownFolder");
    // Everything under one top folder, even an empty one, needs no extra folder; loose files, a
    // folder beside a file, or two folders do.
    QTest::newRow("one top folder") << QStringList{"a/x.txt", "a/y.txt"} << false;
    QTest::newRow("one top folder, listed") << QStringList{"a/", "a/sub/", "a/sub/x.txt"} << false;
    QTest::newRow("empty top folder") << QStringList{"a/"} << false;
    QTest::newRow("loose files") << QStringList{"x.txt", "y.txt"} << true;
    QTest::newRow("folder and a file") << QStringList{"c/x.txt", "readme.txt"} << true;
    QTest::newRow("two folders") << QStringList{"a/x.txt", "b/y.txt"} << true;
}

void tst_KVArchiveRules::autoFolderDecision()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, ownFolder);
    QTemporaryDir dir;
    std::vector<TFixtureEntry> list;
    // A folder entry loses its trailing slash and is made as a Folder; every entry is given the
    // same four bytes.
    for (const QString &e : entries)
        list.emplace_back(e.endsWith(u'/') ? e.chopped(1) : e, QByteArray("data"),
                          e.endsWith(u'/') ? TFixtureEntry::Folder : TFixtureEntry::File);
    const QString path = dir.filePath("t.zip");
    QVERIFY(MakeArchive(path, "zip", list));
    TKVArchive archive;
    archive.SetFileName(path);
    // Error 0 means the archive was read; its FFolders and FFiles lists go unchanged to
    // KVArcNeedsOwnFolder.
    QCOMPARE(archive.GetLastError(), 0);
    QCOMPARE(KVArcNeedsOwnFolder(archive.FFolders, archive.FFiles), ownFolder);
}

void tst_KVArchiveRules::uniqueFolderName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("extractTo"); // the new folder of an extraction
    // For example "Docs" and "Docs(2)" are folders, so both rules give "Docs(3)"; the file
    // "Docs(3).zip" has another name and does not get in the way.
    QTest::newRow("free") << "New"
                          << "New"
                          << "New";
    QTest::newRow("taken twice") << "Docs"
                                 << "Docs(3)"
                                 << "Docs(3)";
    // "Report" is a file: GetUniqueFolderName counts only folders and keeps the name, while the
    // extraction folder avoids the file and moves on to "Report(2)".
    QTest::newRow("a file does not count") << "Report"
                                           << "Report"
                                           << "Report(2)";
    // "Pics(2)" is a file, so GetUniqueFolderName takes it, but the extraction skips it to
    // "Pics(3)".
    QTest::newRow("next one is a file") << "Pics"
                                        << "Pics(2)"
                                        << "Pics(3)";
    QTest::newRow("a link") << "Link"
                            << "Link"
                            << "Link(2)";
}

void tst_KVArchiveRules::uniqueFolderName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, extractTo);
    QTemporaryDir dir;
    QDir d(dir.path());
    // The link points at nothing; GetUniqueFolderName still returns "Link", while the extraction
    // folder avoids it.
    QVERIFY(QFile::link("nowhere", d.filePath("Link")));
    for (const char *f : {"Docs", "Docs(2)", "Pics"})
        QVERIFY(d.mkdir(f));
    for (const char *f : {"Report", "Pics(2)", "Docs(3).zip"}) {
        QFile file(d.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(GetUniqueFolderName(d.filePath(name)), d.filePath(expected));
    // The new folder of an extraction: the archive's name less its last extension.
    QCOMPARE(KVArcNewFolderFor(dir.path(), "/elsewhere/" + name + ".zip"), d.filePath(extractTo));
}

void tst_KVArchiveRules::carriedAnswer_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("carried");
    // Only an answer for all files that overwrites or skips carries on; "newer for all", single
    // answers and cancel give 0, so the next file is asked again.
    QTest::newRow("nothing asked") << 0 << 0;
    QTest::newRow("overwrite for all") << (eaApplyToAll | eaOverwrite) << (eaApplyToAll | eaOverwrite);
    QTest::newRow("skip for all") << (eaApplyToAll | eaSkip) << (eaApplyToAll | eaSkip);
    QTest::newRow("newer for all asks again") << (eaApplyToAll | eaOverwriteNewer) << 0;
    QTest::newRow("overwrite once") << int(eaOverwrite) << 0;
    QTest::newRow("skip once") << int(eaSkip) << 0;
    QTest::newRow("cancel") << int(eaCancel) << 0;
}

void tst_KVArchiveRules::carriedAnswer()
{
    QFETCH(int, answer);
    QFETCH(int, carried);
    QCOMPARE(KVCarriedArcAnswer(answer), carried);
}

void tst_KVArchiveRules::proposedNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("atRoot");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // One file gives its name less the last extension, so "site.tar.gz" gives "site.tar" and
    // ".profile" stays whole; several entries give the folder's last part, ignoring a trailing
    // separator, and at a root they give the drive label.
    QTest::newRow("one file") << QStringList{"report.txt"} << false << "/home/u/work"
                              << "report";
    QTest::newRow("one file at a root") << QStringList{"report.txt"} << true << "/media/usb"
                                        << "report";
    QTest::newRow("last extension only") << QStringList{"site.tar.gz"} << false << "/w"
                                         << "site.tar";
    QTest::newRow("all extension") << QStringList{".profile"} << false << "/w"
                                   << ".profile";
    QTest::newRow("one folder") << QStringList{"photos"} << false << "/w"
                                << "photos";
    QTest::newRow("several: the folder") << QStringList{"a", "b"} << false << "/home/u/work"
                                         << "work";
    QTest::newRow("several: trailing separator") << QStringList{"a", "b"} << false << "/home/u/work/"
                                                 << "work";
    QTest::newRow("several at a root: the drive") << QStringList{"a", "b"} << true << "/media/usb"
                                                  << "USB STICK";
}

void tst_KVArchiveRules::proposedNames()
{
    QFETCH(QStringList, names);
    QFETCH(bool, atRoot);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(KVProposedArcName(names, atRoot, "USB STICK", folder), expected);
    // The second choice: the other pane's folder with exactly one separator.
    QCOMPARE(KVJoinFolderName("/other", expected), "/other/" + expected);
    // A root folder gives "/report", not "//report".
    QCOMPARE(KVJoinFolderName("/", expected), "/" + expected);
}

void tst_KVArchiveRules::archiverSettingPerFormat()
{
    QTemporaryDir dir;
    // A fresh settings object on each pass keeps the write of one format out of the next
    // comparison.
    for (int format = 1; format <= 5; ++format) {
        TKorvabineSetting settings(dir.path());
        settings.rarprog = "rar";
        settings.alzprog = "alz";
        settings.sevenzprog = "7z";
        settings.arjprog = "arj";
        // The result points into the settings object itself, so writing through it changes exactly
        // one of the four program fields.
        QString *slot = KVArchiverSetting(settings, format);
        if (format == 1) {
            QVERIFY(!slot); // ZIP is written without an outside program
            continue;
        }
        QVERIFY(slot);
        *slot = "/opt/mine";
        const QStringList after{settings.rarprog, settings.alzprog, settings.arjprog, settings.sevenzprog};
        QStringList expected{"rar", "alz", "arj", "7z"};
        expected[format - 2] = "/opt/mine"; // RAR 2, ALZ 3, ARJ 4, 7z 5
        QCOMPARE(after, expected);
    }
    TKorvabineSetting settings(dir.path());
    // Formats outside 1 to 5 have no setting and give a null pointer.
    QVERIFY(!KVArchiverSetting(settings, 0));
    QVERIFY(!KVArchiverSetting(settings, 6));
}

void tst_KVArchiveRules::progressCounts()
{
    TKVArcProgressCounter c;
    // Step 4 sets the byte total to 3000; no percentage has been reported yet, so Percent is -1.
    QCOMPARE(c.Step(4, {}, 3000).Percent, -1);
    QCOMPARE(c.Step(3, {}, 3).Count, "(3)");
    // Each entry shows the entries still to do, itself included, and only its own name.
    TKVProgressView v = c.Step(0, "docs/sub/a.txt", 1000);
    QCOMPARE(v.FileName, "a.txt");
    QCOMPARE(v.Count, "(3)");
    QCOMPARE(c.Step(0, "b.txt", 1000).Count, "(2)");
    // 50 percent of 3000 bytes gives DoneBytes 1500 and leaves 3000 - 1500 = 1500 to show.
    v = c.Step(1, {}, 50);
    QCOMPARE(v.Percent, 50);
    QCOMPARE(c.DoneBytes, quint64(1500));
    QCOMPARE(v.Remaining, KVShortSizeText(1500));
    // A folder entry loses its trailing slash and still takes its place in the count, so c.txt
    // after it shows "(0)".
    QCOMPARE(c.Step(0, "folder/", 0).FileName, "folder");
    QCOMPARE(c.Step(0, "c.txt", 1000).Count, "(0)");
    // The end changes nothing; a new run starts from nothing.
    QCOMPARE(c.Step(2, {}, 0).Count, QString());
    // Reset clears both the entry count and the bytes, so the next run starts again from "(1)" and
    // 0 bytes.
    c.Reset();
    QCOMPARE(c.Step(3, {}, 1).Count, "(1)");
    QCOMPARE(c.DoneBytes, quint64(0));
}

void tst_KVArchiveRules::progressBytesBeyond32Bits()
{
    TKVArcProgressCounter c;
    // The total is 21474836579 bytes, too large for 32 bits.
    const quint64 total = (quint64(5) << 32) + 99; // over 4 GiB, not a multiple of 100
    c.Step(4, {}, total);
    // Exact byte counts, whatever the size of the total.
    const std::pair<quint64, quint64> steps[] = {{1, 214748365}, {37, 7945689534}, {99, 21260088213}};
    for (const auto &[percent, done] : steps) {
        c.Step(1, {}, percent);
        QCOMPARE(c.DoneBytes, done);
    }
    // A percentage past the end counts as the end.
    const TKVProgressView v = c.Step(1, {}, 250);
    QCOMPARE(v.Percent, 100);
    QCOMPARE(c.DoneBytes, total);
    QCOMPARE(v.Remaining, KVShortSizeText(0));
}

QTEST_MAIN(tst_KVArchiveRules)
#include "tst_KVArchiveRules.moc"
