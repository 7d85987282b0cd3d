// Name and link checks that keep archive entries inside the destination folder.

#include "archive/KVArcPathCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Tests three checks: reducing an entry name to a relative path, whether a link's target stays
// under the root, and whether a path on disk resolves under the root through real symlinks.
class tst_KVArcPathCheck : public QObject
{
    Q_OBJECT
private slots:
    void safeRelativePath_data();
    void safeRelativePath();
    void linkTargetInside_data();
    void linkTargetInside();
    void resolvesInside();
};

void tst_KVArcPathCheck::safeRelativePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "a/b.txt"
                           << "a/b.txt";
    // "." parts, empty parts and the trailing slash are all dropped.
    QTest::newRow("dot parts") << "./a//./b/"
                               << "a/b";
    // Only '/' separates parts, so this name has no ".." part and stays as given.
    QTest::newRow("backslash is a name character") << "a\\..\\b"
                                                   << "a\\..\\b";
    QTest::newRow("dot-dot") << "a/../../b"
                             << "";
    // Any ".." part empties the result, even one that would stay inside, as in a/../b.
    QTest::newRow("dot-dot inside") << "a/../b"
                                    << "";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only dots") << "./."
                               << "";
    // An empty result marks a rejected name: one that is absolute, empty, made only of dots, or
    // contains a NUL.
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "";
}

void tst_KVArcPathCheck::safeRelativePath()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(KVArcPath::SafeRelativePath(name), safe);
}

void tst_KVArcPathCheck::linkTargetInside_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inside");
    // The target is read relative to the link's own folder. From d/l, "../x" is x at the root,
    // while "../../x" lands one level above the root.
    QTest::newRow("sibling") << "d/l"
                             << "x" << true;
    QTest::newRow("up to root") << "d/l"
                                << "../x" << true;
    QTest::newRow("above root") << "d/l"
                                << "../../x" << false;
    QTest::newRow("top level up") << "l"
                                  << ".." << false;
    // Absolute and empty targets count as outside.
    QTest::newRow("absolute") << "l"
                              << "/tmp" << false;
    QTest::newRow("empty") << "l"
                           << "" << false;
}

void tst_KVArcPathCheck::linkTargetInside()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, inside);
    QCOMPARE(KVArcPath::LinkTargetInside(link, target), inside);
}

void tst_KVArcPathCheck::resolvesInside()
{
    QTemporaryDir dir;
    // The root is made canonical because the temporary folder's path may itself pass through a
    // symlink, and resolved paths would then not start with the uncanonical form.
    const QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/sub"));
    // "up" points at the root's parent and "in" at sub. "dangling" points out of the tree to a
    // path that does not exist, and "pending" points to a name inside sub that does not exist yet.
    QVERIFY(::symlink("..", QFile::encodeName(root + QStringLiteral("/up")).constData()) == 0);
    QVERIFY(::symlink("sub", QFile::encodeName(root + QStringLiteral("/in")).constData()) == 0);
    QVERIFY(::symlink("../../nowhere",
                      QFile::encodeName(root + QStringLiteral("/sub/dangling")).constData()) == 0);
    QVERIFY(::symlink("later", QFile::encodeName(root + QStringLiteral("/sub/pending")).constData()) == 0);
    // Parts that do not exist yet are accepted, as long as the part that exists stays inside.
    QVERIFY(KVArcPath::ResolvesInside(root, root + QStringLiteral("/sub/new/file")));
    QVERIFY(KVArcPath::ResolvesInside(root, root + QStringLiteral("/in/file")));
    QVERIFY(!KVArcPath::ResolvesInside(root, root + QStringLiteral("/up/file")));
    // A link is judged by where it points, not by where it sits.
    QVERIFY(!KVArcPath::ResolvesInside(root, root + QStringLiteral("/up")));
    QVERIFY(!KVArcPath::ResolvesInside(root, root + QStringLiteral("/sub/dangling")));
    // A link with a missing target is judged by its target text: pending would land inside sub,
    // and dangling outside the root.
    QVERIFY(KVArcPath::ResolvesInside(root, root + QStringLiteral("/sub/pending")));
    // The comparison works on whole path parts, so ".../rootx/file" is not under ".../root".
    QVERIFY(
        !KVArcPath::ResolvesInside(root, root + QStringLiteral("x/file"))); // a sibling sharing the prefix
}

QTEST_GUILESS_MAIN(tst_KVArcPathCheck)
#include "tst_KVArcPathCheck.moc"
