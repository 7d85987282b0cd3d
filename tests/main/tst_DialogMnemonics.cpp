// The dialogs' Alt letters are underlined mnemonics, as everywhere else in the program: no caption
// keeps the bracket notation "Name(&X)", no two controls of one window share a letter (Alt would
// cycle between them instead of acting), and a label's letter leads to a control.

#include "support/KVTestMnemonics.h"

#include "archive/formAddToArchive.h"
#include "operations/formSelectDest.h"
#include "remote/formFTPAttributes.h"
#include "remote/formFTPQuickConnect.h"
#include "remote/formFTPSiteManager.h"
#include "tools/cleanup/formCleanup.h"
#include "tools/formCompareFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QtTest>

class tst_DialogMnemonics : public QObject
{
    Q_OBJECT
private slots:
    void lettersAreMnemonics();
};

void tst_DialogMnemonics::lettersAreMnemonics()
{
    const std::pair<const char *, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
        {"Compare Folders", [] { return std::make_unique<TfCompareFolder>(); }},
        {"Disk Clean-Up", [] { return std::make_unique<TfCleanup>(nullptr); }},
        {"FTP Change Attributes", [] { return std::make_unique<TfFTPAttributes>(); }},
        {"FTP Quick Connection", [] { return std::make_unique<TfFTPQuickConnect>(); }},
        {"FTP Site Manager", [] { return std::make_unique<TfFTPSiteManager>(); }},
        {"Add to Archive", [] { return std::make_unique<TfAddToArc>(); }},
        {"Select Destination", [] { return std::make_unique<TfSelectDest>(); }},
    };
    const QRegularExpression notation(QStringLiteral("\\(&.\\)"));
    for (const auto &[name, make] : dialogs) {
        const std::unique_ptr<QDialog> dialog = make();
        QStringList faults = KVMnemonicClashes(dialog.get());
        QStringList captions;
        for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            captions << b->text();
        for (const QGroupBox *g : dialog->findChildren<QGroupBox *>())
            captions << g->title();
        for (const QLabel *l : dialog->findChildren<QLabel *>()) {
            captions << l->text();
            if (!KVMnemonicOf(l->text()).isNull() && !l->buddy()) faults << l->text() + QStringLiteral(" (no buddy)");
        }
        for (const QMenu *menu : dialog->findChildren<QMenu *>()) {
            faults << KVMenuMnemonicClashes(menu);
            for (const QAction *a : menu->actions())
                captions << a->text();
        }
        for (const QString &caption : captions)
            if (caption.contains(notation)) faults << caption;
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(": ") + faults.join(QStringLiteral(", "))));
    }
}

QTEST_MAIN(tst_DialogMnemonics)
#include "tst_DialogMnemonics.moc"
