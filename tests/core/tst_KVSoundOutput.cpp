// The completion sound's output on a machine without an audio device: nothing is played and
// nothing fails; a missing file is never played.

#include "core/KVSoundOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtTest>

class tst_KVSoundOutput : public QObject
{
    Q_OBJECT
private slots:
    void withoutDeviceOrFile();
};

void tst_KVSoundOutput::withoutDeviceOrFile()
{
    QObject owner;
    auto output = KVCreateSoundOutput(&owner);
    QTemporaryDir dir;
    QVERIFY(!output->Play(dir.filePath("missing.wav")));
    if (!QMediaDevices::audioOutputs().isEmpty())
        QSKIP("This machine has an audio output; the sound would be heard.");
    QVERIFY(!output->Play(QStringLiteral(KV_SOURCE_DIR "/data/complete.wav")));
    QCOMPARE(owner.children().size(), 0);
}

QTEST_MAIN(tst_KVSoundOutput)
#include "tst_KVSoundOutput.moc"
