#include "panes/filelist/KVFileListView.h"

#include "controls/KVScrollBar.h"
#include "panes/filelist/KVFileListImages.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QtTest>

using namespace Kvfilelistview;

namespace {
// "name.ext" files, "name/" folders; refilled inside one update bracket like a file source does.
void FillView(TKVCustomFileListView &View, const QStringList &Names)
{
    TKVFileList *list = View.FileList();
    list->BeginUpdate();
    list->Clear();
    quint64 size = 1000;
    for (const QString &e : Names) {
        if (e.endsWith(QLatin1Char('/')))
            list->Add(e.chopped(1), QString(), 0, 0, KVAttr::Directory);
        else
            list->Add(e, size *= 3, KVFileTime::FromUnix(1700000000), 0);
    }
    list->EndUpdate();
}

QStringList Files(int Count)
{
    QStringList names;
    for (int i = 0; i < Count; ++i)
        names << QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    return names;
}

QStringList SelectedNames(const TKVCustomFileListView &View)
{
    QStringList names;
    for (int i = 0; i < View.SelectedFiles()->GetCount(); ++i)
        names << View.SelectedFiles()->GetNames(i);
    names.sort();
    return names;
}

struct TShown
{
    TKVFileListView View;
    TShown(TKVListStyle Style, const QStringList &Names, QSize Size = QSize(400, 300))
    {
        View.resize(Size);
        KVInstallListImages(View);
        View.SetListStyle(Style);
        FillView(View, Names);
        View.show();
        View.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&View, KVTestStallMs));
    }
};

// "name.ext" files and "name/" folders added to the list as they are, with a size and a time that
// follow from the name.
void AddNamed(TKVFileList &List, const QString &Entry)
{
    const bool folder = Entry.endsWith(QLatin1Char('/'));
    const QString name = folder ? Entry.chopped(1) : Entry;
    const quint64 size = folder ? 0 : quint64(qHash(name) % 100000) << (qHash(name) % 24);
    List.Add(name, size, KVFileTime::FromUnix(1700000000 - qint64(qHash(name) % 5000000)),
             folder ? KVAttr::Directory : KVAttr::Normal);
}

// A file source's growth step: the entries join the end of the list and are merged in, or with
// OffThread are held back and sorted in on a thread of their own.
void Grow(TKVCustomFileListView &View, const QStringList &Entries, bool OffThread = false)
{
    TKVFileList *list = View.FileList();
    if (OffThread) {
        list->SetKeepSortKeys(true);
        list->HoldBackAdded(true);
        for (const QString &e : Entries)
            AddNamed(*list, e);
        QVERIFY(list->StartGrowth());
        list->FinishGrowth();
        return;
    }
    list->BeginUpdate();
    list->SetAppendedFrom(list->Count());
    for (const QString &e : Entries)
        AddNamed(*list, e);
    list->EndUpdate();
}

class TFakeWorker : public TKVListImageWorker
{
public:
    explicit TFakeWorker(int *Stops) : FStops(Stops) {}
    void Start() override {}
    void Stop() override { ++*FStops; }

private:
    int *FStops;
};
} // namespace

class tst_KVFileListView : public QObject
{
    Q_OBJECT

private slots:
    void newControlColumns()
    {
        TKVFileListView view;
        QCOMPARE(view.GetFields()->GetCount(), 7);
        QCOMPARE(view.GetFields()->GetItemIndex(qfifCustom), -1);
        QVERIFY(!view.GetFields()->GetItem(qfifCustom));
        QVERIFY(!view.GetFields()->GetItem(qfifLocation)->Visible);
        QCOMPARE(view.GetFieldTitle(qfifModified), QStringLiteral("Date modified"));
        view.SetLangManager([](const QString &Key, const QString &Default) {
            return Key == QLatin1String("FIELD_SIZE") ? QStringLiteral("Grösse") : Default;
        });
        QCOMPARE(view.GetFieldTitle(qfifSize), QStringLiteral("Grösse"));
        QCOMPARE(view.ItemIndex(), -1);
        QCOMPARE(view.ListStyle(), qlsAuto);
    }

    void setterRules()
    {
        TKVFileListView view;
        view.SetCustomColCount(3);
        view.SetCustomColCount(20);
        view.SetCustomColCount(-1);
        QCOMPARE(view.CustomColCount(), 3);
        const TKVColor back = view.ColorMap()->GetBasic(KVBACK);
        QVERIFY(!view.SetColorMapFile(QStringLiteral("/nonexistent/korvabine.col")));
        QVERIFY(view.ColorMapFile().isEmpty());
        QCOMPARE(view.ColorMap()->GetBasic(KVBACK), back);
        view.resize(300, 200);
        view.SetThumbSize(20);
        QCOMPARE(view.ThumbSize(), 48);
        view.SetThumbSize(1000);
        QCOMPARE(view.ThumbSize(), 280);
        view.SetScrollStep(0);
        QCOMPARE(view.ScrollStep(), 0);
    }

    void fewerEntriesThanTheDrivesBefore()
    {
        // A pane that listed drives lists a server folder holding only "..": the drive walk must
        // go by the new list, not by the last one's count of drives.
        TShown shown(qlsDetails, Files(1));
        TKVFileList *list = shown.View.FileList();
        list->BeginUpdate();
        list->Clear();
        list->Add(QStringLiteral("a.txt"), 1, KVFileTime::FromUnix(1700000000), 0);
        for (const QString &name : {QStringLiteral("/"), QStringLiteral("home"), QStringLiteral("usb")})
            list->Add(QString(name.at(0)), name, 0, 0, KVAttr::Drive);
        list->EndUpdate();
        QCOMPARE(shown.View.Layout().DriveCount(), 3);
        FillView(shown.View, {QStringLiteral("../")});
        QCOMPARE(list->Count(), 1);
        QCOMPARE(shown.View.Layout().DriveCount(), 0);
    }

    void listStyleResetsIconsAndStartsThreads()
    {
        TKVFileListView view;
        int stops = 0, starts = 0;
        view.ImageWorkerFactory = [&](TKVCustomFileListView &) {
            ++starts;
            return std::make_unique<TFakeWorker>(&stops);
        };
        view.SetShowIcon(false);
        FillView(view, Files(3));
        QCOMPARE(starts, 0);
        view.FileList()->GetItems(1)->ImageIndex = 7;
        view.SetListStyle(qlsThumbnails);
        QCOMPARE(starts, 1); // even with icons off
        QCOMPARE(view.FileList()->GetItems(1)->ImageIndex.load(), -1);
        view.FileList()->GetItems(1)->ImageIndex = 7;
        view.SetListStyle(qlsDetails);
        QCOMPARE(starts, 1);
        QCOMPARE(stops, 0);
        QCOMPARE(view.FileList()->GetItems(1)->ImageIndex.load(), -1);
        // A refill stops the running worker before anything else happens.
        FillView(view, Files(2));
        QCOMPARE(stops, 1);
    }

    // A change of the list (a growth step or a refill) only asks its worker to stop and lets go
    // of it once it has ended, so a busy machine never holds the change up; clearing thumbnails
    // and the control's end wait for every worker, a pile of workers that never end is cut.
    void listChangesDoNotWaitForTheImageWorker()
    {
        struct TWorker : TKVListImageWorker
        {
            int *Asked, *Waited, *Gone;
            const bool *Ended;
            TWorker(int *A, int *W, int *G, const bool *E) : Asked(A), Waited(W), Gone(G), Ended(E) {}
            ~TWorker() override { ++*Gone; }
            void Start() override {}
            void Stop() override { ++*Waited; }
            void RequestStop() override { ++*Asked; }
            bool Finished() const override { return *Ended; }
        };
        int asked = 0, waited = 0, gone = 0, starts = 0;
        bool ended = false;
        {
            TKVFileListView view;
            view.ImageWorkerFactory = [&](TKVCustomFileListView &) {
                ++starts;
                return std::make_unique<TWorker>(&asked, &waited, &gone, &ended);
            };
            FillView(view, Files(3));
            Grow(view, {QStringLiteral("late.txt")});
            FillView(view, Files(4));
            QCOMPARE(starts, 3);
            QCOMPARE(asked, 2);
            QCOMPARE(waited, 0);
            QCOMPARE(gone, 0); // still running: kept
            ended = true;
            Grow(view, {QStringLiteral("latest.txt")});
            QCOMPARE(gone, 3); // the ended ones let go of, the step's own among them
            ended = false;
            for (int i = 0; i < 20; ++i)
                FillView(view, Files(2));
            QCOMPARE(waited, 4); // 20 never ending: the oldest four waited for
            QCOMPARE(gone, 7);
            Grow(view, {QStringLiteral("late.txt")});
            QCOMPARE(waited, 5);
            view.ClearThumbnails();
            QCOMPARE(waited, 6); // its own; the others end as they are let go of
            QCOMPARE(gone, starts);
        }
        QCOMPARE(gone, starts);
    }

    // A control set to wait starts no icon thread before its first paint, however often it is
    // refilled meanwhile; the paint starts one, and later refills start theirs at once.
    void iconsWaitForTheFirstPaint()
    {
        TKVFileListView view;
        int stops = 0, starts = 0;
        view.ImageWorkerFactory = [&](TKVCustomFileListView &) {
            ++starts;
            return std::make_unique<TFakeWorker>(&stops);
        };
        view.SetImagesAfterFirstPaint(true);
        view.resize(300, 200);
        FillView(view, Files(3));
        FillView(view, Files(5));
        QCoreApplication::processEvents();
        QCOMPARE(starts, 0);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, KVTestStallMs));
        KV_TRY_COMPARE(starts, 1);
        FillView(view, Files(2));
        QCOMPARE(starts, 2);
        QCOMPARE(stops, 1);
    }

    void imageResultsOfAnOlderListAreDropped()
    {
        TKVFileListView view;
        FillView(view, Files(3));
        const quint64 generation = view.ImageGeneration();
        view.ApplyImageResult(generation, 1, 4, 0, -2);
        QCOMPARE(view.FileList()->GetItems(1)->ImageIndex.load(), 4);
        FillView(view, Files(3));
        view.ApplyImageResult(generation, 1, 9, 0, -2);
        QCOMPARE(view.FileList()->GetItems(1)->ImageIndex.load(), -1);
        view.SetPath(QStringLiteral("/elsewhere"));
        QVERIFY(view.ImageGeneration() > generation + 1);
        view.ApplyImageResult(view.ImageGeneration(), 99, 9, 0, -2); // out of range: ignored
    }

    void refillClampsFocusAndFiresEvents()
    {
        TKVFileListView view;
        QStringList events;
        TKVFileItem *focusedSeen = reinterpret_cast<TKVFileItem *>(1);
        view.OnChange = [&](QObject *) { events << "change"; };
        view.OnFocusedChange = [&](QObject *, TKVFileItem *Item) {
            events << "focus";
            focusedSeen = Item;
        };
        view.OnSearchChange = [&](QObject *) { events << "search"; };
        FillView(view, Files(10));
        QCOMPARE(view.ItemIndex(), 0);
        QCOMPARE(events, QStringList({"search", "change", "focus"}));
        view.SetItemIndex(8);
        FillView(view, Files(4));
        QCOMPARE(view.ItemIndex(), 3);
        events.clear();
        FillView(view, {});
        QCOMPARE(view.ItemIndex(), -1);
        QCOMPARE(view.TopIndex(), -1);
        QCOMPARE(events.last(), QStringLiteral("focus"));
        QVERIFY(focusedSeen == nullptr);
    }

    void selectionIsReappliedByExactName()
    {
        TKVFileListView view;
        FillView(view, {"a.txt", "b.txt", "B.TXT", "c.txt"});
        view.Select(view.FileList()->Find(u"B.TXT"), true);
        view.Select(view.FileList()->Find(u"c.txt"), true);
        int fired = 0;
        view.OnSelectChange = [&](QObject *) { ++fired; };
        FillView(view, {"c.txt", "b.txt", "B.TXT", "d.txt"});
        QCOMPARE(SelectedNames(view), QStringList({"B.TXT", "c.txt"}));
        QVERIFY(!view.FileList()->GetItems(view.FileList()->Find(u"b.txt"))->Selected());
        QVERIFY(fired >= 1);
        // Refused entries: "..", drives.
        FillView(view, {"../", "x.txt"});
        view.Select(0, true);
        QCOMPARE(view.GetSelCount(), 0);
        view.SelectAll(true);
        QCOMPARE(SelectedNames(view), QStringList({"x.txt"}));
    }

    void sortChangeKeepsFocus()
    {
        TKVFileListView view;
        FillView(view, {"b.zip", "a.txt", "c.doc"});
        view.SetItemIndex(view.FileList()->Find(u"a.txt"));
        view.SetSortType(fstExt);
        QCOMPARE(view.GetItemFocused()->GetFileName(), QStringLiteral("a.txt"));
        view.SetSortDescend(true);
        QCOMPARE(view.GetItemFocused()->GetFileName(), QStringLiteral("a.txt"));
        QCOMPARE(view.FileList()->GetItems(0)->GetFileName(), QStringLiteral("b.zip"));
    }

    void enterWithModifiers_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("executed");
        QTest::newRow("plain") << int(Qt::NoModifier) << 1;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << 0;
        QTest::newRow("ctrl") << int(Qt::ControlModifier) << 0;
        QTest::newRow("alt") << int(Qt::AltModifier) << 0;
    }
    void enterWithModifiers()
    {
        QFETCH(int, modifiers);
        QFETCH(int, executed);
        TShown s(qlsDetails, Files(5));
        s.View.SetItemIndex(2);
        int count = 0;
        TKVFileItem *seen = nullptr;
        s.View.OnExecute = [&](QObject *, TKVFileItem *Item) {
            ++count;
            seen = Item;
        };
        QTest::keyClick(&s.View, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(count, executed);
        if (executed) QCOMPARE(seen, s.View.FileList()->GetItems(2));
        // An OnKeyDown handler that eats the key stops it.
        s.View.OnKeyDown = [](QObject *, int &Key, Qt::KeyboardModifiers) { Key = 0; };
        QTest::keyClick(&s.View, Qt::Key_Return);
        QCOMPARE(count, executed);
    }

    void keyboardSelection_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::newRow("auto") << int(qlsAuto) << int(Qt::Key_Down);
        QTest::newRow("names") << int(qlsNames) << int(Qt::Key_Down);
        QTest::newRow("details") << int(qlsDetails) << int(Qt::Key_Down);
        QTest::newRow("thumbnails") << int(qlsThumbnails) << int(Qt::Key_Right);
    }
    void keyboardSelection()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        TShown s(TKVListStyle(style), Files(40));
        TKVShotOnFailure shot(&s.View);
        TKVFileListView &v = s.View;
        v.Select(10, true);
        v.SetItemIndex(3);
        int fired = 0;
        v.OnSelectChange = [&](QObject *) { ++fired; };
        QTest::keyPress(&v, Qt::Key_Shift);
        QCOMPARE(v.ShiftAnchor(), 3);
        QTest::keyClick(&v, Qt::Key(key), Qt::ShiftModifier);
        QCOMPARE(v.ItemIndex(), 4);
        QCOMPARE(SelectedNames(v), QStringList({"file003.txt", "file004.txt"}));
        QCOMPARE(fired, 1);
        v.Select(20, true);
        QTest::keyClick(&v, Qt::Key(key), Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(v.ItemIndex(), 5);
        QCOMPARE(SelectedNames(v), QStringList({"file003.txt", "file004.txt", "file005.txt", "file020.txt"}));
        QTest::keyRelease(&v, Qt::Key_Shift);
        QCOMPARE(v.ShiftAnchor(), -1);
        // Without Shift the focus moves alone.
        QTest::keyClick(&v, Qt::Key(key));
        QCOMPARE(v.ItemIndex(), 6);
        QCOMPARE(v.GetSelCount(), 4);
        QTest::keyClick(&v, Qt::Key_End);
        QCOMPARE(v.ItemIndex(), 39);
        const QRect last = v.GetItemRect(v.FileList()->GetItems(39));
        QVERIFY(v.Layout().IsItemFullyVisible(39) ||
                (last.top() >= 0 && last.bottom() <= v.GetRealClientHeight()));
        QTest::keyClick(&v, Qt::Key_Home);
        QCOMPARE(v.ItemIndex(), 0);
        QCOMPARE(v.ScrollTop(), 0);
    }

    void detailsLeftRightScrollOnly()
    {
        QStringList names;
        for (int i = 0; i < 5; ++i)
            names << QStringLiteral("a very very long file name that will not fit the control %1.txt").arg(i);
        TShown s(qlsDetails, names, QSize(200, 200));
        TKVFileListView &v = s.View;
        v.SetItemIndex(2);
        QVERIFY(v.HScrollBar()->isVisible());
        QTest::keyClick(&v, Qt::Key_Right);
        QCOMPARE(v.ScrollLeft(), 20);
        QTest::keyClick(&v, Qt::Key_Right);
        QCOMPARE(v.ScrollLeft(), 40);
        QTest::keyClick(&v, Qt::Key_Left);
        QCOMPARE(v.ScrollLeft(), 20);
        QCOMPARE(v.ItemIndex(), 2);
        // Shift and Shift+Ctrl scroll the same way; the selection and the focus stay.
        QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(v.ScrollLeft(), 40);
        QTest::keyClick(&v, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::keyClick(&v, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(v.ScrollLeft(), 0);
        QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(v.ScrollLeft(), 20);
        QCOMPARE(v.ItemIndex(), 2);
        QCOMPARE(v.GetSelCount(), 0);
    }

    void mouseSelection_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("auto") << int(qlsAuto);
        QTest::newRow("names") << int(qlsNames);
        QTest::newRow("details") << int(qlsDetails);
        QTest::newRow("thumbnails") << int(qlsThumbnails);
    }
    void mouseSelection()
    {
        QFETCH(int, style);
        TShown s(TKVListStyle(style), Files(12), QSize(420, 600));
        TKVShotOnFailure shot(&s.View);
        TKVFileListView &v = s.View;
        auto centre = [&](int Index) {
            const QRect r = v.GetItemRect(v.FileList()->GetItems(Index));
            return QPoint(r.left() + r.width() / 2, r.top() + qMin(r.height() / 2, 8));
        };
        // A plain click focuses without selecting.
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, centre(2));
        QCOMPARE(v.ItemIndex(), 2);
        QCOMPARE(v.GetSelCount(), 0);
        // Ctrl+click with nothing selected takes the focused entry along.
        QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, centre(4));
        QCOMPARE(SelectedNames(v), QStringList({"file002.txt", "file004.txt"}));
        QCOMPARE(v.ItemIndex(), 4);
        QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, centre(4));
        QCOMPARE(SelectedNames(v), QStringList({"file002.txt"}));
        // Shift+click selects from the focused entry.
        QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, centre(6));
        QCOMPARE(SelectedNames(v), QStringList({"file002.txt", "file004.txt", "file005.txt", "file006.txt"}));
    }

    void selectionAreaTogglesAndDrags()
    {
        TShown s(qlsDetails, Files(12));
        TKVShotOnFailure shot(&s.View);
        TKVFileListView &v = s.View;
        auto area = [&](int Index) {
            const QRect r = v.GetItemRect(v.FileList()->GetItems(Index));
            return QPoint(r.left() + 5, r.top() + r.height() / 2);
        };
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, area(3));
        QCOMPARE(SelectedNames(v), QStringList({"file003.txt"}));
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, area(3));
        QCOMPARE(v.GetSelCount(), 0);
        QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, area(2));
        QMouseEvent move(QEvent::MouseMove, area(5), v.mapToGlobal(area(5)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&v, &move);
        QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, area(5));
        QCOMPARE(SelectedNames(v), QStringList({"file002.txt", "file003.txt", "file004.txt", "file005.txt"}));
    }

    void headerClick()
    {
        TShown s(qlsDetails, Files(3));
        TKVFileListView &v = s.View;
        QList<int> clicked;
        v.OnColumnClick = [&](QObject *, TKVFileInfoField Field) { clicked << Field; };
        const int y = v.HeaderHeight() / 2;
        const int nameWidth = v.GetFields()->GetItem(qfifName)->Width;
        const int x0 = v.GetListHeaderWidth();
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 3, y));
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + nameWidth, y)); // the border
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + nameWidth + 3, y));
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 3, v.HeaderHeight() + 5));
        QCOMPARE(clicked, QList<int>({qfifName, qfifExt}));
        v.SetListStyle(qlsAuto);
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 3, y));
        QCOMPARE(clicked.size(), 2);
    }

    void wheelScrollsTheStylesBar()
    {
        TShown s(qlsDetails, Files(200));
        TKVFileListView &v = s.View;
        QVERIFY(v.VScrollBar()->isVisible());
        QWheelEvent down(QPointF(50, 50), v.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&v, &down);
        QCOMPARE(v.ScrollTop(), v.Layout().Pitch() * QApplication::wheelScrollLines());
    }

    void sidewaysWheelIsConsumedWithoutScrolling_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("names");
        QStringList wide;
        for (int i = 0; i < 200; ++i)
            wide << QStringLiteral("a very very long file name that will not fit the control %1.txt").arg(i);
        QTest::newRow("details") << int(qlsDetails) << wide;
        QTest::newRow("thumbnails") << int(qlsThumbnails) << Files(200);
        QTest::newRow("names") << int(qlsNames) << Files(400);
    }

    void sidewaysWheelIsConsumedWithoutScrolling()
    {
        QFETCH(int, style);
        QFETCH(QStringList, names);
        TShown s(TKVListStyle(style), names, QSize(300, 200));
        TKVFileListView &v = s.View;
        const int top = v.ScrollTop();
        const int left = v.ScrollLeft();
        const int vbar = v.VScrollBar()->Position();
        const int hbar = v.HScrollBar()->Position();
        QWheelEvent sideways(QPointF(50, 50), v.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(-120, 0),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        sideways.ignore();
        QApplication::sendEvent(&v, &sideways);
        QCOMPARE(v.ScrollTop(), top);
        QCOMPARE(v.ScrollLeft(), left);
        QCOMPARE(v.VScrollBar()->Position(), vbar);
        QCOMPARE(v.HScrollBar()->Position(), hbar);
        // Consumed only while a sideways bar shows; otherwise it goes on to the parent.
        QCOMPARE(sideways.isAccepted(), v.HScrollBar()->isVisible());
    }

    // A source that processes pending events while it refills (archives, remote folders) lets
    // input in between: none of it may reach the entries the refill freed.
    void inputDuringRefillTouchesNoOldEntry()
    {
        TShown s(qlsDetails, Files(20));
        TKVFileListView &v = s.View;
        TKVFileList *list = v.FileList();
        v.SetItemIndex(2);
        for (int i : {3, 4, 5})
            v.Select(i, true);
        QTest::keyPress(&v, Qt::Key_Shift, Qt::ShiftModifier);
        const QRect area = v.GetItemRect(list->GetItems(6));
        QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(area.left() + 3, area.center().y()));
        QCOMPARE(v.GetSelCount(), 4);
        const quint64 generation = v.ImageGeneration();

        list->BeginUpdate();
        list->Clear();
        for (int i = 0; i < 30; ++i)
            list->Add(QStringLiteral("new%1.txt").arg(i), 10, 0, 0);
        // A Shift+arrow range selection, a drag from the selection area, a click.
        QTest::keyClick(&v, Qt::Key_Down, Qt::ShiftModifier);
        const QRect far = v.GetItemRect(list->GetItems(9));
        QMouseEvent drag(QEvent::MouseMove, QPointF(far.center()), v.mapToGlobal(QPointF(far.center())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&v, &drag);
        QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, far.center());
        QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, far.center());
        v.SelectCurrAndMove();
        // An image result made for the old entries.
        v.ApplyImageResult(generation, 0, 7, 7, -2);
        QCOMPARE(list->GetItems(0)->ImageIndex.load(), -1);
        QCOMPARE(list->GetItems(0)->OverlayIndex.load(), -1);
        for (const auto &item : *list)
            QVERIFY(!item->Selected());
        list->EndUpdate();
        QTest::keyRelease(&v, Qt::Key_Shift, Qt::NoModifier);

        // The old names are gone, so is their selection; the new list takes input again.
        QCOMPARE(v.GetSelCount(), 0);
        QCOMPARE(v.ItemIndex(), 6); // where the press before the refill put it
        QTest::keyClick(&v, Qt::Key_Down);
        QCOMPARE(v.ItemIndex(), 7);
    }

    void noPaintInsideUpdateBracket()
    {
        TShown s(qlsDetails, Files(20));
        TKVFileListView &v = s.View;
        int drawn = 0;
        v.OnData = [&](QObject *, TKVFileItem *) { ++drawn; };
        v.FileList()->BeginUpdate();
        v.repaint();
        QCOMPARE(drawn, 0);
        v.FileList()->EndUpdate();
        v.repaint();
        QVERIFY(drawn > 0);
        QVERIFY(drawn < 20); // only the rows in view
    }

    void focusedEntryIsDrawnInverted()
    {
        TShown s(qlsDetails, Files(5));
        TKVShotOnFailure shot(&s.View);
        TKVFileListView &v = s.View;
        v.SetItemIndex(1);
        v.repaint();
        const QImage picture = v.grab().toImage();
        const QRect r = v.GetItemRect(v.FileList()->GetItems(1));
        const QColor back = KVToQColor(v.ColorMap()->GetBasic(KVBACK));
        // The middle of the focused row is not the background; the next row is.
        QVERIFY(picture.pixelColor(r.right() - 3, r.center().y()) != back);
        QCOMPARE(picture.pixelColor(r.right() - 3, r.center().y() + r.height()), back);
    }

    // A large folder's names are measured only where a quick bound says they could be the
    // widest; the name column must still be exactly as wide as measuring every name makes it.
    // Beside each tricky name lie plain names just narrower than it, so a bound that falls short
    // of its real width lets a plain name win.
    void largeFolderNameColumnIsExact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("wide letters") << QStringLiteral("WWWWWWWWWWWWWWWWWW");
        QTest::newRow("kerned pairs") << QStringLiteral("AVAVAVAV To Yo LT r. P,");
        QTest::newRow("ligatures") << QStringLiteral("office ffi ffl fluffy");
        QTest::newRow("pairs that widen") << QStringLiteral("-J-Q-G-O-J-Q-G-O AAAA LA SA o-o");
        QTest::newRow("Greek and Cyrillic")
            << QString::fromUtf8("ÎÎ»Î»Î·Î½Î¹ÎºÎ¬ Ð¤Ð¾ÑÐ¾ Ãrzte");
        QTest::newRow("CJK") << QString::fromUtf8("åçãã©ã«ã 2023");
        QTest::newRow("combining") << QString::fromUtf8("eÌ"
                                                        "eÌ"
                                                        "eÌ combined aÌ");
        QTest::newRow("right to left") << QString::fromUtf8("×©××× ÙØ±Ø­Ø¨Ø§");
        QTest::newRow("emoji") << QString::fromUtf8("ð party ðð");
        QTest::newRow("empty") << QString();
    }
    void largeFolderNameColumnIsExact()
    {
        QFETCH(QString, name);
        TKVFileListView view;
        view.resize(900, 400);
        view.SetListStyle(qlsDetails);
        const QFontMetrics fm(view.font());
        const int target = fm.horizontalAdvance(name);
        QStringList names;
        for (int i = 0; i < 2500; ++i)
            names << QStringLiteral("n%1/").arg(i);
        for (const QChar pad : {QLatin1Char('i'), QLatin1Char('l'), QLatin1Char('.')}) {
            QString plain;
            while (fm.horizontalAdvance(plain + QLatin1Char('n')) < target)
                plain += QLatin1Char('n');
            while (fm.horizontalAdvance(plain + pad) < target)
                plain += pad;
            if (!plain.isEmpty()) names << plain + QLatin1Char('/');
        }
        names << name + QLatin1Char('/');
        // Twice: the second fill finds the widths the first one asked the font for in its tables.
        for (int fill = 0; fill < 2; ++fill) {
            FillView(view, names);
            int widest = 0;
            for (const auto &item : *view.FileList())
                widest = std::max(widest, fm.horizontalAdvance(item->Name()));
            QCOMPARE(widest, std::max(target, fm.horizontalAdvance(QStringLiteral("n2499"))));
            QCOMPARE(view.GetFields()->GetItem(qfifName)->MaxWidth, widest);
        }
    }

    // A name's quick width comes the long way while a pair of its characters is new to the
    // tables, and from them (several steps at once) after: both ways must give the same figures.
    // Every name ends in a pair of capitals and digits no other name holds, at every length.
    void quickWidthsAgreeEitherWay()
    {
        TKVFileListView view;
        view.resize(900, 400);
        view.SetListStyle(qlsDetails);
        const QString base = QStringLiteral("the quick brown fox jumps over the lazy dog again");
        const QString ends = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        QStringList names;
        for (int k = 0; k < int(ends.size() * ends.size()); ++k)
            names << base.left(1 + k % 40) + ends[k / ends.size()] + ends[k % ends.size()] + QLatin1Char('/');
        for (int i = 0; i < 1000; ++i)
            names << QStringLiteral("n%1/").arg(i);
        FillView(view, names);
        const int total = view.Layout().TotalNameWidth, widest = view.Layout().MaxNameWidth;
        FillView(view, names);
        QCOMPARE(view.Layout().TotalNameWidth, total);
        QCOMPARE(view.Layout().MaxNameWidth, widest);
    }

    // The date column of a large folder measures only the dates and times whose bounds can beat
    // the widest pair measured; it must match measuring every entry's pair.
    void largeFolderDateColumnIsExact()
    {
        TKVFileListView view;
        view.resize(900, 400);
        view.SetListStyle(qlsDetails);
        view.Texts().DateFormat = QStringLiteral("d MMMM yyyy");
        view.Texts().TimeFormat = QStringLiteral("h:mm:ss tt");
        QRandomGenerator rng(11);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        TKVFileList *list = view.FileList();
        list->BeginUpdate();
        for (int i = 0; i < 2500; ++i) {
            // Some within the last weeks, written as ages; the rest over three years.
            const qint64 back =
                i % 5 == 0 ? qint64(rng.bounded(40 * 86400)) : qint64(rng.bounded(1000 * 86400));
            list->Add(QStringLiteral("f%1.txt").arg(i), 1, KVFileTime::FromUnix(now - back), 0);
        }
        list->EndUpdate();
        const QFontMetrics fm(view.font());
        const int gap = fm.horizontalAdvance(QStringLiteral("  "));
        int widest = 0;
        for (const auto &item : *list)
            widest =
                std::max(widest, fm.horizontalAdvance(view.Texts().DateToStr(item->LastWriteTime)) + gap +
                                     fm.horizontalAdvance(view.Texts().TimeToStr(item->LastWriteTime)));
        QCOMPARE(view.GetFields()->GetItem(qfifModified)->MaxWidth, widest);
    }

    // A large folder's change has its columns' figures gathered while the entries are coloured;
    // a relayout outside any change walks the entries itself. Both must give the same widths, and
    // the date widths kept between layouts must follow the words the days are written with.
    void changeLayoutAgreesWithAWalk_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("setting");
        QTest::newRow("details") << int(qlsDetails) << QString();
        QTest::newRow("details, modes, descriptions, types") << int(qlsDetails) << QStringLiteral("texts");
        QTest::newRow("details, extension attached") << int(qlsDetails) << QStringLiteral("attached");
        QTest::newRow("details, upper case") << int(qlsDetails) << QStringLiteral("upper");
        QTest::newRow("columns") << int(qlsAuto) << QString();
    }
    void changeLayoutAgreesWithAWalk()
    {
        QFETCH(int, style);
        QFETCH(QString, setting);
        TKVFileListView view;
        view.resize(1400, 400);
        view.SetListStyle(TKVListStyle(style));
        view.SetAttachExtension(setting == QLatin1String("attached"));
        if (setting == QLatin1String("upper")) view.SetCharCase(qccUpper);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString type = QStringLiteral("Shared type name");
        const char *exts[] = {"txt", "jpeg", "c", ""};
        TKVFileList *list = view.FileList();
        list->BeginUpdate();
        for (int i = 0; i < 2600; ++i) {
            // Days over years, some today; sizes of every magnitude, the largest of them folders'.
            const TKVFileTime time = KVFileTime::FromUnix(now - (i % 9 == 0 ? i : qint64(i) * 40009));
            const bool folder = i % 40 == 0;
            TKVFileItem *item =
                list->Add(QStringLiteral("%1 entry %2").arg(folder ? "Dir" : "file").arg(i * 7919 % 100003),
                          folder ? QString() : QString::fromLatin1(exts[i % 4]),
                          folder ? quint64(i) << 52 : (quint64(i) * 2654435761u) >> (i % 33), time,
                          folder ? KVAttr::Directory : KVAttr::Archive);
            if (setting != QLatin1String("texts")) continue;
            if (i % 7 == 0) item->Mode = 0100644;
            if (i % 11 == 0) item->SetDescription(QStringLiteral("described as number %1").arg(i % 13));
            if (i % 5 == 0) item->SetFileType(type);
        }
        list->EndUpdate();
        const auto widths = [&view] {
            QList<int> w{view.Layout().MaxNameWidth, view.Layout().TotalNameWidth, view.Layout().ColWidth};
            for (int i = 0; i < view.GetFields()->GetCount(); ++i)
                w << view.GetFields()->GetItems(i)->MaxWidth << view.GetFields()->GetItems(i)->Width;
            return w;
        };
        const QList<int> inChange = widths();
        view.UpdateDisplay(true);
        QCOMPARE(inChange, widths());

        if (style != qlsDetails) return;
        // Today's entries are written with the word the language gives: a longer one widens the
        // column, whatever was kept from the layouts before.
        view.SetLangManager([](const QString &Key, const QString &Default) {
            return Key == QLatin1String("TODAY") ? QStringLiteral("Today, in a much longer wording")
                                                 : Default;
        });
        const QFontMetrics fm(view.font());
        const int gap = fm.horizontalAdvance(QStringLiteral("  "));
        const auto walkedWidest = [&] {
            int widest = 0;
            for (const auto &item : *list)
                widest =
                    std::max(widest, fm.horizontalAdvance(view.Texts().DateToStr(item->LastWriteTime)) + gap +
                                         fm.horizontalAdvance(view.Texts().TimeToStr(item->LastWriteTime)));
            return widest;
        };
        view.UpdateDisplay(true);
        const int withLongWord = walkedWidest();
        QCOMPARE(view.GetFields()->GetItem(qfifModified)->MaxWidth, withLongWord);
        // The next day, today's entries are yesterday's and lose the long word.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        view.Texts().Today = [tomorrow] { return tomorrow; };
        view.UpdateDisplay(true);
        QVERIFY(walkedWidest() < withLongWord);
        QCOMPARE(view.GetFields()->GetItem(qfifModified)->MaxWidth, walkedWidest());
    }

    // A large folder read in steps: each step colours and measures its new entries only, and the
    // view must end as one filled with every entry at once, also after a change in between.
    void growingListEndsAsAFullFill_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("offThread");
        QTest::newRow("growth only") << QString() << false;
        QTest::newRow("colour map changed") << QStringLiteral("colours") << false;
        QTest::newRow("character case changed") << QStringLiteral("case") << false;
        QTest::newRow("widest entry deleted") << QStringLiteral("delete") << false;
        QTest::newRow("growth only, off the thread") << QString() << true;
        QTest::newRow("colour map changed, off the thread") << QStringLiteral("colours") << true;
        QTest::newRow("widest entry deleted, off the thread") << QStringLiteral("delete") << true;
    }
    void growingListEndsAsAFullFill()
    {
        QFETCH(QString, between);
        QFETCH(bool, offThread);
        QStringList names;
        for (int i = 0; i < 2500; ++i)
            names << QStringLiteral("file%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        names << QStringLiteral("a rather long name from the first read.txt") << QStringLiteral("sub/");
        const QList<QStringList> steps = {
            {QStringLiteral("late one.markdown"), QStringLiteral("Ärzte Übersicht.c"), QStringLiteral("x.c")},
            {QStringLiteral("Ordner eins/"), QStringLiteral("AVAVAV To Yo.txt"), QStringLiteral("big.iso")},
            {QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW widest of all.c"),
             QString::fromUtf8("\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac.doc")},
        };
        const auto setUp = [](TKVFileListView &View) {
            View.resize(900, 400);
            View.SetListStyle(qlsDetails);
            View.ColorMap()->Add(QStringLiteral("c"), KVColors::Blue);
        };
        TKVFileListView grown;
        setUp(grown);
        Grow(grown, names); // the first read: nothing to grow from
        const QStringList selected = {QStringLiteral("file0003.txt"), QStringLiteral("sub")};
        for (const QString &name : selected)
            grown.Select(grown.FileList()->Find(name), true);
        for (int k = 0; k < steps.size(); ++k) {
            TKVFileItem *older =
                grown.FileList()->GetItems(grown.FileList()->Find(QStringLiteral("file0007.txt")));
            if (k == 1 && between == QLatin1String("colours")) {
                // Changed in place, without telling the control: the next change sees it.
                grown.ColorMap()->Add(QStringLiteral("txt"), KVColors::Red);
            } else if (k == 1 && between == QLatin1String("case")) {
                grown.SetCharCase(qccUpper);
            } else if (k == 1 && between == QLatin1String("delete")) {
                const QString widest = names[2500];
                grown.FileList()->Delete(grown.FileList()->Find(widest));
                names.removeAll(widest);
            } else if (k == 1) {
                // An older entry keeps its colour: the step colours only what it brought.
                older->TextColor = 0x123456;
            }
            Grow(grown, steps[k], offThread);
            names += steps[k];
            if (k == 1 && between.isEmpty()) {
                QCOMPARE(older->TextColor, TKVColor(0x123456));
                older->TextColor = KVColors::Black;
            }

            TKVFileListView fresh;
            setUp(fresh);
            if (between == QLatin1String("colours") && k >= 1)
                fresh.ColorMap()->Add(QStringLiteral("txt"), KVColors::Red);
            fresh.SetCharCase(grown.CharCase());
            TKVFileList *list = fresh.FileList();
            list->BeginUpdate();
            for (const QString &e : names)
                AddNamed(*list, e);
            list->EndUpdate();

            // The selection stays on its entries, and the new ones come unselected.
            QCOMPARE(SelectedNames(grown), selected);
            int flagged = 0;
            for (const auto &item : *grown.FileList())
                flagged += item->Selected() ? 1 : 0;
            QCOMPARE(flagged, int(selected.size()));

            QCOMPARE(grown.FileList()->Count(), list->Count());
            for (int i = 0; i < list->Count(); ++i) {
                const TKVFileItem *want = list->GetItems(i);
                const TKVFileItem *got = grown.FileList()->GetItems(i);
                QCOMPARE(got->GetFileName(), want->GetFileName());
                QCOMPARE(got->TextColor, want->TextColor);
                QCOMPARE(got->ColorKey, want->ColorKey);
            }
            const TKVFileListLayout &g = grown.Layout();
            const TKVFileListLayout &w = fresh.Layout();
            QCOMPARE(g.MaxNameWidth, w.MaxNameWidth);
            QCOMPARE(g.TotalNameWidth, w.TotalNameWidth);
            QCOMPARE(g.MaxExtWidth, w.MaxExtWidth);
            QCOMPARE(g.AvgExtWidth, w.AvgExtWidth);
            QCOMPARE(g.FolderCount(), w.FolderCount());
            QCOMPARE(g.ColWidth, w.ColWidth);
            for (int i = 0; i < fresh.GetFields()->GetCount(); ++i) {
                QCOMPARE(grown.GetFields()->GetItems(i)->Width, fresh.GetFields()->GetItems(i)->Width);
                QCOMPARE(grown.GetFields()->GetItems(i)->MaxWidth, fresh.GetFields()->GetItems(i)->MaxWidth);
            }
        }
        // A whole change after the steps, sorted by colour this time, colours and measures every
        // entry again as a fill does.
        QHash<QString, TKVColor> colours;
        for (const auto &item : *grown.FileList())
            colours.insert(item->GetFileName(), item->TextColor);
        const int widest = grown.Layout().MaxNameWidth;
        grown.FileList()->BeginUpdate();
        grown.FileList()->SetSortType(fstColor);
        grown.FileList()->EndUpdate();
        QCOMPARE(grown.Layout().MaxNameWidth, widest);
        for (const auto &item : *grown.FileList())
            QCOMPARE(item->TextColor, colours.value(item->GetFileName()));
    }

    void screenshotsOfEveryStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("auto") << int(qlsAuto);
        QTest::newRow("names") << int(qlsNames);
        QTest::newRow("details") << int(qlsDetails);
        QTest::newRow("thumbnails") << int(qlsThumbnails);
    }
    void screenshotsOfEveryStyle()
    {
        QFETCH(int, style);
        QStringList names = {"../", "Documents/", "music/"};
        names << Files(25) << QStringLiteral("archive.tar.gz") << QStringLiteral("README");
        TShown s(TKVListStyle(style), names, QSize(480, 320));
        TKVShotOnFailure shot(&s.View);
        s.View.Select(5, true);
        s.View.SetItemIndex(4);
        s.View.repaint();
        const QImage picture = s.View.grab().toImage();
        QVERIFY(!picture.isNull());
        // Something besides the background was drawn.
        const QColor back = KVToQColor(s.View.ColorMap()->GetBasic(KVBACK));
        int other = 0;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                other += picture.pixelColor(x, y) != back;
        QVERIFY(other > 50);
    }
};

QTEST_MAIN(tst_KVFileListView)
#include "tst_KVFileListView.moc"
