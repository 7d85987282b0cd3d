/*
 * Checks how a drag or clipboard source turns local paths into the byte blocks other programs
 * read. The encoder functions are tested alone first, then TKVDropFileSource together with
 * TKVSourceMimeData, which takes its formats and data from the source's Files, MappedNames and
 * last feedback effect. Names set after the mime data was built still appear, and a block stored
 * with SetData overrides the rendered format of the same name. Drops are checked through
 * QueryContinueDrop and its OnDrop handler, and copies and cuts through the application clipboard.
 */
#include "shell/KVDropSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

class tst_KVDropSource : public QObject
{
    Q_OBJECT
private slots:
    void uriList_data();
    void uriList();
    void gnomeCopiedFiles();
    void nameMapAndEffectBlocks();
    void dragResult_data();
    void dragResult();
    void queryContinueDrop_data();
    void queryContinueDrop();
    void renderedFormats();
    void storedDataWins();
    void imageAndFormatLimits();
    void clipboard();
};

void tst_KVDropSource::uriList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("two files") << QStringList{"/data/a.txt", "/data/b.txt"}
                               << QByteArray("file:///data/a.txt\r\nfile:///data/b.txt\r\n");
    QTest::newRow("space") << QStringList{"/x/a b"} << QByteArray("file:///x/a%20b\r\n");
    // % must become %25 and # must become %23, or a reader would take them for an escape and a
    // fragment start.
    QTest::newRow("percent and hash") << QStringList{"/x/100%#1"} << QByteArray("file:///x/100%25%231\r\n");
    QTest::newRow("newline") << QStringList{"/x/line\nbreak"} << QByteArray("file:///x/line%0Abreak\r\n");
    // The é is two UTF-8 bytes, C3 and A9, and each byte is escaped on its own.
    QTest::newRow("non-ASCII as UTF-8 bytes") << QStringList{QString::fromUtf8("/x/\xC3\xA9t\xC3\xA9")}
                                              << QByteArray("file:///x/%C3%A9t%C3%A9\r\n");
    QTest::newRow("backslash is a name character")
        << QStringList{"/x/a\\b"} << QByteArray("file:///x/a%5Cb\r\n");
    // No files gives an empty block, not a lone line break.
    QTest::newRow("none") << QStringList{} << QByteArray();
}

void tst_KVDropSource::uriList()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, expected);
    QCOMPARE(KVEncodeUriList(files), expected);
}

void tst_KVDropSource::gnomeCopiedFiles()
{
    const QStringList Files{"/d/a b", "/d/c"};
    // The first line names the operation, copy or cut, and then comes one URL per line; lines end
    // in LF only and there is no final break, unlike the uri-list.
    QCOMPARE(KVEncodeGnomeCopiedFiles(Files, false), QByteArray("copy\nfile:///d/a%20b\nfile:///d/c"));
    QCOMPARE(KVEncodeGnomeCopiedFiles(Files, true), QByteArray("cut\nfile:///d/a%20b\nfile:///d/c"));
}

void tst_KVDropSource::nameMapAndEffectBlocks()
{
    // Each character takes two bytes, low byte first, and each name ends in two zero bytes, with
    // two more closing the list: "abc" is 6+2, "de" 4+2, "f" 2+2, plus 2, which makes 20.
    QCOMPARE(KVEncodeNameMap({"abc", "de", "f"}), QByteArray("a\0b\0c\0\0\0d\0e\0\0\0f\0\0\0\0\0", 20));
    // The effect is written as four bytes, low byte first, so 0x80000001 puts 01 first and 80
    // last.
    QCOMPARE(KVEncodeDropEffect(2), QByteArray("\x02\0\0\0", 4));
    QCOMPARE(KVEncodeDropEffect(0x80000001u), QByteArray("\x01\0\0\x80", 4));
}

void tst_KVDropSource::dragResult_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<uint>("allowed");
    QTest::addColumn<int>("result");
    const uint All = KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link;
    // KVDragResult reports 0 for copy, 1 for move, 2 for link and 3 for cancel, and a target move
    // counts as a move.
    QTest::newRow("copied") << int(Qt::CopyAction) << All << 0;
    QTest::newRow("moved") << int(Qt::MoveAction) << All << 1;
    QTest::newRow("target moved") << int(Qt::TargetMoveAction) << All << 1;
    QTest::newRow("linked") << int(Qt::LinkAction) << All << 2;
    QTest::newRow("cancelled") << int(Qt::IgnoreAction) << All << 3;
    // An action that the allowed mask lacks is reported as cancelled, the same as no action.
    QTest::newRow("move not allowed") << int(Qt::MoveAction) << uint(KVDropEffect::Copy) << 3;
}

void tst_KVDropSource::dragResult()
{
    QFETCH(int, done);
    QFETCH(uint, allowed);
    QFETCH(int, result);
    QCOMPARE(KVDragResult(Qt::DropAction(done), allowed), result);
}

void tst_KVDropSource::queryContinueDrop_data()
{
    QTest::addColumn<uint>("dragTypes");
    QTest::addColumn<uint>("effect");
    QTest::addColumn<bool>("veto");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("reportedType");
    // DragTypes holds DragTypeBit flags, while the effect passed to QueryContinueDrop uses
    // KVDropEffect bits.
    const uint All = DragTypeBit(dtCopy) | DragTypeBit(dtMove) | DragTypeBit(dtLink);
    QTest::newRow("copy") << All << uint(KVDropEffect::Copy) << false << true << int(dtCopy);
    // With both Copy and Move set, the drop is reported as a copy.
    QTest::newRow("copy bit wins") << All << uint(KVDropEffect::Copy | KVDropEffect::Move) << false << true
                                   << int(dtCopy);
    QTest::newRow("link") << All << uint(KVDropEffect::Link) << false << true << int(dtLink);
    // An effect that DragTypes does not allow drops nothing, and OnDrop is never called, so Seen
    // stays -1.
    QTest::newRow("move not allowed")
        << uint(DragTypeBit(dtCopy)) << uint(KVDropEffect::Move) << false << false << -1;
    QTest::newRow("no effect") << All << 0u << false << false << -1;
    // OnDrop still sees the move, but clearing ContinueDrop makes QueryContinueDrop return false.
    QTest::newRow("vetoed") << All << uint(KVDropEffect::Move) << true << false << int(dtMove);
}

void tst_KVDropSource::queryContinueDrop()
{
    QFETCH(uint, dragTypes);
    QFETCH(uint, effect);
    QFETCH(bool, veto);
    QFETCH(bool, dropped);
    QFETCH(int, reportedType);
    TKVDropFileSource Source;
    Source.DragTypes = dragTypes;
    int Seen = -1;
    Source.OnDrop = [&](QObject *, TDragType Type, bool &ContinueDrop) {
        Seen = Type;
        if (veto) ContinueDrop = false;
    };
    QCOMPARE(Source.QueryContinueDrop(effect), dropped);
    QCOMPARE(Seen, reportedType);
}

void tst_KVDropSource::renderedFormats()
{
    TKVDropFileSource Source;
    TKVSourceMimeData Empty(&Source);
    QVERIFY(Empty.formats().isEmpty()); // nothing to render without files

    Source.Files = {"/d/a", "/d/b", "/d/c"};
    // GiveFeedback records the effect that the drop-effect block then carries.
    Source.GiveFeedback(KVDropEffect::Move);
    TKVSourceMimeData Data(&Source);
    // Without mapped names there are exactly these two formats, with the uri-list first.
    QCOMPARE(Data.formats(), (QStringList{KVMimeFormat::UriList, KVMimeFormat::DropEffect}));
    QCOMPARE(Data.urls().size(), 3);
    QCOMPARE(Data.urls().at(0).toLocalFile(), QString("/d/a"));
    QCOMPARE(Data.data(KVMimeFormat::DropEffect), KVEncodeDropEffect(KVDropEffect::Move));
    QVERIFY(!Data.hasFormat(KVMimeFormat::FileNameMap)); // names must pair up with the files

    // Three names now pair with the three files. The same Data object lists the map, so formats
    // are worked out on each call rather than fixed at construction.
    Source.MappedNames = {"abc", "de", "f"};
    QVERIFY(Data.formats().contains(KVMimeFormat::FileNameMap));
    QCOMPARE(Data.data(KVMimeFormat::FileNameMap), KVEncodeNameMap(Source.MappedNames));
}

void tst_KVDropSource::storedDataWins()
{
    TKVDropFileSource Source;
    Source.Files = {"/d/a"};
    Source.SetData("application/x-other", "stored");
    // A stored uri-list replaces the one rendered from Files and is listed only once in formats().
    Source.SetData(KVMimeFormat::UriList, "file:///elsewhere\r\n");
    TKVSourceMimeData Data(&Source);
    QCOMPARE(Data.data("application/x-other"), QByteArray("stored"));
    QCOMPARE(Data.data(KVMimeFormat::UriList), QByteArray("file:///elsewhere\r\n"));
    QVERIFY(Data.formats().contains("application/x-other"));
    QCOMPARE(Data.formats().count(KVMimeFormat::UriList), 1);
}

void tst_KVDropSource::imageAndFormatLimits()
{
    TKVDropSource Source;
    Source.SetShowImage(true);
    QVERIFY(!Source.ShowImage()); // no image, nothing to show
    QImage Image(10, 10, QImage::Format_RGB32);
    Image.fill(Qt::black);
    Source.SetImage(Image);
    Source.SetShowImage(true);
    QVERIFY(Source.ShowImage());

    // Twenty-one formats are added, but only the first twenty are kept, so the last one, x/f20, is
    // the one left out.
    for (int i = 0; i < 21; ++i)
        Source.AddFormat(QString("x/f%1").arg(i));
    QCOMPARE(Source.Formats().size(), 20);
    QVERIFY(!Source.Formats().contains("x/f20"));
}

void tst_KVDropSource::clipboard()
{
    QClipboard *Clip = QGuiApplication::clipboard();
    Clip->setText("before");
    TKVDropFileSource Source;
    // With no files CopyToClipboard fails and leaves the clipboard text as it was.
    QVERIFY(!Source.CopyToClipboard());
    QCOMPARE(Clip->text(), QString("before"));

    Source.Files = {"/d/a b", "/d/c"};
    QVERIFY(Source.CopyToClipboard());
    QCOMPARE(Source.LastEffect, KVDropEffect::Copy);
    Source.Files.clear(); // rendered at once: the clipboard keeps the files
    const QMimeData *Copied = Clip->mimeData();
    QStringList Formats = Copied->formats();
    Formats.sort();
    // The list is sorted so that the comparison does not depend on format order.
    QCOMPARE(Formats,
             (QStringList{KVMimeFormat::DropEffect, KVMimeFormat::UriList, KVMimeFormat::GnomeCopiedFiles}));
    QCOMPARE(Copied->data(KVMimeFormat::UriList), QByteArray("file:///d/a%20b\r\nfile:///d/c\r\n"));
    QCOMPARE(Copied->data(KVMimeFormat::GnomeCopiedFiles), QByteArray("copy\nfile:///d/a%20b\nfile:///d/c"));
    // A copy writes effect 1, Copy.
    QCOMPARE(Copied->data(KVMimeFormat::DropEffect), KVEncodeDropEffect(1));

    Source.Files = {"/d/a"};
    QVERIFY(Source.CutToClipboard());
    const QMimeData *Cut = Clip->mimeData();
    // A cut writes effect 2, Move, and marks itself in each of the other formats as well: "1" in
    // the KDE block and "cut" as the GNOME header.
    QCOMPARE(Cut->data(KVMimeFormat::DropEffect), KVEncodeDropEffect(2));
    QCOMPARE(Cut->data(KVMimeFormat::KdeCutSelection), QByteArray("1"));
    QCOMPARE(Cut->data(KVMimeFormat::GnomeCopiedFiles), QByteArray("cut\nfile:///d/a"));
    QVERIFY(!Cut->hasFormat(KVMimeFormat::FileNameMap)); // name maps travel with drags only
}

QTEST_MAIN(tst_KVDropSource)
#include "tst_KVDropSource.moc"
