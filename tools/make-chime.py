#!/usr/bin/env python3
"""Writes the toast chime, resources/sounds/notification.wav: two soft bell tones (E6, then B6 a
little later), each a sine with a quieter octave partial and an exponential decay; 16-bit mono,
44.1 kHz, 0.6 seconds. Run from the repository root; the output is committed."""
import math
import struct
import wave

RATE = 44100
LENGTH = 0.6


def bell(t, start, freq, level):
    if t < start:
        return 0.0
    x = t - start
    attack = min(1.0, x / 0.004)
    decay = math.exp(-x * 7.0)
    return level * attack * decay * (math.sin(2 * math.pi * freq * x) + 0.25 * math.sin(4 * math.pi * freq * x))


frames = bytearray()
for i in range(int(RATE * LENGTH)):
    t = i / RATE
    v = bell(t, 0.0, 1318.5, 0.32) + bell(t, 0.09, 1975.5, 0.26)
    fade = min(1.0, (LENGTH - t) / 0.05)
    frames += struct.pack("<h", int(max(-1.0, min(1.0, v * fade)) * 32767))

with wave.open("resources/sounds/notification.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(bytes(frames))
