// The dialogs' Alt letters are underlined mnemonics, as everywhere else in the program: no caption
// keeps the bracket notation "Name(&X)", no two controls of one window share a letter (Alt would
// cycle between them instead of acting), and a label's letter leads to a control.

#include "support/KVTestMnemonics.h"

#include "archive/formAddToArchive.h"
#include "commands/formEditFunction.h"
#include "commands/formEditShortCut.h"
#include "core/formAbout.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "core/formRename.h"
#include "main/formOrgFavorites.h"
#include "main/preferences/formPreferences.h"
#include "operations/formDelConfirm.h"
#include "operations/formFileExists.h"
#include "operations/formProgress.h"
#include "operations/formSelectDest.h"
#include "panes/tree/formFolderTree.h"
#include "panes/tree/formSearchFolder.h"
#include "panes/tree/formTreeScan.h"
#include "remote/formFTPAttributes.h"
#include "remote/formFTPQuickConnect.h"
#include "remote/formFTPSiteManager.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVPropertiesDialog.h"
#include "tools/attributes/formChangeAttr.h"
#include "tools/checksum/formChecksum.h"
#include "tools/cleanup/formCleanup.h"
#include "tools/compare/formCompareFolder.h"
#include "tools/filecmds/formOpenWith.h"
#include "tools/rename/formAdvRename.h"
#include "tools/savelist/formSaveList.h"
#include "tools/split/formFileJoin.h"
#include "tools/split/formFileSplit.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

namespace {
// Clashes among what is shown together: the window as it opens, then each page of its page
// controls in turn (controls on pages not shown take no Alt letter).
QStringList ClashesOnEveryPage(QDialog *Dialog)
{
    // The clashes of the window as constructed come first, before any page is switched, so a
    // dialog without page controls is checked exactly once.
    QStringList clashes = KVMnemonicClashes(Dialog);
    for (QStackedWidget *pages : Dialog->findChildren<QStackedWidget *>()) {
        // The shown page is remembered so the dialog can be put back as it was; the caption and
        // buddy checks in the test run on the dialog after this returns.
        const int shown = pages->currentIndex();
        for (int i = 0; i < pages->count(); ++i) {
            // Each switch changes which controls count, so KVMnemonicClashes is run again on the
            // whole dialog; a clash that was already found on another page is not listed twice.
            pages->setCurrentIndex(i);
            for (const QString &clash : KVMnemonicClashes(Dialog))
                if (!clashes.contains(clash)) clashes << clash;
        }
        // The page shown at construction is restored, also for dialogs whose stacked widgets hold
        // a single page.
        pages->setCurrentIndex(shown);
    }
    return clashes;
}
} // namespace

// A single test walks every dialog of the program that takes Alt letters and collects all faults
// per dialog before failing.
class tst_DialogMnemonics : public QObject
{
    Q_OBJECT
private slots:
    void lettersAreMnemonics();
};

void tst_DialogMnemonics::lettersAreMnemonics()
{
    // The temporary folder holds "a.txt" for the Properties dialog, serves as the folder of
    // Multi-Rename, and holds the settings path "none", which the test never creates.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    TKorvabineSetting setting(dir.filePath(QStringLiteral("none")));
    // Each entry pairs the name used in the failure message with a factory; some factories capture
    // dir, file and setting by reference, which is sound because they are called only inside this
    // function while those locals live.
    const std::pair<const char *, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
        {"About", [] { return std::make_unique<TfAbout>(); }},
        {"Change Attributes", [] { return std::make_unique<TfChangeAttr>(nullptr); }},
        {"Checksum", [] { return std::make_unique<TfChecksum>(nullptr); }},
        {"Delete", [] { return std::make_unique<TfDelConfirm>(); }},
        {"Delete Warning", [] { return std::make_unique<TfDelWarning>(); }},
        {"Edit Function Key", [] { return std::make_unique<TfEditFunction>(); }},
        {"Edit Shortcut", [] { return std::make_unique<TfEditShortCut>(); }},
        {"File Exists", [] { return std::make_unique<TfFileExists>(); }},
        {"Folder Tree", [] { return std::make_unique<TfFolderTree>(); }},
        {"Get Text", [] { return std::make_unique<TfGetText>(); }},
        {"Join", [] { return std::make_unique<TfFileJoin>(); }},
        {"Message", [] { return std::make_unique<TfMsgBox>(); }},
        {"Multi-Rename", [&] { return std::make_unique<TfAdvRename>(nullptr, dir.path()); }},
        {"Open With", [] { return std::make_unique<TfOpenWith>(nullptr); }},
        {"Organize Favorites", [] { return std::make_unique<TfOrgFavorites>(); }},
        {"Preferences",
         [&] {
             // Preferences is filled from the settings through Prepare before its controls are
             // inspected; the other dialogs are checked as their constructors leave them.
             auto d = std::make_unique<TfPreferences>();
             d->Prepare(&setting, nullptr);
             return d;
         }},
        {"Progress", [] { return std::make_unique<TfProgress>(); }},
        {"Properties", [&] { return std::make_unique<TKVPropertiesDialog>(QStringList{file}); }},
        {"Rename", [] { return std::make_unique<TfRename>(); }},
        {"Save List", [] { return std::make_unique<TfSaveList>(nullptr); }},
        {"Scanning", [] { return std::make_unique<TfTreeScan>(); }},
        {"Search Folder", [] { return std::make_unique<TfSearchFolder>(); }},
        {"Split", [] { return std::make_unique<TfFileSplit>(); }},
        {"Compare Folders", [] { return std::make_unique<TfCompareFolder>(); }},
        {"Disk Clean-Up", [] { return std::make_unique<TfCleanup>(nullptr); }},
        {"FTP Change Attributes", [] { return std::make_unique<TfFTPAttributes>(); }},
        {"FTP Quick Connection", [] { return std::make_unique<TfFTPQuickConnect>(); }},
        {"FTP Site Manager", [] { return std::make_unique<TfFTPSiteManager>(); }},
        {"Add to Archive", [] { return std::make_unique<TfAddToArc>(); }},
        {"Select Destination", [] { return std::make_unique<TfSelectDest>(); }},
    };
    // Matches "(&" with any single character and ")", as in "Name(&X)"; the ampersand alone, as in
    // "&Name", does not match.
    const QRegularExpression notation(QStringLiteral("\\(&.\\)"));
    for (const auto &[name, make] : dialogs) {
        // The dialog is destroyed by its unique_ptr at the end of each pass, so no dialog's
        // widgets stay around for the next one.
        const std::unique_ptr<QDialog> dialog = make();
        // Clashes, labels without a buddy, menu clashes and bracket notations all go into one
        // list, so a single failure message names every fault of the dialog.
        QStringList faults = ClashesOnEveryPage(dialog.get());
        QStringList captions;
        // findChildren searches the whole tree, so buttons inside group boxes, tabs and stacked
        // pages are gathered too.
        for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            captions << b->text();
        for (const QGroupBox *g : dialog->findChildren<QGroupBox *>())
            captions << g->title();
        for (const QLabel *l : dialog->findChildren<QLabel *>()) {
            captions << l->text();
            // A label carrying a mnemonic but no buddy is reported, for example the text "&Name:"
            // as "&Name: (no buddy)".
            if (!KVMnemonicOf(l->text()).isNull() && !l->buddy())
                faults << l->text() + QStringLiteral(" (no buddy)");
        }
        for (const QMenu *menu : dialog->findChildren<QMenu *>()) {
            // Each menu's own entries are checked for shared letters by KVMenuMnemonicClashes; its
            // action texts also join the captions for the notation check.
            faults << KVMenuMnemonicClashes(menu);
            for (const QAction *a : menu->actions())
                captions << a->text();
        }
        for (const QString &caption : captions)
            if (caption.contains(notation)) faults << caption;
        // The message has the form "Rename: fault, fault", naming the dialog and joining its
        // faults with commas.
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QLatin1String(name) + QStringLiteral(": ") + faults.join(QStringLiteral(", "))));
    }
}

// QTEST_MAIN is used rather than the GUI-less form, since the dialogs are widgets and need an
// application object.
QTEST_MAIN(tst_DialogMnemonics)
#include "tst_DialogMnemonics.moc"
