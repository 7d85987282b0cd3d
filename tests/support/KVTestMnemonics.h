#pragma once
// Alt-letter mnemonics as a person presses them: two captions that can be reached at the same time
// with one letter make Alt cycle between them instead of acting.

#include <QChar>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

// The letter after the caption's single "&", upper case; null when there is none ("&&" is a plain "&").
QChar KVMnemonicOf(const QString &Caption);
// Letters that more than one button or buddied label shown in Window takes, each as
// "X: caption | caption"; empty when there is no clash.
QStringList KVMnemonicClashes(QWidget *Window);
// The same for the visible items of a menu and, separately, of each of its sub-menus.
QStringList KVMenuMnemonicClashes(const QMenu *Menu);
