"""The page as a user finds things in it (visible texts, titles), and helpers that run in it."""

# The task list's rows.
ROWS = "//ul[@aria-label='图片列表']/li"
ESCAPE = "\ue00c"  # WebDriver's key code of Escape


def dialog_shown(driver):
    """Whether a dialog is in the page, asked in the page: an element list fetched while a
    dialog is leaving can go stale."""
    return driver.execute("return document.querySelector('[role=dialog]') !== null;")


def by_text(text, tag="*"):
    """XPath of the innermost elements whose own text, spaces trimmed, is `text`."""
    return f"//{tag}[normalize-space(text())={xpath_literal(text)}]"


def by_title(title, tag="*"):
    return f"//{tag}[@title={xpath_literal(title)} or @aria-label={xpath_literal(title)}]"


def xpath_literal(text):
    if '"' not in text:
        return f'"{text}"'
    if "'" not in text:
        return f"'{text}'"
    parts = text.split('"')
    return "concat(" + ", '\"', ".join(f'"{p}"' for p in parts) + ")"


# Page-side helpers, put before every script that reads pixels.
PIXELS_JS = r"""
const E2E = window.__QUORV_E2E__;
const store = E2E.store;
async function decode(url) {
  const img = new Image();
  img.src = url;
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const ctx = c.getContext('2d', {willReadFrequently: true});
  ctx.drawImage(img, 0, 0);
  return {w: c.width, h: c.height, data: ctx.getImageData(0, 0, c.width, c.height).data};
}
function at(p, x, y) { const i = (y * p.w + x) * 4; return Array.from(p.data.slice(i, i + 4)); }
// The view redraws on the next animation frames (about 30 a second under Xvfb).
async function frames(n = 3) { for (let i = 0; i < n; i++) await new Promise(r => requestAnimationFrame(r)); }
function viewCanvas() { return document.querySelector('[data-testid=preview-view] canvas'); }
function viewPixels() {
  const c = viewCanvas();
  const ctx = c.getContext('2d', {willReadFrequently: true});
  return {w: c.width, h: c.height, data: ctx.getImageData(0, 0, c.width, c.height).data};
}
async function readFile(path) {
  return await window.__QUORV_SHELL__.invoke('read_file_as_data_url', {path});
}
// Pixels of two pictures that differ: alpha exactly, colour by more than `tol` levels once
// weighted by alpha (what a pixel adds when composited). Unweighted, a faint edge pixel's
// colour depends on how it was premultiplied: the web view's PNG decoder truncates where a
// canvas rounds, 195 against 203 at alpha 34, both 26.5 levels of green on screen.
function differences(a, b, tol) {
  if (a.w !== b.w || a.h !== b.h) return -1;
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    const al = a.data[i + 3];
    if (al !== b.data[i + 3]) { n++; continue; }
    for (let k = 0; k < 3; k++) {
      if (Math.abs(a.data[i + k] - b.data[i + k]) * al / 255 > tol) { n++; break; }
    }
  }
  return n;
}
"""
