import { readFileSync } from 'node:fs';
import { renderToStaticMarkup } from 'react-dom/server';
import { expect, it } from 'vitest';
import { Splash } from './Splash';

// The page carries the splash in its static HTML, so that the window's first frame shows it
// before the script has run; the script's own splash then takes its place unchanged.
it('the static splash of the page is the one the interface draws', () => {
  const page = readFileSync(new URL('../../index.html', import.meta.url), 'utf8');
  const root = /<div id="root">([\s\S]*?)<\/div>\s*<script/.exec(page);
  expect(root).not.toBeNull();
  const markup = (html: string) => html.replace(/>\s+</g, '><').trim();
  expect(markup(root![1])).toBe(renderToStaticMarkup(<Splash />));
});
