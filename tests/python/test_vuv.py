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
            (vuv.Error, "-32768 to 65535, not 70000", ("drv_line", 0, 0, 70000, 0)),
            (vuv.Error, "-32768 to 65535, not 99999999999999999999", ("drv_line", 0, 0, 99999999999999999999, 0)),
            (vuv.Error, "a word is -32768 to 65535, not 65536", ("drv_point_pattern", 1, [65536, 0])),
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
        self.assertIn("native", vuv.cpus())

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
