/*
 * Tests the receiving side, in three parts. First come the decoders that turn uri-lists, other
 * desktops' clipboard formats and name maps back into local paths. Next is the choice of drop
 * effect from the held keys and the offered effects. Last is TKVDropFileTarget registered on a
 * widget, driven either through direct DragEnter, DragOver, Drop and DragLeave calls or by sending
 * Qt drag events to that widget. The target reports through OnEnter, OnDragOver, OnDrop and
 * OnLeave, OnGetDropEffect can override its choice, and Files and MappedNames keep what was last
 * read.
 */
#include "shell/KVDropTarget.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestWait.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSysInfo>
#include <QtTest>

namespace {
// These are the three effects a drag offers when it allows copy, move and link.
const quint32 AllEffects = KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link;
const TDragTypes AllTypes = DragTypeBit(dtCopy) | DragTypeBit(dtMove) | DragTypeBit(dtLink);

// Builds mime data that carries nothing but a uri-list of the given paths.
std::unique_ptr<QMimeData> fileData(const QStringList &Files)
{
    auto Data = std::make_unique<QMimeData>();
    Data->setData(KVMimeFormat::UriList, KVEncodeUriList(Files));
    return Data;
}

// Records what the target reports, in order.
struct TEventLog
{
    // Each handler appends its name, so the list shows both which handlers fired and in what
    // order.
    QStringList Events;
    // Holds the effect as the latest enter, over or drop handler received it.
    quint32 LastEffect = 0;
    void hook(TKVDropTarget &Target)
    {
        Target.OnEnter = [this](QObject *, TKVShiftState, QPoint &, quint32 &Effect) {
            Events << "enter";
            LastEffect = Effect;
        };
        Target.OnDragOver = [this](QObject *, TKVShiftState, QPoint &, quint32 &Effect) {
            Events << "over";
            LastEffect = Effect;
        };
        Target.OnDrop = [this](QObject *, TKVShiftState, QPoint &, quint32 &Effect) {
            Events << "drop";
            LastEffect = Effect;
        };
        Target.OnLeave = [this](QObject *) { Events << "leave"; };
    }
};
} // namespace

class tst_KVDropTarget : public QObject
{
    Q_OBJECT
private slots:
    void decodeUriList_data();
    void decodeUriList();
    void roundTrip_data();
    void roundTrip();
    void gnomeAndNautilusFormats();
    void nameMap_data();
    void nameMap();
    void keyEffect_data();
    void keyEffect();
    void dragTypesAndScroll();
    void paste_data();
    void paste();
    void syntheticDrag();
    void foreignFormatsRefused();
    void ownSourceVeto();
    void autoScroll();
    void registration();
};

void tst_KVDropTarget::decodeUriList_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("files");
    // Lines may end in CR LF or LF alone, and the final break is optional.
    QTest::newRow("CR LF lines") << QByteArray("file:///a/b\r\nfile:///c\r\n") << QStringList{"/a/b", "/c"};
    QTest::newRow("LF only, no final break") << QByteArray("file:///a\nfile:///c") << QStringList{"/a", "/c"};
    // Lines that start with # and blank lines are skipped.
    QTest::newRow("comments and blanks") << QByteArray("# note\r\n\r\nfile:///a\r\n") << QStringList{"/a"};
    // Both localhost and this machine's own host name count as local, and the path part is still
    // unescaped.
    QTest::newRow("localhost") << QByteArray("file://localhost/a%20b") << QStringList{"/a b"};
    QTest::newRow("this machine") << ("file://" + QSysInfo::machineHostName().toUtf8() + "/a")
                                  << QStringList{"/a"};
    // The single-slash form and an upper-case scheme are both accepted.
    QTest::newRow("short form") << QByteArray("file:/a") << QStringList{"/a"};
    QTest::newRow("upper-case scheme") << QByteArray("FILE:///a") << QStringList{"/a"};
    // A URL with any other host is dropped, but the rest of the list is still read.
    QTest::newRow("other host refused")
        << QByteArray("file://elsewhere.example/a\r\nfile:///b") << QStringList{"/b"};
    QTest::newRow("web and sftp refused")
        << QByteArray("https://x.example/a\r\nsftp://h/b\r\nfile:///c") << QStringList{"/c"};
    // A file URL with no absolute path is skipped.
    QTest::newRow("relative refused") << QByteArray("file:a\r\nfile:///c") << QStringList{"/c"};
    // An escaped zero byte discards that one entry.
    QTest::newRow("zero byte refused") << QByteArray("file:///a%00b\r\nfile:///c") << QStringList{"/c"};
    // A Latin-1 name keeps its byte, so it names its own file and not the UTF-8 one.
    QTest::newRow("not UTF-8 kept apart")
        << QByteArray("file:///caf%E9\r\nfile:///caf%C3%A9")
        << QStringList{KVDecodeName(QByteArray("/caf\xE9")), QString::fromUtf8("/caf\xC3\xA9")};
    // An unescaped # ends the path, so a # that is part of a name must arrive as %23.
    QTest::newRow("raw hash starts a fragment") << QByteArray("file:///a#b") << QStringList{"/a"};
    // A bare path has no scheme, so it is not read as a file at all.
    QTest::newRow("plain path is not a URL") << QByteArray("/etc/passwd") << QStringList{};
}

void tst_KVDropTarget::decodeUriList()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, files);
    QCOMPARE(KVDecodeUriList(text), files);
}

void tst_KVDropTarget::roundTrip_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("space") << "/x/a b.txt";
    // The name holds both a literal "%25" and a lone %, so each % must be escaped for the name to
    // come back unchanged.
    QTest::newRow("percent") << "/x/100%25 %";
    QTest::newRow("hash and question mark") << "/x/#1?.txt";
    // The CR and LF inside the name must be escaped, or they would split the entry across lines.
    QTest::newRow("newline and CR") << "/x/two\nlines\r";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/x/\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9");
    QTest::newRow("leading dash") << "/x/-rf";
    // A name built from bytes that are not UTF-8 must survive encoding and decoding byte for byte.
    QTest::newRow("raw bytes") << KVDecodeName(QByteArray("/x/caf\xE9\xFF"));
}

void tst_KVDropTarget::roundTrip()
{
    QFETCH(QString, path);
    // Pairing each path with /y shows that a hard name neither breaks nor merges into the entry
    // after it.
    QCOMPARE(KVDecodeUriList(KVEncodeUriList({path, "/y"})), (QStringList{path, "/y"}));
    QStringList Files;
    // A cut is written with the "cut" header, and the decoder reports that header as Move.
    QCOMPARE(KVDecodeGnomeCopiedFiles(KVEncodeGnomeCopiedFiles({path}, true), Files), KVDropEffect::Move);
    QCOMPARE(Files, QStringList{path});
}

void tst_KVDropTarget::gnomeAndNautilusFormats()
{
    QStringList Files;
    // The decoder fills Files through its reference argument and returns the effect, and a
    // trailing LF is allowed.
    QCOMPARE(KVDecodeGnomeCopiedFiles("copy\nfile:///a\nfile:///b\n", Files), KVDropEffect::Copy);
    QCOMPARE(Files, (QStringList{"/a", "/b"}));
    QCOMPARE(KVDecodeGnomeCopiedFiles("cut\r\nfile:///a\r\n", Files), KVDropEffect::Move);
    QCOMPARE(Files, QStringList{"/a"});
    // An unknown header returns None and also clears Files, which had held "/a" from the call
    // before.
    QCOMPARE(KVDecodeGnomeCopiedFiles("link\nfile:///a", Files), KVDropEffect::None);
    QVERIFY(Files.isEmpty());

    // The newer text form needs its marker line first, followed by the operation and then the
    // URLs.
    QCOMPARE(KVDecodeNautilusText("x-special/nautilus-clipboard\ncut\nfile:///a%20b\n", Files),
             KVDropEffect::Move);
    QCOMPARE(Files, QStringList{"/a b"});
    // Without the marker the text is refused, even though its other lines match.
    QCOMPARE(KVDecodeNautilusText("just some text\ncut\nfile:///a", Files), KVDropEffect::None);
    QVERIFY(Files.isEmpty());

    // An empty name ends a name map, so a map with a hole no longer pairs up with its files.
    QCOMPARE(KVDecodeNameMap(QByteArray("a\0\0\0\0\0b\0\0\0", 10)), QStringList{"a"});
    // The closing terminator of the list may be missing: the data runs out after the second name's
    // end, and both names are still read.
    QCOMPARE(KVDecodeNameMap(QByteArray("a\0\0\0b\0\0\0", 8)), (QStringList{"a", "b"}));
}

void tst_KVDropTarget::nameMap_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("mapped");
    const QStringList Two{"/s/a", "/s/b"};
    // Names are not URL-encoded in the map, so a space, % and # pass through as they are.
    QTest::newRow("pairs") << Two << QStringList{"x y", "%#z"} << QStringList{"x y", "%#z"};
    // When the names do not pair up with the files, the whole map is dropped but the files are
    // still taken.
    QTest::newRow("too few") << Two << QStringList{"x"} << QStringList{};
    // A single bad name empties the whole map, not just its own entry.
    QTest::newRow("slash") << Two << QStringList{"ok", "../etc/x"} << QStringList{};
    QTest::newRow("dot-dot") << Two << QStringList{"ok", ".."} << QStringList{};
    QTest::newRow("absolute") << Two << QStringList{"/etc/passwd", "ok"} << QStringList{};
}

void tst_KVDropTarget::nameMap()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(QStringList, mapped);
    auto Data = fileData(files);
    Data->setData(KVMimeFormat::FileNameMap, KVEncodeNameMap(names));
    QWidget W;
    W.resize(200, 200);
    TKVDropFileTarget Target;
    Target.DragTypes = AllTypes;
    Target.Register(&W);
    Target.DragEnter(Data.get(), 0, {100, 100}, AllEffects);
    // A drop with no keys held and every effect offered is taken as a copy.
    QCOMPARE(Target.Drop(Data.get(), 0, {100, 100}, AllEffects), KVDropEffect::Copy);
    QCOMPARE(Target.Files, files);
    QCOMPARE(Target.MappedNames, mapped);
}

void tst_KVDropTarget::keyEffect_data()
{
    QTest::addColumn<uint>("shift");
    QTest::addColumn<uint>("offered");
    QTest::addColumn<uint>("effect");
    const uint S = KVShift::Shift, C = KVShift::Ctrl;
    // No key means copy, Shift means move, and Shift with Ctrl means link; Ctrl alone keeps copy.
    QTest::newRow("no key: copy") << 0u << uint(AllEffects) << uint(KVDropEffect::Copy);
    QTest::newRow("Shift: move") << S << uint(AllEffects) << uint(KVDropEffect::Move);
    QTest::newRow("Shift+Ctrl: link") << (S | C) << uint(AllEffects) << uint(KVDropEffect::Link);
    QTest::newRow("Ctrl alone: copy") << C << uint(AllEffects) << uint(KVDropEffect::Copy);
    // When the chosen effect is not offered, the choice falls back toward copy: link to move, move
    // to copy. With only one effect offered, that one is used.
    QTest::newRow("Shift+Ctrl without link: move")
        << (S | C) << uint(KVDropEffect::Copy | KVDropEffect::Move) << uint(KVDropEffect::Move);
    QTest::newRow("Shift without move: copy")
        << S << uint(KVDropEffect::Copy | KVDropEffect::Link) << uint(KVDropEffect::Copy);
    QTest::newRow("only link offered") << 0u << uint(KVDropEffect::Link) << uint(KVDropEffect::Link);
    QTest::newRow("nothing offered") << S << 0u << 0u;
}

void tst_KVDropTarget::keyEffect()
{
    QFETCH(uint, shift);
    QFETCH(uint, offered);
    QFETCH(uint, effect);
    QCOMPARE(KVChooseDropEffect(shift, offered), quint32(effect));
}

void tst_KVDropTarget::dragTypesAndScroll()
{
    QWidget W;
    W.resize(300, 200);
    TKVDropFileTarget Target;
    Target.Register(&W);
    Target.DragTypes = DragTypeBit(dtMove);
    // Only move is accepted, whatever the keys.
    QCOMPARE(Target.GetValidDropEffect(0, {150, 100}, AllEffects), KVDropEffect::Move);
    QCOMPARE(Target.GetValidDropEffect(KVShift::Ctrl, {150, 100}, AllEffects), KVDropEffect::Move);
    QCOMPARE(Target.GetValidDropEffect(0, {150, 100}, KVDropEffect::Copy), KVDropEffect::None);

    Target.DragTypes = AllTypes;
    Target.ScrollDirections = TKVDropTarget::sdVertical;
    // In the 300 by 200 widget, y of 10 and y of 185 lie near the top and bottom edges, so Scroll
    // is added to the effect. A point near the left edge adds nothing while only vertical
    // scrolling is on.
    QCOMPARE(Target.GetValidDropEffect(0, {150, 10}, AllEffects), KVDropEffect::Copy | KVDropEffect::Scroll);
    QCOMPARE(Target.GetValidDropEffect(0, {150, 185}, AllEffects), KVDropEffect::Copy | KVDropEffect::Scroll);
    QCOMPARE(Target.GetValidDropEffect(0, {10, 100}, AllEffects), KVDropEffect::Copy); // not horizontal
    Target.ScrollDirections |= TKVDropTarget::sdHorizontal;
    // Once horizontal scrolling is turned on, x of 290 lies near the right edge and adds Scroll.
    QCOMPARE(Target.GetValidDropEffect(0, {290, 100}, AllEffects), KVDropEffect::Copy | KVDropEffect::Scroll);

    // A handler decides alone, over what the drag types leave.
    quint32 Given = 0;
    Target.DragTypes = DragTypeBit(dtCopy) | DragTypeBit(dtLink);
    Target.OnGetDropEffect = [&](QObject *, TKVShiftState, QPoint &, quint32 &Effect) {
        Given = Effect;
        Effect = KVDropEffect::Link;
    };
    QCOMPARE(Target.GetValidDropEffect(0, {150, 10}, AllEffects), KVDropEffect::Link);
    // The handler receives every effect that DragTypes leaves of those offered, not the key's
    // choice, and no Scroll bit even though y of 10 lies in the scroll zone. Its answer is
    // returned as it is.
    QCOMPARE(Given, KVDropEffect::Copy | KVDropEffect::Link);
}

void tst_KVDropTarget::paste_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::addColumn<uint>("effect");
    QTest::addColumn<QStringList>("files");
    const QByteArray Uris = KVEncodeUriList({"/p/a b", "/p/c"});
    const QStringList Both{"/p/a b", "/p/c"};
    // Each row sets clipboard formats paired with their blocks, and the expected result uses 1 for
    // copy and 2 for move.
    QTest::newRow("ours, cut") << QStringList{KVMimeFormat::UriList, KVMimeFormat::DropEffect}
                               << QList<QByteArray>{Uris, KVEncodeDropEffect(2)} << 2u << Both;
    QTest::newRow("uri-list alone copies")
        << QStringList{KVMimeFormat::UriList} << QList<QByteArray>{Uris} << 1u << Both;
    // An effect block of 0 is read as a copy.
    QTest::newRow("effect 0 copies") << QStringList{KVMimeFormat::UriList, KVMimeFormat::DropEffect}
                                     << QList<QByteArray>{Uris, KVEncodeDropEffect(0)} << 1u << Both;
    // The GNOME "cut" header makes the paste a move even though a uri-list is present too.
    QTest::newRow("GNOME cut") << QStringList{KVMimeFormat::UriList, KVMimeFormat::GnomeCopiedFiles}
                               << QList<QByteArray>{Uris, "cut\nfile:///p/a%20b\nfile:///p/c"} << 2u << Both;
    QTest::newRow("GNOME copy only") << QStringList{KVMimeFormat::GnomeCopiedFiles}
                                     << QList<QByteArray>{"copy\nfile:///p/c"} << 1u << QStringList{"/p/c"};
    QTest::newRow("newer GNOME text")
        << QStringList{KVMimeFormat::PlainText}
        << QList<QByteArray>{"x-special/nautilus-clipboard\ncut\nfile:///p/c\n"} << 2u << QStringList{"/p/c"};
    QTest::newRow("KDE cut") << QStringList{KVMimeFormat::UriList, KVMimeFormat::KdeCutSelection}
                             << QList<QByteArray>{Uris, "1"} << 2u << Both;
    QTest::newRow("KDE copy") << QStringList{KVMimeFormat::UriList, KVMimeFormat::KdeCutSelection}
                              << QList<QByteArray>{Uris, "0"} << 1u << Both;
    // Text without the marker line yields no files, returns 0 and leaves Files as "keep",
    // untouched.
    QTest::newRow("plain text is no file")
        << QStringList{KVMimeFormat::PlainText} << QList<QByteArray>{"/p/a b"} << 0u << QStringList{"keep"};
    // A uri-list holding only web links also returns 0, but it empties Files instead of keeping
    // them.
    QTest::newRow("web links only") << QStringList{KVMimeFormat::UriList}
                                    << QList<QByteArray>{"https://x.example/a\r\n"} << 0u << QStringList{};
}

void tst_KVDropTarget::paste()
{
    QFETCH(QStringList, formats);
    QFETCH(QList<QByteArray>, blocks);
    QFETCH(uint, effect);
    QFETCH(QStringList, files);
    auto *Data = new QMimeData; // the clipboard takes it
    for (int i = 0; i < formats.size(); ++i)
        Data->setData(formats[i], blocks[i]);
    QGuiApplication::clipboard()->setMimeData(Data);
    TKVDropFileTarget Target;
    // Both lists are preset so that the test can see what a paste replaces.
    Target.Files = {"keep"};
    Target.MappedNames = {"m"};
    QCOMPARE(Target.PasteFromClipboard(), quint32(effect));
    QCOMPARE(Target.Files, files);
    QCOMPARE(Target.MappedNames, QStringList{"m"}); // a paste never touches the name map
}

void tst_KVDropTarget::syntheticDrag()
{
    QWidget W;
    W.resize(200, 200);
    TKVDropFileTarget Target;
    Target.DragTypes = AllTypes;
    // GetDataOnEnter makes the target read Files while the drag enters, not only when it drops.
    Target.GetDataOnEnter = true;
    Target.Register(&W);
    // Register turns on drops for the widget.
    QVERIFY(W.acceptDrops());
    TEventLog Log;
    Log.hook(Target);
    QStringList FilesAtEnter;
    // This replaces the logging enter handler, so it appends "enter" itself to keep the log in
    // order.
    Target.OnEnter = [&](QObject *, TKVShiftState, QPoint &, quint32 &) {
        Log.Events << "enter";
        FilesAtEnter = Target.Files;
    };

    auto Data = fileData({"/s/a", "/s/b"});
    const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent Enter(QPoint(100, 100), Offered, Data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &Enter);
    QVERIFY(Enter.isAccepted());
    QCOMPARE(FilesAtEnter, (QStringList{"/s/a", "/s/b"})); // read on entering

    QDragMoveEvent Move(QPoint(100, 100), Offered, Data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&W, &Move);
    QVERIFY(Move.isAccepted());
    // Shift chooses Move, and the target writes it back to the event as its drop action.
    QCOMPARE(Move.dropAction(), Qt::MoveAction);

    QDropEvent Drop(QPointF(100, 100), Offered, Data.get(), Qt::NoButton,
                    Qt::ShiftModifier | Qt::ControlModifier);
    QCoreApplication::sendEvent(&W, &Drop);
    QVERIFY(Drop.isAccepted());
    // Shift with Ctrl chooses Link.
    QCOMPARE(Drop.dropAction(), Qt::LinkAction);
    QCOMPARE(Log.Events, (QStringList{"enter", "over", "drop"}));
    QCOMPARE(Log.LastEffect, KVDropEffect::Link);
    QCOMPARE(Target.Files, (QStringList{"/s/a", "/s/b"})); // kept for the owner after the drop

    // Entering again and leaving clears what was read.
    QDragEnterEvent Again(QPoint(50, 50), Offered, Data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&W, &Again);
    QDragLeaveEvent Leave;
    // The second enter reads the files again, and the leave then clears them.
    QCoreApplication::sendEvent(&W, &Leave);
    QVERIFY(Target.Files.isEmpty());
    QCOMPARE(Log.Events.last(), QString("leave"));
}

void tst_KVDropTarget::foreignFormatsRefused()
{
    QWidget W;
    W.resize(200, 200);
    TKVDropFileTarget Target;
    Target.DragTypes = AllTypes;
    Target.Register(&W);
    TEventLog Log;
    Log.hook(Target);
    // Shared pointers let the initializer list below copy both objects.
    auto Text = std::make_shared<QMimeData>();
    Text->setText("selected text");
    auto Web = std::make_shared<QMimeData>();
    Web->setData(KVMimeFormat::UriList, "https://x.example/page\r\n");
    // Neither plain text nor a uri-list of web pages carries a local file, so enter, move and drop
    // are all refused and no handler fires, not even leave.
    for (const auto &Data : {Text, Web}) {
        QDragEnterEvent Enter(QPoint(100, 100), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&W, &Enter);
        QVERIFY(!Enter.isAccepted());
        QDragMoveEvent Move(QPoint(100, 100), Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&W, &Move);
        QVERIFY(!Move.isAccepted());
        QDropEvent Drop(QPointF(100, 100), Qt::CopyAction, Data.get(), Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&W, &Drop);
        QVERIFY(!Drop.isAccepted());
    }
    QVERIFY(Log.Events.isEmpty());
}

void tst_KVDropTarget::ownSourceVeto()
{
    QWidget W;
    W.resize(200, 200);
    TKVDropFileTarget Target;
    Target.DragTypes = AllTypes;
    Target.Register(&W);
    TEventLog Log;
    Log.hook(Target);
    TKVDropFileSource Source;
    Source.Files = {"/own/a"};
    Source.MappedNames = {"renamed"};
    Source.DragTypes = AllTypes;
    bool Veto = true;
    // The source's OnDrop decides through ContinueDrop whether the drop may go ahead.
    Source.OnDrop = [&](QObject *, TDragType, bool &ContinueDrop) { ContinueDrop = !Veto; };
    // The target sees the source's own mime data, which is how it reaches the source's veto.
    TKVSourceMimeData Data(&Source);

    Target.DragEnter(&Data, 0, {100, 100}, AllEffects);
    QCOMPARE(Target.Drop(&Data, 0, {100, 100}, AllEffects), KVDropEffect::None);
    // A vetoed drop returns None, and the target reports a leave in place of a drop.
    QCOMPARE(Log.Events, (QStringList{"enter", "leave"})); // cancelled: no drop, the drag leaves

    Veto = false;
    Source.DragTypes = DragTypeBit(dtCopy);
    Target.DragEnter(&Data, 0, {100, 100}, AllEffects);
    // The source allows no move: a move drop is refused by the source.
    QCOMPARE(Target.Drop(&Data, KVShift::Shift, {100, 100}, AllEffects), KVDropEffect::None);
    Target.DragEnter(&Data, 0, {100, 100}, AllEffects);
    // A drop from the program's own source also carries over the source's mapped names.
    QCOMPARE(Target.Drop(&Data, 0, {100, 100}, AllEffects), KVDropEffect::Copy);
    QCOMPARE(Target.Files, QStringList{"/own/a"});
    QCOMPARE(Target.MappedNames, QStringList{"renamed"});
}

void tst_KVDropTarget::autoScroll()
{
    QListWidget List;
    List.resize(200, 120);
    // Two hundred items in a 120-pixel list leave room to scroll, and starting at 50 leaves room
    // to scroll up.
    for (int i = 0; i < 200; ++i)
        List.addItem(QString::number(i));
    List.show();
    List.verticalScrollBar()->setValue(50);
    TKVDropFileTarget Target;
    Target.DragTypes = AllTypes;
    Target.Register(&List);
    auto Data = fileData({"/s/a"});
    Target.DragEnter(Data.get(), 0, {100, 60}, AllEffects);
    // A point in the middle of the list starts no scrolling.
    Target.DragOver(0, {100, 60}, AllEffects);
    QVERIFY(!Target.IsAutoScrolling());
    // A point near the top edge starts auto-scrolling.
    Target.DragOver(0, {100, 10}, AllEffects);
    QVERIFY(Target.IsAutoScrolling());
    // Falling below 49 means more than one line scrolled up from 50.
    KV_TRY_VERIFY(List.verticalScrollBar()->value() < 49); // a line every 100 ms
    Target.DragLeave();
    // DragLeave stops the scrolling.
    QVERIFY(!Target.IsAutoScrolling());
}

void tst_KVDropTarget::registration()
{
    QWidget A, B;
    auto Target = std::make_unique<TKVDropFileTarget>();
    Target->Register(&A);
    // Registering the same widget twice leaves it registered.
    Target->Register(&A);
    QVERIFY(Target->IsRegistered());
    QVERIFY(A.acceptDrops());
    // Registering on B moves the target there, and A is released.
    Target->Register(&B);
    QCOMPARE(Target->Control(), &B);
    QVERIFY(!A.acceptDrops()); // the first is given back as it was
    QVERIFY(B.acceptDrops());
    {
        // A control that dies first leaves a target that unregisters quietly.
        auto C = std::make_unique<QWidget>();
        // C is destroyed while the target is still registered on it, so resetting the target must
        // not touch C.
        Target->Register(C.get());
    }
    Target.reset();
    // Destroying the target switches drops off again for the widget it was last registered on.
    QVERIFY(!B.acceptDrops());
}

QTEST_MAIN(tst_KVDropTarget)
#include "tst_KVDropTarget.moc"
