#!/usr/bin/env python3
"""Writes the fuzz seeds too large to keep in the repository: texts as large as each reader's byte
cap, made of the smallest pieces its format has (empty objects, bare elements, empty attributes).
Each piece costs a reader about the same, so such a text is the slowest one within the cap; the
corpus runner fails a reader that takes over 10 s of CPU on it (many times what a linear reader
takes). For the settings, also texts within the cap whose values take six times their bytes once
the app writes them ('"' in single-quoted attributes, which JUCE's layout writes as "&quot;").

Usage: large_seeds.py <folder>   (writes <folder>/<target>/<seed>, one folder per fuzz target)
"""

import os
import struct
import sys

MiB = 1 << 20


def repeated(head, piece, tail, size):
    """head, then piece as often as fits in size bytes with tail, then tail."""
    count = max(0, (size - len(head) - len(tail)) // len(piece))
    return head + piece * count + tail


def quoted(count):
    """An attribute value of count '"', in single quotes."""
    return b"'" + b'"' * count + b"'"


def settings_of(values):
    """A settings file of these VALUE elements' bytes after their name."""
    return b"<PROPERTIES>" + b"".join(b'<VALUE name="v%d"' % i + value for i, value in enumerate(values)) + b"</PROPERTIES>"


def state_block(xml):
    """A saved state in the framework's binary form: "VC2!", the text's length, the text, a zero."""
    return b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"


def framework_base64(data):
    """The framework's base 64 of a block: the byte count, a dot, then six bits per character,
    least significant first, three bytes to four characters."""
    alphabet = b".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    out = bytearray()
    for at in range(0, len(data), 3):
        bits = int.from_bytes(data[at:at + 3], "little")
        out += bytes(alphabet[(bits >> (6 * i)) & 63] for i in range(4))
    return b"%d." % len(data) + bytes(out[:(len(data) * 8 + 5) // 6])


def seeds():
    # Pattern files and patches are read up to 16 MiB, session metadata and the settings up to
    # 32 MiB, the largest feeds up to 8 MiB.
    yield "pattern_file", "tiny_objects.vlqbeat", repeated(b"[", b"{},", b"{}]", 16 * MiB)
    yield "pattern_file", "tiny_numbers.vlqbeat", repeated(b"[", b"0,", b"0]", 16 * MiB)
    yield "loop_session", "tiny_objects.session", repeated(b'{"format":1,"clips":[', b"{},", b"{}]}", 32 * MiB)
    yield "space_weather", "tiny_objects.json", repeated(b"[", b"{},", b"{}]", 8 * MiB)
    yield "quakes", "tiny_arrays.geojson", repeated(b'{"type":"FeatureCollection","features":[', b"[],", b"[]]}", 8 * MiB)
    yield "saved_state", "tiny_elements.state", state_block(repeated(b"<Morvanel>", b"<c/>", b"</Morvanel>", 16 * MiB))
    yield "saved_state", "tiny_attributes.state", state_block(repeated(b"<Morvanel", b' a=""', b"/>", 16 * MiB))
    yield "settings_file", "tiny_elements.settings", repeated(b"<PROPERTIES>", b"<c/>", b"</PROPERTIES>", 32 * MiB)
    yield "settings_file", "tiny_attributes.settings", repeated(b'<PROPERTIES><VALUE name="x"', b' a=""', b"/></PROPERTIES>", 32 * MiB)
    # The quotes as text values, as the attribute of XML values (kept as their text, itself
    # written again), and as the attributes of the audio setup (each too short to be cut).
    yield "settings_file", "quotes.settings", settings_of([b" val=" + quoted(32000) + b"/>"] * 1000)
    yield "settings_file", "xml_quotes.settings", settings_of([b"><a b=" + quoted(32000) + b"/></VALUE>"] * 1000)
    element = b"<S" + b"".join(b" a%d=" % i + quoted(4000) for i in range(250)) + b"/>"
    yield "settings_file", "audio_setup_quotes.settings", (
        b'<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP>' + element * 33 + b"</DEVICESETUP></VALUE></PROPERTIES>")
    # An audio setup of 1,440 attributes of 5,700 raw tabs (each value as many as the framework's
    # reader takes cheaply) and a filler: once written, each tab as "&#9;", it leaves no room for
    # the state after it, which has every network service off.
    tabs = b'="' + b"\t" * 5700 + b'"'
    setup = b"".join(b"<T" + b"".join(b" a%d" % i + tabs for i in range(180)) + b"/>" for _ in range(8))
    state = framework_base64(state_block(b'<Morvanel netAllowMask="0" filler="' + b"f" * 112000 + b'"/>'))
    yield "settings_file", "tabbed_audio_setup.settings", (
        b'<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP filler="' + b"f" * 610000 + b'">' + setup
        + b'</DEVICESETUP></VALUE><VALUE name="filterState" val="' + state + b'"/></PROPERTIES>')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    for target, name, data in seeds():
        os.makedirs(os.path.join(folder, target), exist_ok=True)
        path = os.path.join(folder, target, name)
        if os.path.exists(path) and os.path.getsize(path) == len(data):
            continue
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
