#pragma once
// The dialogs that answer a file job's questions, installed into the program's interface asker.

class QWidget;

namespace Korvabine {
class TKVInterfaceAsker;
// Installs the answerers for FileExists, Rename, DeleteConfirm and ErrorContinue; the dialogs are
// owned by Owner's window while they are shown.
void KVInstallOperationAskers(TKVInterfaceAsker &Asker, QWidget *Owner = nullptr);
} // namespace Korvabine
