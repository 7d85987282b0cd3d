#include "core/KVSoundOutput.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

class TKVEffectOutput : public TKVSoundOutput
{
public:
    explicit TKVEffectOutput(QObject *Parent) : FParent(Parent) {}

    bool Play(const QString &File) override
    {
        if (!FParent || !QFileInfo(File).isFile()) return false;
        // Without an output device the effect could only fail; nothing is tried then.
        if (QMediaDevices::audioOutputs().isEmpty()) return false;
        auto *sound = new QSoundEffect(QMediaDevices::defaultAudioOutput(), FParent);
        sound->setSource(QUrl::fromLocalFile(File));
        // Freed when it has played, or when it cannot be loaded.
        QObject::connect(sound, &QSoundEffect::playingChanged, sound, [sound] {
            if (!sound->isPlaying()) sound->deleteLater();
        });
        QObject::connect(sound, &QSoundEffect::statusChanged, sound, [sound] {
            if (sound->status() == QSoundEffect::Error) sound->deleteLater();
        });
        sound->play();
        return true;
    }

private:
    QPointer<QObject> FParent;
};

} // namespace

std::unique_ptr<TKVSoundOutput> KVCreateSoundOutput(QObject *Parent)
{
    return std::make_unique<TKVEffectOutput>(Parent);
}
