"""Reads the one track of a Standard MIDI File as the app writes them (960 ticks per quarter
note, a tempo event, running status) for the end-to-end tests.

read(path) -> (tempo in microseconds per quarter note or None, [(tick, note) of every note-on with
a velocity above 0], tick of the last channel event)
"""

import struct


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"MThd", "not a MIDI file"
    _, _, tracks, division = struct.unpack(">IHHH", data[4:14])
    assert (tracks, division) == (1, 960), (tracks, division)
    assert data[14:18] == b"MTrk", "no track"
    length = struct.unpack(">I", data[18:22])[0]
    track = data[22:22 + length]
    pos, tick, status = 0, 0, 0
    tempo, ons, last = None, [], 0

    def vlq():
        nonlocal pos
        value = 0
        while True:
            byte = track[pos]
            pos += 1
            value = (value << 7) | (byte & 0x7F)
            if byte < 0x80:
                return value

    while pos < len(track):
        tick += vlq()
        if track[pos] == 0xFF:
            kind, pos = track[pos + 1], pos + 2
            size = vlq()
            if kind == 0x51:
                tempo = int.from_bytes(track[pos:pos + 3], "big")
            pos += size
            continue
        if track[pos] & 0x80:
            status, pos = track[pos], pos + 1
        size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
        body, pos = track[pos:pos + size], pos + size
        last = tick
        if status & 0xF0 == 0x90 and body[1] > 0:
            ons.append((tick, body[0]))
    return tempo, ons, last
