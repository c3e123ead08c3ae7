"""vuv view's figures, measured in Debian's Chromium (a benchmark, not a test):

  - the time from a step (one line, a full-screen fill, a full-screen clear)
    to the page showing its pixels, and from a wheel turn to the page showing
    the re-plot of a corpus drawing;
  - frames and bytes the page receives per second while the scene script runs.

    /usr/bin/python3 bench/view_bench.py build/vuv [--screenshot docs/view.png]

Times are taken in the page (performance.now()) from the request it sends
to the moment its canvas holds the new rows.
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "view"))
import page_test  # noqa: E402  (the test's browser and server helpers)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CORPUS = "/usr/share/librecad/library/elektro/power/pe25.dxf"

TIMED_STEP = """
return (async () => {
  const v = window.vuvView, frames = v.frames, t0 = performance.now();
  await fetch('/action?token=' + new URLSearchParams(location.search).get('token'),
              {method: 'POST', body: JSON.stringify(arguments[0])});
  while (v.frames === frames || v.pending) {
    if (performance.now() - t0 > 20000) return -1;
    await new Promise((r) => setTimeout(r, 1));
  }
  return performance.now() - t0;
})();"""


def timed(b, action):
    return b.execute_script(TIMED_STEP, action)


def main():
    page_test.VUV = os.path.abspath(sys.argv[1])
    shot = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None
    b = page_test.browser()
    t = page_test.page_test()
    t.b = b
    rows = []
    try:
        # One line, then a full-screen fill and clear, step by step.
        lines = ["drv_open 1", "drv_set_window 0 0 1599 1279", "drv_set_color 15"]
        for k in range(20):
            lines.append("drv_line %d 10 %d 1200" % (100 + 40 * k, 300 + 40 * k))
        for k in range(10):
            lines += ["drv_fill_rect 0 0 1599 1279", "drv_clear_rect 0 0 1599 1279"]
        with tempfile.NamedTemporaryFile("w", suffix=".vuv", delete=False) as f:
            f.write("\n".join(lines) + "\n")
            script = f.name
        s = t.open(page_test.served("--paused", script))
        for _ in range(3):   # the session and the state: nothing to show
            s_post = b.execute_script(
                "return fetch('/action?token=' + new URLSearchParams(location.search).get('token'),"
                "{method: 'POST', body: JSON.stringify({do: 'step'})}).then(r => r.status)")
            assert s_post == 200
        t.settle(s)
        line_ms = [timed(b, {"do": "step"}) for _ in range(20)]
        fill_ms, clear_ms = [], []
        for _ in range(10):
            fill_ms.append(timed(b, {"do": "step"}))
            clear_ms.append(timed(b, {"do": "step"}))
        s.stop()
        os.unlink(script)
        rows += [("one line (drv_line)", line_ms), ("full-screen fill (drv_fill_rect)", fill_ms),
                 ("full-screen clear (drv_clear_rect)", clear_ms)]

        # A wheel turn on a corpus drawing: the whole re-plot.
        s = t.open(page_test.served(CORPUS))
        t.wait(lambda: b.find_element(page_test.By.ID, "view").text.startswith("window "), what="the view")
        t.settle(s)
        replot_ms = []
        for k in range(10):
            replot_ms.append(timed(b, {"do": "wheel", "x": 800, "y": 640, "notches": -1 if k % 2 == 0 else 1}))
        if shot:
            canvas = b.find_element(page_test.By.ID, "screen")
            page_test.ActionChains(b).move_to_element_with_offset(canvas, 80, -60).perform()
            time.sleep(0.5)
            t.settle(s)
            b.save_screenshot(shot)
        s.stop()
        rows.append(("re-plot of %s after a wheel turn" % os.path.basename(CORPUS), replot_ms))

        # The scene script at full speed: what the page is sent.
        s = t.open(page_test.served("--paused", os.path.join(ROOT, "bench", "scene", "scene.vuv")))
        t.settle(s)
        v0 = b.execute_script("return [window.vuvView.frames, window.vuvView.bytes, performance.now()]")
        b.find_element(page_test.By.ID, "run").click()
        t.wait(lambda: b.find_element(page_test.By.ID, "status").text == "finished", limit=300, what="finished")
        t.settle(s)
        v1 = b.execute_script("return [window.vuvView.frames, window.vuvView.bytes, performance.now()]")
        s.stop()
    finally:
        b.quit()
    print("%-48s %10s %10s %10s" % ("from the request to the page showing it", "median ms", "min ms", "max ms"))
    for name, ms in rows:
        print("%-48s %10.1f %10.1f %10.1f" % (name, statistics.median(ms), min(ms), max(ms)))
    secs = (v1[2] - v0[2]) / 1000
    print("scene.vuv (34,000 lines) in the page: %.1f s, %d frames (%.1f a second), %.1f MB (%.1f MB a second)" %
          (secs, v1[0] - v0[0], (v1[0] - v0[0]) / secs, (v1[1] - v0[1]) / 1e6, (v1[1] - v0[1]) / 1e6 / secs))


if __name__ == "__main__":
    main()
