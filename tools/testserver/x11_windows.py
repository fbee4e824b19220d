#!/usr/bin/python3
"""Looks at the windows of the X server on $DISPLAY, for tests of real hosts under Xvfb.
Standard library only (ctypes over libX11), like x11_prepare_atoms.py.

  x11_windows.py list                       every viewable window: id, width, height, name
  x11_windows.py wait <w> <h> <seconds>     waits for a viewable window at least w x h; prints it, or fails
  x11_windows.py shot <id> <file.png>       writes what the window shows as a PNG
  x11_windows.py click <id> <x> <y>         a left click at (x, y) inside the window, through XTest
  x11_windows.py box <id>                   the window's place on the screen and size: x y width height
  x11_windows.py minsize <id>               the smallest size the window asks for (WM_NORMAL_HINTS): width height
  x11_windows.py resize <id> <w> <h>        resizes the window, as a user dragging its corner would
"""
import ctypes
import ctypes.util
import struct
import sys
import time
import zlib

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(Image)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")


def windows(parent=None):
    parent = parent or x11.XDefaultRootWindow(display)
    root, up, children, count = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not x11.XQueryTree(display, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children), ctypes.byref(count)):
        return
    ids = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    for w in ids:
        attributes = Attributes()
        if x11.XGetWindowAttributes(display, w, ctypes.byref(attributes)) and attributes.map_state == 2:
            name = ctypes.c_char_p()
            x11.XFetchName(display, w, ctypes.byref(name))
            text = name.value.decode(errors="replace") if name.value else ""
            yield w, attributes.width, attributes.height, text
            yield from windows(w)


x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
x11.XFlush.argtypes = [ctypes.c_void_p]


def screen_position(window):
    sx, sy, child = ctypes.c_int(), ctypes.c_int(), Window()
    x11.XTranslateCoordinates(display, window, x11.XDefaultRootWindow(display), 0, 0,
                              ctypes.byref(sx), ctypes.byref(sy), ctypes.byref(child))
    return sx.value, sy.value


def shot(window, path):
    attributes = Attributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    # X refuses to read a window beyond the screen's edge: keep to the part on screen.
    root = Attributes()
    x11.XGetWindowAttributes(display, x11.XDefaultRootWindow(display), ctypes.byref(root))
    sx, sy = screen_position(window)
    width = max(1, min(attributes.width, root.width - sx))
    height = max(1, min(attributes.height, root.height - sy))
    image = x11.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        sys.exit("cannot read window %d" % window)
    i = image.contents
    if i.bits_per_pixel != 32:
        sys.exit("unsupported pixel size %d" % i.bits_per_pixel)
    rows = []
    for y in range(i.height):
        line = ctypes.string_at(ctypes.addressof(i.data.contents) + y * i.bytes_per_line, i.width * 4)
        rgb = bytearray(i.width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(b"\0" + bytes(rgb))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", i.width, i.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def click(window, x, y):
    xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    sx, sy = screen_position(window)
    # The pointer arrives from next to the spot, as a user's does: a window that appeared under a pointer
    # left there by an earlier click sees no motion otherwise.
    xtst.XTestFakeMotionEvent(display, -1, sx + x + 3, sy + y + 3, 0)
    x11.XFlush(display)
    time.sleep(0.1)
    xtst.XTestFakeMotionEvent(display, -1, sx + x, sy + y, 0)
    x11.XFlush(display)
    time.sleep(0.3)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x11.XFlush(display)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)


command = sys.argv[1] if len(sys.argv) > 1 else "list"
if command == "list":
    for w, width, height, name in windows():
        print(w, width, height, name)
elif command == "wait":
    wanted_w, wanted_h, seconds = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    deadline = time.time() + seconds
    while True:
        found = [x for x in windows() if x[1] >= wanted_w and x[2] >= wanted_h]
        if found:
            print(*found[0])
            break
        if time.time() > deadline:
            for x in windows():
                print("seen:", *x, file=sys.stderr)
            sys.exit("no window of at least %d x %d" % (wanted_w, wanted_h))
        time.sleep(0.2)
elif command == "click":
    click(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
elif command == "box":
    window = int(sys.argv[2])
    attributes = Attributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        sys.exit("no window %d" % window)
    print(*screen_position(window), attributes.width, attributes.height)
elif command == "minsize":
    class SizeHints(ctypes.Structure):
        _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
                    ("max_width", ctypes.c_int), ("max_height", ctypes.c_int), ("width_inc", ctypes.c_int),
                    ("height_inc", ctypes.c_int), ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
                    ("base_width", ctypes.c_int), ("base_height", ctypes.c_int), ("win_gravity", ctypes.c_int)]
    x11.XGetWMNormalHints.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(SizeHints), ctypes.POINTER(ctypes.c_long)]
    hints, supplied = SizeHints(), ctypes.c_long()
    program_min_size = 1 << 4
    if not x11.XGetWMNormalHints(display, int(sys.argv[2]), ctypes.byref(hints), ctypes.byref(supplied)) \
            or not hints.flags & program_min_size:
        sys.exit("window %s asks for no minimum size" % sys.argv[2])
    print(hints.min_width, hints.min_height)
elif command == "resize":
    x11.XResizeWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_uint, ctypes.c_uint]
    x11.XResizeWindow(display, int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    x11.XFlush(display)
elif command == "shot":
    shot(int(sys.argv[2]), sys.argv[3])
else:
    sys.exit(__doc__)
x11.XCloseDisplay(display)
