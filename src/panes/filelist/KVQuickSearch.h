#pragma once
// Typing in a file list moves the focus to the entry whose name begins with (or contains) what
// was typed; the focus tooltip shows a name the drawing had to shorten. Both kept apart from the
// widget so their rules run headless; the control fills the hooks.

#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace Kvfilelistview {

class TKVQuickSearch
{
public:
    std::function<int()> GetCount;
    std::function<QString(int Index)> GetFileName;
    std::function<int()> GetItemIndex;
    std::function<void(int Index)> SetItemIndex;
    std::function<QString()> GetSearchText;
    // Stores the search text and tells the owner (the pane shows it).
    std::function<void(const QString &Text)> DoSearchChange;

    bool ImeComposing = false;

    // One typed character. CapsLock says whether a letter's case came from Caps Lock rather
    // than Shift: an upper-case letter typed with Shift does not search.
    void KeyChar(QChar C, bool CapsLock);
    // One input-method step: the composed text (empty or Esc for none) and whether the
    // composition ends with it. The text replaces what the composition put in so far; a commit
    // may hold several characters at once.
    void ImeComposition(const QString &Text, bool Result);
    // One search step with the search text Text after typing Typed.
    void QuickSearch(QString Text, const QString &Typed);
    // First entry from the focus on whose name begins with Text, else contains it; 0 for an
    // empty text or list, -1 when nothing matches.
    int Match(const QString &Text, bool IncludeFocused) const;
    void ClearSearchText();

private:
    qsizetype FImeLength = 0; // characters of the search text the composition put there
};

// What the focus tooltip is placed from; all rectangles in screen coordinates.
struct TKVFocusTipGeometry
{
    QRect ItemRect;
    bool Thumbnails = false;
    int ListHeaderWidth = 0;
    int TextWidth = 0; // the name on one line in the tooltip's font
    QSize WrappedText; // the name word-wrapped into ThumbSize (thumbnails)
    int ColWidth = 0;
    int ThumbSize = 0;
    int ItemHeight = 0;
    QRect Screen;
};

QRect KVFocusTipRect(const TKVFocusTipGeometry &G);

} // namespace Kvfilelistview
