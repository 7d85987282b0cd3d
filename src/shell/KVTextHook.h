#pragma once
// Lets the lower layers show translated texts: the language manager installs its lookup here,
// and until it does every lookup yields its English default.

#include <QString>
#include <functional>

namespace pruvoShell {
using TTextLookup = std::function<QString(const QString &Key, const QString &Default)>;
void SetTextLookup(TTextLookup Lookup);
// The lookup installed now (empty when none is).
TTextLookup TextLookup();
QString LoadText(const QString &Key, const QString &Default);
} // namespace pruvoShell
