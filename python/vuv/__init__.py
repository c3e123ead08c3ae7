"""The VUV display driver on a simulated PC, driven as a CAD host drives it.

    import vuv
    with vuv.Session() as s:
        s.drv_open(1)
        s.drv_set_window(0, 0, 1599, 1279)
        s.drv_set_color(15)
        s.drv_line(x1=0, y1=0, x2=100, y2=100)
        s.png("out.png")

Every slot is a method with its parameters' names (``help(s.drv_arc)`` shows
its reference entry); ``s.call(name_or_number, *args)`` calls one by name,
``s.batch([...])`` makes many calls in one crossing. Everything vuv refuses
raises ``vuv.Error``.
"""
import inspect
import os
import tempfile

from ._vuv import (Arg, ArgumentTypeError, ArgumentValueError, Error, Session as _Session, __version__, cpus,
                   help, slots, text)

__all__ = ["Arg", "ArgumentTypeError", "ArgumentValueError", "Error", "Session", "__version__", "cpus", "help",
           "slots", "text"]


class Session(_Session):
    """One PC with a VUV board and the driver image loaded; the handshake is made.

    board: 'WxHxP[@VERSION]' as ZOZAVEV$ reports it (at most 2048 x 2048), or
    None for no board; refuses_read: its control read fails; sends: bytes of
    its 36-byte record it sends; bios_mode: the video mode the host starts
    in; cpu: what runs the image ('native', or 'x86': the genuine image on an
    emulated 386); image: an MZ file (its bytes, or a path) instead of the
    built-in image; handshake: make the handshake (magic 0xA55A) at once.
    """

    def __init__(self, board="1600x1280x4@0x0300", refuses_read=False, sends=36, bios_mode=7, cpu="native",
                 image=None, handshake=True):
        if isinstance(image, (str, os.PathLike)):
            try:
                with open(image, "rb") as f:
                    image = f.read()
            except OSError as e:
                raise Error(f"cannot read the image {os.fsdecode(image)}: {e.strerror}") from None
        super().__init__(board, refuses_read, sends, bios_mode, cpu, image, handshake)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def png(self, path, scale=1, crop=None):
        """Writes the picture as greyscale (grey 17 x value) to `path` (str or os.PathLike);
        crop=(x, y, w, h) a part of the screen, scale (1 to 16) every pixel as scale x scale."""
        if not isinstance(path, (str, bytes, os.PathLike)):
            raise ArgumentTypeError(f"path is a str or os.PathLike, not {type(path).__name__}")
        super().png(os.fsdecode(path), scale, crop)

    def png_bytes(self, scale=1, crop=None):
        """The PNG that png() writes, as bytes."""
        fd, path = tempfile.mkstemp(suffix=".png", prefix="vuv-")
        try:
            os.close(fd)
            self.png(path, scale, crop)
            with open(path, "rb") as f:
                return f.read()
        finally:
            os.unlink(path)

    def _repr_png_(self):
        # A notebook shows the screen.
        return self.png_bytes()

    def image(self):
        """The picture as a Pillow image (mode 'L', grey 17 x value); needs Pillow."""
        try:
            from PIL import Image
        except ImportError:
            raise Error("Session.image() needs Pillow (Debian: python3-pil; pip: pillow)") from None
        return Image.frombytes("L", (self.width, self.height), self.pixels().translate(_GREY))


_GREY = bytes(min(17 * v, 255) for v in range(256))
_INPUTS = {"word", "lstr", "cstr", "data"}   # the parameter kinds a caller passes


def _slot_method(slot):
    """A method for one slot, with its parameters' names as its signature."""
    number, name = slot["number"], slot["name"]
    inputs = [p for p, kind in slot["params"] if kind in _INPUTS]
    signature = inspect.Signature([inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)] +
                                  [inspect.Parameter(p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in inputs])
    call = _Session.call
    # Keyword arguments are put in order by a function with the slot's
    # parameters, which Python binds far faster than Signature.bind.
    names = ", ".join(inputs)
    scope = {}
    exec(f"def order({names}):\n    return ({names}{',' if len(inputs) == 1 else ''})\n", scope)
    order = scope["order"]

    def method(self, *args, **kwargs):
        if kwargs:
            try:
                args = order(*args, **kwargs)
            except TypeError as e:
                raise ArgumentTypeError(str(e).replace("order()", name + "()")) from None
        return call(self, number, *args)

    method.__name__ = method.__qualname__ = name
    method.__signature__ = signature
    method.__doc__ = help(name)
    return method


for _slot in slots():
    setattr(Session, _slot["name"], _slot_method(_slot))
del _slot
