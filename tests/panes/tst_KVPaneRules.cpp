// The pane's decisions and texts without a window.

#include "panes/KVPaneRules.h"
#include "panes/KVPaneTexts.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListFields.h"
#include "panes/sources/SourceKinds.h"

#include <QtTest>

using namespace KVPaneRules;
using namespace Kvfilelistview;

// Registers Qt::KeyboardModifiers with the meta-type system so that keyAction_data can declare a
// column of that type and keyAction can QFETCH it.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class tst_KVPaneRules : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each *_data slot before its partner and calls the partner once per newRow, so
    // each row below is an independent case reported under its own name.
    void focusName_data();
    void focusName();
    void dropEffect_data();
    void dropEffect();
    void sameDevice();
    void dragTypes();
    void keyAction_data();
    void keyAction();
    void escapeAction();
    void openEntry_data();
    void openEntry();
    void resolveInside();
    void pathClick_data();
    void pathClick();
    void addressKind_data();
    void addressKind();
    void startTabs_data();
    void startTabs();
    void tabRules();
    void historyCaption();
    void framePens();
    void columnSort();
    void texts();
    void countTexts_data();
    void countTexts();
};

void tst_KVPaneRules::focusName_data()
{
    // The mode column holds TKVViewMode values cast to int, and the test casts them back before
    // calling FocusNameAfterMove.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("oldPath");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("name");
    // Direction 1 steps one level up, and the expected name is the last component of the old path:
    // "b" from "/home/u/a/b".
    QTest::newRow("local up") << int(vmLocal) << "/home/u/a/b"
                              << "/home/u/a" << 1 << "b";
    // Direction 2 jumps to a root, and the expected name is the first component of the old path
    // below the new one: "home" here, and "x" for the mount at "/mnt/usb".
    QTest::newRow("local root") << int(vmLocal) << "/home/u/a/b"
                                << "/" << 2 << "home";
    QTest::newRow("local root of a mount") << int(vmLocal) << "/mnt/usb/x/y"
                                           << "/mnt/usb" << 2 << "x";
    // Direction 0, a move down into a subfolder, expects no name to focus.
    QTest::newRow("local other") << int(vmLocal) << "/home/u"
                                 << "/home/u/a" << 0 << "";
    // Archive paths carry no leading slash, and the archive root is the empty string, so going
    // from "docs/old" to "" expects "docs".
    QTest::newRow("archive up") << int(vmArchive) << "docs/old"
                                << "docs" << 1 << "old";
    QTest::newRow("archive root") << int(vmArchive) << "docs/old"
                                  << "" << 2 << "docs";
    QTest::newRow("remote up") << int(vmRemote) << "/x/y/z"
                               << "/x/y" << 1 << "z";
    QTest::newRow("remote root") << int(vmRemote) << "/x/y/z"
                                 << "/" << 2 << "x";
    // A remote path only one level below the root expects no name when jumping to "/".
    QTest::newRow("remote root from top") << int(vmRemote) << "/x"
                                          << "/" << 2 << "";
}

void tst_KVPaneRules::focusName()
{
    QFETCH(int, mode);
    QFETCH(QString, oldPath);
    QFETCH(QString, newPath);
    QFETCH(int, direction);
    QFETCH(QString, name);
    QCOMPARE(FocusNameAfterMove(TKVViewMode(mode), oldPath, newPath, direction), name);
}

void tst_KVPaneRules::dropEffect_data()
{
    // right and many fill the first two fields of TDropState, followed by source and target. The
    // remaining columns go straight to DropEffect.
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("many");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<quint32>("shift");
    QTest::addColumn<quint32>("allowed");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("sameDevice");
    QTest::addColumn<int>("y");
    QTest::addColumn<quint32>("effect");
    // shift and ctrl are the package's own ShiftKey and CtrlKey bits, not Qt modifiers, so the
    // shift column carries those bits.
    const quint32 shift = ShiftKey, ctrl = CtrlKey;
    // clang-format off
    QTest::newRow("same folder")       << false << false << "/a" << "/a"  << 0u << 7u << true  << true  << 50 << 0u;
    // Dropping into the folder the items came from expects 0 for one item but 1 when many is set.
    // As the row names show, 1 goes with copying, 2 with moving and 4 with linking. The allowed
    // value 7 is 1 | 2 | 4.
    QTest::newRow("same folder, many") << false << true  << "/a" << "/a"  << 0u << 7u << true  << true  << 50 << 1u;
    // Without modifiers the device decides the result: a move when sameDevice is true and a copy
    // otherwise. Setting many turns it into a copy even on the same device.
    QTest::newRow("same device moves") << false << false << "/a" << "/b"  << 0u << 7u << true  << true  << 50 << 2u;
    QTest::newRow("other device")      << false << false << "/a" << "/b"  << 0u << 7u << true  << false << 50 << 1u;
    QTest::newRow("two folders copy")  << false << true  << "/a" << "/b"  << 0u << 7u << true  << true  << 50 << 1u;
    // Ctrl expects a copy and Shift a move, whatever the device. Both together expect a link.
    QTest::newRow("ctrl copies")       << false << false << "/a" << "/b"  << ctrl << 7u << true << true  << 50 << 1u;
    QTest::newRow("shift moves")       << false << false << "/a" << "/b"  << shift << 7u << true << false << 50 << 2u;
    QTest::newRow("both link")         << false << false << "/a" << "/b"  << (shift | ctrl) << 7u << true << false << 50 << 4u;
    // When allowed offers only 4, the result is 4, even though the plain default on one device
    // would be a move.
    QTest::newRow("only link offered") << false << false << "/a" << "/b"  << 0u << 4u << true  << true  << 50 << 4u;
    // A right-button drop returns the whole allowed set, 7, even onto the source folder.
    QTest::newRow("right keeps")       << true  << false << "/a" << "/a"  << 0u << 7u << true  << true  << 50 << 7u;
    // A target that is not local expects 0.
    QTest::newRow("not local")         << false << false << "/a" << "/b"  << 0u << 7u << false << true  << 50 << 0u;
    // y values of 5 and 95 lie near the ends of the 100 passed as DropEffect's last argument, so
    // these rows expect ScrollFlag ORed onto the copy. The y of 50 in the other rows adds no flag.
    QTest::newRow("near top scrolls")  << false << false << "/a" << "/b"  << 0u << 7u << true  << false << 5  << (1u | ScrollFlag);
    QTest::newRow("near bottom")       << false << false << "/a" << "/b"  << 0u << 7u << true  << false << 95 << (1u | ScrollFlag);
    // clang-format on
}

void tst_KVPaneRules::dropEffect()
{
    QFETCH(bool, right);
    QFETCH(bool, many);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(quint32, shift);
    QFETCH(quint32, allowed);
    QFETCH(bool, local);
    QFETCH(bool, sameDevice);
    QFETCH(int, y);
    QFETCH(quint32, effect);
    // Brace initialisation fills TDropState in declaration order, so this order must follow the
    // struct's fields.
    const TDropState state{right, many, source, target};
    QCOMPARE(DropEffect(state, shift, allowed, local, sameDevice, y, 100), effect);
}

void tst_KVPaneRules::sameDevice()
{
    // QTemporaryDir deletes its folder when it goes out of scope, so the subfolder made here does
    // not outlive the test.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/sub")));
    // A subfolder of the same temporary folder is expected to be on the same device.
    QVERIFY(SameDevice(dir.path(), dir.path() + QStringLiteral("/sub")));
    // Both start with "/", yet they are different file systems.
    QVERIFY(!SameDevice(dir.path(), QStringLiteral("/proc")));
    // A path that does not exist must report false.
    QVERIFY(!SameDevice(dir.path(), dir.path() + QStringLiteral("/missing")));
}

void tst_KVPaneRules::dragTypes()
{
    // A true first argument expects all three types, 7, even with Ctrl held. A true second
    // argument expects link only, 4.
    QCOMPARE(DragTypesFor(true, false, Qt::ControlModifier), 7u);
    QCOMPARE(DragTypesFor(false, true, Qt::NoModifier), 4u);
    // Otherwise the modifiers pick the types: Ctrl gives 1, Shift gives 2, both give 4, and no
    // modifier gives the full set 7.
    QCOMPARE(DragTypesFor(false, false, Qt::ControlModifier), 1u);
    QCOMPARE(DragTypesFor(false, false, Qt::ShiftModifier), 2u);
    QCOMPARE(DragTypesFor(false, false, Qt::ShiftModifier | Qt::ControlModifier), 4u);
    QCOMPARE(DragTypesFor(false, false, Qt::NoModifier), 7u);
}

void tst_KVPaneRules::keyAction_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("searchEmpty");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("tabIndex");
    // action and arg are compared with the Action and Arg of the TKeyResult returned by KeyAction.
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("arg");
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                alt = Qt::AltModifier;
    // clang-format off
    QTest::newRow("escape")          << int(Qt::Key_Escape) << none << 0 << true << 0 << -1 << int(kaEscape) << 0;
    // Escape counts only without modifiers, so Shift+Escape expects kaNone.
    QTest::newRow("shift escape")    << int(Qt::Key_Escape) << shift << 0 << true << 0 << -1 << int(kaNone) << 0;
    // Plain function keys give kaFuncKey with the key number minus 2: F2 gives 0 and F8 gives 6.
    // F9 falls outside that range.
    QTest::newRow("F2")              << int(Qt::Key_F2) << none << 0 << true << 0 << -1 << int(kaFuncKey) << 0;
    QTest::newRow("F8")              << int(Qt::Key_F8) << none << 0 << true << 0 << -1 << int(kaFuncKey) << 6;
    QTest::newRow("F9")              << int(Qt::Key_F9) << none << 0 << true << 0 << -1 << int(kaNone) << 0;
    // Period gives kaPeriod in mode 1 with an empty search. In mode 0 with a search in progress it
    // expects kaNone.
    QTest::newRow("period")          << int(Qt::Key_Period) << none << 1 << true << 0 << -1 << int(kaPeriod) << 0;
    QTest::newRow("period typing")   << int(Qt::Key_Period) << none << 0 << false << 0 << -1 << int(kaNone) << 0;
    // Shift with F1 to F10 selects favourites 0 to 9. Shift+F11 gives nothing.
    QTest::newRow("shift F1")        << int(Qt::Key_F1) << shift << 0 << true << 0 << -1 << int(kaFavorite) << 0;
    QTest::newRow("shift F10")       << int(Qt::Key_F10) << shift << 0 << true << 0 << -1 << int(kaFavorite) << 9;
    QTest::newRow("shift F11")       << int(Qt::Key_F11) << shift << 0 << true << 0 << -1 << int(kaNone) << 0;
    // Shift plus a letter expects kaDrive with the letter's code as arg, but only outside remote
    // mode 2.
    QTest::newRow("shift C local")   << int(Qt::Key_C) << shift << 0 << true << 0 << -1 << int(kaDrive) << int('C');
    QTest::newRow("shift C remote")  << int(Qt::Key_C) << shift << 2 << true << 0 << -1 << int(kaNone) << 0;
    // Ctrl+Shift+F1 continues the favourites at 10.
    QTest::newRow("ctrl shift F1")   << int(Qt::Key_F1) << (shift | ctrl) << 0 << true << 0 << -1 << int(kaFavorite) << 10;
    // Ctrl with a function key expects kaFuncKey at the key number plus 6: F1 gives 7 and F11
    // gives 17. Ctrl+F12 expects kaNone.
    QTest::newRow("ctrl F1")         << int(Qt::Key_F1) << ctrl << 0 << true << 0 << -1 << int(kaFuncKey) << 7;
    QTest::newRow("ctrl F11")        << int(Qt::Key_F11) << ctrl << 0 << true << 0 << -1 << int(kaFuncKey) << 17;
    QTest::newRow("ctrl F12")        << int(Qt::Key_F12) << ctrl << 0 << true << 0 << -1 << int(kaNone) << 0;
    // With one tab, Ctrl+Tab does nothing. With three tabs, Ctrl+Tab at index 2 wraps to arg 0,
    // and Ctrl+Shift+Backtab at index 0 wraps to arg 2.
    QTest::newRow("ctrl tab one")    << int(Qt::Key_Tab) << ctrl << 0 << true << 1 << 0 << int(kaNone) << 0;
    QTest::newRow("ctrl tab wraps")  << int(Qt::Key_Tab) << ctrl << 0 << true << 3 << 2 << int(kaNextTab) << 0;
    QTest::newRow("back tab wraps")  << int(Qt::Key_Backtab) << (shift | ctrl) << 0 << true << 3 << 0 << int(kaPreviousTab) << 2;
    // Alt, alone or together with Ctrl, leaves F5 unhandled.
    QTest::newRow("alt F5")          << int(Qt::Key_F5) << alt << 0 << true << 0 << -1 << int(kaNone) << 0;
    QTest::newRow("ctrl alt F5")     << int(Qt::Key_F5) << (ctrl | alt) << 0 << true << 0 << -1 << int(kaNone) << 0;
    // clang-format on
}

void tst_KVPaneRules::keyAction()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(int, mode);
    QFETCH(bool, searchEmpty);
    QFETCH(int, tabs);
    QFETCH(int, tabIndex);
    QFETCH(int, action);
    QFETCH(int, arg);
    // The third field of TKeyContext is true in every row, so no case here exercises it being
    // false.
    const TKeyContext context{TKVViewMode(mode), searchEmpty, true, tabs, tabIndex};
    const TKeyResult result = KeyAction(key, mods, context);
    QCOMPARE(int(result.Action), action);
    // kaNone, kaEscape and kaPeriod carry no argument, so arg is compared only for the other
    // actions.
    if (action != kaNone && action != kaEscape && action != kaPeriod) QCOMPARE(result.Arg, arg);
}

void tst_KVPaneRules::escapeAction()
{
    // An open archive expects eaLeaveArchive. Otherwise the integer decides: 0 minimizes, 4 goes
    // up, and 5 or -1 does nothing.
    QCOMPARE(EscapeAction(true, 4), eaLeaveArchive);
    QCOMPARE(EscapeAction(false, 0), eaMinimize);
    QCOMPARE(EscapeAction(false, 4), eaUp);
    QCOMPARE(EscapeAction(false, 5), eaNothing);
    QCOMPARE(EscapeAction(false, -1), eaNothing);
}

void tst_KVPaneRules::openEntry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("atRoot");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("useExtArc");
    QTest::addColumn<bool>("linkToFolder");
    QTest::addColumn<int>("action");
    // clang-format off
    QTest::newRow("folder")            << int(fitFolder) << 0 << "docs" << false << false << false << false << int(oaEnter);
    // A name in braces is still a plain folder and is entered.
    QTest::newRow("brace folder")      << int(fitFolder) << 0 << "{x}"  << false << false << false << false << int(oaEnter);
    // ".." leaves the archive only at its root. Deeper inside, it enters the parent like any
    // folder.
    QTest::newRow("up at arc root")    << int(fitFolder) << 1 << ".."   << true  << false << false << false << int(oaLeaveArchive);
    QTest::newRow("up inside arc")     << int(fitFolder) << 1 << ".."   << false << false << false << false << int(oaEnter);
    // An archive file is opened in the pane unless useExtArc is set, in which case it is executed.
    QTest::newRow("archive")           << int(fitFile) << 0 << "a.zip"  << false << true  << false << false << int(oaOpenArchive);
    QTest::newRow("archive outside")   << int(fitFile) << 0 << "a.zip"  << false << true  << true  << false << int(oaExecute);
    // A file flagged linkToFolder expects oaFollowLink.
    QTest::newRow("link to folder")    << int(fitFile) << 0 << "l"      << false << false << false << true  << int(oaFollowLink);
    // "a.WAV" expects oaPlaySound, so the extension test ignores case for this name.
    QTest::newRow("sound")             << int(fitFile) << 0 << "a.WAV"  << false << false << false << false << int(oaPlaySound);
    QTest::newRow("document")          << int(fitFile) << 0 << "a.txt"  << false << false << false << false << int(oaExecute);
    // The same plain file gives oaExtract in archive mode 1 and oaNothing in remote mode 2.
    QTest::newRow("archive entry")     << int(fitFile) << 1 << "a.txt"  << false << false << false << false << int(oaExtract);
    QTest::newRow("remote file")       << int(fitFile) << 2 << "a.txt"  << false << false << false << false << int(oaNothing);
    // A drive entry expects oaDrive, while fitOther expects oaNothing.
    QTest::newRow("drive")             << int(fitDrive) << 0 << "C"     << false << false << false << false << int(oaDrive);
    QTest::newRow("other")             << int(fitOther) << 0 << "x"     << false << false << false << false << int(oaNothing);
    // clang-format on
}

void tst_KVPaneRules::openEntry()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(bool, atRoot);
    QFETCH(bool, archive);
    QFETCH(bool, useExtArc);
    QFETCH(bool, linkToFolder);
    QFETCH(int, action);
    TOpenEntry entry;
    entry.Kind = kind;
    entry.ViewMode = TKVViewMode(mode);
    entry.Name = name;
    entry.AtArchiveRoot = atRoot;
    entry.IsArchive = archive;
    entry.UseExtArc = useExtArc;
    entry.LinkToFolder = linkToFolder;
    QCOMPARE(int(OpenEntryAction(entry)), action);
}

void tst_KVPaneRules::resolveInside()
{
    // Two separate temporary folders give a real target outside scratch for the link case and the
    // ".." case.
    QTemporaryDir scratch, outside;
    QVERIFY(QDir().mkpath(scratch.path() + QStringLiteral("/docs")));
    QFile inside(scratch.path() + QStringLiteral("/docs/a.txt"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    QFile secret(outside.path() + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.close();
    // QFile::link creates a symbolic link on Unix, so "link.txt" sits inside scratch but points
    // into the other folder.
    QVERIFY(QFile::link(secret.fileName(), scratch.path() + QStringLiteral("/docs/link.txt")));
    // Only the real file inside scratch resolves to a non-empty path. An empty result means the
    // path was rejected.
    QVERIFY(!ResolveInside(scratch.path(), QStringLiteral("docs/a.txt")).isEmpty());
    // A link whose target leaves scratch is rejected, even though the link itself lies inside.
    QVERIFY(ResolveInside(scratch.path(), QStringLiteral("docs/link.txt")).isEmpty());
    // A relative path that climbs out with ".." into the sibling temporary folder is rejected as
    // well.
    QVERIFY(ResolveInside(scratch.path(), QStringLiteral("../") + QFileInfo(outside.path()).fileName() +
                                              QStringLiteral("/secret.txt"))
                .isEmpty());
    // A file that does not exist inside scratch also yields an empty result.
    QVERIFY(ResolveInside(scratch.path(), QStringLiteral("docs/missing.txt")).isEmpty());
}

void tst_KVPaneRules::pathClick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("arcFile");
    QTest::addColumn<bool>("leave");
    QTest::addColumn<QString>("target");
    // In local mode the clicked path is returned unchanged.
    QTest::newRow("local") << int(vmLocal) << "/home/u"
                           << "" << false << "/home/u";
    // A remote path starts with the host. The host alone maps to "/", and the rest becomes the
    // server path, "/pub/x" in the next row.
    QTest::newRow("remote host") << int(vmRemote) << "example.org"
                                 << "" << false << "/";
    QTest::newRow("remote folder") << int(vmRemote) << "example.org/pub/x"
                                   << "" << false << "/pub/x";
    // In archive mode, a path outside arcFile asks to leave the archive and go to that path. The
    // archive file itself maps to the empty root, and deeper paths map to the part after it,
    // "/docs".
    QTest::newRow("archive outside") << int(vmArchive) << "/home/u"
                                     << "/home/u/a.zip" << true << "/home/u";
    QTest::newRow("archive root") << int(vmArchive) << "/home/u/a.zip"
                                  << "/home/u/a.zip" << false << "";
    QTest::newRow("archive inner") << int(vmArchive) << "/home/u/a.zip/docs"
                                   << "/home/u/a.zip" << false << "/docs";
}

void tst_KVPaneRules::pathClick()
{
    QFETCH(int, mode);
    QFETCH(QString, path);
    QFETCH(QString, arcFile);
    QFETCH(bool, leave);
    QFETCH(QString, target);
    const TPathTarget result = PathClickTarget(TKVViewMode(mode), path, arcFile);
    QCOMPARE(result.LeaveArchive, leave);
    QCOMPARE(result.Path, target);
}

void tst_KVPaneRules::addressKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    // http and https expect adOpenUrl, while ftp and sftp expect adQuickConnect. The scheme is
    // matched regardless of case, even with a user and port in the text.
    QTest::newRow("http") << "http://example.org" << int(adOpenUrl);
    QTest::newRow("https") << "https://example.org" << int(adOpenUrl);
    QTest::newRow("ftp") << "ftp://example.org/pub" << int(adQuickConnect);
    QTest::newRow("sftp") << "sftp://example.org/srv/www" << int(adQuickConnect);
    QTest::newRow("sftp any case") << "SFTP://me@example.org:2222/" << int(adQuickConnect);
    QTest::newRow("folder") << "/usr/share" << int(adGoTo);
    // "a:b" is still expected as adGoTo, so a colon alone does not make the text an address.
    QTest::newRow("relative with colon") << "a:b" << int(adGoTo);
}

void tst_KVPaneRules::addressKind()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(AddressKind(text)), kind);
}

void tst_KVPaneRules::startTabs_data()
{
    // Tab lines are "name\tpath", where the name is the last path component, or "/" for the root.
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("active");
    // With nothing saved, the only tab is the start path, and it is active.
    QTest::newRow("none saved") << QStringList() << "/a/b" << false << QStringList{"b\t/a/b"} << 0;
    // A saved tab whose path matches the start path becomes active, and no duplicate is added.
    QTest::newRow("matching") << QStringList{"x\t/x", "b\t/a/b"} << "/a/b" << false
                              << QStringList{"x\t/x", "b\t/a/b"} << 1;
    // Otherwise the start path is appended, and its index, 1, is active.
    QTest::newRow("added") << QStringList{"x\t/x"} << "/a/b" << false << QStringList{"x\t/x", "b\t/a/b"} << 1;
    // With fixed set, a single saved tab is replaced by the start path. Two saved tabs are kept,
    // and the new one is appended at index 2.
    QTest::newRow("single replaced") << QStringList{"x\t/x"} << "/a/b" << true << QStringList{"b\t/a/b"} << 0;
    QTest::newRow("two not replaced")
        << QStringList{"x\t/x", "y\t/y"} << "/a/b" << true << QStringList{"x\t/x", "y\t/y", "b\t/a/b"} << 2;
    QTest::newRow("root") << QStringList() << "/" << false << QStringList{"/\t/"} << 0;
}

void tst_KVPaneRules::startTabs()
{
    QFETCH(QStringList, saved);
    QFETCH(QString, path);
    QFETCH(bool, fixed);
    QFETCH(QStringList, lines);
    QFETCH(int, active);
    const TTabStart start = StartTabs(saved, path, fixed);
    QCOMPARE(start.Lines, lines);
    QCOMPARE(start.Active, active);
}

void tst_KVPaneRules::tabRules()
{
    // VisibleAfterClose expects false for 1 and 2 and true for 3.
    QVERIFY(!VisibleAfterClose(1));
    QVERIFY(!VisibleAfterClose(2));
    QVERIFY(VisibleAfterClose(3));
    // TabPath splits at the first tab only, so a tab inside the path survives.
    QCOMPARE(TabPath(QStringLiteral("name\t/a/with\ttab")), QStringLiteral("/a/with\ttab"));
    // The lambda answers existence from a fixed set, so NearestExisting is checked without
    // touching the disk. It climbs from the given path to the nearest entry the callback accepts.
    const QSet<QString> existing{"/", "/a", "/a/b"};
    auto exists = [&](const QString &P) { return existing.contains(P); };
    QCOMPARE(NearestExisting(QStringLiteral("/a/b/c/d"), exists), QStringLiteral("/a/b"));
    // A trailing slash still finds "/a/b" itself.
    QCOMPARE(NearestExisting(QStringLiteral("/a/b/"), exists), QStringLiteral("/a/b"));
    // When nothing exists, not even "/", the result is empty. A relative path also yields empty.
    QCOMPARE(NearestExisting(QStringLiteral("/z"), [](const QString &) { return false; }), QString());
    QCOMPARE(NearestExisting(QStringLiteral("relative/x"), exists), QString());
}

void tst_KVPaneRules::historyCaption()
{
    // Indexes 0 to 9 use their digit as the accelerator after "&". From 10 a letter is used: 'A' +
    // 10 gives 'K' and 'A' + 19 gives 'T'.
    QCOMPARE(HistoryCaption(0, QStringLiteral("/a")), QStringLiteral("&0. /a"));
    QCOMPARE(HistoryCaption(9, QStringLiteral("/a")), QStringLiteral("&9. /a"));
    QCOMPARE(HistoryCaption(10, QStringLiteral("/a")), QStringLiteral("&K. /a"));
    QCOMPARE(HistoryCaption(19, QStringLiteral("/a")), QStringLiteral("&T. /a"));
}

void tst_KVPaneRules::framePens()
{
    // With a black background, each expected step is the frame colour scaled toward zero. The
    // focused steps are 100%, 80% and 60%, so 200 becomes 160 and then 120.
    const QColor frame(200, 100, 0), back(0, 0, 0);
    const QList<QColor> focused = FramePenColors(frame, back, 3, true);
    QCOMPARE(focused.size(), 3);
    QCOMPARE(focused[0], frame);
    QCOMPARE(focused[1], QColor(160, 80, 0));
    QCOMPARE(focused[2], QColor(120, 60, 0));
    // The unfocused frame starts at the 60% step, 120. Its third colour is 25%, since 200 * 0.25 =
    // 50.
    const QList<QColor> idle = FramePenColors(frame, back, 3, false);
    QCOMPARE(idle[0], QColor(120, 60, 0));
    QCOMPARE(idle[2], QColor(50, 25, 0));
    // Wider frames than the table repeat its last step instead of reading past it.
    const QList<QColor> wide = FramePenColors(frame, back, 6, true);
    QCOMPARE(wide.size(), 6);
    QCOMPARE(wide[5], wide[2]);
    // Widths are clamped to the range 0 to 16.
    QCOMPARE(ClampFrameWidth(1000), 16);
    QCOMPARE(ClampFrameWidth(-3), 0);
}

void tst_KVPaneRules::columnSort()
{
    // Each column maps to its file-list sort type. Location expects the plain key 7, and
    // Description and Custom expect 0.
    QCOMPARE(SortKeyForColumn(qfifName), int(fstName));
    QCOMPARE(SortKeyForColumn(qfifExt), int(fstExt));
    QCOMPARE(SortKeyForColumn(qfifLocation), 7);
    QCOMPARE(SortKeyForColumn(qfifSize), int(fstSize));
    QCOMPARE(SortKeyForColumn(qfifModified), int(fstDate));
    QCOMPARE(SortKeyForColumn(qfifAttr), int(fstAttr));
    QCOMPARE(SortKeyForColumn(qfifDesc), 0);
    QCOMPARE(SortKeyForColumn(qfifCustom), 0);
    // JoinEntryPath avoids a doubled slash under "/" and returns the name alone when the folder is
    // empty.
    QCOMPARE(JoinEntryPath(QStringLiteral("/pub"), QStringLiteral("a.txt")), QStringLiteral("/pub/a.txt"));
    QCOMPARE(JoinEntryPath(QStringLiteral("/"), QStringLiteral("a.txt")), QStringLiteral("/a.txt"));
    QCOMPARE(JoinEntryPath(QString(), QStringLiteral("a.txt")), QStringLiteral("a.txt"));
}

void tst_KVPaneRules::texts()
{
    // A fixed en_US locale makes the grouping separator ',' on any machine that runs the test.
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(KVPaneTexts::SelectionText(2, 3345, false, c),
             QStringLiteral("Selected: <b>2</b> objects (<b>3,345</b> bytes)"));
    // The true flag appends "+" to the byte figure.
    QCOMPARE(KVPaneTexts::SelectionText(3, 3345, true, c),
             QStringLiteral("Selected: <b>3</b> objects (<b>3,345+</b> bytes)"));
    QCOMPARE(KVPaneTexts::DropConfirmText(true, 3), QStringLiteral("You want to move 3 object(s)?"));
    QCOMPARE(KVPaneTexts::DropConfirmText(false, 1), QStringLiteral("You want to copy 1 object(s)?"));
    QCOMPARE(KVPaneTexts::DragHeader(20), QStringLiteral("Dragging 20 object(s)"));
    // An empty base gives no URL. Otherwise "/?ext=" and the percent-encoded extension are
    // appended: '&' becomes %26, '=' becomes %3D and the space becomes %20.
    QCOMPARE(KVPaneTexts::ExtInfoUrl(QString(), QStringLiteral("txt")), QString());
    QCOMPARE(KVPaneTexts::ExtInfoUrl(QStringLiteral("https://example.org/info"), QStringLiteral("a&b=c d")),
             QStringLiteral("https://example.org/info/?ext=a%26b%3Dc%20d"));
    // RGBText writes the lowest byte first, so 0x0000FF reads "FF0000".
    QCOMPARE(KVPaneTexts::RGBText(0x0000FF), QStringLiteral("FF0000"));
    // The colour passed in appears as a "<c…>" tag directly before the bold count.
    QVERIFY(KVPaneTexts::FolderInfoText(2, 3, 0, QStringLiteral("ABCDEF"), c)
                .contains(QStringLiteral("<cABCDEF><b>2</b>")));

    TKVFileList list;
    // KVAttr::Directory makes this entry a folder, so the info line starts with the word Folder.
    TKVFileItem *folder = list.Add(QStringLiteral("docs"), 0, 0, KVAttr::Directory);
    QVERIFY(KVPaneTexts::FileInfoText(*folder, false, c).startsWith(QStringLiteral("Folder  |  ")));
    // A folder whose size could not be measured is not shown as empty.
    folder->SetFolderSizeState(-2);
    // A size state of -2 expects the "cannot be read" wording.
    QVERIFY(KVPaneTexts::FileInfoText(*folder, false, c)
                .startsWith(QStringLiteral("Folder (cannot be read)  |  ")));
    // With state 4 and a size set, the folder line leads with the grouped size instead of the word
    // Folder.
    folder->SetFolderSizeState(4);
    folder->Size = 123456;
    QVERIFY(KVPaneTexts::FileInfoText(*folder, false, c).startsWith(QStringLiteral("123,456  |  ")));
    // The name contains markup, which FileInfoText must escape to "&lt;b&gt;".
    TKVFileItem *file = list.Add(QStringLiteral("<b>.txt"), 5, 0, 0);
    QVERIFY(KVPaneTexts::FileInfoText(*file, false, c).endsWith(QStringLiteral("  |  &lt;b&gt;.txt")));
    // A description replaces the escaped name at the end and is wrapped in a fixed colour tag.
    file->SetDescription(QStringLiteral("note"));
    QVERIFY(KVPaneTexts::FileInfoText(*file, false, c).endsWith(QStringLiteral("  |  <c6B9FFF>note</c>")));
}

// Counts and sizes at every magnitude: the skin colour must never land inside a figure.
void tst_KVPaneRules::countTexts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("folderInfo");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("diskFree");
    // The same count fills both the folder and the file figure, because countTexts passes it
    // twice. Each figure is wrapped in the colour tag, which is closed with "</c>" before the
    // separator.
    const auto folderInfo = [](const char *Count, const char *Size) {
        return QStringLiteral("Folders: <cE6E6E6><b>%1</b></c>, Files: <cE6E6E6><b>%1</b></c> (<b>%2</b>)")
            .arg(QLatin1String(Count), QLatin1String(Size));
    };
    const auto selection = [](const char *Count, const char *Size) {
        return QStringLiteral("Selected: <b>%1</b> objects (<b>%2</b> bytes)")
            .arg(QLatin1String(Count), QLatin1String(Size));
    };
    const auto diskFree = [](const char *Size) {
        return QStringLiteral("<cE6E6E6><b>%1</b></c> Free").arg(QLatin1String(Size));
    };
    // Sizes as the list's size column writes them, so the summary and the rows agree.
    QTest::newRow("none") << 0 << quint64(0) << folderInfo("0", "0 B") << selection("0", "0")
                          << diskFree("0 B");
    // Sizes below one kilobyte are written in bytes, as "1 B".
    QTest::newRow("one") << 1 << quint64(1) << folderInfo("1", "1 B") << selection("1", "1")
                         << diskFree("1 B");
    // Kilobytes here are 1024 bytes, truncated: 300000 / 1024 = 292.97 gives "292 KB". Likewise
    // 1,000,000 / 1024 = 976.56 still gives "976 KB". The selection text keeps exact grouped
    // bytes.
    QTest::newRow("300,000") << 3 << quint64(300000) << folderInfo("3", "292 KB") << selection("3", "300,000")
                             << diskFree("292 KB");
    // Counts in the folder line are not grouped: 999999 stays "999999", while the selection bytes
    // read "999,999".
    QTest::newRow("999,999") << 999999 << quint64(999999) << folderInfo("999999", "976 KB")
                             << selection("999999", "999,999") << diskFree("976 KB");
    QTest::newRow("a million") << 1000000 << quint64(1000000) << folderInfo("1000000", "976 KB")
                               << selection("1000000", "1,000,000") << diskFree("976 KB");
    // 2^40 bytes is exactly 1024^4, which is shown as "1.00 TB" with two decimals.
    QTest::newRow("2^40 bytes") << 1000000 << (quint64(1) << 40) << folderInfo("1000000", "1.00 TB")
                                << selection("1000000", "1,099,511,627,776") << diskFree("1.00 TB");
}

void tst_KVPaneRules::countTexts()
{
    // Only count and bytes are fetched. Each QTEST compares its result with the named column of
    // the current row.
    QFETCH(int, count);
    QFETCH(quint64, bytes);
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    const QString colour = QStringLiteral("E6E6E6");
    QTEST(KVPaneTexts::FolderInfoText(count, count, bytes, colour, c), "folderInfo");
    QTEST(KVPaneTexts::SelectionText(count, bytes, false, c), "selection");
    // DiskInfoShort gets the same colour and locale, and its size text must match the folder
    // line's.
    QTEST(KVPaneTexts::DiskInfoShort(bytes, colour, c), "diskFree");
}

QTEST_MAIN(tst_KVPaneRules)
#include "tst_KVPaneRules.moc"
