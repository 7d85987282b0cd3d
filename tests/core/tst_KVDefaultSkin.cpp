// The default skin "black" that ships beside the program: the reader takes it without complaint,
// every key the program reads is there, and every picture it names loads with a usable size.

#include "core/KVFileSkin.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace {
const QString Folder = QStringLiteral(KV_SOURCE_DIR "/data/skin/black");

// Every colour and number the panes and the main window read, by group.
const QStringList ColourKeys{// reader fields
                             "lfoldersubtext1", "ldisksubtext1", "lfilesubtext1", "mmainback", "mmaintext",
                             "mmainoverback", "mmainover", "mback", "mtext", "mdivider", "mborder",
                             "mdisabled", "mhighlight", "mover", "mrback", "mrtext", "mrover", "lframelocal",
                             "lframearc", "lframeftp", "lframenet", "lframeinactive", "lframetree",
                             "ldrivesback", "ldrivestext", "ldriveshot", "ldrivesframe", "lfolderdivider",
                             // pane, address bar, tabs, information bars, remote log
                             "lback", "laback", "latext", "laover", "lacurr", "ladivider", "lafocus",
                             "tabback", "tabtext", "tabhot", "tabactive", "lfolderback", "lfoldertext",
                             "lselinfotext", "lfileback", "lfiletext", "ftplogback", "ftplogtext",
                             // main window
                             "tbtext", "vbback", "bbtext", "bbkeytext", "bbover"};
const QStringList NumberKeys{"lframewidth", "tbheight", "tbtopoffset", "tbbtnwidth", "tbbtnheight"};

struct TPicture
{
    const char *Key;
    QSize Size; // an empty size only asks for a picture
};
const TPicture Pictures[] = {{"scrollbg", {}},
                             {"scrollbtn", {}},
                             {"scrollthumb", {}},
                             {"labtnimgs", {}},
                             {"tabimgs", {}},
                             {"tabbtnimgs", {}},
                             {"tbbackimg", {}},
                             {"vbthumb", {}},
                             {"vbbtnimgs", {144, 16}},
                             {"vbbtnoverimgs", {144, 16}},
                             {"vbwfimgunset", {80, 16}},
                             {"vbwfimgover", {80, 16}},
                             {"vbwfimgset", {80, 16}},
                             {"bbdividerimg", {}},
                             {"bbbackimg", {}}};
} // namespace

class tst_KVDefaultSkin : public QObject
{
    Q_OBJECT
private slots:
    void loadsWithoutComplaint()
    {
        TKVFileSkin Skin;
        int Complaints = 0;
        Skin.OnInvalidSkin = [&](const QString &) { ++Complaints; };
        Skin.LoadFromFile(Folder + "/conf.ini");
        QCOMPARE(Complaints, 0);
        QCOMPARE(QDir(Skin.SkinPath), QDir(Folder));
        for (const QString &Key : ColourKeys) {
            // A key that is missing or malformed gives the caller's default: ask with two.
            QVERIFY2(Skin.GetColor(Key, 0x123456) == Skin.GetColor(Key, 0x654321), qPrintable(Key));
            QCOMPARE(Skin.GetString(Key, QString()).size(), 6);
        }
        for (const QString &Key : NumberKeys)
            QVERIFY2(Skin.GetInteger(Key, -1) > 0, qPrintable(Key));
        // Menu text must stand out from the menu background.
        QVERIFY(Skin.mtext != Skin.mback && Skin.mmaintext != Skin.mmainback);
    }

    void picturesLoad()
    {
        TKVFileSkin Skin;
        Skin.LoadFromFile(Folder + "/conf.ini");
        for (const TPicture &P : Pictures) {
            const QString Name = Skin.GetString(QString::fromLatin1(P.Key), QString());
            QVERIFY2(!Name.isEmpty(), P.Key);
            const QImage Img(Skin.SkinPath + '/' + Name);
            QVERIFY2(!Img.isNull(), qPrintable(Name));
            QVERIFY2(Img.hasAlphaChannel(), qPrintable(Name));
            if (!P.Size.isEmpty()) QCOMPARE(Img.size(), P.Size);
        }
        // The arrow picture is two frames side by side; the tab picture three bands of 24 rows; the
        // tab buttons four columns and two rows; the address buttons two halves of two states.
        const auto Picture = [&](const char *Key) {
            return QImage(Skin.SkinPath + '/' + Skin.GetString(Key, QString()));
        };
        QCOMPARE(Picture("scrollbtn").width(), 2 * Picture("scrollbtn").height());
        QCOMPARE(Picture("scrollthumb").height(), 24);
        QCOMPARE(Picture("tabimgs").height(), 3 * 24);
        QVERIFY(Picture("tabimgs").width() >= 15);
        QCOMPARE(Picture("tabbtnimgs").width() % 4, 0);
        QCOMPARE(Picture("tabbtnimgs").height() % 2, 0);
        QCOMPARE(Picture("labtnimgs").width() % 2, 0);
        QCOMPARE(Picture("tbbackimg").height(), Skin.GetInteger("tbheight", 51));
        QVERIFY(!QImage(Skin.SkinPath + "/tb_noimage.png").isNull());
    }
};

QTEST_MAIN(tst_KVDefaultSkin)
#include "tst_KVDefaultSkin.moc"
