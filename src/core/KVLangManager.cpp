/*
 * Keeps the current language's translated texts and applies them to forms and formatted messages.
 * The manager scans its folder for ".lang" files named after language codes. It loads the chosen
 * one into a key=value text table and a list of form-section lines. KZLang guards the current
 * manager with a read-write lock, so lookups from other threads never meet a freed manager.
 * ApplyToForm walks one form's section and sets captions, hints, headers and item texts on child
 * objects found by name. KVFormatArgs is a printf-style formatter over typed arguments that writes
 * out any conversion it cannot feed as it stands.
 */
#include "core/KVLangManager.h"

#include "controls/KVButtonBar.h"

#include "core/KVLangList.h"
#include "core/KorvabineStartup.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTextHook.h"

#include "shell/KVTextUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace Korvabine {
TKVLangGlobal KZLang;

// Taking the write lock makes the swap wait for any lookup still running on the old manager.
TKVLangGlobal &TKVLangGlobal::operator=(TKVLangManager *Value)
{
    QWriteLocker lock(&FLock);
    FValue = Value;
    return *this;
}

TKVLangGlobal::operator TKVLangManager *() const
{
    QReadLocker lock(&FLock);
    return FValue;
}

QString TKVLangGlobal::Lookup(const QString &Key, const QString &Default) const
{
    // The read lock is held for the whole lookup, so the manager cannot be released or replaced
    // while GetString runs on it; with no manager, the caller's default comes back.
    QReadLocker lock(&FLock);
    return FValue ? FValue->GetString(Key, Default) : Default;
}

void TKVLangGlobal::Release(const TKVLangManager *Value)
{
    QWriteLocker lock(&FLock);
    // Clears the slot only if it still points at Value, so freeing a manager that was already
    // replaced leaves the current one in place.
    if (FValue == Value) FValue = nullptr;
}
} // namespace Korvabine

// --- language records --------------------------------------------------------------------------

TKVLanguageInfo::TKVLanguageInfo(const QString &Code)
{
    SetLangId(KVLangCodeToLangId(Code));
}

void TKVLanguageInfo::SetLangId(quint32 Value)
{
    // The same LCID again is a no-op. Otherwise every name and the code page are fetched anew, and
    // an LCID the table does not know leaves them empty or 0.
    if (Value == LangId) return;
    LangId = Value;
    LangCode = KVGetLangInfo(Value, liCode);
    NativeName = KVGetLangInfo(Value, liNativeName);
    EnglishName = KVGetLangInfo(Value, liEnglishName);
    // The desktop has no names of other languages in the user's own language, so each language
    // is shown by its own name.
    DisplayName = NativeName;
    AnsiCodePage = KVGetLangAnsiCodePage(Value);
}

quint32 KVLocaleToLangId(const QLocale &Locale)
{
    // Builds codes from the most to the least specific and returns the first one the table knows.
    // A Chinese locale in Simplified script for China tries "zh-Hans-CN", "zh-CN", "zh-Hans" and
    // then "zh". The C and any-language locales give 0.
    if (Locale.language() == QLocale::C || Locale.language() == QLocale::AnyLanguage) return 0;
    const QString lang = QLocale::languageToCode(Locale.language());
    const QString script =
        Locale.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(Locale.script());
    const QString terr = Locale.territory() == QLocale::AnyTerritory
                             ? QString()
                             : QLocale::territoryToCode(Locale.territory());
    QStringList tries;
    if (!script.isEmpty() && !terr.isEmpty()) tries << lang + u'-' + script + u'-' + terr;
    if (!terr.isEmpty()) tries << lang + u'-' + terr;
    if (!script.isEmpty()) tries << lang + u'-' + script;
    tries << lang;
    for (const QString &code : tries)
        if (quint32 id = KVLangCodeToLangId(code)) return id;
    return 0;
}

quint32 KVUserDefaultLCID()
{
    return KVLocaleToLangId(QLocale::system());
}

// --- reading language files ---------------------------------------------------------------------

namespace {
bool isRes(const QString &Line)
{
    return Line.compare(QLatin1String("[RES]"), Qt::CaseInsensitive) == 0;
}

// IndexOfName of a key=value list: first line whose part before its first "=" equals the key.
qsizetype indexOfName(const QStringList &Lines, const QString &Key)
{
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const qsizetype eq = Lines.at(i).indexOf(u'=');
        if (eq >= 0 && QStringView(Lines.at(i)).left(eq).compare(Key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}
} // namespace

TKVLangManager::TKVLangManager(const QString &Folder, qint32 WantedLangId, quint32 UserLCID)
    : FUserLCID(UserLCID), FResStrings(std::make_shared<const QStringList>())
{
    // The lower layers show their texts through this hook; it follows KZLang, so it is harmless
    // for managers that are not the global one.
    pruvoShell::SetTextLookup(&Korvabine::KVLoadStr);
    SetPath(Folder);
    // 0 and -1 both mean no wish. SetLangId only accepts an LCID that has a file in the folder.
    // While LangId is still -1, the user's language is tried, then the fixed fallback LCID. A user
    // default of 0 changes nothing, because RefreshLanguages keeps no entry with LCID 0.
    if (WantedLangId != 0 && WantedLangId != -1) SetLangId(WantedLangId);
    if (LangId == -1) SetLangId(qint32(GetUserDefaultLangId()));
    if (LangId == -1) SetLangId(0x0409);
}

TKVLangManager::~TKVLangManager()
{
    // A worker looking a text up while the main window frees the manager must find no manager
    // rather than a freed one.
    Korvabine::KZLang.Release(this);
}

void TKVLangManager::SetPath(const QString &Folder)
{
    // Beside the program, or in the shared data folder of an installed copy.
    if (Folder.isEmpty() || !Korvabine::KVIsAbsolutePath(Folder))
        Path =
            Korvabine::KVJoinPath(Korvabine::KVDataDir(), Folder.isEmpty() ? QStringLiteral("lang") : Folder);
    else
        Path = Folder;
    // The folder is rescanned at once, so a new path immediately changes which languages can be
    // chosen. The texts already loaded stay until the next successful SetLangId.
    RefreshLanguages();
}

void TKVLangManager::Clear()
{
    FLanguages.clear();
}

void TKVLangManager::RefreshLanguages()
{
    Clear();
    // Only readable regular files are listed, and the suffix test is case-insensitive, so
    // "de-DE.LANG" counts.
    const QFileInfoList files = QDir(Path).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo &fi : files) {
        if (fi.suffix().compare(QLatin1String("lang"), Qt::CaseInsensitive) != 0) continue;
        auto info = std::make_unique<TKVLanguageInfo>(fi.completeBaseName());
        // A file whose base name is not a code in the table gets LCID 0 and is dropped.
        if (info->LangId != 0) FLanguages.push_back(std::move(info));
    }
    // Sorted by the shown native name; the sort is stable, so equal names keep the directory
    // order.
    std::stable_sort(FLanguages.begin(), FLanguages.end(),
                     [](const auto &a, const auto &b) { return a->DisplayName < b->DisplayName; });
}

const TKVLanguageInfo *TKVLangManager::Languages(int Index) const
{
    return Index >= 0 && Index < Count() ? FLanguages[size_t(Index)].get() : nullptr;
}

const TKVLanguageInfo *TKVLangManager::Language() const
{
    // Null when the current LangId has no file in the list.
    for (const auto &l : FLanguages)
        if (qint32(l->LangId) == LangId) return l.get();
    return nullptr;
}

void TKVLangManager::SetLangId(qint32 Value)
{
    // An LCID without a file in the list is ignored, and LangId, LangCode and the loaded texts
    // stay as they were.
    if (Value == LangId) return;
    for (const auto &l : FLanguages) {
        if (qint32(l->LangId) == Value) {
            LangId = Value;
            LangCode = l->LangCode;
            LoadLanguage(LangCode);
            return;
        }
    }
}

void TKVLangManager::SetLangCode(const QString &Code)
{
    if (Code == LangCode) return;
    // An unknown code maps to 0, which no listed language has, so it changes nothing.
    SetLangId(qint32(KVLangCodeToLangId(Code)));
}

quint32 TKVLangManager::GetUserDefaultLangId() const
{
    // Tries an exact match first, then a language whose LCID equals only the low ten bits of the
    // user's. A user LCID of 0x0C07 matches a listed 0x0007. The result is 0 when neither is
    // found.
    if (FLanguages.empty()) return 0;
    for (const auto &l : FLanguages)
        if (l->LangId == FUserLCID) return l->LangId;
    for (const auto &l : FLanguages)
        if (l->LangId == (FUserLCID & 0x3FF)) return l->LangId;
    return 0;
}

void TKVLangManager::LoadLanguage(const QString &Code)
{
    // Returns before touching the tables, so the texts loaded earlier stay.
    if (FLanguages.empty() || LangId == 0) return;
    QStringList res, forms;
    // The file name's case may differ from the table's spelling of the code.
    QString fileName;
    // The folder is listed again because FLanguages keeps codes, not file names.
    const QFileInfoList files = QDir(Path).entryInfoList(QDir::Files);
    for (const QFileInfo &fi : files)
        if (fi.suffix().compare(QLatin1String("lang"), Qt::CaseInsensitive) == 0 &&
            fi.completeBaseName().compare(Code, Qt::CaseInsensitive) == 0) {
            fileName = fi.filePath();
            break;
        }
    QByteArray data;
    // A file that vanished or cannot be read leaves both lists empty, so every lookup then gives
    // its default.
    if (!fileName.isEmpty() && KVReadRegularFile(fileName, data)) {
        if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
        const QStringList lines = Korvabine::KVSplitLines(QString::fromUtf8(data));
        bool inForms = false;
        for (const QString &line : lines) {
            // Blank lines and lines starting with ";" are dropped before the rest are split
            // between the two lists.
            if (line.isEmpty() || line.startsWith(u';')) continue;
            // The first section header other than [RES] switches to form lines for the rest of the
            // file, so a later [RES] header also goes to the form lines. Earlier lines, the [RES]
            // header included, go to the text table, where a header never matches because it has
            // no "=".
            if (!inForms && line.startsWith(u'[') && !isRes(line)) inForms = true;
            // A file without any form section still gives its texts.
            (inForms ? forms : res) << line;
        }
    }
    // The new table is built outside the lock and only the pointer swap is locked. A reader that
    // already holds the old table keeps it alive and finishes its search on it.
    auto table = std::make_shared<const QStringList>(std::move(res));
    {
        QMutexLocker l(&FLock);
        FResStrings = std::move(table);
    }
    FFormLines = std::move(forms);
}

QStringList TKVLangManager::ResStrings() const
{
    QMutexLocker l(&FLock);
    // Returns a copy, which later loads do not change.
    return *FResStrings;
}

QString TKVLangManager::GetString(const QString &Key, const QString &Default) const
{
    std::shared_ptr<const QStringList> table;
    {
        QMutexLocker l(&FLock);
        table = FResStrings;
    }
    const qsizetype i = indexOfName(*table, Key);
    if (i < 0) return Default;
    const QString &line = table->at(i);
    QString text = line.mid(line.indexOf(u'=') + 1);
    // Escapes are expanded after the lookup, so a stored value "A\nB" becomes two lines; other
    // backslashes stay as written.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return text;
}

// --- form translation ---------------------------------------------------------------------------

QStringList KVSplitDelimited(const QString &Text, QChar Delimiter)
{
    // An item that starts with a quote runs to its closing quote, and a doubled quote inside
    // stands for one quote. With "," as delimiter, a,"b,""c", gives a, then b,"c, then a final
    // empty item. Empty text gives no items.
    QStringList items;
    const qsizetype n = Text.size();
    qsizetype p = 0;
    while (p < n) {
        QString item;
        if (Text.at(p) == u'"') {
            ++p;
            while (p < n) {
                if (Text.at(p) == u'"') {
                    if (p + 1 < n && Text.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && Text.at(p) != Delimiter)
                ++p;
            item = Text.mid(start, p - start);
        }
        items << item;
        if (p < n && Text.at(p) == Delimiter) {
            ++p;
            // Without this, a delimiter at the very end would end the loop and lose the final
            // empty item.
            if (p == n) items << QString();
        }
    }
    return items;
}

namespace {
QObject *findComponent(QWidget *Form, const QString &Name)
{
    // Searches every descendant, not only direct children, without regard to case, and takes the
    // first match in findChildren order.
    if (Name.isEmpty()) return nullptr;
    const QList<QObject *> all = Form->findChildren<QObject *>();
    for (QObject *o : all)
        if (o->objectName().compare(Name, Qt::CaseInsensitive) == 0) return o;
    return nullptr;
}

// Replaces the first Count items through Set when the text gives at least that many parts.
template <typename F> void applyList(const QString &Text, int Count, F Set)
{
    const QStringList parts = KVSplitDelimited(Text);
    // Too few parts change nothing, so a short line never leaves a list half translated; extra
    // parts are ignored.
    if (parts.size() < Count) return;
    for (int k = 0; k < Count; ++k)
        Set(k, parts.at(k));
}

QTabWidget *tabWidgetOf(QWidget *Page, int *Index)
{
    // A tab page's parent is the tab widget's internal stack, and the stack's parent is the tab
    // widget. The result is null for a widget that is not a tab page.
    auto *stack = qobject_cast<QStackedWidget *>(Page->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (tabs) *Index = tabs->indexOf(Page);
    return tabs && *Index >= 0 ? tabs : nullptr;
}

void setCaption(QObject *C, const QString &Text)
{
    // Sets whichever text stands for the caption in the object's class; objects of other classes
    // are left unchanged.
    if (auto *a = qobject_cast<QAction *>(C))
        a->setText(Text);
    else if (auto *b = qobject_cast<QAbstractButton *>(C))
        b->setText(Text);
    else if (auto *l = qobject_cast<QLabel *>(C))
        l->setText(Text);
    else if (auto *g = qobject_cast<QGroupBox *>(C))
        g->setTitle(Text);
    else if (auto *m = qobject_cast<QMenu *>(C))
        m->setTitle(Text);
}

void applyLine(QObject *C, const QString &Type, const QString &Text)
{
    auto *w = qobject_cast<QWidget *>(C);
    // Type is matched with exact case. An unknown type, or one that does not suit the object's
    // class, does nothing.
    if (Type == QLatin1String("Caption")) {
        setCaption(C, Text);
    } else if (Type == QLatin1String("ToolButton")) {
        if (auto *b = qobject_cast<QToolButton *>(C)) b->setText(Text);
    } else if (Type == QLatin1String("TabSheet")) {
        int index = -1;
        if (QTabWidget *tabs = w ? tabWidgetOf(w, &index) : nullptr) tabs->setTabText(index, Text);
    } else if (Type == QLatin1String("GroupBox") || Type == QLatin1String("RadioGroup")) {
        if (auto *g = qobject_cast<QGroupBox *>(C)) g->setTitle(Text);
    } else if (Type == QLatin1String("Menu")) {
        if (auto *a = qobject_cast<QAction *>(C))
            a->setText(Text);
        else if (auto *m = qobject_cast<QMenu *>(C))
            m->setTitle(Text);
    } else if (Type == QLatin1String("Action")) {
        if (auto *a = qobject_cast<QAction *>(C)) a->setText(Text);
    } else if (Type == QLatin1String("Hint")) {
        if (w)
            w->setToolTip(Text);
        else if (auto *a = qobject_cast<QAction *>(C))
            a->setToolTip(Text);
    } else if (Type == QLatin1String("TextHint")) {
        if (auto *e = qobject_cast<QLineEdit *>(C))
            e->setPlaceholderText(Text);
        else if (auto *cb = qobject_cast<QComboBox *>(C); cb && cb->lineEdit())
            cb->lineEdit()->setPlaceholderText(Text);
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(C))
            pe->setPlaceholderText(Text);
        else if (auto *te = qobject_cast<QTextEdit *>(C))
            te->setPlaceholderText(Text);
    } else if (Type == QLatin1String("RadioGroupItems")) {
        if (auto *g = qobject_cast<QGroupBox *>(C)) {
            // Collects all radio buttons below the group box, nested ones included, in
            // findChildren order.
            const QList<QRadioButton *> radios = g->findChildren<QRadioButton *>();
            applyList(Text, int(radios.size()), [&](int k, const QString &s) { radios[k]->setText(s); });
        }
    } else if (Type == QLatin1String("ListViewCols")) {
        // QTreeWidget and QTableWidget are tested before the general item view because both are
        // item views too; the general case writes header data through the model.
        if (auto *tw = qobject_cast<QTreeWidget *>(C)) {
            QTreeWidgetItem *h = tw->headerItem();
            applyList(Text, tw->columnCount(), [&](int k, const QString &s) { h->setText(k, s); });
        } else if (auto *tb = qobject_cast<QTableWidget *>(C)) {
            applyList(Text, tb->columnCount(), [&](int k, const QString &s) {
                // A column that has no header item yet gets a new one.
                if (QTableWidgetItem *it = tb->horizontalHeaderItem(k))
                    it->setText(s);
                else
                    tb->setHorizontalHeaderItem(k, new QTableWidgetItem(s)); // the table owns it
            });
        } else if (auto *v = qobject_cast<QAbstractItemView *>(C); v && v->model()) {
            QAbstractItemModel *m = v->model();
            applyList(Text, m->columnCount(),
                      [&](int k, const QString &s) { m->setHeaderData(k, Qt::Horizontal, s); });
        }
    } else if (Type == QLatin1String("ComboBox")) {
        if (auto *cb = qobject_cast<QComboBox *>(C))
            applyList(Text, cb->count(), [&](int k, const QString &s) { cb->setItemText(k, s); });
    } else if (Type == QLatin1String("ListBox")) {
        if (auto *lw = qobject_cast<QListWidget *>(C))
            applyList(Text, lw->count(), [&](int k, const QString &s) { lw->item(k)->setText(s); });
    } else if (Type == QLatin1String("ButtonBar")) {
        if (auto *bar = qobject_cast<TKVButtonBar *>(C)) {
            // Works on a copy of the items and sets them back in one call.
            QStringList items = bar->Items();
            applyList(Text, int(items.size()), [&](int k, const QString &s) { items[k] = s; });
            bar->SetItems(items);
        }
    }
}
} // namespace

void TKVLangManager::ApplyToForm(const QString &FormName, QWidget *Form) const
{
    if (!Form) return;
    const QString header = u'[' + FormName + u']';
    qsizetype i = 0;
    // Section headers match without regard to case. When the section is missing, i ends at the
    // size and the loop below runs zero times.
    while (i < FFormLines.size() &&
           !(FFormLines.at(i).startsWith(u'[') && FFormLines.at(i).compare(header, Qt::CaseInsensitive) == 0))
        ++i;
    // Stops at the next section header; a line without "=" gets empty text.
    for (++i; i < FFormLines.size() && !FFormLines.at(i).startsWith(u'['); ++i) {
        const QString &line = FFormLines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        const QString left = eq >= 0 ? line.left(eq) : line;
        const QString text = eq >= 0 ? line.mid(eq + 1) : QString();
        // Form.Caption is matched without regard to case. Every other key splits at its first dot,
        // so "Caption.btnOk=OK" gives type Caption and object btnOk.
        if (left.compare(QLatin1String("Form.Caption"), Qt::CaseInsensitive) == 0) {
            Form->setWindowTitle(text);
            continue;
        }
        const qsizetype dot = left.indexOf(u'.');
        if (dot < 0) continue;
        if (QObject *c = findComponent(Form, left.mid(dot + 1))) applyLine(c, left.left(dot), text);
    }
}

// --- lookups ------------------------------------------------------------------------------------

namespace Korvabine {
QString KVLoadStr(const QString &Key, const QString &Default)
{
    return KZLang.Lookup(Key, Default);
}

int KVLoadString(const QString &Key, const QString &Default, char16_t *Buffer, int Size)
{
    // A null buffer or no room returns 0 without writing.
    if (!Buffer || Size <= 0) return 0;
    const QString text = KVLoadStr(Key, Default);
    // Leaves room for the terminating zero: with Size 10, a 20-unit text copies 9 units.
    qsizetype n = std::min<qsizetype>(text.size(), Size - 1);
    // Never leave half of a surrogate pair at the cut.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
    std::copy_n(text.utf16(), n, Buffer);
    Buffer[n] = 0;
    // Returns the count of units copied, not counting the zero.
    return int(n);
}

// --- checked formatter --------------------------------------------------------------------------

namespace {
// Upper bound for width and precision, so a format such as %99999d cannot ask for a huge string.
constexpr int KMaxWidth = 512;

QString pad(QString Body, int Width, bool Left, bool Zero)
{
    // A body at or above Width comes back whole. Zero fill goes after a leading sign or space, so
    // "-42" at width 6 becomes "-00042". Left justification pads with spaces after the body.
    if (Body.size() >= Width) return Body;
    const qsizetype fill = Width - Body.size();
    if (Left) return Body + QString(fill, u' ');
    if (Zero) {
        const qsizetype signLen =
            (Body.startsWith(u'-') || Body.startsWith(u'+') || Body.startsWith(u' ')) ? 1 : 0;
        return Body.left(signLen) + QString(fill, u'0') + Body.mid(signLen);
    }
    return QString(fill, u' ') + Body;
}

qint64 asInt(const TKVFormatArg &A)
{
    switch (A.Kind) {
    case TKVFormatArg::fkInt:
        return A.I;
    case TKVFormatArg::fkUInt:
        return qint64(A.U);
    case TKVFormatArg::fkReal:
        // Reals beyond about ±9.2e18 would not fit qint64 and become 0, as does NaN, which fails
        // both comparisons.
        return A.D >= -9.2e18 && A.D <= 9.2e18 ? qint64(A.D) : 0;
    case TKVFormatArg::fkText:
        // Text that is not a number gives 0.
        return A.S.toLongLong();
    }
    return 0;
}

double asReal(const TKVFormatArg &A)
{
    switch (A.Kind) {
    case TKVFormatArg::fkInt:
        return double(A.I);
    case TKVFormatArg::fkUInt:
        return double(A.U);
    case TKVFormatArg::fkReal:
        return A.D;
    case TKVFormatArg::fkText:
        return A.S.toDouble();
    }
    return 0;
}

QString asText(const TKVFormatArg &A)
{
    switch (A.Kind) {
    case TKVFormatArg::fkInt:
        return QString::number(A.I);
    case TKVFormatArg::fkUInt:
        return QString::number(A.U);
    case TKVFormatArg::fkReal:
        return QString::number(A.D);
    case TKVFormatArg::fkText:
        return A.S;
    }
    return QString();
}
} // namespace

namespace {
// One conversion's flags, width, precision and letter.
struct TConversion
{
    bool Left = false, Zero = false, Plus = false, Space = false, Alt = false;
    int Width = 0, Prec = -1;
};

// Reads the flags, width, precision and length modifiers that follow a '%' from I on.
void ReadConversion(const QString &Format, qsizetype &I, TConversion &Conv)
{
    const qsizetype n = Format.size();
    qsizetype i = I;
    for (; i < n; ++i) {
        const QChar f = Format.at(i);
        if (f == u'-')
            Conv.Left = true;
        else if (f == u'0')
            Conv.Zero = true;
        else if (f == u'+')
            Conv.Plus = true;
        else if (f == u' ')
            Conv.Space = true;
        else if (f == u'#')
            Conv.Alt = true;
        else
            break;
    }
    // Only ASCII digits count; isDigit alone would accept digits of other scripts.
    while (i < n && Format.at(i).isDigit() && Format.at(i).unicode() < 128)
        Conv.Width = std::min(Conv.Width * 10 + Format.at(i++).digitValue(), KMaxWidth);
    if (i < n && Format.at(i) == u'.') {
        ++i;
        Conv.Prec = 0;
        while (i < n && Format.at(i).isDigit() && Format.at(i).unicode() < 128)
            Conv.Prec = std::min(Conv.Prec * 10 + Format.at(i++).digitValue(), KMaxWidth);
    }
    // Length modifiers say nothing here: every argument knows its own type.
    while (i < n) {
        const QChar m = Format.at(i);
        if (m == u'h' || m == u'l' || m == u'L' || m == u'q' || m == u'j' || m == u'z' || m == u't' ||
            m == u'w')
            ++i;
        else if (m == u'I') {
            // A bare "I" is skipped too; "I64" and "I32" also drop their digits.
            ++i;
            if (i + 1 < n && ((Format.at(i) == u'6' && Format.at(i + 1) == u'4') ||
                              (Format.at(i) == u'3' && Format.at(i + 1) == u'2')))
                i += 2;
        } else
            break;
    }
    I = i;
}

QString FormatInteger(char16_t Type, const TConversion &Conv, const TKVFormatArg &A)
{
    // A text argument is inserted unchanged under any integer conversion.
    if (A.Kind == TKVFormatArg::fkText) return A.S;
    const int prec = Conv.Prec;
    QString body;
    if (Type == u'd' || Type == u'i') {
        // An unsigned value above INT64_MAX would turn negative in asInt, so v only supplies the
        // sign and unsigned values print from A.U.
        const qint64 v = A.Kind == TKVFormatArg::fkUInt && A.U > quint64(INT64_MAX) ? 0 : asInt(A);
        // The magnitude is negated as unsigned, so INT64_MIN prints as 9223372036854775808 and
        // gets its "-" below.
        body = A.Kind == TKVFormatArg::fkUInt ? QString::number(A.U)
                                              : QString::number(v < 0 ? -(quint64)v : quint64(v));
        // Precision pads the digits before the sign goes on, so %.4d of -7 gives "-0007".
        if (prec >= 0 && body.size() < prec) body = QString(prec - body.size(), u'0') + body;
        if (A.Kind != TKVFormatArg::fkUInt && v < 0)
            body.prepend(u'-');
        else if (Conv.Plus)
            body.prepend(u'+');
        else if (Conv.Space)
            body.prepend(u' ');
        return body;
    }
    // Negative signed values print as their 64-bit two's complement, so -1 under %x gives
    // ffffffffffffffff.
    const quint64 v = A.Kind == TKVFormatArg::fkUInt ? A.U : quint64(asInt(A));
    const int base = Type == u'u' ? 10 : Type == u'o' ? 8 : 16;
    body = QString::number(v, base);
    if (Type == u'X') body = body.toUpper();
    if (prec >= 0 && body.size() < prec) body = QString(prec - body.size(), u'0') + body;
    // The prefix goes on after precision padding and only for a nonzero hex value; "#" does
    // nothing for octal.
    if (Conv.Alt && v != 0 && base == 16)
        body.prepend(Type == u'X' ? QLatin1String("0X") : QLatin1String("0x"));
    return body;
}

// One argument converted by Type, before padding; text is never padded with zeros.
QString FormatOne(char16_t Type, TConversion &Conv, const TKVFormatArg &A)
{
    QString body;
    switch (Type) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
        return FormatInteger(Type, Conv, A);
    case u'c':
    case u'C': {
        if (A.Kind == TKVFormatArg::fkText) return A.S.left(1);
        const qint64 v = asInt(A);
        // Only code points outside the surrogate range give a character; 0, negatives and values
        // above 0x10FFFF give empty text.
        if (v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
            const char32_t cp = char32_t(v);
            body = QString::fromUcs4(&cp, 1);
        }
        return body;
    }
    case u's':
    case u'S':
        body = asText(A);
        if (Conv.Prec >= 0) body.truncate(Conv.Prec);
        // Clearing Zero makes text pad with spaces even under %05s.
        Conv.Zero = false;
        return body;
    default: { // f F e E g G
        const double v = asReal(A);
        // QString::number knows no "F", so it becomes "f" and the other letters pass through. No
        // precision means 6, and a precision above 64 is cut to 64.
        const char f = char(Type == u'F' ? 'f' : Type);
        body = QString::number(v, f, Conv.Prec < 0 ? 6 : std::min(Conv.Prec, 64));
        // Negative numbers already carry "-", so "+" or a space is added only when v >= 0.
        if (v >= 0 && Conv.Plus)
            body.prepend(u'+');
        else if (v >= 0 && Conv.Space)
            body.prepend(u' ');
        return body;
    }
    }
}
} // namespace

QString KVFormatArgs(const QString &Format, const QList<TKVFormatArg> &Args)
{
    QString out;
    out.reserve(Format.size() + 16 * Args.size());
    qsizetype next = 0;
    const qsizetype n = Format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Format.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        // "%%" gives one "%" and uses no argument.
        if (i < n && Format.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        TConversion conv;
        ReadConversion(Format, i, conv);
        // Arguments are used left to right, one per conversion. A conversion is copied from its
        // "%" through the offending character when its letter is unknown, when the format ends
        // before a letter, or when no argument is left. For example, "%d of %d" with the single
        // argument 3 gives "3 of %d".
        if (i >= n || next >= Args.size() || !QStringLiteral("diuxXocCsSfFeEgG").contains(Format.at(i))) {
            // Unknown or unfed conversions are shown as written.
            const qsizetype end = i < n ? i + 1 : n;
            out += QStringView(Format).mid(start, end - start);
            i = end;
            continue;
        }
        const char16_t type = Format.at(i++).unicode();
        const QString body = FormatOne(type, conv, Args.at(next++));
        // Zero fill is dropped when left justification is also asked for, as in %-05d.
        out += pad(body, conv.Width, conv.Left, conv.Zero && !conv.Left);
    }
    return out;
}
} // namespace Korvabine
