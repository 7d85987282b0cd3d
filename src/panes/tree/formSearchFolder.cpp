#include "panes/tree/formSearchFolder.h"

#include "core/KVLangManager.h"
#include "panes/tree/KVFolderTreeRules.h"
#include "panes/tree/KVFolderTreeView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// A line shows the parent folder dimmed and the folder's name after it, the path shortened in
// the middle to fit.
class TfSearchFolder::TDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        const QRect r = Option.rect;
        P->save();
        if (selected) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, QColor(90, 90, 90));
            g.setColorAt(1, QColor(50, 50, 50));
            P->fillRect(r, g);
            P->setPen(QColor(50, 50, 50));
            P->drawLine(r.left(), r.top(), r.right(), r.top());
            P->setPen(QColor(120, 120, 120));
            P->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        } else {
            P->fillRect(r, Option.palette.base());
        }
        const QRect text = r.adjusted(4, 0, -4, 0);
        const QFontMetrics fm(Option.font);
        const QString shown = fm.elidedText(Index.data().toString(), Qt::ElideMiddle, text.width());
        const qsizetype cut = shown.lastIndexOf(QLatin1Char('/')) + 1;
        const QString parent = shown.left(cut);
        const QString name = shown.mid(cut);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        P->setFont(Option.font);
        P->setPen(selected ? QColor(Qt::lightGray) : QColor(Qt::gray));
        P->drawText(text, flags, parent);
        const int x = parent.isEmpty() ? 0 : fm.horizontalAdvance(parent) + 2;
        P->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
        P->drawText(text.adjusted(x, 0, 0, 0), flags, name);
        if (selected && (Option.state & QStyle::State_HasFocus)) {
            P->setPen(QPen(QColor(Qt::lightGray), 1, Qt::DotLine));
            P->drawRect(r.adjusted(0, 0, -1, -1));
        }
        P->restore();
    }
};

TfSearchFolder::TfSearchFolder(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fSearchFolder"));
    setWindowTitle(QStringLiteral("Search Folder"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    cbSearch = new QLineEdit(this);
    cbSearch->setObjectName(QStringLiteral("cbSearch"));
    btnSearch = new QPushButton(QStringLiteral("Search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setAutoDefault(false);
    lbResult = new QListWidget(this);
    lbResult->setObjectName(QStringLiteral("lbResult"));
    lbResult->setItemDelegate(new TDelegate(lbResult));
    lbResult->setUniformItemSizes(true);
    QPalette pal = lbResult->palette();
    pal.setColor(QPalette::Base, Qt::white);
    lbResult->setPalette(pal);
    auto *top = new QHBoxLayout;
    top->addWidget(cbSearch, 1);
    top->addWidget(btnSearch);
    auto *box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(lbResult, 1);
    resize(545, 226);
    connect(btnSearch, &QPushButton::clicked, this, &TfSearchFolder::Search);
    connect(lbResult, &QListWidget::itemDoubleClicked, this, &TfSearchFolder::Choose);
    cbSearch->installEventFilter(this);
    lbResult->installEventFilter(this);
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formSearchFolder"), this);
}

QString TfSearchFolder::Execute(TKVFolderTreeView *Tree)
{
    FTree = Tree;
    exec();
    return FPath;
}

void TfSearchFolder::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Room for the tallest script the names may hold.
    const int h = lbResult->fontMetrics().boundingRect(QStringLiteral("Ag\u5B57")).height() + 6;
    for (int i = 0; i < lbResult->count(); ++i)
        lbResult->item(i)->setSizeHint(QSize(0, h));
    lbResult->setProperty("kvItemHeight", h);
}

void TfSearchFolder::Search()
{
    const QString text = cbSearch->text();
    if (text.isEmpty() || !FTree) return;
    lbResult->clear();
    const int h = lbResult->property("kvItemHeight").toInt();
    for (const QString &path : Kvfoldertreeview::KVSearchFolders(*FTree->Items(), text)) {
        auto *item = new QListWidgetItem(path, lbResult);
        if (h > 0) item->setSizeHint(QSize(0, h));
    }
    if (lbResult->count() > 0) {
        lbResult->setCurrentRow(0);
        lbResult->setFocus();
    }
}

void TfSearchFolder::Choose()
{
    if (!lbResult->currentItem()) return;
    FPath = lbResult->currentItem()->text();
    accept();
}

bool TfSearchFolder::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress) return QDialog::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (Watched == cbSearch) {
        if (enter) {
            Search();
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            lbResult->setFocus();
            return true;
        }
    } else if (Watched == lbResult) {
        if (enter) {
            Choose();
            return true;
        }
        // Typing in the list goes on with the search text.
        const QString t = key->text();
        if (t.size() == 1 && t[0].isLetterOrNumber() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            cbSearch->setFocus();
            cbSearch->end(false);
            QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(cbSearch, &again);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
