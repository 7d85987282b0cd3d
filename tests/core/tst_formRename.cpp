/*
 * Tests the rename dialog TfRename. It checks which characters typing drops and how long each box
 * may get. It checks which name and extension pairs OK accepts, and which message a refused pair
 * shows while the dialog stays open. It also checks the result codes of Return, Escape, the close
 * box and OK, how the prompt label wraps a long name and grows the dialog, and that the dialog
 * takes its texts from the language manager set when it is built. Modal runs are driven by
 * KVWhenModal handlers registered before exec, which act once the dialog shows.
 */
#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "core/formRename.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/KVTestModal.h"

class tst_formRename : public QObject
{
    Q_OBJECT
private slots:
    void typedRefusedCharactersAreSwallowed();
    void okChecksBothBoxes_data();
    void okChecksBothBoxes();
    void keysAndCloseBox();
    void longNameInThePrompt();
    void languageSection();
};

void tst_formRename::typedRefusedCharactersAreSwallowed()
{
    TfRename f;
    QCOMPARE(f.windowTitle(), QString("Rename"));
    QCOMPARE(f.Label1->text(), QString("."));
    f.show();
    // Only "/" cannot stand in a name here; the characters Windows refuses are ordinary ones.
    QTest::keyClicks(f.cbName->lineEdit(), "a/b:c*d?e");
    QTest::keyClicks(f.cbExt->lineEdit(), "t|x\"/t");
    QCOMPARE(f.cbName->currentText(), QString("ab:c*d?e"));
    QCOMPARE(f.cbExt->currentText(), QString("t|x\"t"));
    // Only the name is limited in length.
    f.cbName->setEditText(QString(300, 'n'));
    f.cbExt->setEditText(QString(300, 'e'));
    QCOMPARE(f.cbName->currentText().size(), 260);
    QCOMPARE(f.cbExt->currentText().size(), 300);
}

void tst_formRename::okChecksBothBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("why");
    // clang-format off
    QTest::newRow("name and extension")        << "notes"          << "txt" << true  << "";
    QTest::newRow("no extension")              << "Makefile"       << ""    << true  << "";
    // Only the slash is refused, so a colon passes even in the extension.
    QTest::newRow("pasted colon in extension") << "a"              << "t:x" << true  << "";
    QTest::newRow("empty name")                << ""               << "txt" << false << "Type a name.";
    QTest::newRow("pasted slash in name")      << "a/b"            << "txt" << false << "A file name cannot contain the character /.";
    QTest::newRow("pasted slash in extension") << "a"              << "t/x" << false << "A file name cannot contain the character /.";
    QTest::newRow("dot dot")                   << ".."             << ""    << false << "\".\" and \"..\" cannot be used as a name.";
    QTest::newRow("dot and empty extension")   << "."              << ""    << false << "\".\" and \"..\" cannot be used as a name.";
    // 200 copies of U+00E9 are only 200 characters, under the name box's cap of 260, but 400 bytes
    // in UTF-8, so the byte rule refuses them.
    QTest::newRow("over 255 bytes")            << QString(200, QChar(0xE9)) << "" << false << "A file name can be at most 255 bytes long.";
    // clang-format on
}

void tst_formRename::okChecksBothBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(bool, accepted);
    QFETCH(QString, why);
    TfRename f;
    f.cbName->setEditText(name); // as pasted: nothing filters it on the way in
    f.cbExt->setEditText(ext);
    QString notice;
    bool stayedOpen = false;
    // The outer handler runs once f is modal. For a refused pair it first arms an inner handler
    // for the message box over f, then presses Return. The box opens inside that key press, so
    // arming it afterwards would be too late. The inner handler keeps the message text and closes
    // the box. On the next pass of the event loop it checks that f is still shown, then cancels,
    // which makes exec return 2.
    KVWhenModal([&](QWidget *w) {
        if (!accepted)
            KVWhenModal(
                [&](QWidget *box) {
                    notice = qobject_cast<QMessageBox *>(box)->text();
                    box->close();
                    QTimer::singleShot(0, &f, [&] {
                        stayedOpen = f.isVisible();
                        f.btnCancel->click();
                    });
                },
                w);
        QTest::keyClick(f.cbName->lineEdit(), Qt::Key_Return);
    });
    // exec gives 1 for OK and 2 for a cancel, as every check in this file expects.
    QCOMPARE(f.exec(), accepted ? 1 : 2);
    if (!accepted) {
        QVERIFY(stayedOpen);
        QCOMPARE(notice, why);
    }
}

void tst_formRename::keysAndCloseBox()
{
    TfRename f;
    f.cbName->setEditText("x");
    // The same dialog is run three times. With a name typed, Escape in the extension box and the
    // window's close box both end it as a cancel, and only OK gives 1.
    KVWhenModal([&](QWidget *) { QTest::keyClick(f.cbExt->lineEdit(), Qt::Key_Escape); });
    QCOMPARE(f.exec(), 2);
    KVWhenModal([&](QWidget *) { f.close(); });
    QCOMPARE(f.exec(), 2);
    KVWhenModal([&](QWidget *) { f.btnOK->click(); });
    QCOMPARE(f.exec(), 1);
}

void tst_formRename::longNameInThePrompt()
{
    // The prompt names the file; one of 255 characters goes on over the next lines, never past the
    // label's edge, and the box grows so that the name boxes stand under it.
    TfRename f;
    const QString prompt = "Type a new file name.\n\n<b><c0000FF>" + QString(255, 'n') + "</c></b> (1/2)";
    f.SetPrompt(prompt);
    const QString caption = f.lMessage->Caption();
    for (const QString &line : KVSplitLines(caption))
        QVERIFY(f.lMessage->TextWidth(line) <= f.lMessage->width());
    // Markup, line breaks and spaces are taken out of both sides, so wrapping may only add breaks
    // or spaces, never drop or change a character of the name.
    QCOMPARE(KVMarkupTextOnly(caption).remove(u'\n').remove(u' '),
             KVMarkupTextOnly(prompt).remove(u'\n').remove(u' '));
    QVERIFY(f.lMessage->height() >= f.lMessage->TextRect().height());
    QVERIFY(f.cbName->y() > f.lMessage->geometry().bottom());
    QCOMPARE(f.cbExt->y(), f.cbName->y());
    QVERIFY(f.btnOK->y() > f.cbName->geometry().bottom() && f.btnOK->geometry().bottom() < f.height());
    // The next item's short name gives the box of the design back.
    f.SetPrompt("Type a new file name.\n\n<b><c0000FF>a.txt</c></b> (2/2)");
    // These sizes are the design's; the second SetPrompt must shrink the box back to them rather
    // than keep the height grown for the long name.
    QCOMPARE(f.size(), QSize(444, 132));
    QCOMPARE(f.cbName->geometry(), QRect(16, 67, 334, 21));
    QCOMPARE(f.btnOK->geometry(), QRect(270, 100, 75, 25));
}

void tst_formRename::languageSection()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("en-US.lang"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[RES]\n[formRename]\nForm.Caption=Umbenennen\nCaption.btnCancel=Abbrechen\n");
    file.close();
    TKVLangManager lang(dir.path(), 0x0409, 0);
    // The manager is global only while the dialog is built and is cleared before the checks, so
    // the texts must be taken at construction; clearing it also keeps the global pointer from
    // outliving the local manager.
    Korvabine::KZLang = &lang;
    TfRename f;
    Korvabine::KZLang = nullptr;
    QCOMPARE(f.windowTitle(), QString("Umbenennen"));
    QCOMPARE(f.btnCancel->text(), QString("Abbrechen"));
}

QTEST_MAIN(tst_formRename)
#include "tst_formRename.moc"
