#include "support/KVTestShots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

QString KVShotFolder()
{
    const QString App = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    const QString Folder = QDir::tempPath() + "/korvabine-test-shots/" + (App.isEmpty() ? "test" : App);
    QDir().mkpath(Folder);
    return Folder;
}

QString KVSaveShot(QWidget *Widget, const QString &Name)
{
    if (!Widget)
        return {};
    QString Base = QString::fromUtf8(QTest::currentTestFunction() ? QTest::currentTestFunction() : "shot");
    if (QTest::currentDataTag() && *QTest::currentDataTag())
        Base += '-' + QString::fromUtf8(QTest::currentDataTag());
    if (!Name.isEmpty())
        Base += '-' + Name;
    Base.replace(QRegularExpression("[^A-Za-z0-9_.-]+"), "_");
    const QString File = KVShotFolder() + '/' + Base + ".png";
    if (!Widget->grab().save(File, "PNG"))
        return {};
    qWarning("picture of the control saved to %s", qPrintable(File));
    return File;
}

TKVShotOnFailure::TKVShotOnFailure(QWidget *Widget, QString Name) : FWidget(Widget), FName(std::move(Name)) {}

TKVShotOnFailure::~TKVShotOnFailure()
{
    if (QTest::currentTestFailed() && FWidget)
        KVSaveShot(FWidget, FName);
}
