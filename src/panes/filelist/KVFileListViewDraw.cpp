// Drawing of the file list control: entries of every style, focus and selection backgrounds,
// the details header and the single-entry redraws of focus moves and image results.

#include "panes/filelist/KVFileListColors.h"
#include "panes/filelist/KVFileListView.h"

#include "controls/KVImageUtils.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

namespace Kvfilelistview {

namespace {
QColor Q(TKVColor C)
{
    return KVRgbToQColor(C);
}

// Every text in this file is drawn vertically centred on one line; callers add the horizontal
// alignment and, where wanted, the no-clip flag.
constexpr int TextFlags = Qt::AlignVCenter | Qt::TextSingleLine;

// Draws Text in R, cut with "..." when too wide; true when it was cut.
bool DrawElided(QPainter &P, const QFontMetrics &Fm, const QRect &R, const QString &Text,
                int Align = Qt::AlignLeft)
{
    // With no room at all nothing is drawn, and the text counts as cut whenever it has any
    // characters.
    if (R.width() <= 0) return !Text.isEmpty();
    // The layout gives a column the rounded width of its widest text; a text that fits by that
    // measure is drawn whole, though its exact width may pass it by a fraction of a pixel.
    if (Fm.horizontalAdvance(Text) <= R.width()) {
        // TextDontClip is what lets that fraction of a pixel show instead of being trimmed at the
        // edge of R.
        P.drawText(R, TextFlags | Align | Qt::TextDontClip, Text);
        return false;
    }
    const QString shown = Fm.elidedText(Text, Qt::ElideRight, R.width());
    P.drawText(R, TextFlags | Align, shown);
    // elidedText may hand back the text unchanged, so the result compares the strings rather than
    // assuming a cut.
    return shown != Text;
}

// The picture is kept at the widget's device pixel ratio, so it is redrawn whole when either changes.
bool BufferFits(const QImage &Buffer, const QWidget *Widget)
{
    // A null picture never fits, so the first paint always draws it whole. Sizes are compared in
    // logical pixels: a 400x300 widget at ratio 2 fits an 800x600 image whose ratio is 2.
    return !Buffer.isNull() && Buffer.devicePixelRatio() == Widget->devicePixelRatioF() &&
           Buffer.deviceIndependentSize().toSize() == Widget->size();
}
} // namespace

// Ghosted entries are drawn faded, through the icon flag in list rows and reduced opacity for
// thumbnails.
bool TKVCustomFileListView::IsGhosted(const TKVFileItem &Item) const
{
    return Item.Cut || (Item.Attributes & KVAttr::Hidden) ||
           (Item.RemoteEntry && Item.Name().startsWith(QLatin1Char('.')));
}

// The whole picture lives in FBuffer and is rebuilt only when marked dirty or when the widget's
// size or ratio changed; every other paint just copies the damaged part of it to the screen.
void TKVCustomFileListView::paintEvent(QPaintEvent *Event)
{
    // Inside an update bracket the entries may be half gone: show the last picture.
    if (!FFileList->GetUpdating() && (FBufferDirty || !BufferFits(FBuffer, this))) {
        if (KVFitBuffer(FBuffer, this, QImage::Format_RGB32)) {
            QPainter p(&FBuffer);
            Paint(p);
        }
        FBufferDirty = false;
    }
    QPainter w(this);
    if (FBuffer.isNull()) {
        w.fillRect(Event->rect(), Q(Basic(KVBACK)));
    } else {
        const qreal ratio = FBuffer.devicePixelRatio();
        const QRectF r(Event->rect());
        // The event rectangle is in logical pixels and the source rectangle in image pixels: at
        // ratio 2, an update of 100x50 at (10,20) reads 200x100 at (20,40).
        w.drawImage(r, FBuffer, QRectF(r.topLeft() * ratio, r.size() * ratio));
    }
    // FPainted marks the first paint, and only that paint schedules the image thread.
    if (!FPainted) {
        FPainted = true;
        // After this paint has reached the screen, not inside it; a list in an update bracket
        // starts it when the bracket closes.
        if (FImagesPending)
            QTimer::singleShot(0, this, [this] {
                // Both conditions are checked again when the timer fires, since the pending images
                // or an update bracket may have changed in between.
                if (FImagesPending && !FFileList->GetUpdating()) StartImageThread();
            });
    }
}

void TKVCustomFileListView::Paint(QPainter &Painter)
{
    const QColor back = Q(Basic(KVBACK));
    Painter.fillRect(QRect(QPoint(0, 0), size()), back);
    // An empty list shows only the background colour, with no back image and no header.
    if (FFileList->Count() == 0) return;
    if (!FBackImage.isNull())
        DrawBackground(Painter, QRect(0, 0, GetRealClientWidth(), GetRealClientHeight()));
    Painter.setFont(font());
    DrawItems(Painter);
    // Separators run between columns only: with ColCount 3 and ColWidth 200 they fall at x 199 and
    // 399, stopping 4 pixels short of the top and the bottom.
    if (FShowGridColumn && FLayout.ListStyle != qlsThumbnails) {
        Painter.setPen(Q(Basic(KVLINE)));
        for (int i = 1; i < FLayout.ColCount; ++i) {
            const int x = i * FLayout.ColWidth - 1;
            Painter.drawLine(x, 4, x, GetRealClientHeight() - 4 - 1);
        }
    }
}

// DrawBackground serves both the full paint and the single-entry redraws, so an entry redrawn over
// its old picture starts from a clean background.
void TKVCustomFileListView::DrawBackground(QPainter &Painter, QRect R)
{
    R.setRight(std::min(R.right(), GetRealClientWidth() - 1));
    Painter.fillRect(R, Q(Basic(KVBACK)));
    if (FBackImage.isNull()) return;
    // The picture sits in the bottom-right corner of the whole client area.
    Painter.save();
    Painter.setClipRect(R, Qt::IntersectClip);
    // The image is placed against the widget's size, not against R, so a partial redraw clipped to
    // R shows exactly the piece of the picture that lies under it.
    Painter.drawImage(width() - FBackImage.width(), height() - FBackImage.height(), FBackImage);
    Painter.restore();
}

void TKVCustomFileListView::DrawItems(QPainter &Painter)
{
    // VisitVisible calls back with each visible entry's index and top-left corner; the header is
    // drawn afterwards so it covers rows scrolled up beneath it.
    FLayout.VisitVisible([&](int Index, int X, int Y) { DrawItem(Painter, X, Y, Index); });
    if (FLayout.ListStyle == qlsDetails) DrawListHeader(Painter);
}

void TKVCustomFileListView::DrawItem(QPainter &Painter, int X, int Y, int Index)
{
    TKVFileItem *item = FFileList->GetItems(Index);
    // The entry is passed to DoGetData before either style reads any of its fields.
    DoGetData(item);
    switch (FLayout.ListStyle) {
    case qlsAuto:
    case qlsNames:
    case qlsDetails:
        DrawListItem(Painter, X, Y, Index);
        break;
    case qlsThumbnails:
        DrawThumbnailItem(Painter, X, Y, Index);
        break;
    // Any other style draws nothing for the entry.
    default:
        break;
    }
}

// RedrawEntry paints one entry straight into the buffer and asks for only its rectangle to reach
// the screen; a stale buffer or an open update bracket falls back to a full Repaint.
void TKVCustomFileListView::RedrawEntry(int Index)
{
    if (FBufferDirty || !BufferFits(FBuffer, this) || FFileList->GetUpdating()) {
        Repaint();
        return;
    }
    const QRect r = FLayout.GetItemRect(Index);
    QRect clip = r.intersected(QRect(0, 0, GetRealClientWidth(), GetRealClientHeight()));
    if (FLayout.ListStyle == qlsDetails)
        clip = clip.intersected(QRect(0, FLayout.HeaderHeight, GetRealClientWidth(), GetRealClientHeight()));
    if (clip.isEmpty()) return;
    QPainter p(&FBuffer);
    p.setFont(font());
    // The clip also bounds DrawItem, which draws at the entry's full rectangle r.
    p.setClipRect(clip);
    DrawBackground(p, clip);
    DrawItem(p, r.left(), r.top(), Index);
    p.end();
    // The buffer is no longer dirty, so the paintEvent this schedules only copies the clip
    // rectangle from it.
    update(clip);
}

void TKVCustomFileListView::DrawItem(const TKVFileItem *Item)
{
    // A null entry, or one that belongs to another list, is ignored.
    if (!Item || Item->Owner() != FFileList.get()) return;
    const QRect r = FLayout.GetItemRect(Item->Index());
    if (r.isEmpty() || r.right() < 0 || r.bottom() < 0 || r.top() > GetRealClientHeight() ||
        r.left() > GetRealClientWidth())
        return;
    if (FLayout.ListStyle == qlsDetails) {
        const int bottom = r.top() + r.height();
        // A row whose bottom is at or above the header's bottom is hidden under it: with
        // HeaderHeight 20, a row at top 0 with height 18 ends at 18 and is skipped. When PageSteps
        // is true, a row cut by the bottom edge is skipped as well.
        if (bottom <= FLayout.HeaderHeight || (FLayout.PageSteps() && bottom > GetRealClientHeight())) return;
    }
    RedrawEntry(Item->Index());
}

// DrawFocus paints the highlight of a focused, selected or drop-target entry: a rounded gradient
// box in thumbnails, and a vertical gradient band with optional top and bottom lines in list rows.
void TKVCustomFileListView::DrawFocus(QPainter &Painter, const QRect &R, const TKVFileItem &Item)
{
    const TKVColor back = Basic(KVBACK);
    const bool focused = Item.Index() == FItemIndex;
    const bool active = hasFocus();
    TKVColor top, bottom;
    Painter.save();
    if (FLayout.ListStyle == qlsThumbnails) {
        const TKVColor sel = Basic(KVSELECT);
        // The gradient's two end colours come from the selection colour, with 50 passed here
        // against 20 for rows.
        KVLightnessPair(sel, 50, top, bottom);
        float fill;
        float line;
        // fill and line are the weights given to KVMixColor with the background: for example, a
        // focused selected entry in the active widget gets 0.4 and 0.9, and an unfocused one in an
        // inactive widget gets 0.1 and 0.3.
        if (Item.Index() == FDropTargetIndex) {
            fill = 0.5f;
            line = 1.0f;
        } else if (active) {
            fill = focused ? 0.4f : 0.2f;
            line = focused ? (Item.Selected() ? 0.9f : 0.6f) : 0.4f;
        } else {
            fill = focused ? 0.2f : 0.1f;
            line = focused ? (Item.Selected() ? 0.7f : 0.4f) : 0.3f;
        }
        QLinearGradient g(0, R.top(), 0, R.bottom() + 1);
        g.setColorAt(0, Q(KVMixColor(top, back, fill)));
        g.setColorAt(1, Q(KVMixColor(bottom, back, fill)));
        Painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel antialiased outline on pixel centres, so it stays
        // sharp.
        path.addRoundedRect(QRectF(R).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        Painter.fillPath(path, g);
        // A line weight of 1.0 uses the selection colour as it is, without mixing.
        Painter.setPen(QPen(Q(line >= 1.0f ? sel : KVMixColor(sel, back, line)), 1));
        Painter.drawPath(path);
        Painter.restore();
        return;
    }
    // A focused row takes its highlight from its own text colour; other selected rows take it from
    // the selection colour.
    const TKVColor k = focused ? KVColorToRGB(Item.TextColor) : Basic(KVSELECT);
    KVLightnessPair(k, 20, top, bottom);
    int h, l, s;
    KVColorToHLS(k, h, l, s);
    // The line colour is the highlight made lighter when its lightness is below 30, and darker
    // otherwise.
    const TKVColor c = l < 30 ? KVLighterColor(k, 30) : KVDarkerColor(k, 30);
    TKVColor gTop, gBottom;
    bool lines = false;
    TKVColor lineColor = c;
    if (focused && active) {
        gTop = top;
        gBottom = bottom;
        lines = true;
    } else if (focused) {
        gTop = gBottom = KVMixColor(top, back, 0.06f);
        lines = true;
        lineColor = KVMixColor(KVColorToRGB(Item.TextColor), back, 0.25f);
    } else {
        const float f = active ? 0.15f : 0.1f;
        gTop = KVMixColor(top, back, f);
        gBottom = KVMixColor(bottom, back, f);
    }
    QLinearGradient g(0, R.top(), 0, R.bottom() + 1);
    g.setColorAt(0, Q(gTop));
    g.setColorAt(1, Q(gBottom));
    Painter.fillRect(R, g);
    if (lines) {
        Painter.setPen(Q(lineColor));
        // Both lines stop one pixel short of the row's right edge.
        Painter.drawLine(R.left(), R.top(), R.right() - 1, R.top());
        Painter.drawLine(R.left(), R.bottom(), R.right() - 1, R.bottom());
    }
    Painter.restore();
}

// Brush and FontColor arrive already swapped for the focused row of the focused widget, so the
// drop-target frame uses the row's current pair.
void TKVCustomFileListView::DrawListItemBack(QPainter &Painter, const TKVFileItem &Item, const QRect &Row,
                                             TKVColor Brush, TKVColor FontColor)
{
    const bool focused = Item.Index() == FItemIndex;
    if (focused || Item.Selected()) DrawFocus(Painter, Row, Item);
    if (Item.Index() == FDropTargetIndex) {
        Painter.setPen(Q(FontColor));
        Painter.setBrush(Q(Brush));
        // With drawRect's 1-pixel pen, a width of Width-2 and a height of Height-1 keep the frame
        // inside the row.
        Painter.drawRect(Row.left(), Row.top(), Row.width() - 2, Row.height() - 1);
        Painter.setBrush(Qt::NoBrush);
    }
    const int right = Row.left() + Row.width();
    const int bottom = Row.top() + Row.height();
    Painter.setPen(Q(Basic(KVLINE)));
    // In the details view, and at the right edge of the last column, no vertical line is drawn:
    // with ColCount 3 and ColWidth 200, a row ending at 600 gets none.
    if (FShowGridColumn && FLayout.ListStyle != qlsDetails && right < FLayout.ColCount * FLayout.ColWidth)
        Painter.drawLine(right - 1, Row.top(), right - 1, bottom - 1);
    if (FShowGridRow) {
        // The row rule sits in the middle of the gap below the row: with LineSpace 4 and bottom 40
        // it is drawn at y 41.
        const int gy = bottom - 1 + FLayout.LineSpace / 2;
        Painter.drawLine(Row.left(), gy, right - 1, gy);
    }
}

// DrawNameCell returns whether the name was cut. A drive draws its name and its usage bar and
// always reports false.
bool TKVCustomFileListView::DrawNameCell(QPainter &Painter, const QFontMetrics &Fm, const TKVFileItem &Item,
                                         QRect R, int X, bool Focused)
{
    if (Item.ItemType == fitDrive) {
        // The volume's name (its label, else its mount point's): Linux has no drive letters.
        const int end =
            R.left() + std::min(FLayout.ColWidth - GetListHeaderWidth() - 10, FLayout.DriveNameWidth);
        DrawElided(Painter, Fm, QRect(R.left(), R.top(), std::max(0, end - R.left()), R.height()),
                   FTexts.CharCase(Item.Ext(), CharCase()));
        DrawDriveBar(Painter, Item, X, R.top(), end, Focused);
        return false;
    }
    if (Item.ItemType == fitFolder) {
        // A folder's name runs on over the extension column, and over the size column up to
        // its "[DIR]" or size text.
        const TKVFileListField *extField = FFields->GetItem(qfifExt);
        const TKVFileListField *sizeField = FFields->GetItem(qfifSize);
        if (!AttachExtension() && extField && extField->Shown) R.setRight(R.right() + extField->Width);
        if (sizeField && sizeField->Shown && sizeField->Visible) {
            const QString sizeText = FolderSizeText(Item);
            // Example: a size column 80 pixels wide whose "[DIR]" text measures 30 pixels gives
            // the name 45 more pixels.
            R.setRight(R.right() + sizeField->Width - Fm.horizontalAdvance(sizeText) - 5);
        }
    }
    // In attached-extension mode, files show their whole file name, while folders always show
    // Name().
    const QString name = AttachExtension() && Item.ItemType != fitFolder ? Item.GetFileName() : Item.Name();
    return DrawElided(Painter, Fm, R, FTexts.CharCase(name, CharCase()));
}

QString TKVCustomFileListView::FolderSizeText(const TKVFileItem &Item) const
{
    // State -1 shows the "[DIR]" marker and -2 the unreadable marker, both looked up through
    // GetString with a built-in fallback; any other state shows the stored size.
    if (Item.FolderSizeState() == -1) return GetString(QStringLiteral("DIR"), QStringLiteral("[DIR]"));
    if (Item.FolderSizeState() == -2)
        return GetString(QStringLiteral("DIR_UNREADABLE"), QStringLiteral("[?]"));
    return FTexts.SizeToStr(Item.Size);
}

// Pen is passed in and out: unfocused rows replace it with the hidden, read-only or size colour,
// and DrawListItem's later cells keep that colour.
void TKVCustomFileListView::DrawSizeCell(QPainter &Painter, const QFontMetrics &Fm, const TKVFileItem &Item,
                                         const QRect &R, bool Focused, QColor &Pen)
{
    // A folder without a size shows its marker in the current pen, with no colour of its own.
    if (Item.ItemType == fitFolder && Item.FolderSizeState() < 0) {
        Painter.setPen(Pen);
        Painter.drawText(R, TextFlags | Qt::AlignRight, FolderSizeText(Item));
        return;
    }
    // Drives and other entry types have no size text.
    if (Item.ItemType != fitFile && Item.ItemType != fitFolder) return;
    if (!Focused)
        Pen = Q(Basic((Item.Attributes & KVAttr::Hidden)     ? KVHIDDEN
                      : (Item.Attributes & KVAttr::ReadOnly) ? KVREADONLY
                                                             : KVSIZE));
    Painter.setPen(Pen);
    const QString text = FTexts.SizeToStr(Item.Size);
    if (Focused) {
        // A size wider than its column (filled in after the layout) runs out to the left, as on
        // the other rows, instead of losing its first digits.
        Painter.drawText(R, TextFlags | Qt::AlignRight | Qt::TextDontClip, text);
        return;
    }
    // The number in the size colour, its unit in the colour of its magnitude.
    qsizetype k = 0;
    // The number is split from its unit at the first character that is not a digit or separator:
    // "1,234.5 MB" gives number "1,234.5" and unit " MB". Both the literal '.' and ',' and the
    // locale's own separators count.
    while (k < text.size() &&
           (text.at(k).isDigit() || text.at(k) == QLatin1Char('.') || text.at(k) == QLatin1Char(',') ||
            text.at(k) == FTexts.Locale.decimalPoint().at(0) ||
            text.at(k) == FTexts.Locale.groupSeparator().at(0)))
        ++k;
    const QString number = text.left(k);
    const QString unit = text.mid(k);
    // The number starts where the whole right-aligned text would start, so that the number and the
    // unit join up as one right-aligned string.
    const int start = R.right() + 1 - Fm.horizontalAdvance(text);
    Painter.drawText(QRect(start, R.top(), Fm.horizontalAdvance(number) + 1, R.height()), TextFlags, number);
    if (unit.isEmpty()) return;
    // A 'G' in the number or the unit selects the gigabyte colour, and an 'M' anywhere in the text
    // selects the megabyte colour; otherwise the unit keeps the size colour.
    if (unit.contains(QLatin1Char('G'), Qt::CaseInsensitive) ||
        number.contains(QLatin1Char('G'), Qt::CaseInsensitive))
        Painter.setPen(Q(Basic(KVGB)));
    else if (text.contains(QLatin1Char('M'), Qt::CaseInsensitive))
        Painter.setPen(Q(Basic(KVMB)));
    Painter.drawText(R, TextFlags | Qt::AlignRight, unit);
}

void TKVCustomFileListView::DrawListItem(QPainter &Painter, int X, int Y, int Index)
{
    TKVFileItem *item = FFileList->GetItems(Index);
    const QFontMetrics fm = fontMetrics();
    const int itemHeight = FLayout.ItemHeight;
    const bool focused = item->Index() == FItemIndex;
    TKVColor brush = Basic(KVBACK);
    TKVColor fontColor = KVColorToRGB(item->TextColor);
    // The row of the focused entry, in a focused widget, uses the text colour as its background
    // and the background colour as its text.
    if (focused && hasFocus()) std::swap(brush, fontColor);

    // Only the row background is clipped to the client area; the icon and the cells are still
    // placed from X.
    const int left = std::max(X, 0);
    const int right = std::min(X + FLayout.ColWidth, GetRealClientWidth());
    DrawListItemBack(Painter, *item, QRect(left, Y, right - left, itemHeight), brush, fontColor);
    if (FLayout.ShowIcon && Images)
        Images->DrawIcon(Painter, 0, X + 12, Y + (itemHeight - 16) / 2, *item, IsGhosted(*item),
                         item->ImageIndex != -1);

    // The pen carries from cell to cell: a cell that sets no colour of its own keeps the last one.
    QColor pen = Q(fontColor);
    auto setPen = [&](TKVBasicColor C) {
        // A focused row keeps its text colour throughout, since setPen leaves pen unchanged for
        // it.
        if (!focused) pen = Q(Basic(C));
        Painter.setPen(pen);
    };
    const bool plain = item->ItemType == fitFile || item->ItemType == fitFolder;
    bool truncated = false;
    int colX = X + GetListHeaderWidth();
    for (int i = 0; i < FFields->GetCount(); ++i) {
        const TKVFileListField *f = FFields->GetItems(i);
        if (!f->Visible || !f->Shown) continue;
        // Location fields, custom fields and hidden fields are skipped before colX advances, so
        // they take no room in the row.
        if (f->Field == qfifLocation || f->Field >= qfifCustom) continue;
        // Each cell is inset 5 pixels on either side of its field width.
        const QRect r(colX + 5, Y, f->Width - 10, itemHeight);
        switch (f->Field) {
        case qfifName:
            Painter.setPen(pen);
            // Only the name and extension cells count toward NameTruncated; a cut description does
            // not.
            truncated |= DrawNameCell(Painter, fm, *item, r, X, focused);
            break;
        case qfifExt:
            if (item->ItemType == fitFile) {
                Painter.setPen(pen);
                truncated |= DrawElided(Painter, fm, r, FTexts.CharCase(item->Ext(), CharCase()));
            }
            break;
        case qfifSize:
            DrawSizeCell(Painter, fm, *item, r, focused, pen);
            break;
        case qfifModified:
            if (plain) {
                setPen(KVTIME);
                Painter.drawText(r, TextFlags | Qt::AlignLeft, FTexts.DateToStr(item->LastWriteTime));
                // The date and the time share one cell, aligned to its opposite ends.
                Painter.drawText(r, TextFlags | Qt::AlignRight, FTexts.TimeToStr(item->LastWriteTime));
            }
            break;
        case qfifAttr:
            if (plain) {
                setPen(KVATTR);
                Painter.drawText(r, TextFlags | Qt::AlignLeft, item->AttributeText());
            }
            break;
        case qfifDesc:
            if (plain) {
                setPen(KVDESC);
                // The description is shown, or else the file type when ShowFileType is on, or else
                // nothing.
                const QString text = !item->Description().isEmpty() ? item->Description()
                                     : ShowFileType()               ? item->FileType()
                                                                    : QString();
                DrawElided(Painter, fm, r, text);
            }
            break;
        default:
            break;
        }
        colX += f->Width;
    }
    // The flag is stored on the entry so that other code can tell whether its name was shown
    // whole.
    item->NameTruncated = truncated;
    if (item->Selected())
        Painter.drawImage(X + 2, Y + (itemHeight - FSelArrowBitmap.height()) / 2, FSelArrowBitmap);
}

void TKVCustomFileListView::DrawDriveBar(QPainter &Painter, const TKVFileItem &Item, int X, int Y,
                                         int LabelRight, bool Focused)
{
    const int room = X + FLayout.ColWidth - LabelRight;
    const pruvoShell::TKVDriveInfo *drive = Item.DriveInfo();
    // The bar needs at least 80 pixels after the label: with X 0, ColWidth 300 and LabelRight 200,
    // room is 100, so the bar is drawn but the free-space text (which needs more than 160) is not.
    if (room < 80 || !drive || drive->DriveType != pruvoShell::DRIVE_FIXED || drive->TotalSize == 0) return;
    // The free space is the figure last read (RefreshDriveSpace): a paint never waits on a drive.
    const quint64 total = drive->TotalSize;
    const quint64 freeSize = std::min(drive->FreeSize, total);
    // used is a whole percentage: a total of 500 with 125 free gives 75.
    const int used = int((total - freeSize) * 100 / total);
    const TKVColor fore = Basic(KVFORE);
    const TKVColor back = Basic(KVBACK);
    const int h = std::min(8, FLayout.ItemHeight);
    const int left = LabelRight + 5;
    const int top = Y + (FLayout.ItemHeight - h) / 2;
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(Focused ? Painter.pen().color() : Q(KVMixColor(fore, back, 0.3f)));
    Painter.drawRect(left, top, 69, h - 1);
    // The frame is 70 pixels wide and its fill spans 68*used/100 pixels, so 75 percent fills 51.
    Painter.fillRect(left + 1, top + 1, 68 * used / 100, h - 2, Q(KVMixColor(fore, back, 0.2f)));
    if (room > 160) {
        const QString text = SizeToStrFormat(freeSize, FTexts.Locale) + QLatin1Char(' ') +
                             GetString(QStringLiteral("DISKFREE"), QStringLiteral("Free"));
        // The text starts 80 pixels past the bar's inner left edge, clear of the 70-pixel frame.
        const int tx = left + 1 + 80;
        if (!Focused) Painter.setPen(Q(Basic(KVSIZE)));
        DrawElided(Painter, fontMetrics(), QRect(tx, Y, X + FLayout.ColWidth - 5 - tx, FLayout.ItemHeight),
                   text);
    }
}

// DrawListHeader covers the header strip with the background, then draws each field's title, the
// sort mark on the sorted field, the separators between fields and a rule below them.
void TKVCustomFileListView::DrawListHeader(QPainter &Painter)
{
    const TKVColor fore = Basic(KVFORE);
    const TKVColor back = Basic(KVBACK);
    const int hh = FLayout.HeaderHeight;
    Painter.fillRect(0, 0, GetRealClientWidth(), hh, Q(back));
    const QFontMetrics fm = fontMetrics();
    TKVFileInfoField sortField = qfifCustom;
    // Sort types not listed leave sortField at qfifCustom.
    switch (FFileList->SortType()) {
    case fstName:
        sortField = qfifName;
        break;
    case fstExt:
        sortField = qfifExt;
        break;
    case fstSize:
        sortField = qfifSize;
        break;
    case fstDate:
        sortField = qfifModified;
        break;
    case fstAttr:
        sortField = qfifAttr;
        break;
    default:
        break;
    }
    // The header scrolls with ScrollLeft; fields lying wholly to the left are skipped, but x still
    // advances past them.
    int x = GetListHeaderWidth() - FLayout.ScrollLeft;
    for (int i = 0; i < FFields->GetCount(); ++i) {
        const TKVFileListField *f = FFields->GetItems(i);
        if (!f->Visible || !f->Shown || f->Width <= 0) continue;
        if (x + f->Width < 0) {
            x += f->Width;
            continue;
        }
        const QRect r(x + 5, 0, f->Width - 5, hh);
        const bool sorted = f->Field == sortField;
        // The sort mark sits right after its title; the title gives up room for it.
        constexpr int markRoom = 12;
        // Example: a sorted field 100 pixels wide leaves its title 88 pixels.
        const int titleRoom = std::max(0, r.width() - (sorted ? markRoom : 0));
        Painter.setPen(Q(KVMixColor(fore, back, sorted ? 0.6f : 0.4f)));
        const QString title =
            fm.elidedText(GetFieldTitle(i), Qt::ElideRight, titleRoom, Qt::TextShowMnemonic);
        Painter.drawText(QRect(r.left(), r.top(), titleRoom, r.height()),
                         TextFlags | Qt::AlignLeft | Qt::TextShowMnemonic, title);
        if (sorted && r.width() >= markRoom) {
            // The mark is centred 7.5 pixels past the end of the title, or past the title room
            // when the title was cut.
            const qreal cx = r.left() + std::min(titleRoom, fm.horizontalAdvance(title)) + 7.5;
            const qreal cy = hh / 2.0;
            // When d is 1 the apex lies below the base, so a descending sort points the mark down
            // and an ascending one points it up.
            const qreal d = FFileList->SortDescend() ? 1 : -1;
            Painter.save();
            Painter.setRenderHint(QPainter::Antialiasing);
            Painter.setPen(Qt::NoPen);
            Painter.setBrush(Q(KVMixColor(fore, back, 0.3f)));
            Painter.drawPolygon(QPolygonF(
                {QPointF(cx - 3.5, cy - d * 2), QPointF(cx + 3.5, cy - d * 2), QPointF(cx, cy + d * 2)}));
            Painter.restore();
        }
        Painter.setPen(Q(KVMixColor(Basic(KVLINE), back, 0.3f)));
        // Each field gets a separator at its right edge.
        Painter.drawLine(x + f->Width, 0, x + f->Width, hh - 1);
        x += f->Width;
    }
    // A rule under the titles keeps the header apart from the first row.
    Painter.setPen(Q(KVMixColor(Basic(KVLINE), back, 0.3f)));
    Painter.drawLine(0, hh - 1, GetRealClientWidth() - 1, hh - 1);
}

// DrawThumbnailText wraps Text into at most Lines lines of Width, centres each line in that width,
// and returns whether the wrapping had to shorten the text.
bool TKVCustomFileListView::DrawThumbnailText(QPainter &Painter, int Left, int Top, const QString &Text,
                                              int Width, int Lines, int Gap)
{
    const TKVWrappedText wrapped = FLayout.WrapText(Text, Width, Lines);
    const QFontMetrics fm = fontMetrics();
    int y = Top + Gap;
    for (const QString &line : wrapped.Lines) {
        const int w = fm.horizontalAdvance(line);
        Painter.drawText(QRect(Left + (Width - w) / 2, y, w + 1, FLayout.FontHeight), TextFlags, line);
        // Each line advances by the font height plus Gap.
        y += FLayout.FontHeight + Gap;
    }
    return wrapped.Shortened;
}

// DrawThumbnailItem draws one cell: the highlight, the thumbnail or large icon centred above, the
// wrapped label, and a usage strip for fixed drives.
void TKVCustomFileListView::DrawThumbnailItem(QPainter &Painter, int X, int Y, int Index)
{
    TKVFileItem *item = FFileList->GetItems(Index);
    const int thumb = FLayout.ThumbSize;
    const int colWidth = FLayout.ColWidth;
    const int itemHeight = FLayout.ItemHeight;
    const QString label = FLayout.ThumbnailLabel(*item);
    const int t = FLayout.GetThumbnailTextHeight(*item);
    if (item->Index() == FItemIndex || item->Selected() || item->Index() == FDropTargetIndex) {
        // The highlight box is thumb+10 pixels wide and centred in the column; it runs down over
        // the label's text height t.
        const int o = (colWidth - 12 - thumb) / 2;
        DrawFocus(Painter,
                  QRect(QPoint(X + 1 + o, Y + 1), QPoint(X + o + thumb + 11 - 1, Y + itemHeight - 1 + t - 1)),
                  *item);
    }
    const bool ghosted = IsGhosted(*item);
    if (Images) {
        QImage picture;
        // A cell with no thumbnail, or whose thumbnail comes back null, shows the size-2 icon
        // centred in the thumbnail area instead.
        if (item->ThumbnailIndex != -1) picture = Images->Thumbnail(item->ThumbnailIndex);
        if (picture.isNull()) {
            const QSize s = Images->IconSize(2);
            Images->DrawIcon(Painter, 2, X + (colWidth - s.width()) / 2, Y + 6 + (thumb - s.height()) / 2,
                             *item, ghosted, false);
        } else {
            Painter.save();
            // Ghosted thumbnails are drawn at 85/255 opacity; icons receive the ghosted flag
            // instead.
            Painter.setOpacity(ghosted ? 85.0 / 255.0 : 1.0);
            Painter.drawImage(X + (colWidth - picture.width()) / 2, Y + 6 + (thumb - picture.height()) / 2,
                              picture);
            Painter.restore();
        }
    }
    Painter.setPen(Q(Basic(KVFORE)));
    item->NameTruncated =
        DrawThumbnailText(Painter, X + (colWidth - thumb) / 2, Y + itemHeight - 6, label, thumb, 4, 2);
    const pruvoShell::TKVDriveInfo *drive = item->DriveInfo();
    if (item->ItemType == fitDrive && drive && drive->DriveType == pruvoShell::DRIVE_FIXED &&
        drive->TotalSize > 0) {
        const TKVColor fore = Basic(KVFORE);
        const TKVColor back = Basic(KVBACK);
        const quint64 freeSize = std::min(drive->FreeSize, drive->TotalSize);
        const int used = int((drive->TotalSize - freeSize) * 100 / drive->TotalSize);
        // The strip is inset 8 pixels from each side of the thumbnail area, is 4 pixels tall, and
        // sits 12 pixels above the cell's bottom including the label.
        const int left = X + 8 + (colWidth - thumb) / 2;
        const int right = X - 8 + thumb + (colWidth - thumb) / 2;
        const int top = Y + itemHeight + t - 12;
        Painter.fillRect(left, top, right - left, 4, Q(KVMixColor(fore, back, 0.3f)));
        Painter.fillRect(left, top, (right - left) * used / 100, 4, Q(KVMixColor(fore, back, 0.5f)));
    }
}

} // namespace Kvfilelistview
