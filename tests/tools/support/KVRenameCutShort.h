#pragma once
// A multi-rename whose program is killed mid-way, as a person's may be.

#include <QString>
#include <QStringList>

// Renames Files by the preset lines Rules, with its plans kept in PlanFolder, in a program of its
// own that ends as soon as the run reports its first step (the first entry has stepped aside under
// a temporary name). True when it ended so; false with what the program wrote, in Output.
bool KVRenameCutShort(const QString &PlanFolder, const QStringList &Files, const QStringList &Rules,
                      QString *Output);
