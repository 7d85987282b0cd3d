/*
 * Checks the FTP path helpers and the two remote-name checks through two data tables. joinAndSplit
 * runs the operation named in its op column on one or two strings, and safeNames feeds each name
 * to both KVIsSafeRemoteName and KVIsSafeCommandText.
 */
#include "remote/KVFTPPath.h"

#include <QtTest>

using namespace Korvabine;

class tst_KVFTPPath : public QObject
{
    Q_OBJECT
private slots:
    void joinAndSplit_data();
    void joinAndSplit();
    void safeNames_data();
    void safeNames();
};

void tst_KVFTPPath::joinAndSplit_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("combine root")      << "combine" << "/"     << "x"  << "/x";
    // Combine adds a slash only when the base lacks one at its end; with an empty base the name
    // comes back as it is.
    QTest::newRow("combine slash end") << "combine" << "/a/"   << "x"  << "/a/x";
    QTest::newRow("combine plain")     << "combine" << "/a"    << "x"  << "/a/x";
    QTest::newRow("combine empty")     << "combine" << ""      << "x"  << "x";
    // Append joins without collapsing slashes, so "/a" and "/x" give "/a//x".
    QTest::newRow("append slash name") << "append"  << "/a"    << "/x" << "/a//x";
    QTest::newRow("remove two")        << "remove"  << "/a/b"  << ""   << "/a";
    // Removing the only component of "/a" leaves an empty string rather than "/", and a path with
    // no slash is left as it is.
    QTest::newRow("remove one")        << "remove"  << "/a"    << ""   << "";
    QTest::newRow("remove root")       << "remove"  << "/"     << ""   << "";
    QTest::newRow("remove none")       << "remove"  << "a"     << ""   << "a";
    // clang-format on
}

void tst_KVFTPPath::joinAndSplit()
{
    QFETCH(QString, op);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    QString result;
    // Any op other than combine or append removes the last component, and b is unused there.
    if (op == "combine")
        result = FTPPathCombineW(a, b);
    else if (op == "append")
        result = FTPPathAppendW(a, b);
    else
        result = FTPPathRemoveFileSpecW(a);
    QCOMPARE(result, expected);
}

void tst_KVFTPPath::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("command");
    // clang-format off
    QTest::newRow("plain")      << "a.txt"                   << true  << true;
    QTest::newRow("spaces")     << " a b "                   << true  << true;
    QTest::newRow("backslash")  << "a\\b"                    << true  << true;
    // The command check only refuses characters that could end a command line, so ".", "..", "/"
    // and the empty name pass it while failing the name check; the "lf command" row shows a second
    // command riding on CR LF.
    QTest::newRow("dot")        << "."                       << false << true;
    QTest::newRow("dotdot")     << ".."                      << false << true;
    QTest::newRow("climb")      << "../x"                    << false << true;
    QTest::newRow("slash")      << "a/b"                     << false << true;
    QTest::newRow("cr")         << "a\rb"                    << false << false;
    QTest::newRow("lf command") << "a\r\nDELE x"             << false << false;
    QTest::newRow("nul")        << QString("a") + QChar(0)   << false << false;
    QTest::newRow("empty")      << ""                        << false << true;
    // clang-format on
}

void tst_KVFTPPath::safeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QFETCH(bool, command);
    QCOMPARE(KVIsSafeRemoteName(name), safe);
    QCOMPARE(KVIsSafeCommandText(name), command);
}

QTEST_APPLESS_MAIN(tst_KVFTPPath)
#include "tst_KVFTPPath.moc"
