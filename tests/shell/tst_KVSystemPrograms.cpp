// Which settings program and software centre stand in for the control panel and the list of
// installed programs: fake programs on a private search path.

#include "shell/KVSystemPrograms.h"

#include <QtTest>

class tst_KVSystemPrograms : public QObject
{
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
};

// Each row names the files to place on the search path, the desktop names to pass, and the
// settings and software programs expected back; an empty expectation means none is found. The
// desktop decides when it has a program of its own. Otherwise the function's own order decides,
// not the order the files were written in.
void tst_KVSystemPrograms::choice_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("desktops");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("software");

    const QStringList all{"gnome-control-center", "systemsettings", "xfce4-settings-manager",
                          "gnome-software", "plasma-discover"};
    QTest::newRow("nothing installed") << QStringList() << QStringList{"gnome"} << ""
                                       << "";
    QTest::newRow("all, on GNOME") << all << QStringList{"gnome"} << "gnome-control-center"
                                   << "gnome-software";
    QTest::newRow("all, on KDE") << all << QStringList{"kde"} << "systemsettings"
                                 << "plasma-discover";
    QTest::newRow("all, on Xfce: no software centre of its own")
        << all << QStringList{"xfce"} << "xfce4-settings-manager"
        << "gnome-software";
    // The unknown name "ubuntu" decides nothing, so the next name, "kde", picks both programs.
    QTest::newRow("several desktops named") << all << QStringList{"ubuntu", "kde"} << "systemsettings"
                                            << "plasma-discover";
    // xfce4-settings-manager is written first, yet systemsettings is the answer: the order of the
    // installed list plays no part.
    QTest::newRow("no desktop: the first found")
        << QStringList{"xfce4-settings-manager", "systemsettings", "plasma-discover"} << QStringList()
        << "systemsettings"
        << "plasma-discover";
    // The settings fall back to the one installed program, but no settings program stands in for a
    // software centre, so software stays empty.
    QTest::newRow("the desktop's own is missing")
        << QStringList{"xfce4-settings-manager"} << QStringList{"gnome"} << "xfce4-settings-manager"
        << "";
    // The file exists under the right name but lacks the executable bit, so it counts as not
    // installed.
    QTest::newRow("a file that is not a program")
        << QStringList{"!gnome-control-center"} << QStringList{"gnome"} << ""
        << "";
}

void tst_KVSystemPrograms::choice()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, desktops);
    QFETCH(QString, settings);
    QFETCH(QString, software);

    // The temporary folder is the only search path given, so programs installed on the machine
    // cannot change the answer.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    for (QString name : installed) {
        // "!" marks a file without the executable bit.
        const bool program = !name.startsWith(u'!');
        // The mark is dropped so the file gets the plain program name the function looks for.
        if (!program) name.remove(0, 1);
        QFile file(bin.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        QVERIFY(file.setPermissions(program ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                            : QFile::ReadOwner | QFile::WriteOwner));
    }
    const QStringList path{bin.path()};
    // The function answers a full path inside the folder, or a null string when nothing is found.
    const auto expected = [&](const QString &Name) {
        return Name.isEmpty() ? QString() : bin.filePath(Name);
    };
    QCOMPARE(KVFindSystemProgram(spSettings, desktops, path), expected(settings));
    QCOMPARE(KVFindSystemProgram(spSoftware, desktops, path), expected(software));
}

QTEST_MAIN(tst_KVSystemPrograms)
#include "tst_KVSystemPrograms.moc"
