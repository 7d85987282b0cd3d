#pragma once
// Hands files to other programs, and to ourselves, by drag and drop and through the clipboard.
// The formats written here are the ones KVDropTarget reads back.

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

enum TDragType { dtCopy = 0, dtMove = 1, dtLink = 2 };

// A set of drag types is, bit for bit, a set of drop effects (copy 1, move 2, link 4).
using TDragTypes = quint32;
constexpr TDragTypes DragTypeBit(TDragType Type)
{
    return 1u << Type;
}

namespace KVDropEffect {
constexpr quint32 None = 0;
constexpr quint32 Copy = 1;
constexpr quint32 Move = 2;
constexpr quint32 Link = 4;
constexpr quint32 Scroll = 0x80000000u;
} // namespace KVDropEffect

// The formats on the drag and the clipboard.
namespace KVMimeFormat {
inline const QString UriList = QStringLiteral("text/uri-list");
inline const QString GnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
inline const QString KdeCutSelection = QStringLiteral("application/x-kde-cutselection");
// The preferred drop effect, one 32-bit little-endian value.
inline const QString DropEffect = QStringLiteral("application/x-korvabine-dropeffect");
// The names the files are to get at the destination: UTF-16 LE, each with its zero, then one more zero.
inline const QString FileNameMap = QStringLiteral("application/x-korvabine-filenamemap");
// Written by newer GNOME file managers as text/plain.
inline const QString PlainText = QStringLiteral("text/plain");
inline const QByteArray NautilusClipboardMagic = QByteArrayLiteral("x-special/nautilus-clipboard");
} // namespace KVMimeFormat

// Encoders: pure functions over full local paths.
QByteArray KVEncodeFileUrl(const QString &Path);
QByteArray KVEncodeUriList(const QStringList &Files);                    // "file://…" lines ending in CR LF
QByteArray KVEncodeGnomeCopiedFiles(const QStringList &Files, bool Cut); // "copy"/"cut", then one URL a line
QByteArray KVEncodeDropEffect(quint32 Effect);
QByteArray KVEncodeNameMap(const QStringList &Names);

// 0 copied, 1 moved, 2 linked, 3 cancelled or dropped with an effect not allowed, 5 the drag could not run.
int KVDragResult(Qt::DropAction Done, TDragTypes Allowed);

class TKVDropSource : public QObject
{
    Q_OBJECT
public:
    using TDropEvent = std::function<void(QObject *Sender, TDragType DragType, bool &ContinueDrop)>;
    using TFeedbackEvent = std::function<void(QObject *Sender, quint32 Effect, bool &UseDefaultCursors)>;

    static constexpr int MaxFormats = 20;

    explicit TKVDropSource(QObject *Owner = nullptr);
    ~TKVDropSource() override;

    TDragTypes DragTypes = DragTypeBit(dtCopy);
    int ImageHotSpotX = 16;
    int ImageHotSpotY = 16;
    TDropEvent OnDrop;
    TFeedbackEvent OnFeedback;
    // The effect last shown during a drag, or that of the last clipboard cut or copy.
    quint32 LastEffect = KVDropEffect::None;

    const QImage &Image() const { return FImage; }
    void SetImage(const QImage &Value);
    bool ShowImage() const { return FShowImage; }
    void SetShowImage(bool Value);

    // Runs a drag from DragSource (the widget the drag starts in; may be null).
    int Execute(QObject *DragSource = nullptr);

    bool CutToClipboard();
    bool CopyToClipboard();

    // The offered formats, at most MaxFormats.
    void AddFormat(const QString &Format);
    QStringList Formats() const;
    QStringList StoredFormats() const { return FDataEntries.keys(); }
    // Extra data other parties put on the source; it wins over rendered data.
    void SetData(const QString &Format, const QByteArray &Data);
    bool QueryGetData(const QString &Format) const;
    bool GetData(const QString &Format, QByteArray &Data) const;

    // Called by our own drop targets when the button is released over them, before they act:
    // false vetoes the drop (effect not allowed, or OnDrop cleared ContinueDrop).
    bool QueryContinueDrop(quint32 Effect);
    // Stores the effect the drag shows now and fires OnFeedback.
    void GiveFeedback(quint32 Effect);

protected:
    virtual bool DoGetData(const QString &Format, QByteArray &Data) const;
    // Puts the source's data into Data for a cut (Move) or copy (Copy).
    virtual bool CutOrCopyToClipboard(QMimeData &Data, quint32 Effect);

private:
    bool CutOrCopy(quint32 Effect);

    QImage FImage;
    bool FShowImage = false;
    QStringList FFormats;
    QMap<QString, QByteArray> FDataEntries;
};

class TKVDropFileSource : public TKVDropSource
{
    Q_OBJECT
public:
    explicit TKVDropFileSource(QObject *Owner = nullptr);

    // Full paths.
    QStringList Files;
    // Optional, parallel to Files: the names the files are to get at the destination.
    QStringList MappedNames;

    void SetFiles(const QStringList &Value) { Files = Value; }
    void SetMappedNames(const QStringList &Value) { MappedNames = Value; }

protected:
    bool DoGetData(const QString &Format, QByteArray &Data) const override;
    bool CutOrCopyToClipboard(QMimeData &Data, quint32 Effect) override;
};

// The data of a drag in progress: renders the source's formats on demand and lets our own
// drop targets find the source that started the drag.
class TKVSourceMimeData : public QMimeData
{
    Q_OBJECT
public:
    explicit TKVSourceMimeData(TKVDropSource *Source);
    TKVDropSource *Source() const { return FSource; }
    bool hasFormat(const QString &MimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &MimeType, QMetaType Type) const override;

private:
    QPointer<TKVDropSource> FSource;
};
