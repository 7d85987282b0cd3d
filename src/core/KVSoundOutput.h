#pragma once
// Short sounds (the completion sound) through the multimedia layer. A system without an audio
// output plays nothing and reports nothing: a missing sound is never an error to the user.

#include <QString>

#include <memory>

class QObject;

class TKVSoundOutput
{
public:
    virtual ~TKVSoundOutput() = default;
    // Starts playing File and returns at once; false when nothing is played (no such file, no
    // audio output).
    virtual bool Play(const QString &File) = 0;
};

// Plays through QSoundEffect on the default audio output; the effects are children of Parent and
// go when they have played.
std::unique_ptr<TKVSoundOutput> KVCreateSoundOutput(QObject *Parent);
