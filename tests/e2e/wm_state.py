"""Asks the window manager to add or remove window states, as a pager or a desktop's full-screen
key does: a _NET_WM_STATE client message to the root window (EWMH). Debian 12's xdotool has no
`windowstate` command and wmctrl is not installed, so this talks to libX11 through ctypes.

    python3 wm_state.py WINDOW_ID add|remove STATE [STATE]

STATE is the part after _NET_WM_STATE_, e.g. FULLSCREEN, MAXIMIZED_VERT, MAXIMIZED_HORZ.
"""

import ctypes
import ctypes.util
import sys

ACTIONS = {"remove": 0, "add": 1}
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CLIENT_MESSAGE = 33


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in ACTIONS:
        sys.exit(__doc__)
    window = int(sys.argv[1], 0)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)

    event = Event()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.send_event = 1
    event.xclient.window = window
    event.xclient.message_type = atom("_NET_WM_STATE")
    event.xclient.format = 32
    states = [atom("_NET_WM_STATE_" + name) for name in sys.argv[3:5]]
    event.xclient.data[0] = ACTIONS[sys.argv[2]]
    event.xclient.data[1] = states[0]
    event.xclient.data[2] = states[1] if len(states) > 1 else 0
    event.xclient.data[3] = 2  # from a pager or the user, not from the application
    x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0,
                   SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
