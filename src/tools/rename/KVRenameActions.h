#pragma once
// The six multi-rename rules: each rewrites one file name, describes itself in a short display text
// and in one preset line, and reads itself back from such a line. A preset line is a list of
// ";"-separated fields; a text field carries ";", "\" and line breaks escaped with "\" so that
// every text reads back exactly.

#include <QString>
#include <QStringList>

namespace Korvabine {

// The name part and the extension of the last path element, by the program's one extension rule
// (".bashrc" and "notes." have no extension).
void SplitNameAndExtension(const QString &Path, QString &Name, QString &Extension);
// Whether a new name can be given on Linux (see core/KVFileNameCheck.h).
bool IsValidFileName(const QString &Name);
// Every character a decimal digit; an empty text counts as a number.
bool IsNumber(const QString &Text);

// One text field of a preset line, escaped, and a whole line cut into its fields, unescaped.
// Empty fields count, so a line ending in ";" has an empty last field.
QString KVEscapePresetField(const QString &Text);
QStringList KVSplitPresetLine(const QString &Line);

// Positions shared by the insert and numbering rules.
constexpr int rpFirst = -1; // before the first character
constexpr int rpLast = -2;  // after the last character

class TKVRenameAction
{
public:
    enum TType : int { rtInsert, rtReplace, rtDelete, rtCase, rtNumbering, rtChangeExtension };
    enum TTarget : int { rtName, rtExtension };

    explicit TKVRenameAction(int Type) : Type(Type) {}
    virtual ~TKVRenameAction() = default;
    TKVRenameAction(const TKVRenameAction &) = delete;
    TKVRenameAction &operator=(const TKVRenameAction &) = delete;

    // A rule of the kind a preset line names by its first three characters ("ins", "rep", ...),
    // read from the line; null for a line of no kind.
    static TKVRenameAction *FromPresetLine(const QString &Line);
    // A fresh rule of that kind; null for a kind that does not exist.
    static TKVRenameAction *Create(int Type);

    const int Type;
    int Target = rtName; // ignored for folders and by the change-extension rule

    // Rewrites the file name (no folder). A null Name resets the rule's own count (numbering).
    virtual void DoAction(QString *Name, bool IsFolder) = 0;
    // The display text (Display) or the preset line.
    virtual QString OptionToText(bool Display) const = 0;
    // Sets the rule from a preset line; a line of another kind or field count changes nothing.
    virtual void TextToOption(const QString &Line) = 0;

protected:
    // The name part or the extension, as Target and IsFolder choose, rewritten by Change.
    template <typename F> void ChangeTarget(QString *Name, bool IsFolder, F Change) const;
    QString TargetField() const;
    // The fields of Line when it has Count fields and starts with Word; empty otherwise.
    static QStringList FieldsOf(const QString &Line, const char *Word, int Count);
};

class TKVRenameInsert : public TKVRenameAction
{
public:
    TKVRenameInsert() : TKVRenameAction(rtInsert) {}
    QString Text;
    int Position = rpFirst; // n >= 1: before the n-th character
    void DoAction(QString *Name, bool IsFolder) override;
    QString OptionToText(bool Display) const override;
    void TextToOption(const QString &Line) override;
};

class TKVRenameReplace : public TKVRenameAction
{
public:
    enum TMode : int { rmAll, rmFirst, rmLast };
    TKVRenameReplace() : TKVRenameAction(rtReplace) {}
    QString Find;
    QString Replacement;
    int Mode = rmAll;
    void DoAction(QString *Name, bool IsFolder) override;
    QString OptionToText(bool Display) const override;
    void TextToOption(const QString &Line) override;
};

class TKVRenameDelete : public TKVRenameAction
{
public:
    static constexpr int dfFirst = -1;
    static constexpr int dfLast = -2;
    static constexpr int dfDelimiter = -3;
    TKVRenameDelete() : TKVRenameAction(rtDelete) {}
    int From = 0; // dfFirst, dfLast, dfDelimiter or n >= 1
    int Count = 0;
    int Direction = 1; // 1 forward, 0 backward
    QString FromDelimiter;
    QString ToDelimiter;
    void DoAction(QString *Name, bool IsFolder) override;
    QString OptionToText(bool Display) const override;
    void TextToOption(const QString &Line) override;
};

class TKVRenameCase : public TKVRenameAction
{
public:
    enum TMode : int { cmUpper, cmLower, cmUpperWord, cmUpperFirst };
    TKVRenameCase() : TKVRenameAction(rtCase) {}
    int Mode = cmUpperWord;
    void DoAction(QString *Name, bool IsFolder) override;
    QString OptionToText(bool Display) const override;
    void TextToOption(const QString &Line) override;
};

class TKVRenameNumbering : public TKVRenameAction
{
public:
    // A numeral wider than a name can be is cut to this width.
    static constexpr int MaxDigits = 255;
    TKVRenameNumbering() : TKVRenameAction(rtNumbering) {}
    qint64 Counter = 1; // wide, so that no start and step from a preset line can overflow it
    int Start = 1;
    int Step = 1;
    int Digits = 3;
    int Position = rpFirst;
    void DoAction(QString *Name, bool IsFolder) override;
    QString OptionToText(bool Display) const override;
    void TextToOption(const QString &Line) override;
};

class TKVRenameChangeExtension : public TKVRenameAction
{
public:
    TKVRenameChangeExtension() : TKVRenameAction(rtChangeExtension) {}
    QString NewExtension;
    void DoAction(QString *Name, bool IsFolder) override;
    QString OptionToText(bool Display) const override;
    void TextToOption(const QString &Line) override;
};

} // namespace Korvabine
