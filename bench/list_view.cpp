// The file list control with 100,000 entries, offscreen: setting the list (fill, sort and layout),
// one full paint, and PageDown from the top to the bottom; each beside the same work done by
// Qt's own QTreeView over a plain table model, the two taking turns (KV_BENCH_RUNS turns, 7 by
// default), with the load average beside each row.

#include "BenchCommon.h"
#include "panes/filelist/KVFileListImages.h"
#include "panes/filelist/KVFileListView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace Kvfilelistview;

namespace {
constexpr int Entries = 100000;
const int Runs = qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0
                     ? qEnvironmentVariableIntValue("KV_BENCH_RUNS")
                     : 7;

struct TEntry
{
    QString Name;
    QString Ext;
    quint64 Size;
    TKVFileTime Time;
    bool Folder;
};

std::vector<TEntry> MakeEntries()
{
    std::mt19937 rng(7);
    const char *exts[] = {"txt", "jpg", "png", "cpp", "h", "pdf", "tar.gz", "mp3", "", "docx"};
    std::vector<TEntry> out;
    out.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
        TEntry e;
        e.Folder = i % 50 == 0;
        e.Name = QStringLiteral("%1 report %2").arg(i % 7 ? "photo" : "Quarterly").arg(rng() % 1000000);
        e.Ext = e.Folder ? QString() : QString::fromLatin1(exts[rng() % 10]);
        e.Size = rng() % 5000000000ULL;
        e.Time = KVFileTime::FromUnix(1500000000 + qint64(rng() % 200000000));
        out.push_back(std::move(e));
    }
    return out;
}

class TTableModel : public QAbstractTableModel
{
public:
    explicit TTableModel(const std::vector<TEntry> &Entries) : FEntries(Entries) {}
    int rowCount(const QModelIndex &Parent) const override
    {
        return Parent.isValid() ? 0 : int(FEntries.size());
    }
    int columnCount(const QModelIndex &) const override { return 4; }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Role != Qt::DisplayRole) return {};
        const TEntry &e = FEntries[size_t(Index.row())];
        switch (Index.column()) {
        case 0:
            return e.Name;
        case 1:
            return e.Ext;
        case 2:
            return QString::number(e.Size);
        default:
            return KVFileTime::ToDateTime(e.Time).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
    }

private:
    const std::vector<TEntry> &FEntries;
};

void Key(QWidget *W, int K)
{
    QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, K, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<TEntry> entries = MakeEntries();

    TKVFileListView view;
    KVInstallListImages(view);
    view.resize(1000, 800);
    view.SetListStyle(qlsDetails);
    view.show();
    QTreeView tree;
    tree.resize(1000, 800);
    tree.setUniformRowHeights(true);
    tree.setRootIsDecorated(false);
    tree.show();
    QApplication::processEvents();

    auto fill = [&] {
        TKVFileList *list = view.FileList();
        list->BeginUpdate();
        list->Clear();
        for (const TEntry &e : entries)
            list->Add(e.Name, e.Ext, e.Size, e.Time, e.Folder ? KVAttr::Directory : KVAttr::Archive);
        list->EndUpdate();
    };
    TTableModel model(entries);
    QString load = KVBench::LoadAverage();
    const KVBench::TPaired setList = KVBench::TimePaired(Runs, fill, [&] {
        tree.setModel(nullptr);
        tree.setModel(&model);
        tree.header()->resizeSections(QHeaderView::ResizeToContents);
    });
    KVBench::PrintPaired("set list (fill, sort, layout)", "QTreeView", setList, load);
    if (qEnvironmentVariableIsSet("KV_BENCH_SET_ONLY")) return 0;

    load = KVBench::LoadAverage();
    const KVBench::TPaired paint = KVBench::TimePaired(
        Runs,
        [&] {
            view.SetDropTargetIndex(view.DropTargetIndex() == -1 ? -2 : -1); // invalidates the buffer
            view.repaint();
        },
        [&] { tree.viewport()->repaint(); });
    KVBench::PrintPaired("paint one full frame", "QTreeView", paint, load);

    int presses = 0, treePresses = 0;
    tree.setFocus();
    load = KVBench::LoadAverage();
    const KVBench::TPaired pageDown = KVBench::TimePaired(
        Runs,
        [&] {
            view.SetItemIndex(0);
            view.repaint();
            presses = 0;
            while (view.ItemIndex() < Entries - 1) {
                Key(&view, Qt::Key_PageDown);
                view.repaint();
                ++presses;
            }
        },
        [&] {
            tree.setCurrentIndex(model.index(0, 0));
            tree.viewport()->repaint();
            treePresses = 0;
            while (tree.currentIndex().row() < Entries - 1) {
                Key(&tree, Qt::Key_PageDown);
                tree.viewport()->repaint();
                ++treePresses;
            }
        });
    KVBench::PrintPaired("PageDown top to bottom (with paints)", "QTreeView", pageDown, load);
    std::printf("%-40s ours %8.3f ms   QTreeView %8.3f ms   (%d and %d presses)\n", "  per press",
                KVBench::Median(pageDown.Ours) / presses, KVBench::Median(pageDown.Theirs) / treePresses,
                presses, treePresses);
    return 0;
}
