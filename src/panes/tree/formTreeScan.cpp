#include "panes/tree/formTreeScan.h"

#include "core/KVLangManager.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfTreeScan::TfTreeScan(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fTreeScan"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Scanning..."));
    lPath = new QLabel(this);
    lPath->setObjectName(QStringLiteral("lPath"));
    lCount = new QLabel(this);
    lCount->setObjectName(QStringLiteral("lCount"));
    for (QLabel *l : {lPath, lCount}) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(1);
    }
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, [this] { FCancel = true; });
    auto *box = new QVBoxLayout(this);
    box->addWidget(lPath);
    box->addWidget(lCount);
    box->addWidget(btnCancel, 0, Qt::AlignHCenter);
    resize(547, 102);
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formTreeScan"), this);
}

void TfTreeScan::ShowFolder(const QString &Path)
{
    ++FCount;
    lCount->setText(QString::number(FCount));
    FPath = Path;
    ElidePath();
}

void TfTreeScan::Finish()
{
    // Past reject(), which only asks the scan to stop.
    QDialog::done(QDialog::Rejected);
}

void TfTreeScan::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    ElidePath();
}

void TfTreeScan::ElidePath()
{
    // Long paths are shortened in the middle so that both the drive and the folder stay visible.
    lPath->setText(lPath->fontMetrics().elidedText(FPath, Qt::ElideMiddle, std::max(1, lPath->width() - 4)));
}
