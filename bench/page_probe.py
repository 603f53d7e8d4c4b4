"""The page-side probe of the window benchmarks: `window.__bench` counts animation frames and
keeps the longest gap between two (and, once `__bench.start` is set, every gap over 100 ms), and
asks the shell a trivial command (is_model_loaded) every 50 ms, keeping the longest round trip:
how long the shell's main thread kept the page waiting. Runs until `__bench.running` is false.
A script that uses it appends its own parts and `return true;`."""

FRAMES_AND_CALLS = """
window.__bench = {frames: 0, maxFrameGap: 0, maxCall: 0, calls: 0, clicks: [], gaps: [], running: true};
let last = performance.now();
const tick = (t) => {
  const b = window.__bench;
  b.maxFrameGap = Math.max(b.maxFrameGap, t - last);
  if (t - last > 100 && b.start !== undefined) b.gaps.push([Math.round(last - b.start), Math.round(t - last)]);
  last = t;
  b.frames++;
  if (b.running) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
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
