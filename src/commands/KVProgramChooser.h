#pragma once
// Choosing a program in a file dialog: Linux programs carry no extension to filter by, so the
// dialog's first filter lists the folders and the files the user may execute; the others list all.

#include <QSortFilterProxyModel>

class QWidget;

// Sits between the file dialog's file-system model and its views.
class TKVProgramFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    bool ProgramsOnly() const { return FProgramsOnly; }
    void SetProgramsOnly(bool Value);

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex &SourceParent) const override;

private:
    bool FProgramsOnly = true;
};

// Runs the file dialog at Start (a program path, or empty) and returns the chosen file's full
// path; empty when the user cancels.
QString KVChooseProgram(QWidget *Owner, const QString &Start);
