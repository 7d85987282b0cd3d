#!/usr/bin/env python3
"""Writes the completion sound data/complete.wav: a short, quiet two-note chime.

The sound is made here from sine tones, so it is the program's own; the same file comes out on
every run. Run it from anywhere after changing the notes:

    python3 scripts/make-complete-wav.py
"""
import math
import os
import struct
import wave

RATE = 44100
# Peak level of the louder note, of full scale: quiet enough not to startle.
PEAK = 0.18
# (start in seconds, frequency in Hz, length in seconds, relative level)
NOTES = [
    (0.00, 880.00, 0.22, 0.8),
    (0.09, 1318.51, 0.30, 1.0),
]
LENGTH = 0.40


def sample(t):
    value = 0.0
    for start, freq, length, level in NOTES:
        u = t - start
        if u < 0 or u >= length:
            continue
        # A soft 5 ms attack, then an exponential fade that reaches silence at the note's end.
        attack = min(1.0, u / 0.005)
        fade = math.exp(-5.0 * u / length) * (1.0 - u / length)
        # A little of the octave above makes it a chime rather than a beep.
        tone = math.sin(2 * math.pi * freq * u) + 0.25 * math.sin(4 * math.pi * freq * u)
        value += level * attack * fade * tone / 1.25
    return value


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "complete.wav")
    frames = bytearray()
    for i in range(int(RATE * LENGTH)):
        v = max(-1.0, min(1.0, PEAK * sample(i / RATE)))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(os.path.normpath(target), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
