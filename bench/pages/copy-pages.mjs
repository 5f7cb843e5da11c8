// SPDX-License-Identifier: MIT
// Copies a staged page folder and changes its index.html for a benchmark run:
//
//   node copy-pages.mjs --from DIR --to DIR [--inline-head FILE] [--after-main FILE]
//
// --inline-head  FILE's text goes, as an inline script, first into the page's head, so that it
//                runs before any of the page's own scripts
// --after-main   FILE is copied into the folder and loaded by a script element right after
//                the drawing script's
import { copyFile, cp, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';

const DRAWING_SCRIPT = '<script src="src/js/main.js"></script>';

function fail(message) {
  console.error(`copy-pages: ${message}`);
  process.exit(1);
}

const options = {};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  if (!argv[i].startsWith('--') || i + 1 >= argv.length) fail(`bad argument "${argv[i]}"`);
  options[argv[i].slice(2)] = argv[i + 1];
}
if (!options.from || !options.to) fail('--from and --to are needed');

await rm(options.to, { recursive: true, force: true });
await cp(options.from, options.to, { recursive: true });
const index = path.join(options.to, 'index.html');
let page = await readFile(index, 'utf8');
if (options['inline-head']) {
  if (!page.includes('<head>')) fail('index.html has no <head>');
  const script = await readFile(options['inline-head'], 'utf8');
  page = page.replace('<head>', () => `<head>\n<script>\n${script}</script>`);
}
if (options['after-main']) {
  if (!page.includes(DRAWING_SCRIPT)) fail('index.html does not load src/js/main.js');
  const name = path.basename(options['after-main']);
  await copyFile(options['after-main'], path.join(options.to, name));
  page = page.replace(DRAWING_SCRIPT, () => `${DRAWING_SCRIPT}\n<script src="${name}"></script>`);
}
await writeFile(index, page);
