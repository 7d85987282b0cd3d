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
    QByteArray Rest = Url.trimmed();
    if (!Rest.left(5).toLower().startsWith("file:")) return false;
    Rest = Rest.mid(5);
    // A raw "#" or "?" ends the path part of a URL.
    for (char End : {'#', '?'}) {
        const qsizetype At = Rest.indexOf(End);
        if (At >= 0) Rest.truncate(At);
    }
    if (Rest.startsWith("//")) {
        Rest = Rest.mid(2);
        const qsizetype Slash = Rest.indexOf('/');
        if (Slash < 0) return false;
        const QByteArray Host = Rest.left(Slash).toLower();
        if (!Host.isEmpty() && Host != "localhost" && Host != QSysInfo::machineHostName().toUtf8().toLower())
            return false;
        Rest = Rest.mid(Slash);
    }
    if (!Rest.startsWith('/')) return false;
    const QByteArray Bytes = QByteArray::fromPercentEncoding(Rest);
    // A zero byte would cut the name short at the system boundary.
    if (Bytes.contains('\0')) return false;
    // Bytes that are not valid UTF-8 are kept as such, so the name still reaches the same file.
    Path = KVDecodeName(Bytes);
    return true;
}

QStringList KVDecodeUriList(const QByteArray &Text)
{
    QStringList Files;
    for (const QByteArray &Line : Text.split('\n')) {
        const QByteArray Url = Line.trimmed();
        if (Url.isEmpty() || Url.startsWith('#')) continue;
        QString Path;
        if (KVDecodeFileUrl(Url, Path)) Files.append(Path);
    }
    return Files;
}

quint32 KVDecodeGnomeCopiedFiles(const QByteArray &Text, QStringList &Files)
{
    Files.clear();
    QList<QByteArray> Lines = Text.split('\n');
    const QByteArray Verb = Lines.isEmpty() ? QByteArray() : Lines.takeFirst().trimmed();
    quint32 Effect;
    if (Verb == "copy")
        Effect = KVDropEffect::Copy;
    else if (Verb == "cut")
        Effect = KVDropEffect::Move;
    else
        return KVDropEffect::None;
    for (const QByteArray &Line : Lines) {
        QString Path;
        if (KVDecodeFileUrl(Line, Path)) Files.append(Path);
    }
    return Effect;
}

quint32 KVDecodeNautilusText(const QByteArray &Text, QStringList &Files)
{
    Files.clear();
    const qsizetype Eol = Text.indexOf('\n');
    if (Eol < 0 || Text.left(Eol).trimmed() != KVMimeFormat::NautilusClipboardMagic)
        return KVDropEffect::None;
    return KVDecodeGnomeCopiedFiles(Text.mid(Eol + 1), Files);
}

quint32 KVDecodeDropEffect(const QByteArray &Data)
{
    if (Data.size() < 4) return KVDropEffect::None;
    return qFromLittleEndian<quint32>(Data.constData());
}

QStringList KVDecodeNameMap(const QByteArray &Data)
{
    QStringList Names;
    QString Name;
    for (qsizetype i = 0; i + 1 < Data.size(); i += 2) {
        const char16_t Unit = qFromLittleEndian<quint16>(Data.constData() + i);
        if (Unit != 0) {
            Name += QChar(Unit);
            continue;
        }
        if (Name.isEmpty()) break;
        Names.append(Name);
        Name.clear();
    }
    return Names;
}

bool KVIsPlainName(const QString &Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(u'/') && !Name.contains(QChar(0));
}

bool GetFilesFromMimeData(const QMimeData *Data, QStringList &Files)
{
    Files.clear();
    if (!Data || !Data->hasFormat(KVMimeFormat::UriList)) return false;
    Files = KVDecodeUriList(Data->data(KVMimeFormat::UriList));
    return !Files.isEmpty();
}

// ---------------------------------------------------------------------------------------------

namespace {
Qt::DropAction actionOf(quint32 Effect)
{
    if (Effect & KVDropEffect::Copy) return Qt::CopyAction;
    if (Effect & KVDropEffect::Move) return Qt::MoveAction;
    if (Effect & KVDropEffect::Link) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void answer(QDropEvent *Event, quint32 Effect)
{
    const Qt::DropAction Action = actionOf(Effect);
    if (Action != Qt::IgnoreAction && (Event->possibleActions() & Action)) {
        Event->setDropAction(Action);
        Event->accept();
    } else {
        Event->ignore();
    }
}
} // namespace

TKVDropTarget::TKVDropTarget(QObject *Owner) : QObject(Owner), FScrollTimer(new QTimer(this))
{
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
    return FEventWidget ? FEventWidget.data() : FControl.data();
}

void TKVDropTarget::Register(QWidget *Control)
{
    if (Control == FControl && FRegistered) return;
    Unregister();
    FControl = Control;
    if (!Control) return;
    auto *Area = qobject_cast<QAbstractScrollArea *>(Control);
    FEventWidget = Area ? Area->viewport() : Control;
    FHadAcceptDrops = FEventWidget->acceptDrops();
    Control->setAcceptDrops(true);
    FEventWidget->setAcceptDrops(true);
    FEventWidget->installEventFilter(this);
    FRegistered = true;
}

void TKVDropTarget::Unregister()
{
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
    const quint32 Kinds = KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link;
    quint32 Effect = Offered & ((DragTypes & Kinds) | ~Kinds);
    if (OnGetDropEffect) {
        QPoint P = Point;
        OnGetDropEffect(this, Shift, P, Effect);
        return Effect;
    }
    Effect = KVChooseDropEffect(Shift, Effect);
    const QWidget *W = EventWidget();
    if (W) {
        const bool NearX = Point.x() < ScrollMargin || Point.x() > W->width() - ScrollMargin;
        const bool NearY = Point.y() < ScrollMargin || Point.y() > W->height() - ScrollMargin;
        if (((ScrollDirections & sdHorizontal) && NearX) || ((ScrollDirections & sdVertical) && NearY))
            Effect |= KVDropEffect::Scroll;
    }
    return Effect;
}

quint32 TKVDropTarget::DragEnter(const QMimeData *Data, TKVShiftState Shift, const QPoint &Point,
                                 quint32 Offered)
{
    ClearData();
    FDataObject = Data;
    FLastPoint = Point;
    if (!Data || !HasValidFormats(Data)) {
        FDataObject = nullptr;
        return KVDropEffect::None;
    }
    ScrollDirections = sdHorizontal | sdVertical;
    if (GetDataOnEnter) DoGetData(Data);
    quint32 Effect = GetValidDropEffect(Shift, Point, Offered);
    QPoint P = Point;
    DoEnter(Shift, P, Effect);
    return Effect;
}

quint32 TKVDropTarget::DragOver(TKVShiftState Shift, const QPoint &Point, quint32 Offered)
{
    FLastPoint = Point;
    if (!FDataObject) {
        FScrollTimer->stop();
        return KVDropEffect::None;
    }
    quint32 Effect = GetValidDropEffect(Shift, Point, Offered);
    QPoint P = Point;
    DoDragOver(Shift, P, Effect);
    if (ScrollDirections != 0 && (Effect & KVDropEffect::Scroll))
        FScrollTimer->start();
    else
        FScrollTimer->stop();
    return Effect;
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
    if (!FDataObject) return KVDropEffect::None;
    FScrollTimer->stop();
    const QMimeData *Held = Data ? Data : FDataObject.data();
    quint32 Effect = GetValidDropEffect(Shift, Point, Offered);
    // A drag of our own asks its source before anything is dropped; a veto cancels the drag.
    const auto *Own = qobject_cast<const TKVSourceMimeData *>(Held);
    if (Own && Own->Source() && !Own->Source()->QueryContinueDrop(Effect)) {
        DragLeave();
        return KVDropEffect::None;
    }
    if (DoGetData(Held)) {
        QPoint P = Point;
        DoDrop(Shift, P, Effect);
    } else {
        Effect = KVDropEffect::None;
    }
    FDataObject = nullptr;
    return Effect;
}

bool TKVDropTarget::IsAutoScrolling() const
{
    return FScrollTimer->isActive();
}

void TKVDropTarget::AutoScrollTick()
{
    QWidget *W = EventWidget();
    if (!W) return;
    auto scroll = [this](Qt::Orientation Direction, int Step) {
        if (OnAutoScroll) {
            OnAutoScroll(this, Direction, Step);
            return;
        }
        auto *Area = qobject_cast<QAbstractScrollArea *>(FControl.data());
        if (!Area) return;
        QScrollBar *Bar = Direction == Qt::Vertical ? Area->verticalScrollBar() : Area->horizontalScrollBar();
        Bar->triggerAction(Step < 0 ? QAbstractSlider::SliderSingleStepSub
                                    : QAbstractSlider::SliderSingleStepAdd);
    };
    if (FLastPoint.y() < ScrollMargin)
        scroll(Qt::Vertical, -1);
    else if (FLastPoint.y() > W->height() - ScrollMargin)
        scroll(Qt::Vertical, 1);
    if (FLastPoint.x() < ScrollMargin)
        scroll(Qt::Horizontal, -1);
    else if (FLastPoint.x() > W->width() - ScrollMargin)
        scroll(Qt::Horizontal, 1);
}

quint32 TKVDropTarget::PasteFromClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return KVDropEffect::None;
    const QMimeData *Data = QGuiApplication::clipboard()->mimeData();
    if (!Data) return KVDropEffect::None;
    if (Data->hasFormat(KVMimeFormat::DropEffect))
        return KVDecodeDropEffect(Data->data(KVMimeFormat::DropEffect));
    QStringList Ignored;
    if (Data->hasFormat(KVMimeFormat::GnomeCopiedFiles))
        return KVDecodeGnomeCopiedFiles(Data->data(KVMimeFormat::GnomeCopiedFiles), Ignored);
    if (Data->hasFormat(KVMimeFormat::PlainText)) {
        const quint32 Effect = KVDecodeNautilusText(Data->data(KVMimeFormat::PlainText), Ignored);
        if (Effect != KVDropEffect::None) return Effect;
    }
    if (Data->hasFormat(KVMimeFormat::KdeCutSelection))
        return Data->data(KVMimeFormat::KdeCutSelection).trimmed() == "1" ? KVDropEffect::Move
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
    if (Watched != FEventWidget) return QObject::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter: {
        auto *E = static_cast<QDragEnterEvent *>(Event);
        const quint32 Effect = DragEnter(E->mimeData(), KVShiftStateFrom(E->modifiers(), E->buttons()),
                                         E->position().toPoint(), quint32(E->possibleActions()));
        // Keep receiving the moves of a drag we can read, even where it cannot drop yet.
        if (FDataObject) {
            if (actionOf(Effect) != Qt::IgnoreAction) E->setDropAction(actionOf(Effect));
            E->accept();
        } else {
            E->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto *E = static_cast<QDragMoveEvent *>(Event);
        answer(E, DragOver(KVShiftStateFrom(E->modifiers(), E->buttons()), E->position().toPoint(),
                           quint32(E->possibleActions())));
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto *E = static_cast<QDropEvent *>(Event);
        answer(E, Drop(E->mimeData(), KVShiftStateFrom(E->modifiers(), E->buttons()), E->position().toPoint(),
                       quint32(E->possibleActions())));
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
    return Data->hasFormat(KVMimeFormat::UriList) &&
           !KVDecodeUriList(Data->data(KVMimeFormat::UriList)).isEmpty();
}

bool TKVDropFileTarget::DoGetData(const QMimeData *Data)
{
    ClearData();
    const bool Result = GetFilesFromMimeData(Data, Files);
    if (Data && Data->hasFormat(KVMimeFormat::FileNameMap)) {
        const QStringList Names = KVDecodeNameMap(Data->data(KVMimeFormat::FileNameMap));
        // A map from outside names where the files land: one unsafe name and the whole map is dropped.
        if (std::all_of(Names.cbegin(), Names.cend(), KVIsPlainName)) MappedNames = Names;
    }
    if (MappedNames.size() != Files.size()) MappedNames.clear();
    return Result;
}

quint32 TKVDropFileTarget::PasteFromClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return KVDropEffect::None;
    const QMimeData *Data = QGuiApplication::clipboard()->mimeData();
    if (!Data) return KVDropEffect::None;
    QStringList Pasted;
    bool HasFiles = false;
    if (Data->hasFormat(KVMimeFormat::UriList)) {
        HasFiles = true;
        Pasted = KVDecodeUriList(Data->data(KVMimeFormat::UriList));
    }
    if (Pasted.isEmpty() && Data->hasFormat(KVMimeFormat::GnomeCopiedFiles)) {
        HasFiles = true;
        KVDecodeGnomeCopiedFiles(Data->data(KVMimeFormat::GnomeCopiedFiles), Pasted);
    }
    if (Pasted.isEmpty() && Data->hasFormat(KVMimeFormat::PlainText)) {
        QStringList FromText;
        if (KVDecodeNautilusText(Data->data(KVMimeFormat::PlainText), FromText) != KVDropEffect::None) {
            HasFiles = true;
            Pasted = FromText;
        }
    }
    if (!HasFiles) return KVDropEffect::None;
    Files = Pasted;
    if (Files.isEmpty()) return KVDropEffect::None;
    const quint32 Effect = TKVDropTarget::PasteFromClipboard();
    return Effect != KVDropEffect::None ? Effect : KVDropEffect::Copy;
}
