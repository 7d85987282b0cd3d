/*
 * Finds Alt-letter clashes. KVMnemonicOf picks the letter after an unescaped "&", and clashesOf
 * groups captions by that letter and reports each letter taken more than once. The window and menu
 * walkers feed it captions from visible widgets or actions, one menu level at a time.
 */
#include "support/KVTestMnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>

namespace {
QStringList clashesOf(const QList<QString> &Captions, const QString &Where)
{
    // QMap keeps the letters sorted, so the clash lines come in letter order.
    QMap<QChar, QStringList> byLetter;
    for (const QString &c : Captions)
        if (const QChar letter = KVMnemonicOf(c); !letter.isNull()) byLetter[letter] << c;
    QStringList clashes;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.value().size() > 1)
            clashes << Where + QString(it.key()) + QStringLiteral(": ") +
                           it.value().join(QStringLiteral(" | "));
    return clashes;
}
} // namespace

QChar KVMnemonicOf(const QString &Caption)
{
    for (qsizetype i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption.at(i) != u'&') continue;
        // "&&" is skipped as a pair: "Save && &Quit" gives Q.
        if (Caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        // A trailing "&" never counts, because the loop stops before the last character.
        return Caption.at(i + 1).toUpper();
    }
    return QChar();
}

QStringList KVMnemonicClashes(QWidget *Window)
{
    QList<QString> captions;
    for (QWidget *w : Window->findChildren<QWidget *>()) {
        // Only widgets Window would show count, so hidden pages cannot clash with visible ones.
        if (!w->isVisibleTo(Window)) continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            captions << b->text();
        else if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy())
            captions << l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w); g && g->isCheckable())
            captions << g->title();
    }
    return clashesOf(captions, QString());
}

QStringList KVMenuMnemonicClashes(const QMenu *Menu)
{
    QList<QString> captions;
    QStringList clashes;
    for (const QAction *a : Menu->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        captions << a->text();
        if (a->menu()) clashes << KVMenuMnemonicClashes(a->menu());
    }
    // This menu's clashes come first, each led by its objectName, e.g. "fileMenu S: &Save |
    // &Send"; sub-menu clashes follow.
    return clashesOf(captions, Menu->objectName() + QStringLiteral(" ")) + clashes;
}
