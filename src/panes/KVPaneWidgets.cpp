/*
 * Applies skin and font settings to pane widgets. SkinImage loads an image named by a skin key
 * from the skin's own folder. ApplyScrollBarSkin uses it for the background, button and thumb
 * images of the list's two scroll bars, and each image is optional. FontOf builds a font from a
 * font setting over a base font, and SetLabelText sets a caption only when the label exists.
 */
#include "panes/KVPaneWidgets.h"

#include "controls/KVLabel.h"
#include "controls/KVScrollBar.h"
#include "core/KVFileSkin.h"
#include "panes/filelist/KVFileListView.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFileInfo>

namespace KVPaneWidgets {

void SetLabelText(TKVLabel *Label, const QString &Text)
{
    // A null label is ignored.
    if (Label) Label->SetCaption(Text);
}

QFont FontOf(const TKVFontSetting &Setting, const QFont &Base)
{
    QFont font = Base;
    // Family and size change only when set, but the four style flags are always written, so a bold
    // base font loses bold unless the setting asks for it.
    if (!Setting.name.isEmpty()) font.setFamily(Setting.name);
    if (Setting.size > 0) font.setPointSize(Setting.size);
    font.setBold(Setting.style & TKVFontSetting::fsBold);
    font.setItalic(Setting.style & TKVFontSetting::fsItalic);
    font.setUnderline(Setting.style & TKVFontSetting::fsUnderline);
    font.setStrikeOut(Setting.style & TKVFontSetting::fsStrikeOut);
    return font;
}

QImage SkinImage(const TKVFileSkin &Skin, const QString &Key)
{
    const QString name = Skin.GetString(Key, QString());
    if (name.isEmpty() || Skin.SkinPath.isEmpty()) return {};
    const QFileInfo file(Korvabine::KVJoinPath(Skin.SkinPath, name));
    // A skin names files inside its own folder only.
    if (!file.exists() || file.isDir() ||
        !file.canonicalFilePath().startsWith(QFileInfo(Skin.SkinPath).canonicalFilePath() + QLatin1Char('/')))
        return {};
    QImage image(file.filePath());
    return image;
}

void ApplyScrollBarSkin(Kvfilelistview::TKVCustomFileListView &List, const TKVFileSkin &Skin)
{
    TKVScrollBar *vertical = List.VScrollBar();
    TKVScrollBar *horizontal = List.HScrollBar();
    // Both bars must exist, or nothing changes.
    if (!vertical || !horizontal) return;
    const QImage back = SkinImage(Skin, QStringLiteral("scrollbg"));
    if (!back.isNull()) {
        vertical->SetImageBackground(back);
        // The background image's width sets the vertical bar's width and the horizontal bar's
        // height.
        vertical->resize(back.width(), vertical->height());
        horizontal->SetImageBackground(back);
        horizontal->resize(horizontal->width(), back.width());
    }
    const QImage button = SkinImage(Skin, QStringLiteral("scrollbtn"));
    if (!button.isNull()) {
        for (TKVScrollBar *bar : {vertical, horizontal}) {
            bar->SetImageButton(button);
            // The button size on both bars follows the button image's height.
            bar->SetButtonSize(button.height());
        }
    }
    const QImage thumb = SkinImage(Skin, QStringLiteral("scrollthumb"));
    if (!thumb.isNull()) {
        vertical->SetImageThumb(thumb);
        horizontal->SetImageThumb(thumb);
    }
}

} // namespace KVPaneWidgets
