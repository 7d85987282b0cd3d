/*
 * Encodes file lists into the drag and clipboard formats and runs drags and clipboard copies from
 * a source object. TKVDropSource keeps the offered formats and stored data. GetData serves stored
 * data first and renders offered formats through the virtual DoGetData, which TKVDropFileSource
 * fills from Files, MappedNames and LastEffect. Execute wraps the source in a TKVSourceMimeData,
 * so a drag renders each format only when a target asks, and the drag's action changes feed
 * GiveFeedback and so LastEffect. CutOrCopy instead renders everything at once through
 * CutOrCopyToClipboard and hands the finished data to the clipboard.
 */
#include "shell/KVDropSource.h"

#include "shell/KVFileTypes.h"

#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QtEndian>

namespace {
// Bytes written as they stand in a file URL; "/" is kept so path separators stay separators, and
// every other byte, including every byte of 0x80 and above, is percent-encoded.
bool isUnreservedUrlByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

QByteArray KVEncodeFileUrl(const QString &Path)
{
    // Percent-encode the name's own bytes, so every byte (space, "%", "#", line breaks) survives.
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = KVEncodeName(Path);
    QByteArray url("file://");
    // At most three output bytes per input byte, so one reservation covers the worst case.
    url.reserve(url.size() + bytes.size() * 3);
    for (char c : bytes) {
        if (isUnreservedUrlByte(c)) {
            url += c;
        } else {
            // Two hex digits per byte, high nibble first: a space, 0x20, becomes "%20" and "#",
            // 0x23, becomes "%23".
            const auto b = static_cast<unsigned char>(c);
            url += '%';
            url += hex[b >> 4];
            url += hex[b & 0xF];
        }
    }
    return url;
}

QByteArray KVEncodeUriList(const QStringList &Files)
{
    QByteArray text;
    // Every URL, the last one included, ends in CR LF; an empty list gives empty text.
    for (const QString &f : Files)
        text += KVEncodeFileUrl(f) + "\r\n";
    return text;
}

QByteArray KVEncodeGnomeCopiedFiles(const QStringList &Files, bool Cut)
{
    QByteArray text(Cut ? "cut" : "copy");
    for (const QString &f : Files)
        text += '\n' + KVEncodeFileUrl(f);
    return text;
}

QByteArray KVEncodeDropEffect(quint32 Effect)
{
    // Always four bytes, least significant first: Move, 2, is written as 02 00 00 00.
    QByteArray data(4, '\0');
    qToLittleEndian<quint32>(Effect, data.data());
    return data;
}

QByteArray KVEncodeNameMap(const QStringList &Names)
{
    QByteArray data;
    auto appendUnit = [&data](char16_t u) {
        char b[2];
        qToLittleEndian<quint16>(u, b);
        data.append(b, 2);
    };
    // Each name goes out as UTF-16 code units with a zero unit after it, and one more zero unit
    // closes the list; no names gives just that closing zero, two zero bytes.
    for (const QString &n : Names) {
        for (QChar c : n)
            appendUnit(c.unicode());
        appendUnit(0);
    }
    appendUnit(0);
    return data;
}

int KVDragResult(Qt::DropAction Done, TDragTypes Allowed)
{
    // Qt's copy, move and link actions use the same bits as the drop effects, so masking gives an
    // effect directly. Nothing done (IgnoreAction) or an effect outside Allowed gives 3. Example:
    // MoveAction with Allowed Copy|Move gives 1.
    const quint32 effect = quint32(Done) & (KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link);
    if ((effect & Allowed) == 0) return 3;
    if (effect & KVDropEffect::Copy) return 0;
    if (effect & KVDropEffect::Move) return 1;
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
    // Showing needs an image: turning it on while the image is null leaves it off, and a later
    // SetImage does not switch it on.
    FShowImage = Value && !FImage.isNull();
}

int TKVDropSource::Execute(QObject *DragSource)
{
    // Without a GUI application there is no drag to run, reported as 5.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return 5;
    const TDragTypes allowed = DragTypes & (KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link);
    // Guarded so that, once exec returns, the drag is freed only if it still exists.
    QPointer<QDrag> drag = new QDrag(DragSource ? DragSource : this);
    drag->setMimeData(new TKVSourceMimeData(this)); // the drag owns it
    // The pixmap follows the cursor only when showing is on and an image is set; the hot spot is
    // the cursor's position inside it.
    if (FShowImage && !FImage.isNull()) {
        // Magenta is the colour key: those pixels are transparent.
        QImage keyed = FImage.convertToFormat(QImage::Format_ARGB32);
        // Any pixel whose colour part is exactly 0xFF00FF, whatever its alpha, becomes fully
        // transparent black.
        for (int y = 0; y < keyed.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
        }
        drag->setPixmap(QPixmap::fromImage(keyed));
        drag->setHotSpot(QPoint(ImageHotSpotX, ImageHotSpotY));
    }
    // Each change of the shown action becomes a GiveFeedback call with just its copy, move and
    // link bits, so LastEffect follows the drag as it runs.
    connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction Action) {
        GiveFeedback(quint32(Action) & (KVDropEffect::Copy | KVDropEffect::Move | KVDropEffect::Link));
    });
    const Qt::DropAction done = drag->exec(Qt::DropActions(int(allowed)));
    if (drag) drag->deleteLater();
    return KVDragResult(done, allowed);
}

bool TKVDropSource::QueryContinueDrop(quint32 Effect)
{
    TDragType type;
    // The first of copy, move and link found in Effect decides the type, so Copy|Move counts as a
    // copy; an effect with none of them, such as Scroll alone, is refused.
    if (Effect & KVDropEffect::Copy)
        type = dtCopy;
    else if (Effect & KVDropEffect::Move)
        type = dtMove;
    else if (Effect & KVDropEffect::Link)
        type = dtLink;
    else
        return false;
    // The type must be among DragTypes; only after that check can OnDrop veto.
    if ((DragTypes & DragTypeBit(type)) == 0) return false;
    if (OnDrop) {
        bool continueDrop = true;
        OnDrop(this, type, continueDrop);
        if (!continueDrop) return false;
    }
    return true;
}

void TKVDropSource::GiveFeedback(quint32 Effect)
{
    LastEffect = Effect;
    if (OnFeedback) {
        // The platform draws the drag cursors; a handler that clears the flag draws its own.
        bool useDefaultCursors = true;
        OnFeedback(this, Effect, useDefaultCursors);
    }
}

void TKVDropSource::AddFormat(const QString &Format)
{
    // Formats beyond MaxFormats are dropped without notice, and a format added twice is listed
    // twice.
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
    // Answers from the lists alone, so an offered format can pass here yet fail to render in
    // GetData.
    return FDataEntries.contains(Format) || FFormats.contains(Format);
}

bool TKVDropSource::GetData(const QString &Format, QByteArray &Data) const
{
    // Stored data wins; an offered format is rendered anew on each call, and any other format
    // fails.
    const auto it = FDataEntries.constFind(Format);
    if (it != FDataEntries.constEnd()) {
        Data = it.value();
        return true;
    }
    if (!FFormats.contains(Format)) return false;
    return DoGetData(Format, Data);
}

bool TKVDropSource::DoGetData(const QString &, QByteArray &) const
{
    // Renders nothing: a plain source serves only data stored with SetData.
    return false;
}

bool TKVDropSource::CutOrCopyToClipboard(QMimeData &, quint32)
{
    // A plain source has nothing to put on the clipboard, so its cut and copy fail.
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
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) return false;
    // Rendered now, so later changes to the source do not change the clipboard.
    auto data = std::make_unique<QMimeData>();
    // On failure the partly filled data is freed, and the clipboard and LastEffect stay as they
    // were.
    if (!CutOrCopyToClipboard(*data, Effect)) return false;
    LastEffect = Effect;
    // Added after the subclass's formats, so every successful cut or copy carries the effect that
    // PasteFromClipboard reads first.
    data->setData(KVMimeFormat::DropEffect, KVEncodeDropEffect(Effect));
    QGuiApplication::clipboard()->setMimeData(data.release());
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
    // With no files nothing renders, so a drag from an empty source offers none of these formats.
    if (Files.isEmpty()) return false;
    if (Format == KVMimeFormat::UriList) {
        Data = KVEncodeUriList(Files);
        return true;
    }
    if (Format == KVMimeFormat::DropEffect) {
        // LastEffect is what GiveFeedback stored last, so a target reading this during the drag
        // sees the effect shown at that moment.
        Data = KVEncodeDropEffect(LastEffect);
        return true;
    }
    if (Format == KVMimeFormat::FileNameMap) {
        // The map is offered only when it has one name per file.
        if (MappedNames.size() != Files.size()) return false;
        Data = KVEncodeNameMap(MappedNames);
        return true;
    }
    return false;
}

bool TKVDropFileSource::CutOrCopyToClipboard(QMimeData &Data, quint32 Effect)
{
    if (Files.isEmpty()) return false;
    const bool cut = Effect == KVDropEffect::Move;
    Data.setData(KVMimeFormat::UriList, KVEncodeUriList(Files));
    Data.setData(KVMimeFormat::GnomeCopiedFiles, KVEncodeGnomeCopiedFiles(Files, cut));
    // The cut flag is written only for a cut, and the name map never goes to the clipboard.
    if (cut) Data.setData(KVMimeFormat::KdeCutSelection, QByteArrayLiteral("1"));
    return true;
}

// ---------------------------------------------------------------------------------------------

TKVSourceMimeData::TKVSourceMimeData(TKVDropSource *Source) : FSource(Source) {}

bool TKVSourceMimeData::hasFormat(const QString &MimeType) const
{
    QByteArray data;
    // Rendering is the test, so a format counts only when its bytes can be made now; once the
    // source is destroyed the guarded pointer is null and no format is offered.
    return FSource && FSource->GetData(MimeType, data);
}

QStringList TKVSourceMimeData::formats() const
{
    QStringList result;
    if (!FSource) return result;
    // Stored formats come first, then each offered format not already listed that renders.
    result = FSource->StoredFormats();
    for (const QString &f : FSource->Formats())
        if (!result.contains(f) && hasFormat(f)) result.append(f);
    return result;
}

QVariant TKVSourceMimeData::retrieveData(const QString &MimeType, QMetaType) const
{
    QByteArray data;
    // The type asked for is not used: the bytes come back as a QByteArray, or as an empty variant
    // when they cannot be had.
    if (FSource && FSource->GetData(MimeType, data)) return data;
    return {};
}
