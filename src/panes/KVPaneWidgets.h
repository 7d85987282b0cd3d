#pragma once
// Small widget chores the pane repeats: label texts on bars that may be absent, the list font from
// a setting, skin pictures on the list's scroll bars, skin pictures cut into button halves.

#include <QFont>
#include <QImage>
#include <QString>

class TKVFileSkin;
class TKVFontSetting;
class TKVLabel;
namespace Kvfilelistview {
class TKVCustomFileListView;
}

namespace KVPaneWidgets {

void SetLabelText(TKVLabel *Label, const QString &Text);
QFont FontOf(const TKVFontSetting &Setting, const QFont &Base);
// A skin picture named by Key, relative to the skin's folder; null when unnamed, missing or a folder.
QImage SkinImage(const TKVFileSkin &Skin, const QString &Key);
void ApplyScrollBarSkin(Kvfilelistview::TKVCustomFileListView &List, const TKVFileSkin &Skin);

} // namespace KVPaneWidgets
