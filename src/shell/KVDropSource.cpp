#include "shell/KVDropSource.h"

#include "shell/KVFileTypes.h"

#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QtEndian>

namespace {
bool isUnreservedUrlByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

QByteArray KVEncodeFileUrl(const QString &Path)
{
    // Percent-encode the name's own bytes, so every byte (space, "%", "#", line breaks) survives.
    static const char Hex[] = "0123456789ABCDEF";
    const QByteArray Bytes = KVEncodeName(Path);
    QByteArray Url("file://");
    Url.reserve(Url.size() + Bytes.size() * 3);
    for (char c : Bytes) {
        if (isUnreservedUrlByte(c)) {
            Url += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            Url += '%';
            Url += Hex[b >> 4];
            Url += Hex[b & 0xF];
        }
    }
    return Url;
}

QByteArray KVEncodeUriList(const QStringList &Files)
{
    QByteArray Text;
    for (const QString &f : Files)
        Text += KVEncodeFileUrl(f) + "\r\n";
    return Text;
}

QByteArray KVEncodeGnomeCopiedFiles(const QStringList &Files, bool Cut)
{
    QByteArray Text(Cut ? "cut" : "copy");
    for (const QString &f : Files)
        Text += '\n' + KVEncodeFileUrl(f);
    return Text;
}

QByteArray KVEncodeDropEffect(quint32 Effect)
{
    QByteArray Data(4, '\0');
    qToLittleEndian<quint32>(Effect, Data.data());
    return Data;
}

QByteArray KVEncodeNameMap(const QStringList &Names)
{
    QByteArray Data;
    auto appendUnit = [&Data](char16_t u) {
        char b[2];
        qToLittleEndian<quint16>(u, b);
        Data.append(b, 2);
    };
    for (const QString &n : Names) {
        for (QChar c : n)
            appendUnit(c.unicode());
        appendUnit(0);
    }
    appendUnit(0);
    return Data;
}

int KVDragResult(Qt::DropAction Done, TDragTypes Allowed)
{
    const quint32 Effect = quint32(Done) & (KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link);
    if ((Effect & Allowed) == 0) return 3;
    if (Effect & KVDropEffect::Copy) return 0;
    if (Effect & KVDropEffect::Move) return 1;
    return 2;
}

// ---------------------------------------------------------------------------------------------

TKVDropSource::TKVDropSource(QObject *Owner) : QObject(Owner) {}

TKVDropSource::~TKVDropSource() = default;

void TKVDropSource::SetImage(const QImage &Value)
{
    FImage = Value;
}

void TKVDropSource::SetShowImage(bool Value)
{
    if (Value == FShowImage) return;
    FShowImage = Value && !FImage.isNull();
}

int TKVDropSource::Execute(QObject *DragSource)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return 5;
    const TDragTypes Allowed = DragTypes & (KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link);
    QPointer<QDrag> Drag = new QDrag(DragSource ? DragSource : this);
    Drag->setMimeData(new TKVSourceMimeData(this)); // the drag owns it
    if (FShowImage && !FImage.isNull()) {
        // Magenta is the colour key: those pixels are transparent.
        QImage Keyed = FImage.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < Keyed.height(); ++y) {
            auto *Line = reinterpret_cast<QRgb *>(Keyed.scanLine(y));
            for (int x = 0; x < Keyed.width(); ++x)
                if ((Line[x] & 0xFFFFFF) == 0xFF00FF) Line[x] = 0;
        }
        Drag->setPixmap(QPixmap::fromImage(Keyed));
        Drag->setHotSpot(QPoint(ImageHotSpotX, ImageHotSpotY));
    }
    connect(Drag, &QDrag::actionChanged, this, [this](Qt::DropAction Action) {
        GiveFeedback(quint32(Action) & (KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link));
    });
    const Qt::DropAction Done = Drag->exec(Qt::DropActions(int(Allowed)));
    if (Drag) Drag->deleteLater();
    return KVDragResult(Done, Allowed);
}

bool TKVDropSource::QueryContinueDrop(quint32 Effect)
{
    TDragType Type;
    if (Effect & KVDropEffect::Copy)
        Type = dtCopy;
    else if (Effect & KVDropEffect::Move)
        Type = dtMove;
    else if (Effect & KVDropEffect::Link)
        Type = dtLink;
    else
        return false;
    if ((DragTypes & DragTypeBit(Type)) == 0) return false;
    if (OnDrop) {
        bool ContinueDrop = true;
        OnDrop(this, Type, ContinueDrop);
        if (!ContinueDrop) return false;
    }
    return true;
}

void TKVDropSource::GiveFeedback(quint32 Effect)
{
    LastEffect = Effect;
    if (OnFeedback) {
        // The platform draws the drag cursors; a handler that clears the flag draws its own.
        bool UseDefaultCursors = true;
        OnFeedback(this, Effect, UseDefaultCursors);
    }
}

void TKVDropSource::AddFormat(const QString &Format)
{
    if (FFormats.size() < MaxFormats) FFormats.append(Format);
}

QStringList TKVDropSource::Formats() const
{
    return FFormats;
}

void TKVDropSource::SetData(const QString &Format, const QByteArray &Data)
{
    FDataEntries.insert(Format, Data);
}

bool TKVDropSource::QueryGetData(const QString &Format) const
{
    return FDataEntries.contains(Format) || FFormats.contains(Format);
}

bool TKVDropSource::GetData(const QString &Format, QByteArray &Data) const
{
    const auto It = FDataEntries.constFind(Format);
    if (It != FDataEntries.constEnd()) {
        Data = It.value();
        return true;
    }
    if (!FFormats.contains(Format)) return false;
    return DoGetData(Format, Data);
}

bool TKVDropSource::DoGetData(const QString &, QByteArray &) const
{
    return false;
}

bool TKVDropSource::CutOrCopyToClipboard(QMimeData &, quint32)
{
    return false;
}

bool TKVDropSource::CutToClipboard()
{
    return CutOrCopy(KVDropEffect::Move);
}

bool TKVDropSource::CopyToClipboard()
{
    return CutOrCopy(KVDropEffect::Copy);
}

bool TKVDropSource::CutOrCopy(quint32 Effect)
{
    auto *App = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!App) return false;
    // Rendered now, so later changes to the source do not change the clipboard.
    auto Data = std::make_unique<QMimeData>();
    if (!CutOrCopyToClipboard(*Data, Effect)) return false;
    LastEffect = Effect;
    Data->setData(KVMimeFormat::DropEffect, KVEncodeDropEffect(Effect));
    QGuiApplication::clipboard()->setMimeData(Data.release());
    return true;
}

// ---------------------------------------------------------------------------------------------

TKVDropFileSource::TKVDropFileSource(QObject *Owner) : TKVDropSource(Owner)
{
    AddFormat(KVMimeFormat::UriList);
    AddFormat(KVMimeFormat::DropEffect);
    AddFormat(KVMimeFormat::FileNameMap);
}

bool TKVDropFileSource::DoGetData(const QString &Format, QByteArray &Data) const
{
    if (Files.isEmpty()) return false;
    if (Format == KVMimeFormat::UriList) {
        Data = KVEncodeUriList(Files);
        return true;
    }
    if (Format == KVMimeFormat::DropEffect) {
        Data = KVEncodeDropEffect(LastEffect);
        return true;
    }
    if (Format == KVMimeFormat::FileNameMap) {
        if (MappedNames.size() != Files.size()) return false;
        Data = KVEncodeNameMap(MappedNames);
        return true;
    }
    return false;
}

bool TKVDropFileSource::CutOrCopyToClipboard(QMimeData &Data, quint32 Effect)
{
    if (Files.isEmpty()) return false;
    const bool Cut = Effect == KVDropEffect::Move;
    Data.setData(KVMimeFormat::UriList, KVEncodeUriList(Files));
    Data.setData(KVMimeFormat::GnomeCopiedFiles, KVEncodeGnomeCopiedFiles(Files, Cut));
    if (Cut) Data.setData(KVMimeFormat::KdeCutSelection, QByteArrayLiteral("1"));
    return true;
}

// ---------------------------------------------------------------------------------------------

TKVSourceMimeData::TKVSourceMimeData(TKVDropSource *Source) : FSource(Source) {}

bool TKVSourceMimeData::hasFormat(const QString &MimeType) const
{
    QByteArray Data;
    return FSource && FSource->GetData(MimeType, Data);
}

QStringList TKVSourceMimeData::formats() const
{
    QStringList Result;
    if (!FSource) return Result;
    Result = FSource->StoredFormats();
    for (const QString &f : FSource->Formats())
        if (!Result.contains(f) && hasFormat(f)) Result.append(f);
    return Result;
}

QVariant TKVSourceMimeData::retrieveData(const QString &MimeType, QMetaType) const
{
    QByteArray Data;
    if (FSource && FSource->GetData(MimeType, Data)) return Data;
    return {};
}
