/*
 * Tests the message box TfMsgBox and the calls built on it. KVMsgBoxButtons and Prepare turn a
 * style value into up to three buttons with captions, results, a default and a cancel button, and
 * Execute and KVMessageBox return the answer. Further cases check how the layout grows with its
 * texts, that boxes with very long texts stay on screen at pixel ratios 1 and 2, and that
 * ErrorMessage opens a QMessageBox whose title, text and buttons follow the error and the question
 * flag. The helpers build long paths and compare a shown text with its source while allowing for
 * inserted line breaks.
 */
#include "controls/KVLabel.h"
#include "controls/KVPaintPanel.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include "support/KVTestOverrides.h"

#include "support/KVTestModal.h"
#include "support/KVTestShots.h"

#include <functional>

namespace {
void sendKeyPress(QWidget *W, Qt::Key Key)
{
    // The event is delivered straight to the widget with sendEvent, so it does not depend on which
    // widget has focus.
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
}

// A path of Depth folders whose names are Length characters long, without a blank.
QString deepPath(int Depth, int Length)
{
    // Each level uses the next letter: deepPath(2, 3) gives "/aaa/bbb".
    QString path;
    for (int i = 0; i < Depth; ++i)
        path += u'/' + QString(Length, QChar(u'a' + i));
    return path;
}

// Every character of Text is shown in order and in its style, apart from the line breaks added
// (a break may stand for a blank).
bool shownApartFromBreaks(const QString &Shown, const QString &Text)
{
    const QString shown = KVMarkupTextOnly(Shown), text = KVMarkupTextOnly(Text);
    qsizetype j = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Walks both plain texts together: equal characters advance both, a line feed in the shown
        // text may stand for one blank of the source, and anything else fails. For the source "a
        // b" shown as "a\nb", the line feed consumes the blank and the whole source is used, so
        // the check passes.
        if (j < text.size() && shown[i] == text[j]) {
            ++j;
        } else if (shown[i] == u'\n') {
            if (j < text.size() && text[j] == u' ') ++j;
        } else {
            return false;
        }
    }
    // Any part of the source left over means that text was dropped.
    if (j != text.size()) return false;
    // Collects every non-blank character with the style of its markup run, line by line, so a
    // break that split a bold or coloured run must still leave each character in its style.
    auto styled = [](const QString &Tagged) {
        QList<QPair<QChar, TKVMarkupStyle>> out;
        for (const QString &line : KVSplitLines(Tagged))
            for (const TKVMarkupRun &run : KVParseMarkup(line))
                for (QChar c : run.Text)
                    if (c != u' ') out.append({c, run.Style});
        return out;
    };
    return styled(Shown) == styled(Text);
}

} // namespace

class tst_formMsgBox : public QObject
{
    Q_OBJECT
private slots:
    void buttonSets_data();
    void buttonSets();
    void answers_data();
    void answers();
    void escapeAndCloseBox_data();
    void escapeAndCloseBox();
    void layoutFollowsTexts();
    void boxFitsTheScreen_data();
    void boxFitsTheScreen();
    void errorBoxFitsTheScreen_data();
    void errorBoxFitsTheScreen();
    void messageBoxTitleAndTranslation();
    void errorMessage();
};

void tst_formMsgBox::buttonSets_data()
{
    QTest::addColumn<unsigned>("style");
    QTest::addColumn<QStringList>("captions"); // btn3, btn2, btn1; empty = hidden
    QTest::addColumn<QList<int>>("results");
    // defaultButton and cancelButton number the buttons btn1 = 1, btn2 = 2 and btn3 = 3, with 0
    // meaning none.
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("cancelButton");
    QTest::newRow("ok") << (MB_OK | MB_ICONINFORMATION) << QStringList{"", "", "&Ok"} << QList<int>{0, 0, 1}
                        << 1 << 1;
    // In OK/Cancel the default is 2, which is btn2 "&Ok", and the cancel button is btn1.
    QTest::newRow("okcancel") << MB_OKCANCEL << QStringList{"", "&Ok", "&Cancel"} << QList<int>{0, 1, 2} << 2
                              << 1;
    // Abort/Retry/Ignore has neither a default nor a cancel button.
    QTest::newRow("abortretryignore")
        << MB_ABORTRETRYIGNORE << QStringList{"&Stop", "&Retry", "&Ignore"} << QList<int>{3, 4, 5} << 0 << 0;
    QTest::newRow("yesnocancel") << (MB_YESNOCANCEL | MB_ICONQUESTION)
                                 << QStringList{"&Yes", "&No", "&Cancel"} << QList<int>{6, 7, 2} << 3 << 1;
    QTest::newRow("yesno") << (MB_YESNO | MB_ICONWARNING) << QStringList{"", "&Yes", "&No"}
                           << QList<int>{0, 6, 7} << 2 << 1;
    QTest::newRow("retrycancel") << (MB_RETRYCANCEL | MB_ICONERROR) << QStringList{"", "&Retry", "&Cancel"}
                                 << QList<int>{0, 4, 2} << 2 << 1;
    QTest::newRow("canceltrycontinue")
        << MB_CANCELTRYCONTINUE << QStringList{"&Cancel", "&Retry", "Conti&nue"} << QList<int>{2, 4, 14} << 2
        << 3;
}

void tst_formMsgBox::buttonSets()
{
    QFETCH(unsigned, style);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, results);
    QFETCH(int, defaultButton);
    QFETCH(int, cancelButton);

    const TKVMsgBoxButtons set = KVMsgBoxButtons(style);
    QCOMPARE(set.DefaultButton, defaultButton);
    QCOMPARE(set.CancelButton, cancelButton);

    TfMsgBox box;
    box.Prepare("Title", "Summary", "Text", style);
    const QList<QPushButton *> buttons{box.btn3, box.btn2, box.btn1};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(buttons[i]->text(), captions[i]);
        QCOMPARE(buttons[i]->isVisibleTo(&box), !captions[i].isEmpty());
        if (!captions[i].isEmpty()) QCOMPARE(buttons[i]->property("ModalResult").toInt(), results[i]);
        // Entry i of the list is btn(3 - i), so it is the default exactly when that number equals
        // defaultButton.
        QCOMPARE(buttons[i]->isDefault(), 3 - i == defaultButton);
    }
    // An image is shown only when the style has any bit of the 0xF0 mask set.
    QCOMPARE(box.Image1->pixmap().isNull(), (style & 0xF0) == 0);
}

void tst_formMsgBox::answers_data()
{
    QTest::addColumn<unsigned>("style");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << MB_OK << "btn1" << IDOK;
    QTest::newRow("okcancel ok") << MB_OKCANCEL << "btn2" << IDOK;
    QTest::newRow("okcancel cancel") << MB_OKCANCEL << "btn1" << IDCANCEL;
    QTest::newRow("abort") << MB_ABORTRETRYIGNORE << "btn3" << IDABORT;
    QTest::newRow("retry") << MB_ABORTRETRYIGNORE << "btn2" << IDRETRY;
    QTest::newRow("ignore") << MB_ABORTRETRYIGNORE << "btn1" << IDIGNORE;
    QTest::newRow("yes") << MB_YESNOCANCEL << "btn3" << IDYES;
    QTest::newRow("no") << MB_YESNO << "btn1" << IDNO;
    QTest::newRow("try again is retry") << MB_CANCELTRYCONTINUE << "btn2" << IDRETRY;
    QTest::newRow("continue") << MB_CANCELTRYCONTINUE << "btn1" << IDCONTINUE;
    QTest::newRow("cancel of cancel/try/continue") << MB_CANCELTRYCONTINUE << "btn3" << IDCANCEL;
}

void tst_formMsgBox::answers()
{
    QFETCH(unsigned, style);
    QFETCH(QString, button);
    QFETCH(int, answer);
    TfMsgBox box;
    // The buttons are found by their object names, btn1 to btn3.
    KVWhenModal([&](QWidget *w) { w->findChild<QPushButton *>(button)->click(); });
    QCOMPARE(box.Execute("T", "S", "X", style), answer);
}

void tst_formMsgBox::escapeAndCloseBox_data()
{
    QTest::addColumn<unsigned>("style");
    QTest::addColumn<bool>("useEscape");
    QTest::addColumn<int>("answer");
    // Escape gives the answer of the cancel button: in Yes/No that is btn1, so IDNO, and a lone OK
    // answers IDOK.
    QTest::newRow("escape yes/no") << MB_YESNO << true << IDNO;
    QTest::newRow("escape ok") << MB_OK << true << IDOK;
    QTest::newRow("escape cancel/try/continue") << MB_CANCELTRYCONTINUE << true << IDCANCEL;
    // The window's close box always answers IDCANCEL, even for styles without a Cancel button.
    QTest::newRow("close yes/no") << MB_YESNO << false << IDCANCEL;
    QTest::newRow("close ok") << MB_OK << false << IDCANCEL;
    QTest::newRow("close abort/retry/ignore") << MB_ABORTRETRYIGNORE << false << IDCANCEL;
}

void tst_formMsgBox::escapeAndCloseBox()
{
    QFETCH(unsigned, style);
    QFETCH(bool, useEscape);
    QFETCH(int, answer);
    TfMsgBox box;
    KVWhenModal([&](QWidget *w) {
        if (useEscape)
            sendKeyPress(w, Qt::Key_Escape);
        else
            w->close();
    });
    QCOMPARE(box.Execute("T", "S", "X", style), answer);
}

void tst_formMsgBox::layoutFollowsTexts()
{
    // Abort/Retry/Ignore has no cancel button: Escape leaves it open.
    {
        TfMsgBox box;
        bool stillOpen = false;
        KVWhenModal([&](QWidget *w) {
            // Escape is ignored because this style's cancel button is 0; closing the window then
            // answers IDCANCEL.
            sendKeyPress(w, Qt::Key_Escape);
            stillOpen = w->isVisible();
            w->close();
        });
        QCOMPARE(box.Execute("T", "S", "X", MB_ABORTRETRYIGNORE), IDCANCEL);
        QVERIFY(stillOpen);
    }

    TfMsgBox full;
    full.Prepare("Title", "Summary", "Some text", MB_OK);
    TfMsgBox bare;
    bare.Prepare(QString(), QString(), "Some text", MB_OK);
    QVERIFY(full.pTitle->isVisibleTo(&full));
    QVERIFY(!bare.pTitle->isVisibleTo(&bare));
    QVERIFY(!bare.lSummary->isVisibleTo(&bare));
    // Without the title strip and the summary, the box is 44 pixels shorter.
    QCOMPARE(full.height() - bare.height(), 44);
    // Without strip and summary the text stands where the summary would have been.
    QCOMPARE(bare.lText->y(), full.lSummary->y() - 24);
    // The "Title" argument goes to the strip, while the window caption stays fixed.
    QCOMPARE(full.windowTitle(), QString("Korvabine"));

    // A wide text widens the box and the buttons follow the right edge.
    TfMsgBox wide;
    wide.Prepare("T", "S", QString(200, 'W'), MB_YESNOCANCEL);
    // 413 is the width for ordinary texts, as the short row of boxFitsTheScreen also checks.
    QVERIFY(wide.width() > 413);
    // The box ends 20 pixels after the text's right edge.
    QCOMPARE(wide.width(), wide.lText->x() + wide.lText->width() + 20);
    // btn1 keeps a 15-pixel right margin (413 - 398) and 33 pixels to the bottom (119 - 86).
    QCOMPARE(wide.width() - (wide.btn1->x() + wide.btn1->width()), 413 - 398);
    QCOMPARE(wide.height() - wide.btn1->y(), 119 - 86);
    // Two lines of text make the box taller by their height.
    TfMsgBox one, two;
    one.Prepare("T", "S", "line", MB_OK);
    two.Prepare("T", "S", "line\nline", MB_OK);
    // Only the growth of the text label adds height; everything else keeps its place.
    QCOMPARE(two.height() - one.height(), two.lText->height() - one.lText->height());
    QVERIFY(two.height() > one.height());
}

void tst_formMsgBox::boxFitsTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<int>("ratio");
    QStringList words;
    // 150 short words make a long sentence with many places to break.
    for (int i = 0; i < 150; ++i)
        words << QStringLiteral("word%1").arg(i);
    QStringList list;
    for (int i = 0; i < 90; ++i)
        list << deepPath(3, 20) + QString::number(i);
    const struct
    {
        const char *Name;
        QString Text;
        bool Scrolls;
    } texts[] = {
        {"900-character path", deepPath(6, 149), false},
        {"long sentence", words.join(u' '), false},
        {"markup across the breaks",
         "The folder <b>" + deepPath(6, 100) + "</b> could not be opened: <c0000FF><i>" + words.join(u' ') +
             "</i></c> end.",
         false},
        {"list taller than the screen", list.join(u'\n'), true},
        {"fits", QStringLiteral("Some <b>text</b>"), false},
    };
    // Every text runs at ratios 1 and 2, named for example "fits x2".
    for (int ratio : {1, 2})
        for (const auto &row : texts)
            QTest::addRow("%s x%d", row.Name, ratio) << row.Text << row.Scrolls << ratio;
}

void tst_formMsgBox::boxFitsTheScreen()
{
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    QFETCH(int, ratio);
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    // When no screen of that ratio is found, the row is skipped.
    if (!KVPlaceAtRatio(&owner, ratio)) QSKIP("no screen of that ratio");
    // In the middle of its screen, so that a box that fits is also placed as it always was.
    owner.move(owner.screen()->availableGeometry().center() - owner.rect().center());
    QVERIFY(QTest::qWaitForWindowExposed(&owner, KVTestStallMs));

    struct TSeen
    {
        QRect Frame, Area, Box, Button, Text, Visible;
        QString Caption;
        qreal Ratio = 0;
        int ScrollRange = 0;
    } seen;
    KVWhenModal([&](QWidget *w) {
        // Everything is measured inside the modal callback while the box is on screen, and checked
        // after it has closed.
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        KVSaveShot(box);
        seen.Frame = box->frameGeometry();
        seen.Area = box->screen()->availableGeometry();
        seen.Ratio = box->devicePixelRatioF();
        seen.Box = box->rect();
        seen.Button = box->btn1->geometry();
        seen.Caption = box->lText->Caption();
        seen.Text = QRect(box->lText->mapTo(box, QPoint(0, 0)), box->lText->size());
        seen.Visible = seen.Text;
        // A scroll area exists only for texts too tall for the room; its viewport is then the part
        // of the text the user sees.
        if (auto *scroll = box->findChild<QScrollArea *>()) {
            seen.Visible = QRect(scroll->viewport()->mapTo(box, QPoint(0, 0)), scroll->viewport()->size());
            seen.ScrollRange = scroll->verticalScrollBar()->maximum();
        }
        box->btn1->click();
    });
    QCOMPARE(Korvabine::KVMessageBoxOver(&owner, "Title", "Summary", text, MB_OK | MB_ICONERROR), IDOK);
    QCOMPARE(seen.Ratio, qreal(ratio));
    QVERIFY2(seen.Area.contains(seen.Frame),
             qPrintable(QStringLiteral("the box at %1,%2 %3x%4 leaves the screen")
                            .arg(seen.Frame.x())
                            .arg(seen.Frame.y())
                            .arg(seen.Frame.width())
                            .arg(seen.Frame.height())));
    QVERIFY(seen.Box.contains(seen.Button));
    // However the box broke the text, nothing else about it changed.
    QVERIFY(shownApartFromBreaks(seen.Caption, text));
    // The text stands whole above the buttons; a text taller than the room scrolls there, every line
    // as wide as the part of the box that shows it.
    QCOMPARE(seen.ScrollRange > 0, scrolls);
    QVERIFY(seen.Box.contains(seen.Visible));
    QVERIFY(seen.Visible.bottom() < seen.Button.top());
    QVERIFY(seen.Text.width() <= seen.Visible.width());
    if (!scrolls) QVERIFY(seen.Visible.contains(seen.Text));
    if (text.size() < 20) {
        // A text that fits gives the box of the design.
        QCOMPARE(seen.Caption, text);
        // The design box is 413 wide and 119 pixels taller than its text.
        QCOMPARE(seen.Box.size(), QSize(413, 119 + seen.Text.height()));
    }
}

void tst_formMsgBox::errorBoxFitsTheScreen_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("details");
    QTest::addColumn<int>("ratio");
    for (int ratio : {1, 2}) {
        QTest::addRow("900-character path x%d", ratio) << deepPath(6, 149) << false << ratio;
        QTest::addRow("path taller than the screen x%d", ratio) << deepPath(16, 255) << true << ratio;
    }
}

void tst_formMsgBox::errorBoxFitsTheScreen()
{
    QFETCH(QString, subject);
    QFETCH(bool, details);
    QFETCH(int, ratio);
    QScreen *screen = nullptr;
    for (QScreen *s : QGuiApplication::screens())
        if (s->devicePixelRatio() == ratio) screen = s;
    if (!screen) QSKIP("no screen of that ratio");
    // An ownerless box opens on the screen under the pointer.
    QCursor::setPos(screen->geometry().center());

    struct TSeen
    {
        QRect Frame, Area;
        QString Text, Details;
        int Widest = 0, Room = 0;
    } seen;
    KVWhenModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        KVSaveShot(box);
        seen.Frame = box->frameGeometry();
        seen.Area = box->screen()->availableGeometry();
        seen.Text = box->text();
        seen.Details = box->detailedText();
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // This is the label's usable width, against which every blank-free stretch of the text is
        // measured.
        seen.Room = label->contentsRect().width();
        // Qt breaks the lines at their blanks; what lies between two must fit.
        for (const QString &line : KVSplitLines(seen.Text))
            for (const QString &word : line.split(u' '))
                seen.Widest = std::max(seen.Widest, label->fontMetrics().horizontalAdvance(word));
        box->button(QMessageBox::Ok)->click();
    });
    // With only an OK button the call returns true.
    QVERIFY(Korvabine::ErrorMessage(KVError::AccessDenied, "Copy", false, subject));
    QVERIFY(seen.Area.contains(seen.Frame));
    // No line is clipped by the label.
    QVERIFY2(seen.Widest <= seen.Room, qPrintable(QStringLiteral("%1 > %2").arg(seen.Widest).arg(seen.Room)));
    // The full message is the subject, a line feed and the shared error text.
    const QString whole = subject + u'\n' + KVErrorText(KVError::AccessDenied);
    if (details) {
        // Too tall for the screen: the box shows the beginning, the details the whole text.
        QCOMPARE(seen.Details, whole);
        QVERIFY(seen.Text.endsWith(QStringLiteral("\n…")));
        // Dropping the final "\n…" and the inserted breaks must leave a leading part of the full
        // message.
        QVERIFY(whole.startsWith(seen.Text.chopped(2).remove(u'\n')));
    } else {
        QVERIFY(seen.Details.isEmpty());
        QVERIFY(shownApartFromBreaks(seen.Text, whole));
    }
}

void tst_formMsgBox::messageBoxTitleAndTranslation()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("en-US.lang"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The [RES] section replaces the YES and NO captions.
    f.write("[RES]\nYES=&Ja\nNO=&Nein\n");
    f.close();
    TKVLangManager lang(dir.path(), 0x0409, 0);
    TKVRestoreGuard global;
    KVKeepGlobalLang(global, &lang);

    QString title, yes, no, caption;
    KVWhenModal([&](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        title = box->lTitle->Caption();
        caption = box->windowTitle();
        yes = box->btn2->text();
        no = box->btn1->text();
        box->btn2->click();
    });
    // An empty first argument still gives the strip a title, and the Yes and No captions come from
    // the language file.
    QCOMPARE(Korvabine::KVMessageBox(QString(), "Delete?", "<b>a.txt</b>", MB_YESNO | MB_ICONQUESTION),
             IDYES);
    QCOMPARE(title, QString("korvabine"));
    QCOMPARE(caption, QString("Korvabine"));
    QCOMPARE(yes, QString("&Ja"));
    QCOMPARE(no, QString("&Nein"));
}

void tst_formMsgBox::errorMessage()
{
    // Access denied with the question: the shared error text, a line feed, the question.
    const QString asked = Korvabine::ErrorMessageText(KVError::AccessDenied, true);
    QCOMPARE(asked,
             KVErrorText(KVError::AccessDenied) + "\nDo you want to keep working on the rest of the files?");
    // Codes with no text of their own are reported with their number.
    QCOMPARE(Korvabine::ErrorMessageText(987654, false),
             QString("Unknown error occurred. Error number: 987654"));
    // A system error without a code of its own is told in the system's words, never by number.
    QCOMPARE(Korvabine::ErrorMessageText(KVErrnoToError(EMLINK), false),
             QString::fromLocal8Bit(std::strerror(EMLINK)) + '.');

    struct TSeen
    {
        QString Title, Text;
        QStringList Buttons;
    } seen;
    auto answerWith = [&](QMessageBox::StandardButton Button) {
        KVWhenModal([&seen, Button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            seen.Title = box->windowTitle();
            seen.Text = box->text();
            seen.Buttons.clear();
            for (QAbstractButton *b : box->buttons())
                seen.Buttons << QString::number(box->standardButton(b), 16);
            box->button(Button)->click();
        });
    };
    answerWith(QMessageBox::No);
    // Answering No to the question returns false; an empty caption gives the default title checked
    // next.
    QVERIFY(!Korvabine::ErrorMessage(KVError::AccessDenied, QString(), true));
    QCOMPARE(seen.Title, QString("korvabine Error"));
    QCOMPARE(seen.Text, asked);
    // With the question there are exactly two buttons.
    QCOMPARE(seen.Buttons.size(), 2);

    answerWith(QMessageBox::Yes);
    QVERIFY(Korvabine::ErrorMessage(KVError::AccessDenied, QString(300, 'c'), true));
    // A 300-character caption is cut to 255 characters in the window title.
    QCOMPARE(seen.Title, QString(255, 'c'));

    answerWith(QMessageBox::Ok);
    QVERIFY(Korvabine::ErrorMessage(KVError::FileNotFound, "Copy", false));
    // Without the question, OK is the only button offered.
    QCOMPARE(seen.Buttons, QStringList{QString::number(QMessageBox::Ok, 16)});
}

QTEST_MAIN(tst_formMsgBox)
#include "tst_formMsgBox.moc"
