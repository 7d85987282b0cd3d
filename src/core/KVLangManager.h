#pragma once
// Finds the installed language files, chooses and loads one, and answers text lookups by key
// (from any thread) and form translations (interface thread).

#include <QList>
#include <QLocale>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>
#include <vector>

class QObject;
class QWidget;

// One installed language, built from the code its file is named after.
class TKVLanguageInfo
{
public:
    explicit TKVLanguageInfo(const QString &Code);
    // Fills every other field from the language table; nothing happens for the current value.
    void SetLangId(quint32 Value);

    quint32 LangId = 0; // 0 when the code is not in the table
    QString DisplayName;
    QString EnglishName;
    QString LangCode;
    QString NativeName;
    qint32 AnsiCodePage = 0;
};

// The LCID of a locale through the language table (most specific code first), 0 when unknown.
quint32 KVLocaleToLangId(const QLocale &Locale);
// The user's LCID: the system locale mapped through the table.
quint32 KVUserDefaultLCID();

class TKVLangManager
{
public:
    // Folder: empty gives "lang" beside the program, relative is taken beside the program.
    // UserLCID stands for the desktop's language; tests pass their own.
    TKVLangManager(const QString &Folder, qint32 WantedLangId, quint32 UserLCID = KVUserDefaultLCID());
    ~TKVLangManager();
    TKVLangManager(const TKVLangManager &) = delete;
    TKVLangManager &operator=(const TKVLangManager &) = delete;

    void SetPath(const QString &Folder);
    void SetLangId(qint32 Value);
    void SetLangCode(const QString &Code);
    quint32 GetUserDefaultLangId() const;
    void RefreshLanguages();
    void Clear();
    void LoadLanguage(const QString &Code);

    // Safe on any thread, also while the language is switched.
    QString GetString(const QString &Key, const QString &Default) const;
    void ApplyToForm(const QString &FormName, QWidget *Form) const;

    int Count() const { return int(FLanguages.size()); }
    const TKVLanguageInfo *Languages(int Index) const;
    const TKVLanguageInfo *Language() const;
    QStringList ResStrings() const;
    QStringList FormLines() const { return FFormLines; }

    QString Path;
    qint32 LangId = -1; // -1 while none is chosen
    QString LangCode;

private:
    std::vector<std::unique_ptr<TKVLanguageInfo>> FLanguages;
    quint32 FUserLCID;
    mutable QMutex FLock; // guards the pointer only; a loaded text table is never changed
    std::shared_ptr<const QStringList> FResStrings;
    QStringList FFormLines;
};

// Splits a list text at ";" the way form sections write them: blanks belong to the items, a part
// that starts with a double quote runs to its closing quote ("" inside stands for one).
QStringList KVSplitDelimited(const QString &Text, QChar Delimiter = QLatin1Char(';'));

namespace Korvabine {
// The global manager. Workers look texts up through it while the main window may clear and
// free it at exit, so reads and writes share one lock: clearing it waits for lookups in flight,
// and a manager clears it when freed.
class TKVLangGlobal
{
public:
    TKVLangGlobal &operator=(TKVLangManager *Value);
    operator TKVLangManager *() const;
    // Interface thread only: the manager is not held beyond the call's expression.
    TKVLangManager *operator->() const { return *this; }
    // The text of a key from the global manager, held while it answers.
    QString Lookup(const QString &Key, const QString &Default) const;
    // Clears the pointer when it is Value.
    void Release(const TKVLangManager *Value);

private:
    mutable QReadWriteLock FLock;
    TKVLangManager *FValue = nullptr;
};
extern TKVLangGlobal KZLang;

// The text of a key in the current language, or Default when there is none.
QString KVLoadStr(const QString &Key, const QString &Default);
// The same text cut into a caller's buffer of Size characters (at most Size - 1 and a terminator).
// Returns the number of characters stored before the terminator.
int KVLoadString(const QString &Key, const QString &Default, char16_t *Buffer, int Size);

// One argument of KVFormat.
class TKVFormatArg
{
public:
    enum TKind { fkInt, fkUInt, fkReal, fkText };
    template <typename T>
    requires std::is_integral_v<T> TKVFormatArg(T Value)
    {
        if constexpr (std::is_signed_v<T>) {
            Kind = fkInt;
            I = qint64(Value);
        } else {
            Kind = fkUInt;
            U = quint64(Value);
        }
    }
    TKVFormatArg(double Value) : Kind(fkReal), D(Value) {}
    TKVFormatArg(const QString &Value) : Kind(fkText), S(Value) {}
    TKVFormatArg(const char *Value) : Kind(fkText), S(QString::fromUtf8(Value)) {}
    TKVFormatArg(const char16_t *Value) : Kind(fkText), S(QString::fromUtf16(Value)) {}
    TKVFormatArg(QChar Value) : Kind(fkText), S(Value) {}

    TKind Kind;
    qint64 I = 0;
    quint64 U = 0;
    double D = 0;
    QString S;
};

// printf-style filling for texts that may come from a language file: every conversion takes the
// next argument and converts what it gets; a conversion without an argument, or one it does not
// know, is shown as written. Widths and precisions are capped, so no text can crash or read
// beyond its arguments.
QString KVFormatArgs(const QString &Format, const QList<TKVFormatArg> &Args);
template <typename... A> QString KVFormat(const QString &Format, const A &...Args)
{
    return KVFormatArgs(Format, QList<TKVFormatArg>{TKVFormatArg(Args)...});
}
} // namespace Korvabine
