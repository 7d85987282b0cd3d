/*
 * Captures one key combination for a command and checks it before it is accepted. An event filter
 * takes every key press from eShortCut, turns it into key text in FormShortCut, and the text
 * change then runs eShortCutChange. That check shows whether the key cannot be used or whether
 * another command in FShortCutList already holds it, and enables OK accordingly. The list of
 * available keys is refilled only when the held modifiers change. OK ends with 1, after asking
 * first when the command's old key would be removed without Remove being clicked; Cancel and
 * closing end with 2.
 */
#include "commands/formEditShortCut.h"

#include "commands/KVCommandCaptions.h"
#include "commands/KVKeyEditRules.h"
#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

namespace {

// A label of fixed width that cuts its text with an ellipsis at the end.
class TKVElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // QLabel's own painting is replaced entirely: only the elided text is drawn, in the
        // palette's text colour.
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), int(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

QPushButton *dialogButton(QWidget *Parent, const char *Name, const char *Caption, const QRect &Bounds)
{
    auto *button = new QPushButton(QString::fromLatin1(Caption), Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setGeometry(Bounds);
    // Only btnOk is made the default; Enter does not reach the default anyway while eShortCut has
    // the focus, as the filter takes every key there.
    button->setAutoDefault(false);
    return button;
}

// The key itself names its modifier when it is one: some sources send a modifier's press without it.
Qt::KeyboardModifiers ModifierOfKey(int Key)
{
    switch (Key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

// No binding can hold the logo key: a press with it leaves the box as it is.
bool HoldsLogoKey(QKeyCombination Pressed)
{
    const int key = Pressed.key();
    return Pressed.keyboardModifiers().testFlag(Qt::MetaModifier) || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Hyper_L ||
           key == Qt::Key_Hyper_R;
}

} // namespace

TfEditShortCut::TfEditShortCut(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fEditShortCut"));
    setWindowTitle(QStringLiteral("Edit ShortCut"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(290, 383);

    lCommandName = new QLabel(this);
    lCommandName->setObjectName(QStringLiteral("lCommandName"));
    lCommandName->setGeometry(12, 10, 266, 26);
    QFont bold = lCommandName->font();
    bold.setBold(true);
    bold.setPointSize(12);
    lCommandName->setFont(bold);

    eShortCut = new QLineEdit(this);
    eShortCut->setObjectName(QStringLiteral("eShortCut"));
    eShortCut->setGeometry(12, 42, 266, 24);
    // Keys are captured, not typed: an input method must not compose text into the box either.
    eShortCut->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The dialog filters the box's events; see eventFilter.
    eShortCut->installEventFilter(this);
    connect(eShortCut, &QLineEdit::textChanged, this, [this] { eShortCutChange(); });

    lTip = new QLabel(this);
    lTip->setObjectName(QStringLiteral("lTip"));
    lTip->setGeometry(12, 72, 266, 17);
    QFont tipFont = lTip->font();
    tipFont.setPixelSize(11);
    lTip->setFont(tipFont);
    QPalette red = lTip->palette();
    red.setColor(QPalette::WindowText, QColor(0xE0, 0x10, 0x10));
    // lTip shows the warnings, so it is drawn in red.
    lTip->setPalette(red);

    lTip2 = new TKVElidedLabel(this);
    lTip2->setObjectName(QStringLiteral("lTip2"));
    lTip2->setGeometry(12, 90, 266, 18);

    lAvailableKeys = new QLabel(QStringLiteral("Available Keys"), this);
    lAvailableKeys->setObjectName(QStringLiteral("lAvailableKeys"));
    lAvailableKeys->setGeometry(12, 116, 266, 17);

    lbRemainKeys = new QListWidget(this);
    lbRemainKeys->setObjectName(QStringLiteral("lbRemainKeys"));
    lbRemainKeys->setGeometry(12, 135, 266, 200);
    connect(lbRemainKeys, &QListWidget::itemClicked, this, [this] { lbRemainKeysClick(); });

    btnRemove = dialogButton(this, "btnRemove", "Remove", QRect(12, 347, 80, 25));
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    btnOk = dialogButton(this, "btnOk", "OK", QRect(116, 347, 78, 25));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    btnCancel = dialogButton(this, "btnCancel", "Cancel", QRect(200, 347, 78, 25));
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    setTabOrder(eShortCut, lbRemainKeys);
    setTabOrder(lbRemainKeys, btnRemove);
    setTabOrder(btnRemove, btnOk);
    setTabOrder(btnOk, btnCancel);
    // The box starts with the focus, so the first key pressed is captured at once.
    eShortCut->setFocus();

    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formEditShortCut"), this);
}

bool TfEditShortCut::IsPrevented(QKeyCombination Key) const
{
    // Without a language manager no menu-bar Alt letters are passed, so only the fixed rules of
    // KVIsPreventedKey apply.
    return KVIsPreventedKey(Key, Korvabine::KZLang ? KVMenuBarAltLetters() : QString());
}

bool TfEditShortCut::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == eShortCut) {
        // Claiming the override keeps every shortcut of the application from taking the key.
        if (Event->type() == QEvent::ShortcutOverride) {
            Event->accept();
            return true;
        }
        // Taken before the box sees it, so Tab does not move the focus and Enter and Escape do
        // not close the dialog.
        if (Event->type() == QEvent::KeyPress) {
            FormShortCut(static_cast<QKeyEvent *>(Event)->keyCombination());
            return true;
        }
    }
    // Events for other objects, and any other event of the box, go on as usual.
    return QDialog::eventFilter(Watched, Event);
}

void TfEditShortCut::FormShortCut(QKeyCombination Pressed)
{
    if (HoldsLogoKey(Pressed)) return;
    const QKeyCombination key = KVKeyOfEvent(Pressed);
    const Qt::KeyboardModifiers mods =
        (key.keyboardModifiers() & KVShortCutModifiers) | ModifierOfKey(key.key());
    // The list is refilled only when the modifiers change, not on every press; without
    // FShortCutList no list is shown.
    if (FShortCutList && mods != FShiftState) {
        FShiftState = mods;
        FillRemainKeys(mods);
    }
    // A new key means the box is no longer empty because of Remove.
    FRemoved = false;
    eShortCut->setText(
        KVCapturedKeyText(QKeyCombination(mods | (key.keyboardModifiers() & Qt::KeypadModifier), key.key())));
}

void TfEditShortCut::FillRemainKeys(Qt::KeyboardModifiers Modifiers)
{
    QStringList free;
    FShortCutList->RemainKeys(Modifiers, free);
    // Updates are switched off while the list is refilled, so it repaints once, not once for each
    // item.
    lbRemainKeys->setUpdatesEnabled(false);
    lbRemainKeys->clear();
    for (const QString &text : free) {
        const QKeyCombination key = StrToShortCut(text);
        // Each free key is checked together with the held modifiers, so the list shows only keys
        // that can be chosen.
        if (!IsPrevented(QKeyCombination(Modifiers | key.keyboardModifiers(), key.key())))
            lbRemainKeys->addItem(text);
    }
    lbRemainKeys->setUpdatesEnabled(true);
}

void TfEditShortCut::eShortCutChange()
{
    using namespace Korvabine;
    const QString text = eShortCut->text();
    const QKeyCombination key = StrToShortCut(text);
    // The command's own key, also when spelt another way, is no conflict.
    if (text.isEmpty() || text == FOriginalKey || KVIsNoKey(key) || key == StrToShortCut(FOriginalKey)) {
        lTip->clear();
        lTip2->clear();
        // Empty text enables OK, to take the key away; a modifier without a key (no key, but
        // modifiers in the text) leaves it disabled.
        btnOk->setEnabled(!KVIsNoKey(key) || KVModifiersOfKeyText(text) == Qt::NoModifier);
        return;
    }
    const bool prevented = IsPrevented(key);
    // Without a list no other command can be found holding the key.
    const QString holder = FShortCutList ? FShortCutList->CommandOfShortCut(key) : QString();
    btnOk->setEnabled(!prevented && holder.isEmpty());
    if (prevented) {
        lTip->setText(KVLoadStr(QStringLiteral("SHORTCUT_PREVENTED"), QStringLiteral("Cannot be used.")));
        lTip2->clear();
    } else if (holder.isEmpty()) {
        lTip->clear();
        lTip2->clear();
    } else {
        lTip->setText(
            KVLoadStr(QStringLiteral("SHORTCUT_ALREADY_ASSIGNED"), QStringLiteral("Already Assigned to:")));
        // The elided label cuts a long command name to its width.
        lTip2->setText(GetCommandDisplayName(holder));
    }
}

void TfEditShortCut::lbRemainKeysClick()
{
    const QListWidgetItem *item = lbRemainKeys->currentItem();
    if (!item) return;
    // The key chosen from the list is combined with the box's current text by KVReplaceKeyOfText.
    eShortCut->setText(KVReplaceKeyOfText(eShortCut->text(), item->text()));
}

void TfEditShortCut::btnRemoveClick()
{
    eShortCut->clear();
    // Set after clear(), which has already run eShortCutChange; the flag tells btnOkClick that the
    // empty box is meant.
    FRemoved = true;
}

void TfEditShortCut::btnOkClick()
{
    using namespace Korvabine;
    // A stray Tab or a modifier pressed alone empties the box too: taking the key away must be meant.
    if (!FRemoved && KVIsNoKey(StrToShortCut(eShortCut->text())) && !KVIsNoKey(StrToShortCut(FOriginalKey))) {
        const QString question =
            KVFormat(KVLoadStr(QStringLiteral("SHORTCUT_REMOVE_CONFIRM"),
                               QStringLiteral("Remove the key %s from <b>%s</b>?")),
                     KVEscapeLabelText(FOriginalKey), KVEscapeLabelText(lCommandName->text()));
        if (KVMessageBox(windowTitle(), QString(), question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            eShortCut->setFocus();
            return;
        }
    }
    done(1);
}

void TfEditShortCut::reject()
{
    // Closing the window takes this path too, so the caller gets 2 for every way out except OK.
    done(2);
}
