/*
 * Exercises the shared interface helpers against a live Qt application: clipboard text, path
 * completion on line edits and combo boxes, a rectangle copy between images, and the folder
 * pickers. The picker tests queue an answer with KVWhenModal before calling the picker, because
 * the picker blocks in its own modal loop until the queued closure accepts or rejects it.
 */
#include "core/KorvabineUtils.h"
#include "support/KVTestModal.h"
#include "support/KVTestWait.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KorvabineUtils : public QObject
{
    Q_OBJECT
private slots:
    void clipboard();
    void autoComplete();
    void copyPNGImage();
    void folderPicker();
};

void tst_KorvabineUtils::clipboard()
{
    // Only the second text should remain, since each copy replaces the clipboard's text.
    CopyTextToClipboard(QStringLiteral("first"));
    CopyTextToClipboard(QString::fromUtf16(u"zweite Zeile \u00e4"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"zweite Zeile \u00e4"));
}

void tst_KorvabineUtils::autoComplete()
{
    QLineEdit edit;
    // The second argument differs between the two calls, yet both the line edit and the editable
    // combo end up with a completer.
    EnableSHAutoComplete(&edit, true);
    QVERIFY(edit.completer());
    QComboBox combo;
    combo.setEditable(true);
    EnableSHAutoComplete(&combo, false);
    QVERIFY(combo.completer());
    QVERIFY(combo.completer()->model()->inherits("QFileSystemModel"));
    QComboBox fixed; // no edit box: nothing to do
    // A combo without an edit box and a null widget must be accepted; these calls only check that
    // nothing fails.
    EnableSHAutoComplete(&fixed, false);
    EnableSHAutoComplete(nullptr, true);

    // A deep path pasted in one go completes: the folders on its way are read for it.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("one/two/three/target")));
    // Typing needs the combo to be the active window, or the completer popup would not show; the
    // wait is bounded by KVTestStallMs.
    combo.show();
    combo.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&combo, KVTestStallMs));
    QTest::keyClicks(combo.lineEdit(), dir.filePath("one/two/three/tar"));
    // The popup appears only after the model has read the folders, so the check is retried while
    // events run rather than made once.
    KV_TRY_VERIFY(combo.completer()->popup()->isVisible());
    QCOMPARE(combo.completer()->currentCompletion(), dir.filePath("one/two/three/target"));
}

void tst_KorvabineUtils::copyPNGImage()
{
    QImage src(4, 2, QImage::Format_ARGB32);
    src.fill(Qt::transparent);
    src.setPixel(1, 0, qRgba(10, 20, 30, 128));
    src.setPixel(2, 1, qRgba(200, 100, 50, 255));
    QImage dst(3, 3, QImage::Format_ARGB32_Premultiplied);
    dst.fill(qRgba(1, 2, 3, 255));
    // Copies the 2x2 block at (1,0) of src to (1,1) of dst: src (1,0) lands on dst (1,1), src
    // (2,1) on dst (2,2), and dst (2,1) gets the transparent src (2,0).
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
    // Copying into an opaque RGB32 target gives it an alpha channel, so the 128 alpha of src (1,0)
    // survives at (0,0).
    CopyPNGImage(src, 1, 0, 1, 1, rgb, 0, 0);
    QVERIFY(rgb.hasAlphaChannel());
    QCOMPARE(rgb.pixelColor(0, 0).alpha(), 128);
}

namespace {
// Runs Answer on the picker once it is shown; Answer accepts or rejects it.
void answerPicker(std::function<void(QFileDialog *)> Answer)
{
    KVWhenModal([Answer](QWidget *W) {
        auto *dlg = qobject_cast<QFileDialog *>(W);
        // QVERIFY returns from this closure on failure, so Answer is never called with a null
        // dialog.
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
        // The accept is queued so that it runs inside the dialog's own modal loop after this
        // closure has returned.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    // The third argument receives the chosen folder's last name, here "Sub Folder".
    QCOMPARE(SHSelectFolder(nullptr, sub, &display), sub);
    QCOMPARE(seen, sub);
    QCOMPARE(display, QStringLiteral("Sub Folder"));

    display = "untouched";
    answerPicker([](QFileDialog *d) { d->reject(); });
    // On cancel the result is empty and the display name is left as it was.
    QCOMPARE(SHSelectFolder(nullptr, sub, &display), QString());
    QCOMPARE(display, QStringLiteral("untouched"));

    // A start folder outside the root opens at the root; a choice outside the root is refused.
    answerPicker([&](QFileDialog *d) {
        seen = QDir(d->directory()).absolutePath();
        d->setDirectory(QDir::rootPath());
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    // The fourth argument is the root: the picker opened at sub though asked to start at /, and
    // choosing / outside the root yields an empty result.
    QCOMPARE(SHSelectFolder(nullptr, QDir::rootPath(), nullptr, sub), QString());
    QCOMPARE(seen, sub);

    answerPicker([&](QFileDialog *d) {
        seen = d->windowTitle();
        d->reject();
    });
    // The network picker is titled "Network"; rejecting it returns an empty string.
    QCOMPARE(SHSelectNetworkFolder(nullptr, QString(), nullptr), QString());
    QCOMPARE(seen, QStringLiteral("Network"));
}

QTEST_MAIN(tst_KorvabineUtils)
#include "tst_KorvabineUtils.moc"
