/*
 * Drives the text input dialog through GetUserText, GetUserTextFromWorker and TfGetText directly.
 * Most cases register a callback with KVWhenModal that runs once the dialog is up, acts on its
 * widgets and closes it. GetUserText returns 1 for a confirmed answer and 2 for a cancelled one,
 * and each test then checks the value and the history list the caller passed in. The flags
 * GUT_FILENAME, GUT_PASSWORD and GUT_UPPERCASE switch on name validation, a masked box and forced
 * upper case. The globals fGetText and KZLang are shared with the dialog code and are checked or
 * set around each use.
 */
#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "core/QELThreads.h"
#include "core/formGetText.h"
#include "support/KVTestWait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/KVTestModal.h"

#include <functional>

using namespace Korvabine;

namespace {
void pressKey(QWidget *W, Qt::Key Key)
{
    QTest::keyClick(W, Key);
}

// Returns null with a warning when the modal window is some other widget, so a wrong window shows
// up in the log before the caller dereferences the result.
TfGetText *getTextForm(QWidget *W)
{
    auto *f = qobject_cast<TfGetText *>(W);
    if (!f) qWarning("the modal window is not the input box");
    return f;
}
} // namespace

class tst_formGetText : public QObject
{
    Q_OBJECT
private slots:
    void history_data();
    void history();
    void confirmAndCancel_data();
    void confirmAndCancel();
    void fileNameCheck_data();
    void fileNameCheck();
    void passwordNeverReachesHistory();
    void upperCase();
    void historyBoxStyle();
    void languageSection();
    void workerWaitsForAnswer();
    void promptWithoutEmptyBand_data();
    void promptWithoutEmptyBand();
};

void tst_formGetText::history_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");
    const QStringList ab{"Alpha", "beta"};
    // Matching is case-insensitive: "ALPHA" equals "Alpha", and the list keeps the earlier
    // spelling where it was.
    QTest::newRow("same as first, other case") << ab << "ALPHA" << ab;
    // A case-insensitive match lower down is removed and the new spelling goes on top: {"Alpha",
    // "beta"} with "BETA" gives {"BETA", "Alpha"}.
    QTest::newRow("moved up with new letters") << ab << "BETA" << QStringList{"BETA", "Alpha"};
    QTest::newRow("new on top") << ab << "gamma" << QStringList{"gamma", "Alpha", "beta"};
    QTest::newRow("empty list") << QStringList() << "x" << QStringList{"x"};
    // An empty answer adds nothing to the history.
    QTest::newRow("empty text") << ab << "" << ab;
}

void tst_formGetText::history()
{
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    // Through the dialog itself, so the list really is what the user's answer leaves behind.
    QStringList list = before;
    QString value = "start";
    KVWhenModal([text](QWidget *w) {
        TfGetText *f = getTextForm(w);
        // The box is a drop-down exactly when there are history lines to offer; the empty-list row
        // checks the plain case.
        QCOMPARE(f->IsDropDown(), f->cbText->count() > 0);
        f->cbText->setEditText(text);
        f->btnOK->click();
    });
    QCOMPARE(GetUserText(nullptr, "Cap", "Prompt", value, &list, 0), 1);
    QCOMPARE(value, text);
    QCOMPARE(list, after);
}

void tst_formGetText::confirmAndCancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok button") << "ok" << 1;
    QTest::newRow("enter") << "enter" << 1;
    QTest::newRow("cancel button") << "cancel" << 2;
    QTest::newRow("escape") << "escape" << 2;
    QTest::newRow("close box") << "close" << 2;
}

void tst_formGetText::confirmAndCancel()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QStringList list{"one"};
    QString text = "old";
    KVWhenModal([how](QWidget *w) {
        TfGetText *f = getTextForm(w);
        QCOMPARE(f->windowTitle(), QString("Caption"));
        QCOMPARE(f->lMessage->Caption(), QString("<b>Prompt</b>"));
        QCOMPARE(f->cbText->currentText(), QString("old"));
        f->cbText->setEditText("new");
        if (how == "ok")
            f->btnOK->click();
        else if (how == "enter")
            pressKey(f->cbText->lineEdit(), Qt::Key_Return);
        else if (how == "cancel")
            f->btnCancel->click();
        else if (how == "escape")
            pressKey(f->cbText->lineEdit(), Qt::Key_Escape);
        else
            f->close();
    });
    // Rows that answer 1 write the typed text back and put it on top of the history; rows that
    // answer 2 leave both as they were passed in.
    QCOMPARE(GetUserText(nullptr, "Caption", "<b>Prompt</b>", text, &list, 0), answer);
    QCOMPARE(text, answer == 1 ? QString("new") : QString("old"));
    QCOMPARE(list, answer == 1 ? QStringList({"new", "one"}) : QStringList{"one"});
    // The global form pointer is cleared once the call returns, however the dialog was closed.
    QVERIFY(!fGetText);
}

void tst_formGetText::fileNameCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "report 2024.txt" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("asterisk") << "a*b" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("quote") << "a\"b" << false;
    // The bad character comes after 600 others, so the check has to scan to the end of a long
    // name.
    QTest::newRow("pipe at the end of a long name") << QString(600, 'n') + "|" << false;
}

void tst_formGetText::fileNameCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // An empty name is refused by the dialog, but it is not reported as holding a bad character,
    // hence the separate emptiness term.
    QCOMPARE(KVHasInvalidFileNameChar(text), !accepted && !text.isEmpty());

    QString value = text;
    QString notice;
    bool stayedOpen = false;
    KVWhenModal([&](QWidget *w) {
        TfGetText *f = getTextForm(w);
        // For refused names a second callback waits for the notice box opened over the input form,
        // records its text and closes it.
        if (!accepted)
            KVWhenModal(
                [&, f](QWidget *box) {
                    notice = qobject_cast<QMessageBox *>(box)->text();
                    box->close();
                    // The input box is still there after the notice; leave it.
                    QTimer::singleShot(0, f, [&, f] {
                        stayedOpen = f->isVisible();
                        f->btnCancel->click();
                    });
                },
                f);
        // OK runs the name check; a refused name opens the notice instead of closing the form.
        f->btnOK->click();
    });
    // Accepted names return 1 straight away; refused ones return 2 through the cancel posted
    // above.
    QCOMPARE(GetUserText(nullptr, "New folder", "Name:", value, nullptr, GUT_FILENAME), accepted ? 1 : 2);
    if (!accepted) {
        QVERIFY(stayedOpen);
        QCOMPARE(notice,
                 QString("A file name cannot contain any of following characters.\n   / : * ? \" < > | "));
    }

    // Without the check an empty text is a valid answer and no history is touched.
    QStringList list{"kept"};
    QString empty = "x";
    KVWhenModal([](QWidget *w) {
        TfGetText *f = getTextForm(w);
        f->cbText->setEditText(QString());
        f->btnOK->click();
    });
    QCOMPARE(GetUserText(nullptr, "c", "p", empty, &list, 0), 1);
    QCOMPARE(empty, QString());
    QCOMPARE(list, QStringList{"kept"});
}

void tst_formGetText::passwordNeverReachesHistory()
{
    QStringList list{"earlier"};
    QString password;
    KVWhenModal([](QWidget *w) {
        TfGetText *f = getTextForm(w);
        QVERIFY(f->IsPassword());
        QVERIFY(f->FPasswordEdit);
        QVERIFY(!f->cbText->isVisible());
        QVERIFY(f->FPasswordEdit->isVisible());
        QCOMPARE(f->cbText->count(), 0); // no history lines offered either
        // Six typed characters show as six asterisks in the masked box.
        QTest::keyClicks(f->FPasswordEdit, "s3cret");
        QCOMPARE(f->FPasswordEdit->displayText(), QString("******"));
        f->btnOK->click();
    });
    QCOMPARE(GetUserText(nullptr, "Archive", "Password:", password, &list, GUT_PASSWORD), 1);
    QCOMPARE(password, QString("s3cret"));
    // The history keeps only its earlier line even though the answer was confirmed.
    QCOMPARE(list, QStringList{"earlier"});

    // Turning the mode off takes the password box away again.
    TfGetText f;
    f.SetIsPassword(true);
    f.SetText("abc");
    QCOMPARE(f.GetText(), QString("abc"));
    f.SetIsPassword(false);
    // Leaving password mode deletes the password box and nulls its pointer, and the combo box is
    // visible again.
    QVERIFY(!f.FPasswordEdit);
    QVERIFY(f.cbText->isVisibleTo(&f));
}

void tst_formGetText::upperCase()
{
    QString label;
    KVWhenModal([](QWidget *w) {
        TfGetText *f = getTextForm(w);
        // Lower-case keystrokes arrive in the box already in upper case.
        QTest::keyClicks(f->cbText->lineEdit(), "backup 1a");
        QCOMPARE(f->cbText->currentText(), QString("BACKUP 1A"));
        f->btnOK->click();
    });
    QCOMPARE(GetUserText(nullptr, "Label", "Drive label:", label, nullptr, GUT_UPPERCASE), 1);
    QCOMPARE(label, QString("BACKUP 1A"));
}

void tst_formGetText::historyBoxStyle()
{
    TfGetText f;
    // A non-empty history makes the box a drop-down; an empty one makes it plain again and clears
    // its items.
    f.SetHistory({"a", "b"});
    QVERIFY(f.IsDropDown());
    QCOMPARE(f.cbText->count(), 2);
    f.SetHistory({});
    QVERIFY(!f.IsDropDown());
    QCOMPARE(f.cbText->count(), 0);
}

void tst_formGetText::languageSection()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("en-US.lang"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The [formGetText] section supplies button captions under keys made of "Caption." and the
    // widget name.
    file.write("[RES]\n[formGetText]\nCaption.btnOK=Fine\nCaption.btnCancel=Never mind\n");
    file.close();
    TKVLangManager lang(dir.path(), 0x0409, 0);
    // The manager is global only while the form is constructed, which is when the captions are
    // read; clearing it right after stops the global from pointing at this stack object once the
    // test ends.
    KZLang = &lang;
    TfGetText f;
    KZLang = nullptr;
    QCOMPARE(f.btnOK->text(), QString("Fine"));
    QCOMPARE(f.btnCancel->text(), QString("Never mind"));
}

void tst_formGetText::workerWaitsForAnswer()
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();

    struct TRun
    {
        int Answer = 0;
        QString Text = "draft.txt";
        bool WorkerSawNoWidget = true;
    } run;
    // The worker calls GetUserTextFromWorker, which holds that thread until the user answers while
    // the form lives in the interface thread; run is shared by reference and read only after the
    // thread has finished.
    Nqelthreads::TQELThread worker(
        true,
        [&](Nqelthreads::TQELThread *Self, void *) {
            run.Answer =
                GetUserTextFromWorker(Self, &owner, "Copy", "File exists, new name:", run.Text, true);
        },
        nullptr);
    // Resume starts the worker's body.
    worker.Resume();

    // The form is shown without blocking: the interface thread keeps running its own loop here.
    TfGetText *form = nullptr;
    // The form appears as a child of the owner, and the check keeps polling until it is found and
    // shown.
    KV_TRY_VERIFY((form = owner.findChild<TfGetText *>()) && form->isVisible());
    // The form is not modal, so the owner stays usable while the worker waits.
    QVERIFY(!form->isModal());
    QCOMPARE(form->cbText->currentText(), QString("draft.txt"));
    // With these arguments the starting text is also fully selected, ready to be typed over.
    QCOMPARE(form->cbText->lineEdit()->selectedText(), QString("draft.txt"));
    form->cbText->setEditText("draft (2).txt");
    form->btnOK->click();
    // Clicking OK releases the worker; the wait covers the time it takes to return.
    KV_TRY_VERIFY(worker.isFinished());
    QCOMPARE(run.Answer, 1);
    QCOMPARE(run.Text, QString("draft (2).txt"));
    // The form is removed from the owner once the answer has been passed back.
    KV_TRY_VERIFY(!owner.findChild<TfGetText *>());

    // A cancelled question leaves the text as it was.
    run.Text = "keep.txt";
    Nqelthreads::TQELThread second(
        true,
        [&](Nqelthreads::TQELThread *Self, void *) {
            run.Answer = GetUserTextFromWorker(Self, &owner, "Copy", "New name:", run.Text, true);
        },
        nullptr);
    second.Resume();
    KV_TRY_VERIFY((form = owner.findChild<TfGetText *>()) && form->isVisible());
    // Closing the window counts as a cancel: the answer is 2 and the text stays as it was set.
    form->close();
    KV_TRY_VERIFY(second.isFinished());
    QCOMPARE(run.Answer, 2);
    QCOMPARE(run.Text, QString("keep.txt"));
}

void tst_formGetText::promptWithoutEmptyBand_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("password");
    QTest::newRow("one line") << "Type a folder name to be created." << false;
    QTest::newRow("three lines") << "First line\n<b>Second</b> line\nThird line" << false;
    QTest::newRow("no prompt") << "" << false;
    QTest::newRow("password") << "Password for <b>host</b>" << true;
    QTest::newRow("a name longer than a line") << "Name:\n<b>" + QString(255, 'n') + "</b>" << false;
}

// The form starts with its prompt (or, without one, with the box): no empty band above, every line
// of the prompt shown whole above the box, the buttons under it and inside the form.
void tst_formGetText::promptWithoutEmptyBand()
{
    QFETCH(QString, prompt);
    QFETCH(bool, password);
    QString text = "x";
    int firstInk = -1;
    QRect label, box, ok;
    QSize form;
    int lineHeight = 0;
    QString caption;
    int widest = 0;
    KVWhenModal([&](QWidget *w) {
        TfGetText *f = getTextForm(w);
        label = f->lMessage->geometry();
        caption = f->lMessage->Caption();
        // The widest prompt line is measured by the label itself, so it can be compared with the
        // label's own width.
        for (const QString &line : KVSplitLines(caption))
            widest = std::max(widest, f->lMessage->TextWidth(line));
        lineHeight = f->lMessage->fontMetrics().height();
        QWidget *edit = password ? static_cast<QWidget *>(f->FPasswordEdit) : f->cbText;
        box = edit->geometry();
        ok = f->btnOK->geometry();
        form = f->size();
        // The first row of the form, from the top, where anything is drawn.
        const QImage shot = f->grab().toImage();
        // The pixel at (1, 1) is taken as the background; the first row holding any other colour
        // is where drawing starts.
        const QRgb back = shot.pixel(1, 1);
        for (int y = 0; y < shot.height() && firstInk < 0; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != back) {
                    firstInk = y;
                    break;
                }
        f->btnCancel->click();
    });
    // The result is ignored because the callback only measures and then cancels.
    GetUserText(nullptr, "Caption", prompt, text, nullptr, password ? GUT_PASSWORD : 0);
    QVERIFY2(firstInk >= 0 && firstInk <= 12, qPrintable(QString::number(firstInk)));
    // The expected line count comes from the line feeds: the three-line row has two, so its label
    // must be at least three line heights tall, while an empty prompt needs none.
    const int lines = prompt.isEmpty() ? 0 : int(prompt.count('\n')) + 1;
    QVERIFY(label.height() >= lines * lineHeight);
    // A name too long for a line goes on over the next ones, never past the label's edge.
    QVERIFY2(widest <= label.width(), qPrintable(QStringLiteral("%1 > %2").arg(widest).arg(label.width())));
    // Wrapping may add line feeds, so they are dropped before the plain texts of caption and
    // prompt are compared.
    QCOMPARE(KVMarkupTextOnly(caption).remove(u'\n'), KVMarkupTextOnly(prompt).remove(u'\n'));
    QVERIFY(box.top() >= label.bottom());
    // The box follows the label with a gap of at most 12 pixels.
    QVERIFY2(box.top() - label.bottom() <= 12, qPrintable(QString::number(box.top() - label.bottom())));
    QVERIFY(ok.top() > box.bottom() && ok.bottom() < form.height());
    // The buttons sit below the box and inside the form, at most 12 pixels above its bottom edge.
    QVERIFY(form.height() - ok.bottom() <= 12);
}

QTEST_MAIN(tst_formGetText)
#include "tst_formGetText.moc"
