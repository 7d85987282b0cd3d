#pragma once
// Makes a widget accept dropped files, decides the drop effect from the keys, scrolls the widget
// while the pointer rests near an edge, and reads the same files from the clipboard for a paste.

#include "shell/KVDropSource.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QMimeData;
class QTimer;

// Keys and buttons held during a drag, as a set of bits.
using TKVShiftState = quint32;
namespace KVShift {
constexpr TKVShiftState Shift = 0x1;
constexpr TKVShiftState Alt = 0x2;
constexpr TKVShiftState Ctrl = 0x4;
constexpr TKVShiftState Left = 0x8;
constexpr TKVShiftState Right = 0x10;
constexpr TKVShiftState Middle = 0x20;
} // namespace KVShift
TKVShiftState KVShiftStateFrom(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons);

// The effect the keys choose among the offered ones (copy, move, link; none when none is offered).
quint32 KVChooseDropEffect(TKVShiftState Shift, quint32 Offered);

// Decoders. Only local files are taken: "file:" URLs with no host, "localhost" or this machine's
// name, naming an absolute path in valid UTF-8 without a zero byte.
bool KVDecodeFileUrl(const QByteArray &Url, QString &Path);
QStringList KVDecodeUriList(const QByteArray &Text);
// "x-special/gnome-copied-files" (and the text/plain form newer GNOME file managers write):
// fills Files and answers 2 for "cut", 1 for "copy", 0 when the text is not of that form.
quint32 KVDecodeGnomeCopiedFiles(const QByteArray &Text, QStringList &Files);
quint32 KVDecodeNautilusText(const QByteArray &Text, QStringList &Files);
quint32 KVDecodeDropEffect(const QByteArray &Data);
// The names of a name map up to the first empty one, as they stand.
QStringList KVDecodeNameMap(const QByteArray &Data);
// A name a dropped file may take here: one plain component.
bool KVIsPlainName(const QString &Name);

// The dropped files of a drag's data (its uri-list); true when at least one was found.
bool GetFilesFromMimeData(const QMimeData *Data, QStringList &Files);

class TKVDropTarget : public QObject
{
    Q_OBJECT
public:
    using TDropTargetEvent =
        std::function<void(QObject *Sender, TKVShiftState Shift, QPoint &Point, quint32 &Effect)>;
    using TNotifyEvent = std::function<void(QObject *Sender)>;
    // Scrolls the control one step (-1 up or left, +1 down or right); without it a scroll area's
    // own scroll bars are moved.
    using TAutoScrollEvent = std::function<void(QObject *Sender, Qt::Orientation Direction, int Step)>;

    enum TScrollDirection : quint32 { sdHorizontal = 1, sdVertical = 2 };

    explicit TKVDropTarget(QObject *Owner = nullptr);
    ~TKVDropTarget() override;

    TDragTypes DragTypes = 0;
    bool GetDataOnEnter = false;
    int ScrollMargin = 20;
    quint32 ScrollDirections = 0;
    TDropTargetEvent OnEnter;
    TDropTargetEvent OnDragOver;
    TDropTargetEvent OnDrop;
    TDropTargetEvent OnGetDropEffect;
    TNotifyEvent OnLeave;
    TAutoScrollEvent OnAutoScroll;

    // The drag image is drawn by the drag itself; the flag is kept for the owners that set it.
    bool ShowImage() const { return FShowImage; }
    void SetShowImage(bool Value) { FShowImage = Value; }

    void Register(QWidget *Control);
    void Unregister();
    QWidget *Control() const { return FControl; }
    bool IsRegistered() const { return FRegistered; }

    quint32 GetValidDropEffect(TKVShiftState Shift, const QPoint &Point, quint32 Offered);
    // The preferred effect of the files on the clipboard; 0 when it names none.
    virtual quint32 PasteFromClipboard();

    // What the registered widget's drag events come to; callable directly with client points.
    quint32 DragEnter(const QMimeData *Data, TKVShiftState Shift, const QPoint &Point, quint32 Offered);
    quint32 DragOver(TKVShiftState Shift, const QPoint &Point, quint32 Offered);
    void DragLeave();
    quint32 Drop(const QMimeData *Data, TKVShiftState Shift, const QPoint &Point, quint32 Offered);
    bool IsAutoScrolling() const;
    void AutoScrollTick();

    virtual void ClearData() = 0;

protected:
    virtual void DoEnter(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    virtual void DoDragOver(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    virtual void DoDrop(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    virtual void DoLeave();
    virtual bool DoGetData(const QMimeData *Data) = 0;
    virtual bool HasValidFormats(const QMimeData *Data) = 0;

    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *EventWidget() const;

    QPointer<QWidget> FControl;
    QPointer<QWidget> FEventWidget; // the viewport of a scroll area, else the control
    bool FRegistered = false;
    bool FHadAcceptDrops = false;
    bool FShowImage = true;
    QPoint FLastPoint;
    QTimer *FScrollTimer; // owned as a child
    QPointer<const QMimeData> FDataObject;
};

class TKVDropFileTarget : public TKVDropTarget
{
    Q_OBJECT
public:
    explicit TKVDropFileTarget(QObject *Owner = nullptr);

    // The dropped full paths, and the names they are to take here (parallel to Files, or empty).
    QStringList Files;
    QStringList MappedNames;

    void ClearData() override;
    quint32 PasteFromClipboard() override;

protected:
    bool DoGetData(const QMimeData *Data) override;
    bool HasValidFormats(const QMimeData *Data) override;
};
