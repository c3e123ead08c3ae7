"""The Python module as a Python program meets it: its types in, dicts and
bytes out, Python exceptions for what the host refuses."""
import os
import struct
import tempfile
import unittest

import vuv

try:
    import numpy
except ImportError:
    numpy = None


def open_session(**options):
    s = vuv.Session(**options)
    assert s.call("drv_open", 1)["status"] == 0
    s.call("drv_set_window", 0, 0, s.width - 1, s.height - 1)
    s.call("drv_set_color", 15)
    return s


def lit(s):
    return sum(1 for v in s.pixels() if v)


class Arguments(unittest.TestCase):
    def test_python_values_become_the_arguments_a_slot_takes(self):
        # Each row draws "Hi" at (50, 60) in one of the ways a caller may pass it.
        reference = open_session()
        reference.call("drv_text", "Hi", 50, 60)
        self.assertGreater(lit(reference), 10)
        ways = {
            "str to a NUL-terminated parameter": ("drv_text_cstr", 5, "Hi", 50, 60),
            "bytes with the length byte": ("drv_text", b"\x02Hi", 50, 60),
            "bytearray with the length byte": ("drv_text", bytearray(b"\x02Hi"), 50, 60),
            "memoryview with the length byte": ("drv_text", memoryview(b"\x02Hi"), 50, 60),
            "vuv.text of bytes": ("drv_text", vuv.text(b"Hi"), 50, 60),
            "slot by number": (37, "Hi", 50, 60),
        }
        if numpy is not None:
            ways["NumPy integers"] = ("drv_text", "Hi", numpy.int64(50), numpy.uint16(60))
        for what, call in ways.items():
            with self.subTest(what):
                s = open_session()
                s.call(*call)
                self.assertEqual(s.pixels(), reference.pixels())

    def test_a_list_of_ints_is_a_word_list(self):
        s = open_session()
        s.call("drv_point_pattern", 2, [300, 200, -10, 65535])
        self.assertEqual(s.pixel(300, 200), 15)
        self.assertEqual(s.pixel(290, 199), 15)
        self.assertEqual(lit(s), 2)

    def test_refused_arguments_raise_and_draw_nothing(self):
        s = open_session()
        cases = [
            (vuv.Error, "takes 4 arguments (x1 y1 x2 y2), got 3", ("drv_line", 1, 2, 3)),
            (vuv.Error, "unknown slot drv_lin; did you mean drv_line?", ("drv_lin", 1, 2, 3, 4)),
            (vuv.Error, "argument x2 of drv_line: 70000 is outside -32768..65535", ("drv_line", 0, 0, 70000, 0)),
            (vuv.Error, "99999999999999999999 is outside -32768..65535", ("drv_line", 0, 0, 99999999999999999999, 0)),
            (vuv.Error, "a word of a word list: 65536 is outside -32768..65535", ("drv_point_pattern", 1, [65536, 0])),
            (vuv.Error, "is a number, not a buffer", ("drv_line", "0", 0, 1, 1)),
            (vuv.Error, "no slot 52", (52,)),
            (ValueError, "Latin-1", ("drv_text", "\u20ac", 1, 1)),
            (TypeError, "not float", ("drv_line", 1.5, 0, 1, 1)),
            (TypeError, "holds ints", ("drv_point_pattern", 1, [1, "2"])),
        ]
        for error, message, call in cases:
            with self.subTest(call=call):
                with self.assertRaises(error) as caught:
                    s.call(*call)
                self.assertIn(message, str(caught.exception))
        self.assertEqual(lit(s), 0)
        self.assertTrue(issubclass(vuv.Error, RuntimeError))

    def test_slots_are_attributes_too(self):
        s = open_session()
        s.drv_line(0, 0, 9, 0)
        self.assertEqual(s.pixel(9, 0), 15)
        self.assertEqual(s.drv_get_color(), {"ax": 15, "dx": s.call("drv_get_color")["dx"], "color": 15})
        with self.assertRaises(AttributeError):
            s.drv_nothing()
        self.assertIn("drv_line x1 y1 x2 y2", s.drv_line.__doc__)
        self.assertIn("drv_arc", dir(s))
        self.assertEqual(vuv.help("drv_line"), vuv.help("28"))


class Results(unittest.TestCase):
    def test_results_are_dicts_by_name(self):
        s = vuv.Session(board="800x600x4")
        opened = s.call("drv_open", 1)
        self.assertEqual(opened["status"], 0)
        extent = s.call("drv_get_extent")
        self.assertEqual(sorted(extent), ["ax", "dx", "max_x", "max_y"])
        self.assertEqual((extent["max_x"], extent["max_y"]), (799, 599))
        work = s.call("drv_get_work_buffer")
        self.assertEqual(work["ptr"], (work["dx"], work["ax"]))
        self.assertEqual(work["ptr"][0], opened["buffer"])
        band = s.call("drv_capture_band", 0, 8)
        self.assertEqual((band["segment"], band["pitch"]), (opened["buffer"], 100))

    def test_board_options(self):
        cases = [
            ({}, 0, (1599, 1279)),
            ({"board": "640x480x4"}, 0, (639, 479)),
            ({"board": None}, 10, (1599, 1279)),
            ({"refuses_read": True}, 10, (1599, 1279)),
        ]
        for options, status, extent in cases:
            with self.subTest(options):
                s = vuv.Session(**options)
                self.assertEqual(s.call("drv_open", 1)["status"], status)
                e = s.call("drv_get_extent")
                self.assertEqual((e["max_x"], e["max_y"]), extent)
        with self.assertRaises(vuv.Error):
            vuv.Session(board="1600x1280")
        with self.assertRaises(vuv.Error):
            vuv.Session(cpu="z80")
        self.assertEqual(vuv.cpus(), ["native", "x86"])

    def test_slots_list_their_parameters(self):
        slots = vuv.slots()
        self.assertEqual([s["number"] for s in slots], list(range(52)))
        line = slots[28]
        self.assertEqual(line["signature"], "drv_line x1 y1 x2 y2")
        self.assertEqual(slots[0]["params"], [("buffer", "out_word"), ("max_divisor", "word"), ("status", "out_byte")])


class Picture(unittest.TestCase):
    def setUp(self):
        self.s = open_session(board="64x48x4")
        self.s.call("drv_fill_rect", 60, 40, 63, 47)

    def test_pixels_are_bytes_row_by_row(self):
        p = self.s.pixels()
        self.assertIsInstance(p, bytes)
        self.assertEqual(len(p), 64 * 48)
        self.assertEqual(p[47 * 64 + 63], 15)
        self.assertEqual(p[39 * 64 + 63], 0)
        self.assertEqual(sum(1 for v in p if v), 4 * 8)
        self.assertEqual(self.s.pixel(63, 47), 15)
        with self.assertRaises(vuv.Error):
            self.s.pixel(64, 0)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_array_is_height_by_width(self):
        a = self.s.array()
        self.assertEqual(a.shape, (48, 64))
        self.assertEqual(a.dtype, numpy.uint8)
        self.assertEqual(a.tobytes(), self.s.pixels())
        self.assertEqual(a[47, 63], 15)

    def test_png_has_the_size_asked_for(self):
        cases = [({}, (64, 48)), ({"scale": 2}, (128, 96)), ({"crop": (60, 40, 4, 8), "scale": 3}, (12, 24))]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "out.png")
            for options, size in cases:
                with self.subTest(options):
                    self.s.png(path, **options)
                    with open(path, "rb") as f:
                        head = f.read(24)
                    self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                    self.assertEqual(struct.unpack(">II", head[16:24]), size)
            for bad in ({"crop": (60, 40, 5, 8)}, {"scale": 0}):
                with self.subTest(bad), self.assertRaises(vuv.Error):
                    self.s.png(path, **bad)
        with self.assertRaises(vuv.Error):
            self.s.png("/nonexistent-dir/out.png")


class Misuse(unittest.TestCase):
    """What a caller gets wrong raises an exception that says what; nothing crashes."""

    def test_a_session_made_by_new_alone_is_refused(self):
        s = vuv.Session.__new__(vuv.Session)
        uses = {
            "width": lambda: s.width,
            "call": lambda: s.call("drv_open", 1),
            "a slot method": lambda: s.drv_open(1),
            "png": lambda: s.png("never.png"),
            "pixels": lambda: s.pixels(),
            "repr": lambda: repr(s),
        }
        for what, use in uses.items():
            with self.subTest(what), self.assertRaises(TypeError) as caught:
                use()
            self.assertIn("never made", str(caught.exception))
        self.assertFalse(os.path.exists("never.png"))

    def test_an_index_that_raises_is_a_type_error(self):
        class Broken:
            def __index__(self):
                raise ValueError("no number here")

        s = open_session()
        for call in [("drv_line", Broken(), 0, 1, 1), ("drv_point_pattern", 1, [Broken(), 0]), (Broken(),)]:
            with self.subTest(call=call), self.assertRaises(TypeError) as caught:
                s.call(*call)
            self.assertIn("__index__ raised ValueError: no number here", str(caught.exception))
        self.assertEqual(lit(s), 0)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_a_one_dimensional_integer_array_is_a_word_list(self):
        reference = open_session()
        reference.call("drv_point_pattern", 3, [300, 200, -10, 65535, 5, 5])
        # -10 and 65526 are one word, as are -1 and 65535.
        for dtype, dx, dy in ((numpy.int16, -10, -1), (numpy.int64, -10, 65535), (numpy.uint16, 65526, 65535)):
            with self.subTest(dtype=dtype):
                s = open_session()
                s.call("drv_point_pattern", 3, numpy.array([300, 200, dx, dy, 5, 5], dtype=dtype))
                self.assertEqual(s.pixels(), reference.pixels())
        s = open_session()
        refused = [
            (TypeError, "not a 2-D array of int64", ("drv_point_pattern", 1, numpy.array([[1, 2]], dtype=numpy.int64))),
            (TypeError, "not a 1-D array of float64", ("drv_point_pattern", 1, numpy.array([1.0, 2.0]))),
            (vuv.Error, "argument x1 of drv_line is a number, not a buffer", ("drv_line", numpy.array([1, 2]), 0, 1, 1)),
            (vuv.Error, "a word of a word list: 70000 is outside -32768..65535", ("drv_point_pattern", 1, numpy.array([70000, 0]))),
        ]
        for error, message, call in refused:
            with self.subTest(call=call), self.assertRaises(error) as caught:
                s.call(*call)
            self.assertIn(message, str(caught.exception))
        self.assertEqual(lit(s), 0)

    def test_numbers_out_of_range_and_wrong_tuples_name_the_parameter(self):
        s = open_session(board="64x48x4")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "out.png")
            cases = [
                ("scale: -1 is outside 1..16", lambda: s.png(path, scale=-1)),
                ("scale: 17 is outside 1..16", lambda: s.png(path, scale=17)),
                ("scale: 100000 is outside 1..16", lambda: s.png(path, scale=100000)),
                ("crop is (x, y, w, h), not (1, 2)", lambda: s.png(path, crop=(1, 2))),
                ("crop x: -1 is outside 0..65535", lambda: s.png(path, crop=(-1, 0, 1, 1))),
                ("a file name holds no NUL byte", lambda: s.png(path + "\0.txt")),
                ("paragraphs: -1 is outside 0..65535", lambda: s.dos_alloc(-1)),
                ("segment: -1 is outside 0..65535", lambda: s.read_memory(-1, 0, 1)),
                ("count: 70000 is outside 0..65535", lambda: s.read_memory(0, 0, 70000)),
                ("slot: -1 is outside 0..65535", lambda: s.call_raw(-1, [])),
                ("a word of words: -40000 is outside -32768..65535", lambda: s.call_raw(7, [-40000])),
                ("x: -1 is outside 0..65535", lambda: s.pixel(-1, 0)),
                ("magic: 70000 is outside -32768..65535", lambda: s.handshake(70000)),
                ("mode: 256 is outside 0..255", lambda: s.bios_mode(256)),
                ("sends: -1 is outside 0..36", lambda: vuv.Session(sends=-1)),
                ("bios_mode: 300 is outside 0..255", lambda: vuv.Session(bios_mode=300)),
                ("a board shows at most 2048 x 2048 pixels (its frame buffer holds no more), not 65535 x 65535",
                 lambda: vuv.Session(board="65535x65535x4")),
            ]
            for message, use in cases:
                with self.subTest(message), self.assertRaises(vuv.Error) as caught:
                    use()
                self.assertIn(message, str(caught.exception))
            self.assertEqual(os.listdir(d), [])
        for use in (lambda: s.png("x.png", scale="2"), lambda: vuv.Session(board=5)):
            with self.assertRaises(TypeError):
                use()


class Machine(unittest.TestCase):
    def test_counters_dos_and_text_screen(self):
        s = open_session()
        s.reset_counters()
        s.call("drv_fill_rect", 0, 0, 799, 0)
        c = s.counters()
        self.assertGreaterEqual(c["window_write_bytes"], 100)
        self.assertGreater(c["bank_selects"], 0)

        largest = s.dos_largest()
        block = s.dos_alloc(16)
        self.assertEqual(s.dos_largest(), largest - 17)
        self.assertIn({"mcb": block["segment"] - 1, "signature": "M", "owner": s.dos_chain()[0]["owner"],
                       "paragraphs": 16}, s.dos_chain())
        self.assertEqual(s.dos_free(block["segment"]), {})
        self.assertEqual(s.dos_alloc(0xFFFF), {"error": 8, "largest": largest})
        s.dos_fail(0x48, 7)
        self.assertEqual(s.dos_alloc(16), {"error": 7})

        t = vuv.Session()
        t.write_memory(0xB000, 0, b"O\x07K\x07")
        self.assertTrue(t.text_screen().startswith("OK "))
        self.assertEqual(t.read_memory(0xB000, 0, 4), b"O\x07K\x07")

    def test_handshake_on_request(self):
        s = vuv.Session(handshake=False)
        with self.assertRaises(vuv.Error):
            s.call("drv_close")
        h = s.handshake(0xA55B)
        self.assertEqual(h["code"], 13)
        self.assertNotEqual(h["notice"], "")
        self.assertIn(h["notice"], s.console())


if __name__ == "__main__":
    unittest.main()
