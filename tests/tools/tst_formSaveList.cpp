// The file-list dialog offscreen: the preview follows the boxes, the edited list is saved as
// UTF-16 lines, and a list that cannot be written keeps the dialog open.

#include "core/formMsgBox.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "tools/savelist/formSaveList.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;
using namespace Kvfilelistview;

class tst_formSaveList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void previewFollowsTheChoices();
    void savesTheEditedList();
    void emptyPreviewSavesNothing();
    void unwritableFileKeepsTheDialog();

private:
    std::vector<std::unique_ptr<TKVFileItem>> FItems;
    TKVSelectedFiles FSelection;
    QTemporaryDir FDir;
};

void tst_formSaveList::initTestCase()
{
    // With TZ set to UTC and tzset called, local times print as the UTC time set below, so the
    // preview shows 04:05:06.
    qputenv("TZ", "UTC");
    ::tzset();
    // Builds an item and adds it to FSelection, while FItems keeps ownership so the raw pointers
    // in the selection stay valid for every test.
    const auto add = [this](TKVFileItemType Type, const QString &Name, quint64 Size) {
        auto i = std::make_unique<TKVFileItem>();
        i->ItemType = Type;
        i->SetFileName(Name);
        i->Size = Size;
        i->LastWriteTime = KVFileTime::FromDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
        FSelection.Add(Name, i.get());
        FItems.push_back(std::move(i));
    };
    add(fitFile, QStringLiteral("notes.txt"), 12);
    add(fitFolder, QStringLiteral("photos 2020"), 0);
}

void tst_formSaveList::previewFollowsTheChoices()
{
    TfSaveList dialog(nullptr);
    KVWhenModal([&](QWidget *) {
        QCOMPARE(dialog.mPreview->toPlainText(),
                 QStringLiteral("notes.txt\t12\t2001/02/03\t04:05:06\nphotos 2020\t0\t2001/02/03\t04:05:06"));
        QVERIFY(dialog.chkFileName->isChecked() && !dialog.chkFileName->isEnabled());
        KVSaveShotsAtRatios(&dialog, QStringLiteral("save-list"));
        for (QCheckBox *box : {dialog.chkFileSize, dialog.chkDate, dialog.chkTime, dialog.chkExtension})
            box->setChecked(false);
        // Unchecking the extension box strips ".txt" from notes.txt, while "photos 2020" has no
        // extension and stays as it is.
        QCOMPARE(dialog.mPreview->toPlainText(), QStringLiteral("notes\nphotos 2020"));
        dialog.chkFileSize->setChecked(true);
        dialog.rbComma->setChecked(true);
        QCOMPARE(dialog.mPreview->toPlainText(), QStringLiteral("notes,12\nphotos 2020,0"));
        QVERIFY(!dialog.eUserDelimiter->isEnabled());
        dialog.rbOther->setChecked(true);
        QVERIFY(dialog.eUserDelimiter->isEnabled());
        // Choosing "other" with an empty delimiter box falls back to a tab.
        QCOMPARE(dialog.mPreview->toPlainText(), QStringLiteral("notes\t12\nphotos 2020\t0")); // empty: tab
        dialog.eUserDelimiter->setText(QStringLiteral(" | "));
        QCOMPARE(dialog.mPreview->toPlainText(), QStringLiteral("notes | 12\nphotos 2020 | 0"));
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.Execute(&FSelection), 2);
}

void tst_formSaveList::savesTheEditedList()
{
    TfSaveList dialog(nullptr);
    const QString path = FDir.filePath(QStringLiteral("list.txt"));
    // Stands in for the save-file dialog and returns the path to write.
    dialog.AskFileName = [&] { return path; };
    KVWhenModal([&](QWidget *) {
        dialog.chkDate->setChecked(false);
        dialog.chkTime->setChecked(false);
        // The text in the preview is what gets saved, so this hand-added line reaches the file.
        dialog.mPreview->appendPlainText(QStringLiteral("added by hand"));
        dialog.btnSave->click();
    });
    QCOMPARE(dialog.Execute(&FSelection), 1);
    // The file is written as UTF-16 with CRLF after every line, the last one included.
    QCOMPARE(KVReadTestFile(path),
             KVUtf16File(QStringLiteral("notes.txt\t12\r\nphotos 2020\t0\r\nadded by hand\r\n")));

    // Declining the file dialog still closes with OK and writes nothing.
    TfSaveList declined(nullptr);
    declined.AskFileName = [] { return QString(); };
    KVWhenModal([&](QWidget *) { declined.btnSave->click(); });
    QCOMPARE(declined.Execute(&FSelection), 1);
}

void tst_formSaveList::emptyPreviewSavesNothing()
{
    TfSaveList dialog(nullptr);
    bool asked = false;
    dialog.AskFileName = [&] {
        asked = true;
        return FDir.filePath(QStringLiteral("never.txt"));
    };
    // With no files the preview is empty, so Save closes with 1 without asking for a file name.
    TKVSelectedFiles none;
    KVWhenModal([&](QWidget *) {
        QVERIFY(dialog.mPreview->toPlainText().isEmpty());
        dialog.btnSave->click();
    });
    QCOMPARE(dialog.Execute(&none), 1);
    QVERIFY(!asked);
    QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("never.txt"))));
}

void tst_formSaveList::unwritableFileKeepsTheDialog()
{
    TfSaveList dialog(nullptr);
    // The path lies in a folder that does not exist, so the write fails and a message box appears
    // over the dialog.
    dialog.AskFileName = [&] { return FDir.filePath(QStringLiteral("no such folder/list.txt")); };
    QString error;
    bool stillOpen = false;
    KVWhenModal([&](QWidget *) {
        KVWhenModal(
            [&](QWidget *Box) {
                auto *box = qobject_cast<TfMsgBox *>(Box);
                QVERIFY(box);
                // Records "shown" only when the box has at least one child object, which means it
                // came with content.
                error = box->findChild<QObject *>() ? QStringLiteral("shown") : QString();
                box->close();
            },
            &dialog);
        dialog.btnSave->click();
        // Read right after Save returns: the failed write leaves the dialog open, and Execute
        // later returns 2 from Cancel.
        stillOpen = dialog.isVisible();
        dialog.btnCancel->click();
    });
    QCOMPARE(dialog.Execute(&FSelection), 2);
    QVERIFY(stillOpen);
    QCOMPARE(error, QStringLiteral("shown"));
}

QTEST_MAIN(tst_formSaveList)
#include "tst_formSaveList.moc"
