/*
 * Turns typed characters and input-method compositions into a quick-search text, finds a file name
 * matching it from the focus onward and focuses that entry, and places the tip that shows the
 * text. KeyChar and ImeComposition edit the text from GetSearchText, QuickSearch picks the entry
 * through Match and SetItemIndex, and DoSearchChange takes the new text. ImeComposing and
 * FImeLength carry a composition across calls so each update replaces the last one's characters.
 */
#include "panes/filelist/KVQuickSearch.h"

#include <algorithm>

namespace Kvfilelistview {

namespace {

constexpr char16_t Backspace = 8;
constexpr char16_t Escape = 27;

bool IsNameForbidden(QChar C)
{
    return QStringView(u"\\/:*?\"<>|").contains(C);
}

} // namespace

void TKVQuickSearch::KeyChar(QChar C, bool CapsLock)
{
    const char16_t c = C.unicode();
    QString text = GetSearchText();
    // Without Caps Lock, capital letters leave the text unchanged.
    if (!CapsLock && c >= u'A' && c <= u'Z') return;
    if (text.isEmpty() && (c == Backspace || c == u'.')) return;
    // Apart from backspace, only printable ASCII allowed in a file name is taken.
    if (c != Backspace && c != u'.' && (c < 33 || c > 126 || IsNameForbidden(C))) return;
    if (c == u'!') {
        DoSearchChange(QString());
        return;
    }
    if (c == Backspace) {
        text.chop(1);
        ImeComposing = false;
        QuickSearch(text, QString());
        return;
    }
    text += C;
    QuickSearch(text, QString(C));
}

void TKVQuickSearch::ImeComposition(const QString &Text, bool Result)
{
    const bool first = !ImeComposing;
    const bool none = Text.isEmpty() || Text == QChar(Escape);
    ImeComposing = !Result;
    QString text = GetSearchText();
    QString typed;
    // A composition's first call appends its text; later ones chop the previous composition's
    // length and append the new one, so "ab" with "x" then "xy" gives "abx" then "abxy".
    if (first) {
        FImeLength = 0;
        if (!none) {
            text += Text;
            typed = Text;
            FImeLength = Text.size();
        }
    } else if (!text.isEmpty()) {
        text.chop(std::min(FImeLength, text.size()));
        // An empty or Escape composition ends it, restoring the text from before it began.
        if (none) {
            ImeComposing = false;
            FImeLength = 0;
        } else {
            text += Text;
            typed = Text;
            FImeLength = Text.size();
        }
    }
    QuickSearch(text, typed);
}

void TKVQuickSearch::QuickSearch(QString Text, const QString &Typed)
{
    int i = Match(Text, true);
    if (i >= 0) {
        SetItemIndex(i);
    } else {
        bool keep = false;
        if (Typed.size() < Text.size()) {
            if (ImeComposing) {
                keep = true; // a composition in progress keeps what it has
            } else {
                // Nothing fits the whole text: start again from the last thing typed.
                Text = Typed;
                // Leaving out the focused entry lets a repeated letter step on to the next match.
                i = Match(Text, false);
                if (i >= 0) {
                    SetItemIndex(i);
                    keep = true;
                }
            }
        }
        if (!keep && !ImeComposing) Text.clear();
    }
    DoSearchChange(Text);
}

int TKVQuickSearch::Match(const QString &Text, bool IncludeFocused) const
{
    const int n = GetCount();
    // Empty text or an empty list gives 0, not -1.
    if (Text.isEmpty() || n == 0) return 0;
    const int focus = GetItemIndex();
    // Five entries, focus 2, without the focused one: prefixes are tried at 3..4 then 0..1, then
    // substrings in the same order.
    int start = focus == n - 1 ? 0 : (IncludeFocused ? focus : focus + 1);
    start = std::clamp(start, 0, n - 1);
    auto prefix = [&](int From, int To) {
        for (int i = From; i < To; ++i)
            if (GetFileName(i).startsWith(Text, Qt::CaseInsensitive)) return i;
        return -1;
    };
    auto contains = [&](int From, int To) {
        for (int i = From; i < To; ++i)
            if (GetFileName(i).contains(Text, Qt::CaseInsensitive)) return i;
        return -1;
    };
    int i = prefix(start, n);
    if (i >= 0 || start == 0) return i;
    const int before = std::clamp(focus, 0, n);
    if ((i = prefix(0, before)) >= 0) return i;
    if ((i = contains(start, n)) >= 0) return i;
    return contains(0, before);
}

void TKVQuickSearch::ClearSearchText()
{
    ImeComposing = false;
    DoSearchChange(QString());
}

QRect KVFocusTipRect(const TKVFocusTipGeometry &G)
{
    QRect r = G.ItemRect;
    // Beside the header in a list; with thumbnails, centred under the picture, as wide as the
    // wrapped text or the thumbnail, with a 4-pixel margin.
    if (!G.Thumbnails) {
        r.translate(G.ListHeaderWidth - 2, -2);
        r.setWidth(G.TextWidth + 10);
    } else {
        r.setLeft(r.left() + (G.ColWidth - G.ThumbSize) / 2);
        r.setTop(r.top() + G.ItemHeight - 6);
        r.setWidth(std::max(G.WrappedText.width(), G.ThumbSize));
        r.setHeight(G.WrappedText.height());
        r.adjust(-4, -4, 4, 4);
        r.translate(0, 6);
    }
    // A tip past the screen's right or bottom edge is shifted back inside.
    if (G.Screen.isValid()) {
        if (r.right() > G.Screen.right()) r.translate(G.Screen.right() - r.right(), 0);
        if (r.bottom() > G.Screen.bottom()) r.translate(0, G.Screen.bottom() - r.bottom());
    }
    return r;
}

} // namespace Kvfilelistview
