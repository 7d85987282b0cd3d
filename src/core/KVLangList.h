#pragma once
// The language table: every culture a language file may be named after, with its LCID, names and
// ANSI code page. Stored settings keep LCIDs, so the numbers must stay the Windows ones.

#include <QString>

struct TKVLanguageRow
{
    quint32 LangId;
    const char16_t *Code;
    const char16_t *EnglishName;
    const char16_t *NativeName;
    qint32 AnsiCodePage; // 0 for languages without one
};

constexpr int KVLanguageCount = 351;
extern const TKVLanguageRow KVLanguageList[KVLanguageCount];

enum TKVLangInfoKind { liCode = 1, liEnglishName = 2, liNativeName = 3 };

// The code, English name or native name of an LCID; empty for an unknown LCID or kind.
QString KVGetLangInfo(quint32 LangId, int Kind);
// The ANSI code page of an LCID, 0 when the table does not know it.
qint32 KVGetLangAnsiCodePage(quint32 LangId);
// The LCID of a code such as "en-US", compared without regard to case; 0 when unknown.
quint32 KVLangCodeToLangId(const QString &Code);
