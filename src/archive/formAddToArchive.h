#pragma once
// The add-to-archive dialog: archive name, format, level, subfolders, volume size, password and,
// for every format but ZIP, the outside archiver program.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfAddToArc : public QDialog
{
    Q_OBJECT
public:
    explicit TfAddToArc(QWidget *Owner = nullptr);

    QString RarProg;
    QString AlzProg;
    QString SevenZipProg;
    QString ArjProg;

    QLabel *lSecName;
    QLabel *lFileName;
    QComboBox *cbFileName;
    QPushButton *btnBrowseFile;
    QLabel *lSecFormat;
    QRadioButton *rbZIP;
    QRadioButton *rbRAR;
    QRadioButton *rb7z;
    QRadioButton *rbALZ;
    QRadioButton *rbARJ;
    QLabel *lExtProg;
    QLineEdit *eExternalProg;
    QPushButton *btnBrowseExtProg;
    QLabel *lHelp;
    QLabel *lSecOptions;
    QLabel *lLevel;
    QComboBox *cbCompLevel;
    QCheckBox *chkRecursive;
    QLabel *lVolume;
    QComboBox *cbVolume;
    QLabel *lPassword;
    QLineEdit *ePassword;
    QLabel *lPasswordWarning; // the chosen archiver sees the password on its command line
    QFrame *Bevel1;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    int GetFormat() const;
    void SetFormat(int Type);
    QString GetArcFileName() const;
    int GetLevel() const;

    void rbFormatClick(QRadioButton *Button);
    void btnOkClick();
    void btnBrowseExtProgClick();

    // Replaces the file dialog of the browse button in tests.
    std::function<QString(const QString &Folder, const QString &Filter)> OnChooseProgram;

private:
    // The constructor's sections: the archive's type with its program, and the options.
    void MakeTypeSection();
    void MakeOptionsSection();
    QRadioButton *ButtonOf(int Type) const;
    void UpdatePasswordWarning();
};
