/*
 * Receives drags and clipboard pastes of files: it maps keys and buttons to a drop effect, decodes
 * the formats KVDropSource writes and those of other file managers, and feeds Qt's drag events to
 * TKVDropTarget. Register puts an event filter on the control, or on a scroll area's viewport, and
 * the filter turns each drag event into DragEnter, DragOver, DragLeave or Drop. DragEnter must
 * come first: it stores the data in FDataObject, without which DragOver and Drop give no effect,
 * and Drop or DragLeave clears it. The enter, move and drop steps pick an effect, may run the edge
 * auto-scroll timer and call the On* handlers; TKVDropFileTarget keeps Files and MappedNames.
 */
#include "shell/KVDropTarget.h"

#include "shell/KVFileTypes.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

TKVShiftState KVShiftStateFrom(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons)
{
    TKVShiftState s = 0;
    if (Keys & Qt::ShiftModifier) s |= KVShift::Shift;
    if (Keys & Qt::AltModifier) s |= KVShift::Alt;
    if (Keys & Qt::ControlModifier) s |= KVShift::Ctrl;
    if (Buttons & Qt::LeftButton) s |= KVShift::Left;
    if (Buttons & Qt::RightButton) s |= KVShift::Right;
    if (Buttons & Qt::MiddleButton) s |= KVShift::Middle;
    return s;
}

quint32 KVChooseDropEffect(TKVShiftState Shift, quint32 Offered)
{
    // Shift alone asks for a move, and Shift with Ctrl for a link, falling back to a move when no
    // link is offered; otherwise the first offered of copy, move and link wins. Example:
    // Shift+Ctrl over Copy|Move gives Move. The result is a single effect, so a Scroll bit in
    // Offered never comes back.
    if (Shift & KVShift::Shift) {
        if ((Shift & KVShift::Ctrl) && (Offered & KVDropEffect::Link)) return KVDropEffect::Link;
        if (Offered & KVDropEffect::Move) return KVDropEffect::Move;
    }
    if (Offered & KVDropEffect::Copy) return KVDropEffect::Copy;
    if (Offered & KVDropEffect::Move) return KVDropEffect::Move;
    if (Offered & KVDropEffect::Link) return KVDropEffect::Link;
    return KVDropEffect::None;
}

// ---------------------------------------------------------------------------------------------

bool KVDecodeFileUrl(const QByteArray &Url, QString &Path)
{
    QByteArray rest = Url.trimmed();
    // The scheme is matched without regard to case, so "FILE:" is accepted too.
    if (!rest.left(5).toLower().startsWith("file:")) return false;
    rest = rest.mid(5);
    // A raw "#" or "?" ends the path part of a URL.
    for (char end : {'#', '?'}) {
        // This runs before percent decoding, so an encoded "%23" stays part of the name.
        const qsizetype at = rest.indexOf(end);
        if (at >= 0) rest.truncate(at);
    }
    if (rest.startsWith("//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0) return false;
        const QByteArray host = rest.left(slash).toLower();
        if (!host.isEmpty() && host != "localhost" && host != QSysInfo::machineHostName().toUtf8().toLower())
            return false;
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/')) return false;
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest);
    // A zero byte would cut the name short at the system boundary.
    if (bytes.contains('\0')) return false;
    // Bytes that are not valid UTF-8 are kept as such, so the name still reaches the same file.
    Path = KVDecodeName(bytes);
    return true;
}

QStringList KVDecodeUriList(const QByteArray &Text)
{
    QStringList files;
    // Split at LF; trimming drops the CR of CR LF lines. Lines starting with "#" are comments, and
    // URLs that are not local files are skipped.
    for (const QByteArray &line : Text.split('\n')) {
        const QByteArray url = line.trimmed();
        if (url.isEmpty() || url.startsWith('#')) continue;
        QString path;
        if (KVDecodeFileUrl(url, path)) files.append(path);
    }
    return files;
}

quint32 KVDecodeGnomeCopiedFiles(const QByteArray &Text, QStringList &Files)
{
    Files.clear();
    QList<QByteArray> lines = Text.split('\n');
    // The first line names the operation; any other verb, or empty text, gives None with Files
    // left empty.
    const QByteArray verb = lines.isEmpty() ? QByteArray() : lines.takeFirst().trimmed();
    quint32 effect;
    if (verb == "copy")
        effect = KVDropEffect::Copy;
    else if (verb == "cut")
        effect = KVDropEffect::Move;
    else
        return KVDropEffect::None;
    // Lines that do not decode, such as an empty last line, are skipped.
    for (const QByteArray &line : lines) {
        QString path;
        if (KVDecodeFileUrl(line, path)) Files.append(path);
    }
    return effect;
}

quint32 KVDecodeNautilusText(const QByteArray &Text, QStringList &Files)
{
    Files.clear();
    const qsizetype eol = Text.indexOf('\n');
    // The first line must be the marker; text with no line break at all is not this format.
    if (eol < 0 || Text.left(eol).trimmed() != KVMimeFormat::NautilusClipboardMagic)
        return KVDropEffect::None;
    return KVDecodeGnomeCopiedFiles(Text.mid(eol + 1), Files);
}

quint32 KVDecodeDropEffect(const QByteArray &Data)
{
    // Fewer than four bytes give None; bytes after the first four are ignored, and the value comes
    // back with whatever bits it holds.
    if (Data.size() < 4) return KVDropEffect::None;
    return qFromLittleEndian<quint32>(Data.constData());
}

QStringList KVDecodeNameMap(const QByteArray &Data)
{
    QStringList names;
    QString name;
    // Only whole 16-bit units are read, so a trailing odd byte is ignored. An empty name, the
    // double zero, ends the list, and a name without its zero at the end of the data is dropped:
    // the units "a", 0, "b" give just ["a"].
    for (qsizetype i = 0; i + 1 < Data.size(); i += 2) {
        const char16_t unit = qFromLittleEndian<quint16>(Data.constData() + i);
        if (unit != 0) {
            name += QChar(unit);
            continue;
        }
        if (name.isEmpty()) break;
        names.append(name);
        name.clear();
    }
    return names;
}

bool KVIsPlainName(const QString &Name)
{
    // A plain name is one path component other than "." and "..", so it names an entry directly
    // inside the folder the files land in.
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(u'/') && !Name.contains(QChar(0));
}

bool GetFilesFromMimeData(const QMimeData *Data, QStringList &Files)
{
    Files.clear();
    // True only when the list is present and at least one local file decodes from it.
    if (!Data || !Data->hasFormat(KVMimeFormat::UriList)) return false;
    Files = KVDecodeUriList(Data->data(KVMimeFormat::UriList));
    return !Files.isEmpty();
}

// ---------------------------------------------------------------------------------------------

namespace {
Qt::DropAction actionOf(quint32 Effect)
{
    // Same order as the fallback of KVChooseDropEffect: copy, then move, then link.
    if (Effect & KVDropEffect::Copy) return Qt::CopyAction;
    if (Effect & KVDropEffect::Move) return Qt::MoveAction;
    if (Effect & KVDropEffect::Link) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void answer(QDropEvent *Event, quint32 Effect)
{
    const Qt::DropAction action = actionOf(Effect);
    // The event is accepted only with an action the drag itself allows; otherwise it is ignored.
    if (action != Qt::IgnoreAction && (Event->possibleActions() & action)) {
        Event->setDropAction(action);
        Event->accept();
    } else {
        Event->ignore();
    }
}
} // namespace

TKVDropTarget::TKVDropTarget(QObject *Owner) : QObject(Owner), FScrollTimer(new QTimer(this))
{
    // Every 100 ms while the pointer stays near an edge, AutoScrollTick moves one step.
    FScrollTimer->setInterval(100);
    connect(FScrollTimer, &QTimer::timeout, this, &TKVDropTarget::AutoScrollTick);
}

TKVDropTarget::~TKVDropTarget()
{
    // Unregistering cannot fail here, so nothing can escape the destructor.
    Unregister();
}

QWidget *TKVDropTarget::EventWidget() const
{
    // The event widget is the viewport for a scroll area; when it is not set, the control itself
    // is used.
    return FEventWidget ? FEventWidget.data() : FControl.data();
}

void TKVDropTarget::Register(QWidget *Control)
{
    // Registering the same control again does nothing; any other control first releases the one
    // before.
    if (Control == FControl && FRegistered) return;
    Unregister();
    FControl = Control;
    if (!Control) return;
    // A scroll area's drag events arrive at its viewport, so the filter is installed there.
    auto *area = qobject_cast<QAbstractScrollArea *>(Control);
    FEventWidget = area ? area->viewport() : Control;
    // Only the event widget's earlier flag is kept, and Unregister gives it back to both widgets.
    FHadAcceptDrops = FEventWidget->acceptDrops();
    Control->setAcceptDrops(true);
    FEventWidget->setAcceptDrops(true);
    FEventWidget->installEventFilter(this);
    FRegistered = true;
}

void TKVDropTarget::Unregister()
{
    // The timer is stopped first so no tick scrolls a control already released; calling this again
    // changes nothing more.
    FScrollTimer->stop();
    if (FRegistered && FEventWidget) {
        FEventWidget->removeEventFilter(this);
        FEventWidget->setAcceptDrops(FHadAcceptDrops);
        if (FControl && FControl != FEventWidget) FControl->setAcceptDrops(FHadAcceptDrops);
    }
    FRegistered = false;
    FControl = nullptr;
    FEventWidget = nullptr;
}

quint32 TKVDropTarget::GetValidDropEffect(TKVShiftState Shift, const QPoint &Point, quint32 Offered)
{
    const quint32 kinds = KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link;
    // Copy, move and link bits are kept only where DragTypes allows them; other bits, such as
    // Scroll, pass through. Example: Offered Copy|Move with DragTypes Move gives Move.
    quint32 effect = Offered & ((DragTypes & kinds) | ~kinds);
    // A handler takes over the whole choice, including whether to scroll, and its effect is
    // returned as it leaves it.
    if (OnGetDropEffect) {
        QPoint p = Point;
        OnGetDropEffect(this, Shift, p, effect);
        return effect;
    }
    effect = KVChooseDropEffect(Shift, effect);
    const QWidget *w = EventWidget();
    if (w) {
        // Near means within ScrollMargin of an edge, and an edge counts only for a direction
        // enabled in ScrollDirections.
        const bool nearX = Point.x() < ScrollMargin || Point.x() > w->width() - ScrollMargin;
        const bool nearY = Point.y() < ScrollMargin || Point.y() > w->height() - ScrollMargin;
        if (((ScrollDirections & sdHorizontal) && nearX) || ((ScrollDirections & sdVertical) && nearY))
            effect |= KVDropEffect::Scroll;
    }
    return effect;
}

quint32 TKVDropTarget::DragEnter(const QMimeData *Data, TKVShiftState Shift, const QPoint &Point,
                                 quint32 Offered)
{
    // Files from an earlier drag are cleared before anything else, also when this drag is refused.
    ClearData();
    FDataObject = Data;
    FLastPoint = Point;
    // Refused data leaves FDataObject null, so the moves and the drop that follow get no effect.
    if (!Data || !HasValidFormats(Data)) {
        FDataObject = nullptr;
        return KVDropEffect::None;
    }
    // Every drag starts with both scroll directions on; a handler may narrow them.
    ScrollDirections = sdHorizontal | sdVertical;
    // Decoding now lets the enter and move handlers see the files; otherwise they are decoded only
    // at the drop.
    if (GetDataOnEnter) DoGetData(Data);
    quint32 effect = GetValidDropEffect(Shift, Point, Offered);
    QPoint p = Point;
    DoEnter(Shift, p, effect);
    return effect;
}

quint32 TKVDropTarget::DragOver(TKVShiftState Shift, const QPoint &Point, quint32 Offered)
{
    FLastPoint = Point;
    if (!FDataObject) {
        FScrollTimer->stop();
        return KVDropEffect::None;
    }
    quint32 effect = GetValidDropEffect(Shift, Point, Offered);
    QPoint p = Point;
    DoDragOver(Shift, p, effect);
    // A handler stops the scrolling by clearing the Scroll bit or ScrollDirections.
    if (ScrollDirections != 0 && (effect & KVDropEffect::Scroll))
        FScrollTimer->start();
    else
        FScrollTimer->stop();
    return effect;
}

void TKVDropTarget::DragLeave()
{
    ClearData();
    FScrollTimer->stop();
    FDataObject = nullptr;
    DoLeave();
}

quint32 TKVDropTarget::Drop(const QMimeData *Data, TKVShiftState Shift, const QPoint &Point, quint32 Offered)
{
    // Without a DragEnter that accepted the data there is nothing to drop.
    if (!FDataObject) return KVDropEffect::None;
    FScrollTimer->stop();
    // The event's data is used when given, else what DragEnter stored.
    const QMimeData *held = Data ? Data : FDataObject.data();
    quint32 effect = GetValidDropEffect(Shift, Point, Offered);
    // A drag of our own asks its source before anything is dropped; a veto cancels the drag.
    const auto *own = qobject_cast<const TKVSourceMimeData *>(held);
    if (own && own->Source() && !own->Source()->QueryContinueDrop(effect)) {
        // The veto goes through DragLeave, so the data is cleared and OnLeave runs instead of
        // OnDrop.
        DragLeave();
        return KVDropEffect::None;
    }
    // Data that cannot be decoded reports no effect and never reaches OnDrop; decoded Files stay
    // until the next drag enters.
    if (DoGetData(held)) {
        QPoint p = Point;
        DoDrop(Shift, p, effect);
    } else {
        effect = KVDropEffect::None;
    }
    FDataObject = nullptr;
    return effect;
}

bool TKVDropTarget::IsAutoScrolling() const
{
    return FScrollTimer->isActive();
}

void TKVDropTarget::AutoScrollTick()
{
    QWidget *w = EventWidget();
    if (!w) return;
    // OnAutoScroll replaces the default, which steps the control's scroll bar by one line, and
    // only when the control is a scroll area.
    auto scroll = [this](Qt::Orientation Direction, int Step) {
        if (OnAutoScroll) {
            OnAutoScroll(this, Direction, Step);
            return;
        }
        auto *area = qobject_cast<QAbstractScrollArea *>(FControl.data());
        if (!area) return;
        QScrollBar *bar = Direction == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        bar->triggerAction(Step < 0 ? QAbstractSlider::SliderSingleStepSub
                                    : QAbstractSlider::SliderSingleStepAdd);
    };
    // Uses the point of the last move; each axis is checked on its own, so at a corner one tick
    // scrolls both ways.
    if (FLastPoint.y() < ScrollMargin)
        scroll(Qt::Vertical, -1);
    else if (FLastPoint.y() > w->height() - ScrollMargin)
        scroll(Qt::Vertical, 1);
    if (FLastPoint.x() < ScrollMargin)
        scroll(Qt::Horizontal, -1);
    else if (FLastPoint.x() > w->width() - ScrollMargin)
        scroll(Qt::Horizontal, 1);
}

quint32 TKVDropTarget::PasteFromClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return KVDropEffect::None;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data) return KVDropEffect::None;
    // Only the effect is read, in this order: the effect format written by KVDropSource, the GNOME
    // list, the Nautilus text, then the KDE cut flag.
    if (data->hasFormat(KVMimeFormat::DropEffect))
        return KVDecodeDropEffect(data->data(KVMimeFormat::DropEffect));
    QStringList ignored;
    if (data->hasFormat(KVMimeFormat::GnomeCopiedFiles))
        return KVDecodeGnomeCopiedFiles(data->data(KVMimeFormat::GnomeCopiedFiles), ignored);
    // Nautilus text that does not parse falls through to the KDE flag rather than ending the
    // search.
    if (data->hasFormat(KVMimeFormat::PlainText)) {
        const quint32 effect = KVDecodeNautilusText(data->data(KVMimeFormat::PlainText), ignored);
        if (effect != KVDropEffect::None) return effect;
    }
    if (data->hasFormat(KVMimeFormat::KdeCutSelection))
        return data->data(KVMimeFormat::KdeCutSelection).trimmed() == "1" ? KVDropEffect::Move
                                                                          : KVDropEffect::Copy;
    return KVDropEffect::None;
}

void TKVDropTarget::DoEnter(TKVShiftState Shift, QPoint &Point, quint32 &Effect)
{
    if (OnEnter) OnEnter(this, Shift, Point, Effect);
}

void TKVDropTarget::DoDragOver(TKVShiftState Shift, QPoint &Point, quint32 &Effect)
{
    if (OnDragOver) OnDragOver(this, Shift, Point, Effect);
}

void TKVDropTarget::DoDrop(TKVShiftState Shift, QPoint &Point, quint32 &Effect)
{
    if (OnDrop) OnDrop(this, Shift, Point, Effect);
}

void TKVDropTarget::DoLeave()
{
    if (OnLeave) OnLeave(this);
}

bool TKVDropTarget::eventFilter(QObject *Watched, QEvent *Event)
{
    // Events for other objects pass through untouched.
    if (Watched != FEventWidget) return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter: {
        auto *e = static_cast<QDragEnterEvent *>(Event);
        const quint32 effect = DragEnter(e->mimeData(), KVShiftStateFrom(e->modifiers(), e->buttons()),
                                         e->position().toPoint(), quint32(e->possibleActions()));
        // Keep receiving the moves of a drag we can read, even where it cannot drop yet.
        if (FDataObject) {
            if (actionOf(effect) != Qt::IgnoreAction) e->setDropAction(actionOf(effect));
            e->accept();
        } else {
            e->ignore();
        }
        // Drag events are consumed here, so the widget's own drag handling never sees them.
        return true;
    }
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(Event);
        answer(e, DragOver(KVShiftStateFrom(e->modifiers(), e->buttons()), e->position().toPoint(),
                           quint32(e->possibleActions())));
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(Event);
        answer(e, Drop(e->mimeData(), KVShiftStateFrom(e->modifiers(), e->buttons()), e->position().toPoint(),
                       quint32(e->possibleActions())));
        return true;
    }
    default:
        return QObject::eventFilter(Watched, Event);
    }
}

// ---------------------------------------------------------------------------------------------

TKVDropFileTarget::TKVDropFileTarget(QObject *Owner) : TKVDropTarget(Owner) {}

void TKVDropFileTarget::ClearData()
{
    Files.clear();
    MappedNames.clear();
}

bool TKVDropFileTarget::HasValidFormats(const QMimeData *Data)
{
    // The list must yield at least one local file, not merely be present.
    return Data->hasFormat(KVMimeFormat::UriList) &&
           !KVDecodeUriList(Data->data(KVMimeFormat::UriList)).isEmpty();
}

bool TKVDropFileTarget::DoGetData(const QMimeData *Data)
{
    ClearData();
    const bool result = GetFilesFromMimeData(Data, Files);
    // Names from the drag are taken only when every one of them is plain.
    if (Data && Data->hasFormat(KVMimeFormat::FileNameMap)) {
        const QStringList names = KVDecodeNameMap(Data->data(KVMimeFormat::FileNameMap));
        // A map from outside names where the files land: one unsafe name and the whole map is dropped.
        if (std::all_of(names.cbegin(), names.cend(), KVIsPlainName)) MappedNames = names;
    }
    // Names must pair one to one with the files: three files and two names give no map.
    if (MappedNames.size() != Files.size()) MappedNames.clear();
    return result;
}

quint32 TKVDropFileTarget::PasteFromClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return KVDropEffect::None;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data) return KVDropEffect::None;
    QStringList pasted;
    bool hasFiles = false;
    // Formats are tried in order, each only when the one before gave no files: the URI list, the
    // GNOME list, then Nautilus text.
    if (data->hasFormat(KVMimeFormat::UriList)) {
        hasFiles = true;
        pasted = KVDecodeUriList(data->data(KVMimeFormat::UriList));
    }
    if (pasted.isEmpty() && data->hasFormat(KVMimeFormat::GnomeCopiedFiles)) {
        hasFiles = true;
        KVDecodeGnomeCopiedFiles(data->data(KVMimeFormat::GnomeCopiedFiles), pasted);
    }
    if (pasted.isEmpty() && data->hasFormat(KVMimeFormat::PlainText)) {
        QStringList fromText;
        if (KVDecodeNautilusText(data->data(KVMimeFormat::PlainText), fromText) != KVDropEffect::None) {
            hasFiles = true;
            pasted = fromText;
        }
    }
    // Files is replaced only when one of those formats was present; one that is present but holds
    // no files empties Files and gives None. MappedNames is left as it was.
    if (!hasFiles) return KVDropEffect::None;
    Files = pasted;
    if (Files.isEmpty()) return KVDropEffect::None;
    // The base reads the effect from the clipboard again; when none is marked, the paste counts as
    // a copy.
    const quint32 effect = TKVDropTarget::PasteFromClipboard();
    return effect != KVDropEffect::None ? effect : KVDropEffect::Copy;
}
