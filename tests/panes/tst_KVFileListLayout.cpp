/*
 * Checks how the file list layout turns a list, its fields and its texts into rows, columns and
 * column widths for each list style, and how it maps points, keys and scroll positions back to
 * entries. Every test builds a TFixture, whose layout reads the fixture's own list, fields and
 * texts through pointers, with fixed metrics that make every pixel figure exact. Run applies a
 * style and client size, then calls Update, UpdateScrollBar and ComputeTopIndex in that order. The
 * growth test builds the same folder twice, once in appended steps and once in full, and requires
 * equal results.
 */
#include "panes/filelist/KVFileListLayout.h"

#include <QtTest>

using namespace Kvfilelistview;

namespace {
// Fixed metrics: every character 7 pixels wide, text 12 pixels high (rows of 16 with icons).
struct TFixture
{
    TKVFileList List;
    TKVFileListFields Fields;
    TKVFileListTexts Texts;
    // Declared last, so it is destroyed before the list, fields and texts it points to.
    TKVFileListLayout Layout{&List, &Fields, &Texts};

    TFixture()
    {
        Fields.Reset();
        Texts.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // With 7 pixels a character, a column of n characters plus its 10 pixels of padding is n *
        // 7 + 10; for example, "txt" gives 3 * 7 + 10 = 31.
        Layout.TextWidth = [](const QString &Text) { return int(Text.size()) * 7; };
        // Text 12 high gives rows 16 high in the list styles, as the first test checks.
        Layout.FontHeight = 12;
        Layout.HeaderHeight = 20;
    }
    // "name.ext" files, "name/" folders, "X:" drives, unsorted, in the given order.
    void Fill(const QStringList &Names)
    {
        List.BeginUpdate();
        for (const QString &e : Names) {
            if (e.endsWith(QLatin1Char('/')))
                List.Add(e.chopped(1), QString(), 0, 0, KVAttr::Directory);
            else if (e.endsWith(QLatin1Char(':')))
                List.Add(e.chopped(1), QStringLiteral("label"), 0, 0, KVAttr::Drive);
            else
                List.Add(e, 100, 0, 0);
        }
        List.EndUpdate();
    }
    void Files(int Count, const QString &Pattern = QStringLiteral("file%1.txt"))
    {
        QStringList names;
        // Indexes are padded to two digits, so the default pattern gives "file00.txt" to
        // "file99.txt", all of one width.
        for (int i = 0; i < Count; ++i)
            names << Pattern.arg(i, 2, 10, QLatin1Char('0'));
        Fill(names);
    }
    void Run(TKVListStyle Style, int Width, int Height)
    {
        Layout.ListStyle = Style;
        Layout.ClientWidth = Width;
        Layout.ClientHeight = Height;
        Layout.Update(true);
        TKVBarParams h, v;
        // Only the call's effect on the layout matters here; the filled bar parameters are
        // discarded.
        Layout.UpdateScrollBar(h, v);
        // Keeps TopIndex in step with the fresh layout before any test reads it.
        Layout.TopIndex = Layout.ComputeTopIndex();
    }
};

// One entry of a folder that grows while it is read.
struct TSpec
{
    QString Name;
    quint64 Size = 0;
    // Unix seconds, turned into a file time by AddSpec.
    qint64 Time = 0;
    bool Folder = false;
};

// Metrics where case matters (7 pixels a character, 9 an upper-case one), with quick widths
// a little over the exact ones; Calls counts the quick widths asked for.
void CaseMetrics(TKVFileListLayout &Layout, int *Calls)
{
    // Exact width: for example, "Ab" is 9 + 7 = 16.
    const auto exact = [](QStringView Text) {
        int w = 0;
        for (const QChar c : Text)
            w += c.isUpper() ? 9 : 7;
        return w;
    };
    Layout.TextWidth = [exact](const QString &Text) { return exact(Text); };
    Layout.QuickTextWidth = [exact, Calls](QStringView Text) {
        // A null pointer turns counting off, as the fresh layouts of the growth test pass.
        if (Calls) ++*Calls;
        // Overshoots the exact width by the length modulo 3, so by 0 to 2 pixels; "Ab" gives 16 +
        // 2 = 18.
        return exact(Text) + int(Text.size() % 3);
    };
}

void AddSpec(TKVFileList &List, const TSpec &S)
{
    TKVFileItem *item =
        List.Add(S.Name, S.Size, KVFileTime::FromUnix(S.Time), S.Folder ? KVAttr::Directory : KVAttr::Normal);
    item->Size = S.Size;
}

// Every figure and column width a full update leaves.
void CompareLayouts(const TKVFileListLayout &Got, const TKVFileListFields &GotFields,
                    const TKVFileListLayout &Want, const TKVFileListFields &WantFields)
{
    QCOMPARE(Got.MaxNameWidth, Want.MaxNameWidth);
    QCOMPARE(Got.TotalNameWidth, Want.TotalNameWidth);
    // Extensions attached to the names are not measured: their figures stay as they were.
    if (WantFields.GetItem(qfifExt)->Shown) {
        QCOMPARE(Got.MaxExtWidth, Want.MaxExtWidth);
        QCOMPARE(Got.TotalExtWidth, Want.TotalExtWidth);
        QCOMPARE(Got.AvgExtWidth, Want.AvgExtWidth);
    }
    QCOMPARE(Got.FolderCount(), Want.FolderCount());
    QCOMPARE(Got.DriveCount(), Want.DriveCount());
    QCOMPARE(Got.ColWidth, Want.ColWidth);
    QCOMPARE(Got.ColCount, Want.ColCount);
    QCOMPARE(Got.RowCount, Want.RowCount);
    QCOMPARE(Got.ContentWidth, Want.ContentWidth);
    // Walks both field sets by position, so they must list their fields in the same order.
    for (int i = 0; i < WantFields.GetCount(); ++i) {
        const TKVFileListField *got = GotFields.GetItems(i);
        const TKVFileListField *want = WantFields.GetItems(i);
        // The field key names the failing column in the message.
        QVERIFY2(got->Shown == want->Shown, qPrintable(want->Key));
        QVERIFY2(
            got->Width == want->Width,
            qPrintable(QStringLiteral("%1: %2 against %3").arg(want->Key).arg(got->Width).arg(want->Width)));
        if (want->Shown) QCOMPARE(got->MaxWidth, want->MaxWidth);
    }
}
} // namespace

class tst_KVFileListLayout : public QObject
{
    Q_OBJECT

private slots:
    void autoUsesNoMoreColumnsThanNeeded()
    {
        TFixture f;
        f.Files(30); // 20 rows fit and room for 5 columns of 113 pixels
        f.Run(qlsAuto, 565, 320);
        // 320 pixels hold 20 rows of 16.
        QCOMPARE(f.Layout.ItemHeight, 16);
        QCOMPARE(f.Layout.RowCount, 20);
        // 30 entries in 20 rows need only 2 columns, which share the whole width: 565 / 2 = 282,
        // so content is 564 wide and no horizontal bar shows.
        QCOMPARE(f.Layout.ColCount, 2);
        QCOMPARE(f.Layout.ColWidth, 282);
        QCOMPARE(f.Layout.ContentWidth, 2 * 282);
        QVERIFY(!f.Layout.HBarVisible);
    }

    void namesDropsOneColumnThatSavesNoScreen()
    {
        TFixture f;
        f.Files(30);
        f.Run(qlsNames, 565, 320);
        // The names style expects 4 columns of 565 / 4 = 141 rather than the 5 of 113 that would
        // fit.
        QCOMPARE(f.Layout.ColCount, 4);
        QCOMPARE(f.Layout.ColWidth, 565 / 4);
        // Within a column, the name and extension widths plus 30 pixels fill it exactly.
        QCOMPARE(f.Fields.GetItem(qfifExt)->Width + f.Fields.GetItem(qfifName)->Width + 30, 565 / 4);
    }

    void namesPrefersFewerWiderColumns()
    {
        TFixture f;
        f.Files(70); // 3 columns of 20 rows need two screens, and so do 2
        f.Run(qlsNames, 3 * 113 + 20, 320);
        // 70 entries still end in 2 columns, and with the bar 320 pixels hold 19 rows.
        QCOMPARE(f.Layout.RowCount, 19); // more columns than fit: the bar takes a row
        QCOMPARE(f.Layout.ColCount, 2);
    }

    void autoLongNameDoesNotWidenEveryColumn_data()
    {
        QTest::addColumn<int>("shortNames");
        QTest::addColumn<int>("nameWidth");
        // A nameWidth of 0 marks the row whose expected width is computed below from the measured
        // average.
        QTest::newRow("many short names: 1.5 x average") << 9 << 0;
        QTest::newRow("few entries: the longest name") << 4 << 40 * 7 + 10;
    }
    void autoLongNameDoesNotWidenEveryColumn()
    {
        QFETCH(int, shortNames);
        QFETCH(int, nameWidth);
        TFixture f;
        QStringList names;
        for (int i = 0; i < shortNames; ++i)
            names << QStringLiteral("a%1.txt").arg(i);
        names << QString(40, QLatin1Char('L')) + QStringLiteral(".txt");
        f.Fill(names);
        f.Layout.ListStyle = qlsAuto;
        f.Layout.ClientWidth = 2000;
        f.Layout.ClientHeight = 40;
        // Measuring the name field fills TotalNameWidth, which the expected average needs.
        f.Layout.GetFieldMaxWidth(qfifName, true);
        // With 9 short names the cap is 1.5 times the average over all 10 names plus 10; with only
        // 4 short names the longest name, 40 * 7 + 10 = 290, is used whole.
        if (nameWidth == 0) {
            const double avg = double(f.Layout.TotalNameWidth) / (shortNames + 1);
            nameWidth = int(avg * 1.5 + 10);
        }
        QCOMPARE(f.Layout.GetAdjustedNameWidth(), nameWidth);
    }

    // The description column is measured only where an entry may carry a text: each way a text
    // comes must count, and a refill without texts measures nothing again.
    void descriptionWidthFollowsEveryWayATextComes_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("width");
        // The measured maximum is the bare text width, 7 pixels a character: "about it..." is 11,
        // "Text" 4, "Picture" 7 and "notes" 5.
        QTest::newRow("description set after the fill") << 0 << 11 * 7;
        QTest::newRow("type name set after the fill") << 1 << 4 * 7;
        QTest::newRow("type number set after the fill") << 2 << 7 * 7;
        QTest::newRow("entry made with its description") << 3 << 5 * 7;
        QTest::newRow("none") << 4 << 0;
    }
    void descriptionWidthFollowsEveryWayATextComes()
    {
        QFETCH(int, way);
        QFETCH(int, width);
        TFixture f;
        f.Files(3);
        TKVFileItem *item = f.List.GetItems(1);
        if (way == 0) item->SetDescription(QStringLiteral("about it..."));
        if (way == 1) item->SetFileType(QStringLiteral("Text"));
        if (way == 2) item->SetFileTypeNumber(f.List.TypeNumber(QStringLiteral("Picture")));
        if (way == 3) {
            auto made = std::make_unique<TKVFileItem>();
            made->SetFileName(QStringLiteral("made.txt"));
            made->SetDescription(QStringLiteral("notes"));
            // This entry is added already carrying its description rather than given one
            // afterwards.
            f.List.Add(std::move(made));
        }
        QCOMPARE(f.Layout.GetFieldMaxWidth(qfifDesc, true), width);
        // Clearing and refilling with plain files must bring the width back to 0.
        f.List.Clear();
        f.Files(3);
        QCOMPARE(f.Layout.GetFieldMaxWidth(qfifDesc, true), 0);
    }

    void autoAlwaysShowSizeShrinksNamesOrDropsSize()
    {
        TFixture f;
        // Names such as "some longer name 00.txt" are 23 characters, too wide for 150 pixels.
        f.Files(3, QStringLiteral("some longer name %1.txt"));
        f.Layout.AlwaysShowSize = true;
        f.Run(qlsAuto, 150, 100);
        const TKVFileListField *size = f.Fields.GetItem(qfifSize);
        QVERIFY(size->Shown);
        QCOMPARE(size->Width, 5 * 7 + 10); // "[DIR]" is measured too
        const TKVFileListField *name = f.Fields.GetItem(qfifName);
        const TKVFileListField *ext = f.Fields.GetItem(qfifExt);
        // The name column gives way so that the four parts fill the row exactly: 30 + name +
        // extension + size = 150.
        QVERIFY(name->Width < 23 * 7);
        QCOMPARE(30 + name->Width + ext->Width + size->Width, 150);
        // A size column wider than the whole row goes.
        f.Layout.ClientWidth = 30;
        // Laid out again at 30 pixels, the 45-pixel size column no longer fits.
        f.Layout.Update(false);
        QVERIFY(!size->Shown);
    }

    void autoAddsFurtherColumnsOnlyWhole()
    {
        TFixture f;
        f.Files(3);
        // At 2000 pixels size, date and attributes are all shown, but location is not.
        f.Run(qlsAuto, 2000, 100);
        for (int id : {qfifSize, qfifModified, qfifAttr})
            QVERIFY2(f.Fields.GetItem(TKVFileInfoField(id))->Shown, qPrintable(QString::number(id)));
        QVERIFY(!f.Fields.GetItem(qfifLocation)->Shown);
        // Name (6 chars), ext, size ("100"): 30 + 66 + 31 + 31; date is wider than what is left.
        f.Run(qlsAuto, 30 + 66 + 31 + 31 + 40, 100);
        QVERIFY(f.Fields.GetItem(qfifSize)->Shown);
        // Only 40 pixels remain after size, so the date column is left out whole rather than
        // narrowed, and the attribute column after it is hidden too.
        QVERIFY(!f.Fields.GetItem(qfifModified)->Shown);
        QVERIFY(!f.Fields.GetItem(qfifAttr)->Shown);
    }

    // A large folder's list grows in steps; each step's layout measures only the new entries
    // where nothing else changed, and must end with the widths measuring every entry gives.
    void growthMeasuresAsAFullUpdate_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("between");
        QTest::newRow("details") << int(qlsDetails) << QString();
        QTest::newRow("auto") << int(qlsAuto) << QString();
        QTest::newRow("names") << int(qlsNames) << QString();
        QTest::newRow("upper case between") << int(qlsDetails) << QStringLiteral("case");
        QTest::newRow("extension attached between") << int(qlsDetails) << QStringLiteral("attach");
        QTest::newRow("widest entry deleted between") << int(qlsDetails) << QStringLiteral("delete");
        QTest::newRow("date format between") << int(qlsDetails) << QStringLiteral("date");
        QTest::newRow("size format between") << int(qlsDetails) << QStringLiteral("size");
        QTest::newRow("folder size filled in between") << int(qlsDetails) << QStringLiteral("folder");
        QTest::newRow("folder size filled in, auto") << int(qlsAuto) << QStringLiteral("folder");
    }
    void growthMeasuresAsAFullUpdate()
    {
        QFETCH(int, style);
        QFETCH(QString, between);
        const QDate today(2024, 3, 10);
        // Unix seconds of the day 200 days before today: 2440588 is the Julian day of the Unix
        // epoch and 86400 the seconds in a day.
        const qint64 base = (today.addDays(-200).toJulianDay() - 2440588) * 86400;
        std::vector<TSpec> specs;
        // The starting folder: 20 folders, 2500 files with sizes 1 to 2500, and one long name read
        // first.
        for (int i = 0; i < 20; ++i)
            specs.push_back({QStringLiteral("dir%1").arg(i), 0, base + i * 7000, true});
        for (int i = 0; i < 2500; ++i)
            specs.push_back({QStringLiteral("file%1.txt").arg(i, 4, 10, QLatin1Char('0')), quint64(i + 1),
                             base + i * 3001});
        specs.push_back({QStringLiteral("a rather long name read first.txt"), 5, base});
        // Late arrivals: a new extension, larger sizes, folders, a widest name, recent dates.
        std::vector<std::vector<TSpec>> steps(4);
        // Step 0 brings a longer extension, step 1 sizes from 2^30 to 2^41, and step 3 files dated
        // the day before today plus the widest name. Step 2, filled below, brings folders with
        // upper-case initials.
        for (int i = 0; i < 300; ++i) {
            steps[0].push_back({QStringLiteral("late%1.markdown").arg(i), 7, base + i * 50});
            steps[1].push_back({QStringLiteral("big%1.iso").arg(i), quint64(1) << (30 + i % 12), base + i});
            steps[3].push_back({QStringLiteral("z%1.c").arg(i), 3, base + 199 * 86400 + i * 60});
        }
        for (int i = 0; i < 40; ++i)
            steps[2].push_back({QStringLiteral("Folder%1").arg(i), 0, base + i, true});
        steps[3].push_back({QStringLiteral("WIDEST OF ALL THE NAMES IN THIS FOLDER.txt"), 9, base});

        const auto setUp = [&](TFixture &F, int *Calls) {
            CaseMetrics(F.Layout, Calls);
            F.Texts.Today = [today] { return today; };
            F.Texts.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
            // Sizes in bytes: a larger size writes wider.
            if (between == QLatin1String("folder")) F.Texts.SizeFormat = fsfBytes;
            F.Layout.ListStyle = TKVListStyle(style);
            // Details gets 900 pixels, the other styles 2400.
            F.Layout.ClientWidth = style == qlsDetails ? 900 : 2400;
            F.Layout.ClientHeight = 400;
        };
        int calls = 0;
        TFixture grown;
        setUp(grown, &calls);
        grown.List.BeginUpdate();
        for (const TSpec &s : specs)
            AddSpec(grown.List, s);
        grown.List.EndUpdate();
        grown.Layout.Update(true);

        for (size_t k = 0; k < steps.size(); ++k) {
            // Settings change only before step 2, between two appended steps, so the appended
            // update itself must notice the change.
            const bool changed = k == 2 && !between.isEmpty();
            if (changed) {
                if (between == QLatin1String("case")) {
                    grown.Layout.CharCase = qccUpper;
                } else if (between == QLatin1String("attach")) {
                    grown.Layout.AttachExtension = true;
                } else if (between == QLatin1String("delete")) {
                    // Index 20 + 2500 is the long name read first; it leaves both the list and the
                    // specs so that the fresh build matches.
                    grown.List.Delete(grown.List.Find(specs[20 + 2500].Name));
                    specs.erase(specs.begin() + 20 + 2500);
                } else if (between == QLatin1String("date")) {
                    grown.Texts.DateFormat = QStringLiteral("dddd d MMMM yyyy");
                } else if (between == QLatin1String("size")) {
                    grown.Texts.SizeFormat = fsfBytes;
                } else {
                    // specs[3] is the folder dir3; 7 << 50 bytes gives it a far wider size text in
                    // the bytes format.
                    specs[3].Size = quint64(7) << 50;
                    grown.List.GetItems(grown.List.Find(specs[3].Name))->Size = specs[3].Size;
                }
            }
            grown.List.BeginUpdate();
            TKVAppended appended;
            // From marks where this step's entries start; the list gets the same index, and the
            // entries collected past it are handed to the update.
            appended.From = grown.List.Count();
            grown.List.SetAppendedFrom(appended.From);
            for (const TSpec &s : steps[k]) {
                AddSpec(grown.List, s);
                specs.push_back(s);
            }
            for (int i = appended.From; i < grown.List.Count(); ++i)
                appended.Entries.push_back(grown.List.GetItems(i));
            grown.List.EndUpdate();
            // Reset so that only the appended update's quick widths are counted.
            calls = 0;
            grown.Layout.Update(true, &appended);

            TFixture fresh;
            setUp(fresh, nullptr);
            // The fresh layout copies every setting changed between steps, so the only difference
            // left is full against appended measuring.
            fresh.Layout.CharCase = grown.Layout.CharCase;
            fresh.Layout.AttachExtension = grown.Layout.AttachExtension;
            fresh.Texts.DateFormat = grown.Texts.DateFormat;
            fresh.Texts.SizeFormat = grown.Texts.SizeFormat;
            fresh.List.BeginUpdate();
            for (const TSpec &s : specs)
                AddSpec(fresh.List, s);
            fresh.List.EndUpdate();
            fresh.Layout.Update(true);
            CompareLayouts(grown.Layout, grown.Fields, fresh.Layout, fresh.Fields);
            // A failed comparison returns only from the helper; this check stops the test and
            // names the step.
            if (QTest::currentTestFailed()) {
                qWarning("after step %d", int(k));
                return;
            }
            // Measuring every name asks a quick width of each; the new entries ask fewer.
            if (!changed) QVERIFY2(calls < grown.List.Count() / 2, qPrintable(QString::number(calls)));
        }
    }

    void detailsWideRowLosesABarRow()
    {
        TFixture f;
        f.Files(3, QStringLiteral("a rather long file name number %1.txt"));
        f.Run(qlsDetails, 200, 20 + 16 * 5);
        // The long names make the row wider than 200 pixels, so the bar shows; 100 less the
        // header's 20 and 12 more leaves 68, and 68 / 16 = 4 rows.
        QCOMPARE(f.Layout.RowCount, (100 - 12 - 20) / 16);
        QVERIFY(f.Layout.HBarVisible);
        QVERIFY(f.Layout.ContentWidth > 200);
    }

    void detailsNarrowRowIsWidened()
    {
        TFixture f;
        f.Files(3);
        f.Run(qlsDetails, 1000, 300);
        // Rows of 16 under the 20-pixel header: 280 / 16 = 17.
        QCOMPARE(f.Layout.RowCount, (300 - 20) / 16);
        QCOMPARE(f.Layout.ColWidth, 1000);
        // Three short entries give a row narrower than the control, and it is widened to the full
        // 1000 pixels.
        QCOMPARE(f.Layout.ContentWidth, 1000);
        // Name and extension take their full widths, never below their minimums.
        QCOMPARE(f.Fields.GetItem(qfifName)->Width, 8 * 7 + 10);
        // The name "file00" has 6 characters, yet its column gets 8 * 7 + 10 = 66.
        QCOMPARE(f.Fields.GetItem(qfifExt)->Width, 3 * 7 + 10);
        // Content height counts only the three rows, not the header.
        QCOMPARE(f.Layout.ContentHeight, 3 * 16);
    }

    void detailsAttachExtension()
    {
        TFixture f;
        f.Files(3);
        f.Layout.AttachExtension = true;
        f.Run(qlsDetails, 1000, 300);
        // Attaching hides the extension column and measures each name with its extension.
        QVERIFY(!f.Fields.GetItem(qfifExt)->Shown);
        QCOMPARE(f.Fields.GetItem(qfifName)->Width, 10 * 7 + 10); // "file00.txt"
    }

    void tinyControlKeepsOneRow()
    {
        TFixture f;
        f.Files(5);
        for (TKVListStyle s : {qlsAuto, qlsNames, qlsDetails}) {
            // A 5-pixel height holds no whole row, yet each style keeps one.
            f.Run(s, 300, 5);
            QCOMPARE(f.Layout.RowCount, 1);
        }
    }

    void thumbnailCellsShareTheWidth()
    {
        TFixture f;
        f.Files(4);
        f.Run(qlsThumbnails, 400, 2000);
        // 400 / 3 = 133 pixels a cell and 3 cells a row, so the fourth entry starts the second row
        // at left 0.
        QCOMPARE(f.Layout.ColCount, 3);
        QCOMPARE(f.Layout.ColWidth, 133);
        QCOMPARE(f.Layout.ItemHeight, 132);
        QCOMPARE(f.List[1]->ThumbLeft, 133);
        // "file00.txt" is 70 pixels: one line of 12 + 2 under each picture.
        QCOMPARE(f.List[3]->ThumbTop, 132 + 14);
        QCOMPARE(f.List[3]->ThumbLeft, 0);
    }

    void thumbnailTextWrapsAndShortens()
    {
        TFixture f;
        f.Layout.ThumbSize = 70; // ten characters a line
        // 70 pixels hold ten characters of 7, so 13 characters wrap into 10 and 3.
        const TKVWrappedText two = f.Layout.WrapText(QStringLiteral("abcdefghijKLM"), 70, 4);
        QCOMPARE(two.Lines, QStringList({"abcdefghij", "KLM"}));
        QVERIFY(!two.Shortened);
        // 45 characters need five lines; with four allowed, the last keeps 7 characters and ends
        // in "...", still 70 pixels.
        const TKVWrappedText cut = f.Layout.WrapText(QString(45, QLatin1Char('x')), 70, 4);
        QCOMPARE(cut.Lines.size(), 4);
        QCOMPARE(cut.Lines.last(), QStringLiteral("xxxxxxx..."));
        QVERIFY(cut.Shortened);
    }

    void hitTesting_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("index");
        // Auto at 565 by 320 has 20 rows of 16 and columns 282 wide: (290, 49) is column 1, row 3,
        // so entry 20 + 3 = 23, and y = 320 lies past the twentieth row.
        QTest::newRow("auto first") << int(qlsAuto) << QPoint(5, 5) << 0;
        QTest::newRow("auto second column") << int(qlsAuto) << QPoint(290, 16 * 3 + 1) << 23;
        QTest::newRow("auto below the rows") << int(qlsAuto) << QPoint(5, 20 * 16) << -1;
        QTest::newRow("auto negative") << int(qlsAuto) << QPoint(-1, 5) << -1;
        // In details, y = 20 still hits nothing and the first row begins at y = 21; 20 + 2 * 16 +
        // 3 is in the third row, and 20 + 30 * 16 + 3 lies past the 30 entries.
        QTest::newRow("details header") << int(qlsDetails) << QPoint(50, 20) << -1;
        QTest::newRow("details first row") << int(qlsDetails) << QPoint(50, 21) << 0;
        QTest::newRow("details third row") << int(qlsDetails) << QPoint(50, 20 + 2 * 16 + 3) << 2;
        QTest::newRow("details past the end") << int(qlsDetails) << QPoint(50, 20 + 30 * 16 + 3) << -1;
        // The preview style reports no entry at any point.
        QTest::newRow("preview") << int(qlsPreview1) << QPoint(5, 5) << -1;
    }
    void hitTesting()
    {
        QFETCH(int, style);
        QFETCH(QPoint, point);
        QFETCH(int, index);
        TFixture f;
        f.Files(30);
        // Details get 2000 pixels so that all 30 rows are shown.
        f.Run(TKVListStyle(style), 565, style == qlsDetails ? 2000 : 320);
        QCOMPARE(f.Layout.GetItemAt(point.x(), point.y()), index);
    }

    void selectionAreaIsTheLeftTwelvePixels()
    {
        TFixture f;
        f.Files(30);
        f.Run(qlsAuto, 565, 320);
        // x = 11 is inside the selection area and x = 12 outside; 3 pixels into the second column
        // selects entry 20, that column's first, and the thumbnail style has no such area.
        QCOMPARE(f.Layout.GetSelAreaAt(11, 5), 0);
        QCOMPARE(f.Layout.GetSelAreaAt(12, 5), -1);
        QCOMPARE(f.Layout.GetSelAreaAt(282 + 3, 5), 20);
        f.Run(qlsThumbnails, 565, 320);
        QCOMPARE(f.Layout.GetSelAreaAt(3, 5), -1);
    }

    void thumbnailHitNeedsThePictureOrName()
    {
        TFixture f;
        f.Files(4);
        f.Run(qlsThumbnails, 400, 2000);
        // (199, 50) lies on the second cell's picture; (66, 156) lies on the name line of the
        // second row's first cell, which starts at 132 + 14.
        QCOMPARE(f.Layout.GetItemAt(133 + 66, 50), 1);
        QCOMPARE(f.Layout.GetItemAt(66, 132 + 14 + 10), 3);
        QCOMPARE(f.Layout.GetItemAt(66, 132 + 13), -1); // the gap under the name
    }

    void ctrlKeysAndBrackets_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target");
        // ".." and two folders, three files, two drives.
        QTest::newRow("ctrl+home: first file") << int(nkHome) << true << 0 << 3;
        QTest::newRow("ctrl+end: last file") << int(nkEnd) << true << 0 << 5;
        QTest::newRow("ctrl+pgup: first entry") << int(nkPageUp) << true << 4 << 0;
        QTest::newRow("ctrl+pgdn: last folder") << int(nkPageDown) << true << 4 << 2;
        // [ steps forward through the drives, wrapping from the last to the first; from any other
        // entry it goes to the first drive.
        QTest::newRow("[ to the first drive") << int(nkBracketOpen) << false << 1 << 6;
        QTest::newRow("[ to the next drive") << int(nkBracketOpen) << false << 6 << 7;
        QTest::newRow("[ from the last drive wraps") << int(nkBracketOpen) << false << 7 << 6;
        // ] steps backward, wrapping from the first drive to the last; from any other entry it
        // goes to the last drive.
        QTest::newRow("] from a drive: previous") << int(nkBracketClose) << false << 7 << 6;
        QTest::newRow("] from the first drive: last") << int(nkBracketClose) << false << 6 << 7;
        QTest::newRow("] from a file: last") << int(nkBracketClose) << false << 3 << 7;
    }
    void ctrlKeysAndBrackets()
    {
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(int, from);
        QFETCH(int, target);
        TFixture f;
        f.Fill({"b/", "../", "a/", "x.txt", "y.txt", "z.txt", "C:", "D:"});
        f.Run(qlsDetails, 400, 400);
        // ".." comes first although it was given second.
        QCOMPARE(f.List[0]->Name(), QStringLiteral(".."));
        QCOMPARE(f.Layout.ArrowTarget(TKVNavKey(key), ctrl, false, from), target);
    }

    void pageKeysFollowTheView()
    {
        TFixture f;
        f.Files(100);
        f.Run(qlsDetails, 400, 20 + 10 * 16); // ten whole rows
        QCOMPARE(f.Layout.RowCount, 10);
        // Page Down from the top goes to the page's last row, 9, and from there a page further, to
        // 19; Page Up from 5 goes to 0.
        QCOMPARE(f.Layout.ArrowTarget(nkPageDown, false, false, 0), 9);
        QCOMPARE(f.Layout.ArrowTarget(nkPageDown, false, false, 9), 19);
        QCOMPARE(f.Layout.ArrowTarget(nkPageUp, false, false, 5), 0);
        QCOMPARE(f.Layout.ArrowTarget(nkPageUp, false, false, 0), -10); // clamped by the control
        f.Run(qlsAuto, 565, 320);
        const int page = f.Layout.ColCount * f.Layout.RowCount;
        // In auto a page is columns times rows; Right moves to the same row of the next column,
        // RowCount entries on.
        QCOMPARE(f.Layout.ArrowTarget(nkPageDown, false, false, 0), page - 1);
        QCOMPARE(f.Layout.ArrowTarget(nkPageDown, false, false, page - 1), 2 * page - 1);
        QCOMPARE(f.Layout.ArrowTarget(nkRight, false, false, 0), f.Layout.RowCount);
    }

    void scrollIntoViewAndLimits()
    {
        TFixture f;
        f.Files(100);
        f.Run(qlsDetails, 400, 20 + 10 * 16);
        // Scrolling down to entry 50 aligns its bottom with the bottom of the client area.
        f.Layout.ScrollIntoView(50);
        QVERIFY(f.Layout.IsItemFullyVisible(50));
        QCOMPARE(f.Layout.GetItemRect(50).bottom() + 1, f.Layout.GetRealClientHeight());
        // The cap is where the last row meets the client bottom: 100 rows of 16 plus the header,
        // less the real client height; the floor is 0.
        QCOMPARE(f.Layout.LimitScrollTop(1000000), 100 * 16 + 20 - f.Layout.GetRealClientHeight());
        QCOMPARE(f.Layout.LimitScrollTop(-5), 0);
        // Scrolling back up to entry 3 puts it at the top: 3 * 16 = 48.
        f.Layout.ScrollIntoView(3);
        QCOMPARE(f.Layout.ScrollTop, 3 * 16);
        QCOMPARE(f.Layout.TopIndex, 3);
    }

    void paintVisitsOnlyVisibleRows()
    {
        TFixture f;
        f.Files(99);
        f.Run(qlsDetails, 400, 20 + 10 * 16);
        // 40 * 16 + 5 = 645 scrolls 5 pixels into row 40.
        f.Layout.ScrollTop = 40 * 16 + 5;
        QList<int> visited;
        f.Layout.VisitVisible([&](int Index, int, int) { visited << Index; });
        QCOMPARE(visited.first(), 40);
        QCOMPARE(visited.size(), 11); // a partly hidden row at each end
        // Visiting also leaves TopIndex on the first visible row.
        QCOMPARE(f.Layout.TopIndex, 40);
    }
};

QTEST_MAIN(tst_KVFileListLayout)
#include "tst_KVFileListLayout.moc"
