"""The package as a Python programmer meets it: a context manager, methods
with real signatures and keyword arguments, paths, pictures for notebooks
and Pillow, one exception for every refusal, and many calls in one batch."""
import inspect
import json
import os
import pathlib
import re
import tempfile
import unittest
import unittest.mock

import vuv

try:
    from PIL import Image
except ImportError:
    Image = None

ROOT = pathlib.Path(__file__).resolve().parents[2]


def open_session(board="320x200x4"):
    s = vuv.Session(board=board)
    s.drv_open(1)
    s.drv_set_window(0, 0, s.width - 1, s.height - 1)
    s.drv_set_color(15)
    return s


def lit(s):
    return sum(1 for v in s.pixels() if v)


class Package(unittest.TestCase):
    def test_the_version_is_the_librarys(self):
        cmake = (ROOT / "cmake" / "vuv_api.cmake").read_text()
        self.assertEqual(vuv.__version__, re.search(r"set\(VUV_VERSION ([0-9.]+)\)", cmake).group(1))

    def test_with_closes_the_session(self):
        with vuv.Session(board="64x48x4") as s:
            s.drv_open(1)
            self.assertEqual(s.drv_get_extent()["max_x"], 63)
        for use in (lambda: s.drv_line(0, 0, 1, 1), lambda: s.pixels(), lambda: s.width, lambda: s.close()):
            with self.subTest(use=use), self.assertRaises(vuv.Error) as caught:
                use()
            self.assertIn("closed", str(caught.exception))
        # An exception inside the block goes on; the session is closed all the same.
        with self.assertRaises(ZeroDivisionError), vuv.Session(board="64x48x4") as t:
            1 / 0
        self.assertRaises(vuv.Error, t.pixels)


class Signatures(unittest.TestCase):
    def test_every_slot_method_names_its_input_parameters(self):
        s = vuv.Session(board="64x48x4")
        self.assertEqual(list(inspect.signature(s.drv_line).parameters), ["x1", "y1", "x2", "y2"])
        for slot in vuv.slots():
            inputs = [name for name, kind in slot["params"] if not kind.startswith("out_")]
            with self.subTest(slot["name"]):
                method = getattr(s, slot["name"])
                self.assertEqual(list(inspect.signature(method).parameters), inputs)
                self.assertEqual(method.__doc__, vuv.help(slot["name"]))

    def test_keyword_arguments_by_parameter_name(self):
        reference = open_session()
        reference.drv_line(10, 20, 200, 150)
        reference.drv_text("Hi", 30, 40)
        s = open_session()
        s.drv_line(y2=150, x2=200, y1=20, x1=10)
        s.drv_text("Hi", y=40, x=30)
        self.assertGreater(lit(s), 100)
        self.assertEqual(s.pixels(), reference.pixels())
        cases = [
            ("unexpected keyword argument 'z'", lambda: s.drv_line(1, 2, 3, 4, z=5)),
            ("multiple values for argument 'x1'", lambda: s.drv_line(1, 2, 3, 4, x1=5)),
            ("drv_line() missing 1 required positional argument: 'y2'", lambda: s.drv_line(1, 2, x2=3)),
            ("drv_line takes 4 arguments (x1 y1 x2 y2), got 2", lambda: s.drv_line(1, 2)),
        ]
        for message, use in cases:
            with self.subTest(message), self.assertRaises(vuv.Error) as caught:
                use()
            self.assertIn(message, str(caught.exception))
        self.assertEqual(s.pixels(), reference.pixels())


class Refusals(unittest.TestCase):
    def test_every_refusal_is_a_vuv_error_with_its_kind_and_parameter(self):
        s = open_session()
        cases = [
            # (call, kind, param, also a TypeError)
            (lambda: s.pixel(-1, 0), "argument_range", "x", False),
            (lambda: s.pixel(0, 200), "argument_range", "y", False),
            (lambda: s.pixel("a", 0), "argument_type", "x", True),
            (lambda: s.drv_line(0, 0, 0, 70000), "argument_range", "y2", False),
            (lambda: s.drv_line("0", 0, 0, 0), "argument_type", "x1", True),
            (lambda: s.drv_line(1.5, 0, 0, 0), "argument_type", None, True),
            (lambda: s.drv_text("\u20ac", 1, 1), "argument_type", None, False),
            (lambda: s.drv_text(5, 1, 1), "argument_type", "string", True),
            (lambda: s.call("drv_lin", 1), "unknown_slot", None, False),
            (lambda: s.call("drv_close", 1), "argument_count", None, False),
            (lambda: s.png(3), "argument_type", None, True),
            (lambda: s.png("x.png", scale=0), "argument_range", "scale", False),
            (lambda: s.batch([5]), "argument_type", None, True),
            (lambda: vuv.Session(board="1x2"), "other", None, False),
            (lambda: vuv.Session(image=pathlib.Path("/nonexistent/driver.exe")), "other", None, False),
        ]
        for use, kind, param, is_type in cases:
            with self.subTest(kind=kind, param=param), self.assertRaises(vuv.Error) as caught:
                use()
            self.assertEqual(caught.exception.kind, kind, str(caught.exception))
            self.assertEqual(caught.exception.param, param, str(caught.exception))
            self.assertEqual(isinstance(caught.exception, TypeError), is_type, str(caught.exception))
        self.assertEqual(lit(s), 0)
        self.assertFalse(os.path.exists("x.png"))


class Pictures(unittest.TestCase):
    def setUp(self):
        self.s = open_session(board="64x48x4")
        self.s.drv_fill_rect(2, 3, 10, 8)

    def test_png_takes_a_path_like_and_png_bytes_is_the_same_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = pathlib.Path(d) / "out.png"
            self.s.png(path, scale=2)
            written = path.read_bytes()
        self.assertTrue(written.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(self.s.png_bytes(scale=2), written)
        self.assertNotEqual(self.s.png_bytes(), written)
        # A notebook shows the screen.
        self.assertEqual(self.s._repr_png_(), self.s.png_bytes())

    @unittest.skipIf(Image is None, "Pillow is not installed")
    def test_image_is_a_pillow_image_of_the_screen(self):
        self.s.drv_set_color(7)
        self.s.drv_line(20, 20, 30, 20)
        image = self.s.image()
        self.assertEqual((image.mode, image.size), ("L", (64, 48)))
        for x, y in ((2, 3), (10, 8), (11, 8), (25, 20), (0, 0), (63, 47)):
            self.assertEqual(image.getpixel((x, y)), 17 * self.s.pixel(x, y), (x, y))
        self.assertGreater(image.getpixel((25, 20)), 0)


class Diagnostics(unittest.TestCase):
    def test_warnings_and_the_json_trace_reach_the_handlers(self):
        s = vuv.Session(board="320x200x4")
        warnings, trace = [], []
        s.on_warning(warnings.append)
        s.on_trace(trace.append)
        s.drv_open(1)
        s.drv_set_window(0, 0, 319, 199)
        s.drv_set_color(15)
        s.drv_line(400, 400, 500, 500)   # wholly outside the window
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn("drv_line changed no pixel", warnings[0])
        self.assertEqual([json.loads(t)["slot"] for t in trace],
                         ["drv_open", "drv_set_window", "drv_set_color", "drv_line"])
        self.assertEqual(json.loads(trace[0])["args"], {"max_divisor": 1})
        # A handler that raises stops nothing; None turns each off.
        s.on_warning(lambda w: 1 / 0)
        with unittest.mock.patch("sys.unraisablehook") as hook:
            s.drv_line(400, 400, 500, 500)
        self.assertEqual(hook.call_count, 1)
        s.on_warning(None)
        s.on_trace(None)
        s.drv_line(0, 5, 9, 5)
        self.assertEqual(s.pixel(4, 5), 15)
        self.assertEqual(len(trace), 5)
        with self.assertRaises(vuv.ArgumentTypeError):
            s.on_trace(5)
        # A handler may call the session.
        s.on_warning(lambda w: s.drv_line(0, 0, 3, 0))
        s.drv_line(400, 400, 500, 500)
        self.assertEqual(s.pixel(2, 0), 15)


class Batch(unittest.TestCase):
    def test_a_batch_draws_what_the_calls_draw_one_by_one(self):
        calls = [("drv_line", 0, k, 100, 2 * k) for k in range(0, 150, 7)]
        calls += [(44, 200, 10, 220, 30), ("drv_text", "Hi", 150, 150), ("drv_point_pattern", 1, [300, 190])]
        one_by_one = open_session()
        results = [one_by_one.call(*c) for c in calls]
        s = open_session()
        self.assertEqual(s.batch(calls), len(calls))
        self.assertGreater(lit(s), 500)
        self.assertEqual(s.pixels(), one_by_one.pixels())
        s = open_session()
        self.assertEqual(s.batch(iter(calls), results=True), results)
        self.assertEqual(s.batch([("drv_get_extent",)], results=True)[0]["max_x"], 319)

    def test_a_refusal_names_the_call_and_keeps_those_before_it(self):
        s = open_session()
        calls = [("drv_line", 0, 0, 9, 0), ["drv_line", 0, 1, 9, 1], ("drv_line", 0, 2, 9, 70000), ("drv_line", 0, 3, 9, 3)]
        with self.assertRaises(vuv.Error) as caught:
            s.batch(calls)
        self.assertEqual(str(caught.exception), "call 2 of the batch: argument y2 of drv_line: 70000 is outside -32768..65535")
        self.assertEqual((caught.exception.kind, caught.exception.param), ("argument_range", "y2"))
        self.assertEqual(lit(s), 20)
        refused = [
            ([()], "call 0 of the batch is empty"),
            ([("drv_lin", 1, 2, 3, 4)], "call 0 of the batch: unknown slot drv_lin; did you mean drv_line?"),
            ([("drv_close",), 7], "call 1 of the batch is a tuple (slot, *args), not int"),
            ([(999,)], "call 0 of the batch: no slot 999"),
            ([("drv_line", 1.5, 0, 0, 0)], "call 0 of the batch: a slot argument is an int"),
        ]
        for calls, message in refused:
            with self.subTest(message), self.assertRaises(vuv.Error) as caught:
                s.batch(calls)
            self.assertIn(message, str(caught.exception))
        self.assertRaises(vuv.Error, s.batch, 5)


if __name__ == "__main__":
    unittest.main()
