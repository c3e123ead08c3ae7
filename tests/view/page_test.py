"""vuv view in a real browser: the page shows what the board shows, as vuv run
and vuv plot would write it, and the host's interactive calls leave the
picture as they found it.

Run by CTest with the vuv binary and the examples folder:
    /usr/bin/python3 page_test.py VUV EXAMPLES
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

VUV = None
EXAMPLES = None


def browser():
    o = Options()
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1900,1500"):
        o.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        o.add_argument("--no-sandbox")   # Chromium will not start as root without it
    o.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="vuv-chromium-"))
    o.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=o)


class served:
    """A `vuv view` process for one test, stopped with SIGTERM at the end."""

    def __init__(self, *args):
        self.p = subprocess.Popen([VUV, "view", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.p.stdout.readline()
        m = re.match(r"vuv view: (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))$", line.strip())
        if not m:
            self.p.kill()
            raise AssertionError("vuv view printed %r; stderr: %s" % (line, self.p.stderr.read()))
        self.url, self.port, self.token = m.group(1), int(m.group(2)), m.group(3)

    def state(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/state?token=%s" % (self.port, self.token)) as r:
            return json.loads(r.read())

    def stop(self):
        self.p.terminate()
        self.p.wait(timeout=20)
        self.p.stdout.close()
        self.p.stderr.close()
        return self.p.returncode


def dump_of(*vuv_args):
    """The non-zero pixels as `vuv run --dump-pixels` writes them."""
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "dump.txt")
        subprocess.run([VUV, "run", "--dump-pixels", out, *vuv_args], check=True, capture_output=True)
        with open(out) as f:
            return f.read()


def plot_dump(drawing, *plot_args):
    """The pixels `vuv plot` draws, through the script it writes and `vuv run`."""
    with tempfile.TemporaryDirectory() as d:
        script = os.path.join(d, "plot.vuv")
        subprocess.run([VUV, "plot", drawing, "--script", script, *plot_args], check=True, capture_output=True)
        return dump_of(script)


class page_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.b = browser()

    @classmethod
    def tearDownClass(cls):
        cls.b.quit()

    def open(self, server):
        self.b.get(server.url)
        self.wait(lambda: self.b.execute_script("return window.vuvView && window.vuvView.ready"))
        return server

    def wait(self, cond, limit=30, what="the page"):
        end = time.time() + limit
        while time.time() < end:
            v = cond()
            if v:
                return v
            time.sleep(0.05)
        self.fail("waited %ds for %s" % (limit, what))

    def settle(self, server):
        """Waits until the page has handled every event the server has sent, and fetched its pixels."""
        time.sleep(0.2)
        seq = server.state()["seq"]
        self.wait(lambda: self.b.execute_script(
            "return window.vuvView.seq >= arguments[0] && window.vuvView.pending === 0", seq), what="the events")

    def canvas_dump(self):
        """The canvas's own pixels as `x y v` lines (v = grey / 17), non-zero ones, row by row."""
        return self.b.execute_script("""
            const c = document.getElementById('screen'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const out = [];
            for (let y = 0, i = 0; y < c.height; ++y)
              for (let x = 0; x < c.width; ++x, i += 4) {
                const g = d[i];
                if (g % 17 || d[i + 1] !== g || d[i + 2] !== g) return 'not a board grey at ' + x + ',' + y + ': ' + g;
                if (g) out.push(x + ' ' + y + ' ' + g / 17);
              }
            return out.join('\\n') + (out.length ? '\\n' : '');""")

    def status(self):
        return self.b.find_element(By.ID, "status").text

    # ---- scripts ----

    def test_a_script_run_to_its_end_shows_the_picture_vuv_run_writes(self):
        s = self.open(served(os.path.join(EXAMPLES, "demo.vuv")))
        try:
            self.wait(lambda: self.status() == "finished", what="finished")
            self.settle(s)
            self.assertEqual(self.canvas_dump(), dump_of(os.path.join(EXAMPLES, "demo.vuv")))
            console = self.b.execute_script("return document.getElementById('console').textContent")
            self.assertIn("drv_open: status=0", console)
            # A trace entry outlines on the canvas the box its call changed.
            entries = self.b.find_elements(By.CSS_SELECTOR, "#trace div")
            self.assertGreater(len(entries), 10)
            drawn = next(e for e in entries if '"box":[' in e.text)
            box = json.loads(drawn.text)["changed"]["box"]
            self.b.execute_script("arguments[0].scrollIntoView()", drawn)
            drawn.click()
            outline = self.b.find_element(By.ID, "box")
            self.assertEqual(outline.value_of_css_property("left"), "%dpx" % box[0])
            self.assertEqual(outline.value_of_css_property("width"), "%dpx" % (box[2] - box[0] + 1))
            # A second page watching the same board sees the same picture.
            first = self.b.current_window_handle
            self.b.switch_to.new_window("tab")
            try:
                self.open(s)
                self.settle(s)
                self.assertEqual(self.canvas_dump(), dump_of(os.path.join(EXAMPLES, "demo.vuv")))
            finally:
                self.b.close()
                self.b.switch_to.window(first)
        finally:
            self.assertEqual(s.stop(), 0)

    def test_paused_then_stepped_shows_the_first_lines(self):
        script = os.path.join(EXAMPLES, "shapes.vuv")
        with open(script) as f:
            lines = f.read().split("\n")
        s = self.open(served("--paused", script))
        try:
            self.assertRegex(self.status(), r"^line \d+ of \d+$")
            # No session yet: the board shows its text screen, and the page says so.
            self.assertTrue(self.b.find_element(By.ID, "text").is_displayed())
            self.assertEqual(self.b.find_element(By.ID, "mode").text, "the board shows its text screen")
            steps = 8
            for _ in range(steps):
                self.b.find_element(By.ID, "step").click()
                time.sleep(0.05)
            self.settle(s)
            # The first `steps` lines that run, as a script of their own.
            runnable = [i for i, l in enumerate(lines) if l.strip() and not l.strip().startswith("#")]
            cut = runnable[steps - 1] + 1
            with tempfile.NamedTemporaryFile("w", suffix=".vuv", delete=False) as f:
                f.write("\n".join(lines[:cut]) + "\n")
                part = f.name
            try:
                self.assertEqual(self.canvas_dump(), dump_of(part))
            finally:
                os.unlink(part)
            self.assertEqual(self.status(), "line %d of %d" % (runnable[steps] + 1, len(lines) - (lines[-1] == "")))
            self.wait(lambda: self.b.execute_script(
                "const li = document.querySelector('#listing li.current'); return li && li.id") ==
                "line%d" % (runnable[steps] + 1), what="the next line marked")
            self.assertFalse(self.b.find_element(By.ID, "text").is_displayed())
            self.assertTrue(self.b.find_element(By.ID, "state").text.startswith("state: session=open"))
            # A breakpoint stops a run before its line.
            stop_at = runnable[steps + 3] + 1
            self.b.find_element(By.ID, "line%d" % stop_at).click()
            self.wait(lambda: "break" in self.b.find_element(By.ID, "line%d" % stop_at).get_attribute("class"),
                      what="the breakpoint")
            self.b.find_element(By.ID, "run").click()
            self.wait(lambda: self.status() == "line %d of %d" % (stop_at, len(lines) - (lines[-1] == "")),
                      what="the stop at the breakpoint")
            self.b.find_element(By.ID, "run").click()
            self.wait(lambda: self.status() == "finished", what="finished")
        finally:
            s.stop()

    def test_a_failing_line_is_shown_as_an_error(self):
        with tempfile.NamedTemporaryFile("w", suffix=".vuv", delete=False) as f:
            f.write("drv_open 1\nexpect pixel 0 0 15\n")
            path = f.name
        s = self.open(served(path))
        try:
            self.wait(lambda: "expect" in self.status() or "pixel" in self.status(), what="the error")
            self.assertTrue(self.status().startswith(path + ":2: "), self.status())
        finally:
            s.stop()
            os.unlink(path)

    # ---- drawings ----

    def drawing(self):
        return os.path.join(EXAMPLES, "view", "part.dxf")

    def open_drawing(self):
        """The part drawing served and shown, once its first view is up."""
        s = self.open(served(self.drawing()))
        self.wait(lambda: self.b.find_element(By.ID, "view").text.startswith("window "), what="the view")
        return s

    def mouse_away(self, s):
        """The mouse off the screen, and the page caught up with what that did."""
        ActionChains(self.b).move_to_element(self.b.find_element(By.ID, "file")).perform()
        time.sleep(0.3)
        self.settle(s)

    def test_a_drawing_shows_what_vuv_plot_draws_and_the_cross_hair_leaves_no_trace(self):
        s = self.open_drawing()
        try:
            self.settle(s)
            plotted = self.canvas_dump()
            self.assertEqual(plotted, plot_dump(self.drawing()))
            canvas = self.b.find_element(By.ID, "screen")
            ActionChains(self.b).move_to_element_with_offset(canvas, 100 - canvas.size["width"] // 2,
                                                             200 - canvas.size["height"] // 2).perform()
            self.settle(s)
            time.sleep(0.3)
            self.settle(s)
            crossed = self.canvas_dump()
            self.assertNotEqual(crossed, plotted)
            # Where the page says the mouse is (its pixel inspector).
            mx, my = map(int, re.match(r"x (\d+) y (\d+) ", self.b.find_element(By.ID, "inspect").text).groups())
            before, after = set(plotted.splitlines()), set(crossed.splitlines())
            changed = {tuple(map(int, l.split()[:2])) for l in before ^ after}
            self.assertTrue(changed)
            self.assertTrue(all(x == mx or y == my for x, y in changed), (mx, my, sorted(changed)[:10]))
            # Leaving the screen takes the cross-hair away.
            self.mouse_away(s)
            self.assertEqual(self.canvas_dump(), plotted)
        finally:
            s.stop()

    def test_a_wheel_zoom_shows_what_vuv_plot_window_draws(self):
        s = self.open_drawing()
        try:
            first = self.b.find_element(By.ID, "view").text
            self.b.execute_script("""
                const c = document.getElementById('screen'), r = c.getBoundingClientRect();
                c.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: r.left + 700, clientY: r.top + 500,
                                                        bubbles: true, cancelable: true}));""")
            self.wait(lambda: self.b.find_element(By.ID, "view").text != first, what="a new view")
            # The cursor is not over the screen: move it off before comparing.
            self.b.execute_script("document.getElementById('screen').dispatchEvent(new MouseEvent('mouseleave'))")
            self.settle(s)
            window = self.b.find_element(By.ID, "view").text.split()
            self.assertEqual(window[0], "window")
            self.assertEqual(self.canvas_dump(), plot_dump(self.drawing(), "--window", *window[1:]))
        finally:
            s.stop()

    def test_a_measure_drag_and_the_pop_up_menu_leave_the_picture_as_it_was(self):
        s = self.open_drawing()
        try:
            self.settle(s)
            plotted = self.canvas_dump()
            canvas = self.b.find_element(By.ID, "screen")
            w, h = canvas.size["width"], canvas.size["height"]
            self.b.find_element(By.CSS_SELECTOR, "#tool option[value=measure]").click()
            chain = ActionChains(self.b).move_to_element_with_offset(canvas, 300 - w // 2, 300 - h // 2).click_and_hold()
            for k in range(1, 6):
                chain = chain.move_by_offset(60, 25)
            chain.perform()
            self.settle(s)
            time.sleep(0.2)
            self.settle(s)
            self.assertNotEqual(self.canvas_dump(), plotted, "the band shows while dragging")
            ActionChains(self.b).release().perform()
            self.wait(lambda: self.b.find_element(By.ID, "measure").text.startswith("distance "), what="a distance")
            self.mouse_away(s)
            self.assertEqual(self.canvas_dump(), plotted)

            ActionChains(self.b).move_to_element_with_offset(canvas, 500 - w // 2, 400 - h // 2).context_click().perform()
            time.sleep(0.3)
            self.settle(s)
            self.assertNotEqual(self.canvas_dump(), plotted, "the menu shows")
            self.b.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
            self.b.execute_script("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
            self.mouse_away(s)
            self.assertEqual(self.canvas_dump(), plotted)
        finally:
            s.stop()


if __name__ == "__main__":
    VUV, EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
