#!/usr/bin/env python3
"""Reads and writes the app's settings file for the end-to-end tests, as the app itself would:
the processor state ("filterState") is JUCE's base64 form (the byte count, a dot, then six bits
per character from the alphabet below, least significant bits first) of a block "VC2!", a 32-bit
little-endian text length, the state's XML and a closing zero byte.

  settings_tool.py param SETTINGS ID           prints the saved value of parameter ID
  settings_tool.py attr SETTINGS NAME          prints the saved state's property NAME
  settings_tool.py check SETTINGS              exit 0 when the file is a readable settings file
  settings_tool.py whole-state SETTINGS        exit 0 when its saved state is the instrument's
                                               whole state (more than the stand-in defaults)
  settings_tool.py write-state SETTINGS XML    writes a settings file holding this state XML
  settings_tool.py pad SETTINGS MEGABYTES      adds large extra values (keeps the file valid)
  settings_tool.py crafted-wav PATH            a 1 KB WAV whose header claims 10 MHz and 4 GB
  settings_tool.py crafted-settings SETTINGS LINES
                                               a state whose place (and saved sky) is named with
                                               100,000 characters, and "midiInputsOff" of LINES
                                               lines (150,000: 3.4 MB)
  settings_tool.py tabbed-setup SETTINGS ATTRIBUTES FILLER
                                               an audio setup of ATTRIBUTES attributes of 5,700 raw
                                               tabs (as many as the framework's reader takes
                                               cheaply) and FILLER plain bytes, then a state with
                                               every network service off, 150 KB as written; 1440
                                               610912: a file of 8.9 MB that reads whole, but whose
                                               audio setup, each tab written back as "&#9;", leaves
                                               no room for the state in a file (32 MiB at most)
  settings_tool.py crafted-session FOLDER      a loop session whose patch claims -1 bytes
  settings_tool.py count-lines SETTINGS NAME   prints the number of lines of value NAME
  settings_tool.py audio-setup SETTINGS [TYPE DEVICE]
                                               prints the saved audio device as "TYPE DEVICE", or
                                               with TYPE and DEVICE saves that output device (the
                                               form of JUCE's AudioDeviceManager::createStateXml)
"""
import struct
import sys
import xml.etree.ElementTree as ET

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_encode(data: bytes) -> str:
    # Three bytes at a time are four characters (the bits run on from one group to the next).
    chars = ((len(data) * 8) + 5) // 6
    out = []
    for at in range(0, len(data), 3):
        bits = int.from_bytes(data[at:at + 3], "little")
        out.extend(ALPHABET[(bits >> (6 * i)) & 63] for i in range(4))
    return str(len(data)) + "." + "".join(out[:chars])


def juce_base64_decode(text: str) -> bytes:
    count, _, chars = text.partition(".")
    size = int(count)
    out = bytearray()
    for at in range(0, len(chars), 4):
        bits = 0
        for i, c in enumerate(chars[at:at + 4]):
            bits |= ALPHABET.index(c) << (6 * i)
        out += bits.to_bytes(3, "little")
    return bytes(out[:size])


def state_block(xml_text: str) -> bytes:
    body = xml_text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(body) + 1) + body + b"\0"


def state_xml(block: bytes) -> ET.Element:
    if block[:4] != b"VC2!":
        raise ValueError("not a state block")
    (length,) = struct.unpack("<I", block[4:8])
    return ET.fromstring(block[8:8 + length].rstrip(b"\0").decode("utf-8"))


def settings_tree(path: str) -> ET.ElementTree:
    tree = ET.parse(path)
    if tree.getroot().tag != "PROPERTIES":
        raise ValueError("root is " + tree.getroot().tag)
    return tree


def settings_values(path: str) -> dict:
    """Each value as text; a value the app stored as XML (the audio setup) as its XML text."""
    values = {}
    for v in settings_tree(path).getroot().findall("VALUE"):
        child = next(iter(v), None)
        values[v.get("name")] = ET.tostring(child, encoding="unicode") if child is not None else v.get("val")
    return values


def saved_state(path: str):
    """The saved state's root element, or None (and why on standard error)."""
    try:
        return state_xml(juce_base64_decode(settings_values(path)["filterState"]))
    except Exception as e:  # no file, no state: nothing to read
        print("no saved state: " + str(e), file=sys.stderr)
        return None


def holds_whole_state(path: str) -> bool:
    """Whether the saved state holds the instrument's whole state: elements inside it, where the
    defaults that stand in for settings set aside are its root's attributes alone."""
    state = saved_state(path)
    return state is not None and len(state) > 0


def write_settings(path: str, values: dict) -> None:
    root = ET.Element("PROPERTIES")
    for name, val in values.items():
        ET.SubElement(root, "VALUE", name=name, val=val)
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


def main(argv):
    command = argv[1]
    if command == "param":
        state = saved_state(argv[2])
        if state is None:
            return 1
        for p in state.iter("PARAM"):
            if p.get("id") == argv[3]:
                print(p.get("value"))
                return 0
        return 1
    if command == "attr":
        state = saved_state(argv[2])
        if state is None or argv[3] not in state.attrib:
            return 1
        print(state.get(argv[3]))
        return 0
    if command == "check":
        try:
            values = settings_values(argv[2])
            if "filterState" in values:
                state_xml(juce_base64_decode(values["filterState"]))
        except Exception as e:  # any failure to read is the answer
            print("unreadable: " + str(e))
            return 1
        return 0
    if command == "whole-state":
        return 0 if holds_whole_state(argv[2]) else 1
    if command == "write-state":
        write_settings(argv[2], {"filterState": juce_base64_encode(state_block(argv[3]))})
        return 0
    if command == "pad":
        # Many values of 64 KiB rather than one huge one: XML readers slow down on huge tokens.
        tree = settings_tree(argv[2])
        for i in range(int(argv[3]) * 16):
            ET.SubElement(tree.getroot(), "VALUE", name="padding%d" % i, val="p" * 65536)
        tree.write(argv[2], encoding="UTF-8", xml_declaration=True)
        return 0
    if command == "audio-setup":
        if len(argv) > 3:
            try:
                tree = settings_tree(argv[2])
            except FileNotFoundError:
                tree = ET.ElementTree(ET.Element("PROPERTIES"))
            root = tree.getroot()
            for v in root.findall("VALUE"):
                if v.get("name") == "audioSetup":
                    root.remove(v)
            value = ET.SubElement(root, "VALUE", name="audioSetup")
            ET.SubElement(value, "DEVICESETUP", deviceType=argv[3], audioOutputDeviceName=argv[4],
                          audioInputDeviceName="", audioDeviceRate="48000.0", audioDeviceBufferSize="512")
            tree.write(argv[2], encoding="UTF-8", xml_declaration=True)
            return 0
        try:
            setup = next(v[0] for v in settings_tree(argv[2]).getroot().findall("VALUE")
                         if v.get("name") == "audioSetup" and len(v))
        except Exception as e:  # no file, no saved device
            print("no saved audio device: " + str(e), file=sys.stderr)
            return 1
        print(setup.get("deviceType", "") + " " + setup.get("audioOutputDeviceName", ""))
        return 0
    if command == "crafted-wav":
        fmt = struct.pack("<HHIIHH", 1, 2, 10_000_000, 10_000_000 * 4, 4, 16)
        header = b"RIFF" + struct.pack("<I", 0xFFFFFFF0) + b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
        header += b"data" + struct.pack("<I", 0xFFFFFFF0)
        with open(argv[2], "wb") as f:
            f.write(header + bytes(1024 - len(header)))
        return 0
    if command == "crafted-settings":
        place = "Place " * 16667
        sky = '{"skyTimeUtcMs": 1709622540000, "latitude": 45.0, "longitude": 7.0, "locationName": "%s"}' % place
        state = ET.Element("Morvanel", netAllowMask="0", orreryView="0", latitude="45.0", longitude="7.0",
                           locationName=place, astroSnapshotJson=sky)
        lines = int(argv[3])
        inputs = "\n".join("MIDI input %d" % (i % (lines * 14 // 15)) for i in range(lines))
        write_settings(argv[2], {"filterState": juce_base64_encode(state_block(ET.tostring(state, encoding="unicode"))),
                                 "midiInputsOff": inputs})
        return 0
    if command == "tabbed-setup":
        attributes, filler = int(argv[3]), int(argv[4])
        tabs = b'="' + b"\t" * 5700 + b'"'
        setup = [b'<DEVICESETUP deviceType="ALSA" filler="' + b"f" * filler + b'">']
        for first in range(0, attributes, 180):  # at most 256 attributes on an element
            setup.append(b"<T" + b"".join(b" a%d" % i + tabs for i in range(first, min(first + 180, attributes))) + b"/>")
        state = '<Morvanel netAllowMask="0" filler="%s"/>' % ("f" * 112000)
        with open(argv[2], "wb") as f:
            f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="audioSetup">' + b"".join(setup)
                    + b'</DEVICESETUP></VALUE><VALUE name="filterState" val="'
                    + juce_base64_encode(state_block(state)).encode() + b'"/></PROPERTIES>\n')
        return 0
    if command == "crafted-session":
        with open(argv[2] + "/session.json", "w") as f:
            f.write('{"includeEnvironment": false, "format": 1, "name": "Crafted", "patch": "-1.AAAA", "clips": []}')
        return 0
    if command == "count-lines":
        value = settings_values(argv[2]).get(argv[3], "")
        print(len(value.splitlines()))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
