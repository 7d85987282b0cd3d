#include "main/preferences/KVPrefRules.h"

#include "settings/KorvabineSetting.h"

#include <QtTest>

using namespace Korvabine;

class tst_KVPrefRules : public QObject
{
    Q_OBJECT
private slots:
    void funcKeyRows_data();
    void funcKeyRows();
    void funcKeyCaptions();
    void shortcutKey_data();
    void shortcutKey();
    void programPath_data();
    void programPath();
};

void tst_KVPrefRules::funcKeyRows_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("hasSubItems");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("saved");
    QTest::newRow("empty") << "" << false << ""
                           << ""
                           << "";
    QTest::newRow("internal command shows no name, saved alone") << "#CopyTo" << true << ""
                                                                 << "#CopyTo"
                                                                 << "#CopyTo";
    QTest::newRow("named command") << "[Top]htop -d 5" << true << "Top"
                                   << "htop -d 5"
                                   << "[Top]htop -d 5";
    QTest::newRow("program line gets its file name") << "\"/opt/my tools/run.sh\" -x" << true << "run"
                                                     << "\"/opt/my tools/run.sh\" -x"
                                                     << "[run]\"/opt/my tools/run.sh\" -x";
    QTest::newRow("bracketed name without command is emptied") << "[Name]" << true << "Name"
                                                               << ""
                                                               << "";
    QTest::newRow("no closing bracket") << "[abc" << true << "abc"
                                        << ""
                                        << "";
    QTest::newRow("named internal command") << "[Copy]#CopyTo" << true << "Copy"
                                            << "#CopyTo"
                                            << "[Copy]#CopyTo";
}

void tst_KVPrefRules::funcKeyRows()
{
    QFETCH(QString, slot);
    QFETCH(bool, hasSubItems);
    QFETCH(QString, name);
    QFETCH(QString, command);
    QFETCH(QString, saved);
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.funckeys[3] = slot;
    const TKVFuncKeyRow row = KVFuncKeyRowOf(s, 3);
    QCOMPARE(row.HasSubItems, hasSubItems);
    QCOMPARE(row.Name, name);
    QCOMPARE(row.Command, command);
    QCOMPARE(KVFuncKeySlotText(row), saved);
}

void tst_KVPrefRules::funcKeyCaptions()
{
    QStringList captions;
    for (int i = 0; i < KVFuncKeySlotCount; ++i)
        captions << KVFuncKeyCaption(i);
    QCOMPARE(captions, QStringList({"F2", "F3", "F4", "F5", "F6", "F7", "F8", "^F1", "^F2", "^F3", "^F4",
                                    "^F5", "^F6", "^F7", "^F8", "^F9", "^F10", "^F11"}));
}

void tst_KVPrefRules::shortcutKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("saved"); // empty: none
    QTest::newRow("one letter") << "K"
                                << "K";
    QTest::newRow("empty is none, not Q") << ""
                                          << "";
    QTest::newRow("two letters is none") << "AB"
                                         << "";
    QTest::newRow("control character") << "\t"
                                       << "";
    QTest::newRow("digit") << "7"
                           << "7";
}

void tst_KVPrefRules::shortcutKey()
{
    QFETCH(QString, text);
    QFETCH(QString, saved);
    const QChar key = KVShortcutKeyFromText(text);
    QCOMPARE(KVShortcutKeyText(key), saved);
    QCOMPARE(key.isNull(), saved.isEmpty());
}

void tst_KVPrefRules::programPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("stored");
    QTest::newRow("inside") << "/opt/kv/tools/7z"
                            << "/opt/kv"
                            << "$(PROGRAMDIR)/tools/7z";
    QTest::newRow("trailing slash on folder") << "/opt/kv/7z"
                                              << "/opt/kv/"
                                              << "$(PROGRAMDIR)/7z";
    QTest::newRow("sibling with the same start") << "/opt/kv2/7z"
                                                 << "/opt/kv"
                                                 << "/opt/kv2/7z";
    QTest::newRow("elsewhere") << "/usr/bin/7z"
                               << "/opt/kv"
                               << "/usr/bin/7z";
    QTest::newRow("case differs: another folder") << "/OPT/KV/7z"
                                                  << "/opt/kv"
                                                  << "/OPT/KV/7z";
    QTest::newRow("program in the root") << "/usr/bin/7z"
                                         << "/"
                                         << "/usr/bin/7z";
}

void tst_KVPrefRules::programPath()
{
    QFETCH(QString, path);
    QFETCH(QString, programDir);
    QFETCH(QString, stored);
    QCOMPARE(KVProgramPathToSetting(path, programDir), stored);
}

QTEST_GUILESS_MAIN(tst_KVPrefRules)
#include "tst_KVPrefRules.moc"
