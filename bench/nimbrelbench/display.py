"""The display as a person sees it, read through the X server."""

import threading
import time

from .fixture import PAGE_COLOUR


class Screen:
    """The display as a person sees it: when a program's first top-level window
    is mapped, and when the fixture page's colour is first painted on it."""

    BANDS = range(64, 1024, 128)   # rows of the screen polled for the page's colour
    BAND_HEIGHT = 4
    POLL_S = 0.005
    VISIBLE_PIXELS = 400           # of the page's colour, across the bands

    def __init__(self):
        from Xlib import X, display
        self.X = X
        self.events = display.Display()
        self.events.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.events.flush()
        self.maps = []
        self.lock = threading.Lock()
        colour = bytes.fromhex(PAGE_COLOUR)
        self.pixel = bytes([colour[2], colour[1], colour[0]])  # ZPixmap, 32 bits, least significant first
        threading.Thread(target=self.watch, daemon=True).start()

    def watch(self):
        while True:
            event = self.events.next_event()
            if event.type == self.X.MapNotify and not event.override:
                with self.lock:
                    self.maps.append(time.monotonic_ns())

    def mapped(self, after):
        with self.lock:
            return next((t for t in self.maps if t >= after), None)

    def watch_page(self, after, timeout):
        """Polls for the page's colour from now on; returns a function that
        gives the time it was first seen, or None."""
        from Xlib import display
        found = []
        stop = threading.Event()

        def poll():
            screen = display.Display()
            root = screen.screen().root
            width = screen.screen().width_in_pixels
            deadline = time.monotonic() + timeout
            while not stop.is_set() and time.monotonic() < deadline:
                seen = 0
                for y in self.BANDS:
                    data = root.get_image(0, y, width, self.BAND_HEIGHT, self.X.ZPixmap, 0xffffffff).data
                    seen += data.count(self.pixel)
                if seen >= self.VISIBLE_PIXELS:
                    found.append(time.monotonic_ns())
                    break
                time.sleep(self.POLL_S)
            screen.close()

        thread = threading.Thread(target=poll, daemon=True)
        thread.start()

        def result(wait=True):
            if not wait:
                stop.set()
            thread.join(timeout + 1)
            return found[0] if found else None
        return result


