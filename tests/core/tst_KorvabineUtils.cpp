#include "core/KorvabineUtils.h"

#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QImage>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Korvabine;

class tst_KorvabineUtils : public QObject
{
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
    void strToSize_data();
    void strToSize();
    void trims_data();
    void trims();
    void splitCommand_data();
    void splitCommand();
    void replace_data();
    void replace();
    void explode_data();
    void explode();
    void fileName_data();
    void fileName();
    void clipboard();
    void autoComplete();
    void copyPNGImage();
    void folderPicker();
};

void tst_KorvabineUtils::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("signed") << "-17" << -17;
    QTest::newRow("leading blank and tab") << " \t7" << 7;
    QTest::newRow("digits then text") << "12abc" << 12;
    QTest::newRow("no digits") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("sign only") << "-" << -1;
    QTest::newRow("no hex") << "0x10" << 0;
    QTest::newRow("no octal") << "010" << 10;
    QTest::newRow("32 bits kept") << "4294967295" << -1;
    QTest::newRow("too large") << "99999999999" << -1;
    QTest::newRow("arabic-indic digits are no digits") << QString::fromUtf16(u"\u0663") << -1;
}

void tst_KorvabineUtils::strToInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(WStrToIntDef(text, -1), expected);
    QVERIFY(IsNum(u'0') && IsNum(u'9') && !IsNum(u'a') && !IsNum(QChar(0x0663)));
}

void tst_KorvabineUtils::strToSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("KB") << "1440 KB" << qint64(1474560);
    QTest::newRow("lower-case mb") << "10 mb" << qint64(10485760);
    QTest::newRow("GB glued") << "5GB" << qint64(5) * 1073741824;
    QTest::newRow("bare") << "1440" << qint64(1440);
    QTest::newRow("unit alone") << "GB" << qint64(0);
    QTest::newRow("None") << "None" << qint64(0);
    QTest::newRow("leading blank") << " 5 MB" << qint64(0);
    QTest::newRow("GB wins over MB") << "1 MB GB" << qint64(1073741824);
    QTest::newRow("overflow") << "99999999999999 GB" << qint64(0);
}

void tst_KorvabineUtils::strToSize()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(StrToSize(text), expected);
}

void tst_KorvabineUtils::trims_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("both");
    QTest::newRow("both sides") << "  abcd " << "  abcd" << "abcd";
    QTest::newRow("blanks only") << "   " << "" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("tabs are not blanks") << "\tx\t " << "\tx\t" << "\tx\t";
    QTest::newRow("inner blanks kept") << " a b " << " a b" << "a b";
}

void tst_KorvabineUtils::trims()
{
    QFETCH(QString, text);
    QFETCH(QString, right);
    QFETCH(QString, both);
    QString a = text, b = text;
    QCOMPARE(KVTrimRight(a), right);
    QCOMPARE(a, right);
    QCOMPARE(WTrim(b), both);
    QCOMPARE(b, both);
}

void tst_KorvabineUtils::splitCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("params");
    QTest::newRow("quoted path with blanks") << "\"/opt/My App/run\" -x \"a b\"" << "/opt/My App/run" << "-x \"a b\"";
    QTest::newRow("no blank, no quote") << "/usr/bin/kate" << "/usr/bin/kate" << "";
    QTest::newRow("blank separated") << "kate  file.txt " << "kate" << "file.txt";
    QTest::newRow("unclosed quote") << "\"/opt/a b" << "/opt/a b" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("leading blank") << " kate x" << "" << "kate x";
}

void tst_KorvabineUtils::splitCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, program);
    QFETCH(QString, params);
    QString p = "stale", q = "stale";
    SplitCommand(line, &p, &q);
    QCOMPARE(p, program);
    QCOMPARE(q, params);
    SplitCommand(line, nullptr, &q); // either output may be left out
    QCOMPARE(q, params);
}

void tst_KorvabineUtils::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");
    QTest::newRow("case ignored") << "$(programdir)/x;$(PROGRAMDIR)/y" << "$(PROGRAMDIR)" << "/opt/k" << "/opt/k/x;/opt/k/y";
    QTest::newRow("not found") << "abc" << "x" << "y" << "abc";
    QTest::newRow("no rescan of the replacement") << "aa" << "a" << "aa" << "aaaa";
    QTest::newRow("match at the end") << "xab" << "AB" << "-" << "x-";
    QTest::newRow("empty find") << "abc" << "" << "y" << "abc";
    QTest::newRow("empty text") << "" << "a" << "b" << "";
    const QString big = QString(3000, u'a') + "%P";
    QTest::newRow("longer than 2047 characters") << big << "%p" << QString(100, u'b') << QString(3000, u'a') + QString(100, u'b');
}

void tst_KorvabineUtils::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceStrW(text, find, with), expected);
}

void tst_KorvabineUtils::explode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty middle") << "a;;b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing") << "a;" << QStringList{"a", ""};
    QTest::newRow("empty text") << "" << QStringList{""};
    QTest::newRow("no separator") << "abc" << QStringList{"abc"};
}

void tst_KorvabineUtils::explode()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QStringList list{"old"};
    Explode(text, u';', list);
    QCOMPARE(list, items);
}

void tst_KorvabineUtils::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("remote") << "/pub/file.txt" << "file.txt";
    QTest::newRow("backslash") << "dir\\sub\\f" << "f";
    QTest::newRow("no separator") << "name" << "name";
    QTest::newRow("trailing separator kept") << "/pub/dir/" << "dir/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("empty") << "" << "";
}

void tst_KorvabineUtils::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FTPPathFindFileName(path), name);
    QCOMPARE(path.mid(FTPPathFindFileNamePos(path)), name);
}

void tst_KorvabineUtils::clipboard()
{
    CopyTextToClipboard(QStringLiteral("first"));
    CopyTextToClipboard(QString::fromUtf16(u"zweite Zeile \u00e4"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"zweite Zeile \u00e4"));
}

void tst_KorvabineUtils::autoComplete()
{
    QLineEdit edit;
    EnableSHAutoComplete(&edit, true);
    QVERIFY(edit.completer());
    QComboBox combo;
    combo.setEditable(true);
    EnableSHAutoComplete(&combo, false);
    QVERIFY(combo.completer());
    QVERIFY(combo.completer()->model()->inherits("QFileSystemModel"));
    QComboBox fixed; // no edit box: nothing to do
    EnableSHAutoComplete(&fixed, false);
    EnableSHAutoComplete(nullptr, true);
}

void tst_KorvabineUtils::copyPNGImage()
{
    QImage src(4, 2, QImage::Format_ARGB32);
    src.fill(Qt::transparent);
    src.setPixel(1, 0, qRgba(10, 20, 30, 128));
    src.setPixel(2, 1, qRgba(200, 100, 50, 255));
    QImage dst(3, 3, QImage::Format_ARGB32_Premultiplied);
    dst.fill(qRgba(1, 2, 3, 255));
    CopyPNGImage(src, 1, 0, 2, 2, dst, 1, 1);
    QCOMPARE(dst.pixelColor(1, 1).alpha(), 128); // alpha copied, not blended
    QCOMPARE(dst.pixelColor(2, 2), QColor(200, 100, 50));
    QCOMPARE(dst.pixelColor(2, 1).alpha(), 0);
    QCOMPARE(dst.pixelColor(0, 0), QColor(1, 2, 3));
    // A rectangle beyond either image is clipped, not written outside.
    CopyPNGImage(src, 2, 0, 10, 10, dst, 2, 1);
    CopyPNGImage(src, -5, -5, 8, 8, dst, 0, 0);
    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    CopyPNGImage(src, 1, 0, 1, 1, rgb, 0, 0);
    QVERIFY(rgb.hasAlphaChannel());
    QCOMPARE(rgb.pixelColor(0, 0).alpha(), 128);
}

namespace {
// Runs Answer on the picker once it is shown; Answer accepts or rejects it.
void answerPicker(std::function<void(QFileDialog *)> Answer)
{
    QTimer::singleShot(0, [Answer] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        Answer(dlg);
    });
}
} // namespace

void tst_KorvabineUtils::folderPicker()
{
    QTemporaryDir dir;
    const QString sub = QDir(dir.path()).filePath("Sub Folder");
    QVERIFY(QDir().mkpath(sub));
    QString seen, display = "untouched";

    answerPicker([&](QFileDialog *d) {
        seen = QDir(d->directory()).absolutePath();
        QCOMPARE(d->windowTitle(), QStringLiteral("Select Folder"));
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    QCOMPARE(SHSelectFolder(nullptr, sub, &display), sub);
    QCOMPARE(seen, sub);
    QCOMPARE(display, QStringLiteral("Sub Folder"));

    display = "untouched";
    answerPicker([](QFileDialog *d) { d->reject(); });
    QCOMPARE(SHSelectFolder(nullptr, sub, &display), QString());
    QCOMPARE(display, QStringLiteral("untouched"));

    // A start folder outside the root opens at the root; a choice outside the root is refused.
    answerPicker([&](QFileDialog *d) {
        seen = QDir(d->directory()).absolutePath();
        d->setDirectory(QDir::rootPath());
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    QCOMPARE(SHSelectFolder(nullptr, QDir::rootPath(), nullptr, sub), QString());
    QCOMPARE(seen, sub);

    answerPicker([&](QFileDialog *d) {
        seen = d->windowTitle();
        d->reject();
    });
    QCOMPARE(SHSelectNetworkFolder(nullptr, QString(), nullptr), QString());
    QCOMPARE(seen, QStringLiteral("Network"));
}

QTEST_MAIN(tst_KorvabineUtils)
#include "tst_KorvabineUtils.moc"
