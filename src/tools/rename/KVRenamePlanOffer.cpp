#include "tools/rename/KVRenamePlanOffer.h"

#include "core/KVLangManager.h"
#include "core/formMsgBox.h"

#include <QPushButton>

#include <memory>

namespace Korvabine {

namespace {
// Past every answer the box's own buttons give, so that none is taken for it.
constexpr int mrForget = 100;
const TKVMsgBoxButton KForget{QStringLiteral("REN_FORGET"), QStringLiteral("&Forget"), mrForget};
} // namespace

TKVRenamePlanAnswer KVAskRenamePlan(QWidget *Owner, const TKVRenamePlan &Plan)
{
    // Parentless, as every message box of the program.
    auto box = std::make_unique<TfMsgBox>();
    KVBoxOnScreenOf(box.get(), Owner);
    box->Prepare(KVLoadStr(QStringLiteral("REN_TITLE"), QStringLiteral("Rename")), QString(),
                 KVRenamePlanQuestion(Plan), MB_YESNOCANCEL | MB_ICONQUESTION);
    // The fourth answer stands left of Yes, No and Cancel, in their size and row.
    auto *forget = new QPushButton(KVLoadStr(KForget.Key, KForget.Default), box.get());
    forget->setObjectName(QStringLiteral("btnForget"));
    forget->setAutoDefault(false);
    forget->setGeometry(box->btn3->geometry().translated(box->btn3->x() - box->btn2->x(), 0));
    QWidget::setTabOrder(forget, box->btn3);
    QObject::connect(forget, &QPushButton::clicked, box.get(),
                     [b = box.get()] { b->done(KForget.ModalResult); });
    KVPlaceOver(box.get(), Owner);
    const int result = box->exec();
    if (result == KForget.ModalResult) return TKVRenamePlanAnswer::Forget;
    switch (KVMsgBoxAnswer(result)) {
    case IDYES:
        return TKVRenamePlanAnswer::Finish;
    case IDNO:
        return TKVRenamePlanAnswer::Undo;
    default:
        return TKVRenamePlanAnswer::Later;
    }
}

} // namespace Korvabine
