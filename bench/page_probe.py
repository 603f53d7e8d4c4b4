"""The page-side probe of the window benchmarks: `window.__bench` counts animation frames and
keeps the longest gap between two (and, once `__bench.start` is set, every gap over 100 ms), and
asks the shell a trivial command (is_model_loaded) every 50 ms, keeping the longest round trip:
how long the shell's main thread kept the page waiting. It also keeps the page's longest
event-loop stall (`maxLag`): a 10 ms timer that fires late was held up by script, layout or a
synchronous image decode on the page's own thread. Under Xvfb the web view composites in
software, so on a loaded machine animation frames come irregularly even from an idle page; the
stall is the figure that does not depend on that. Runs until `__bench.running` is false.
A script that uses it appends its own parts and `return true;`."""

FRAMES_AND_CALLS = """
window.__bench = {frames: 0, maxFrameGap: 0, maxCall: 0, calls: 0, clicks: [], gaps: [], running: true,
                  maxLag: 0, lags: []};
let last = performance.now();
const tick = (t) => {
  const b = window.__bench;
  // Once `start` is set, only the part of a gap after it counts.
  const from = b.start === undefined ? last : Math.max(last, b.start);
  if (t > from) b.maxFrameGap = Math.max(b.maxFrameGap, t - from);
  if (t - from > 100 && b.start !== undefined) b.gaps.push([Math.round(from - b.start), Math.round(t - from)]);
  last = t;
  b.frames++;
  if (b.running) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
(async () => {
  let due = performance.now() + 10;
  while (window.__bench.running) {
    await new Promise((r) => setTimeout(r, 10));
    const now = performance.now();
    const b = window.__bench;
    const lag = now - due;
    if (b.start !== undefined && now >= b.start) {
      b.maxLag = Math.max(b.maxLag, lag);
      if (lag > 100) b.lags.push([Math.round(due - b.start), Math.round(lag)]);
    }
    due = now + 10;
  }
})();
(async () => {
  while (window.__bench.running) {
    const t0 = performance.now();
    await window.__QUORV_SHELL__.invoke('is_model_loaded', {});
    const b = window.__bench;
    b.maxCall = Math.max(b.maxCall, performance.now() - t0);
    b.calls++;
    await new Promise((r) => setTimeout(r, 50));
  }
})();
"""
