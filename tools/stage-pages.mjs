// SPDX-License-Identifier: MIT
// Lays out the complete page folder in the build tree: the project's own page files as they
// are, plus the files made or taken from packages when the program is built (jQuery, the
// Modernizr build and the pictures). The page table is generated from the result.
//
//   node stage-pages.mjs --pages DIR --modernizr FILE --icons DIR --out DIR
//   node stage-pages.mjs --pages DIR --modernizr FILE --icons DIR --list
//
// --pages      the project's page folder
// --modernizr  the Modernizr development source
// --icons      an icon theme's 32x32 folder, searched for the pictures by name
// --out        the folder to fill; emptied first, so a file dropped from --pages goes too
// --list       write, instead, one line per file that staging reads besides the page folder
//              ("input PATH") and per file that it adds to it ("output PATH")

import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { buildModernizrFile } from './modernizr-build.mjs';

const JQUERY_KEY = 'src/js/jquery-2.0.0.min.js';
const MODERNIZR_KEY = 'src/js/modernizr.js';
const PICTURE_FOLDER = 'src/img';
const PICTURE_SIZE = 32;
const PICTURES = [
  'document-new', 'document-save-as', 'emblem-favorite', 'emblem-important', 'emblem-system',
  'emblem-unreadable', 'face-monkey', 'image-x-generic', 'mail-forward', 'media-floppy',
  'preferences-desktop-wallpaper', 'user-trash-full', 'window-new',
];

function fail(message) {
  console.error(`stage-pages: ${message}`);
  process.exit(1);
}

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i];
    if (name === '--list') {
      options.list = true;
    } else if (name.startsWith('--') && i + 1 < argv.length) {
      options[name.slice(2)] = argv[++i];
    } else {
      fail(`bad argument "${name}"`);
    }
  }
  for (const name of ['pages', 'modernizr', 'icons', ...(options.list ? [] : ['out'])]) {
    if (!options[name]) fail(`--${name} is missing`);
  }
  return options;
}

// Every file under `root`, as "/"-separated paths relative to it, in byte order.
async function listFiles(root, folder = '') {
  const entries = await readdir(path.join(root, folder), { withFileTypes: true });
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const files = [];
  for (const entry of entries) {
    const relative = folder ? `${folder}/${entry.name}` : entry.name;
    if (entry.isDirectory()) files.push(...(await listFiles(root, relative)));
    else if (entry.isFile()) files.push(relative);
  }
  return files;
}

// Width, height, bit depth and colour type from a PNG's header chunk, or null.
function pngHeader(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 33 || !bytes.subarray(0, 8).equals(signature)) return null;
  if (bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
  return {
    width: bytes.readUInt32BE(16),
    height: bytes.readUInt32BE(20),
    depth: bytes[24],
    colourType: bytes[25],
  };
}

function isPicture(bytes) {
  const header = pngHeader(bytes);
  const rgba = 6;
  return header !== null && header.width === PICTURE_SIZE && header.height === PICTURE_SIZE &&
         header.depth === 8 && header.colourType === rgba;
}

async function stagePicture(source, target) {
  if (isPicture(await readFile(source))) {
    await copyFile(source, target);
    return;
  }
  const size = `${PICTURE_SIZE}x${PICTURE_SIZE}`;
  execFileSync('convert', [source, '-background', 'none', '-resize', `${size}!`, '-depth', '8',
                           `PNG32:${target}`]);
  if (!isPicture(await readFile(target))) fail(`${source} did not become a ${size} RGBA PNG`);
}

// What staging adds to the page folder: [page path, source file, how to write it].
async function plan(options) {
  const require = createRequire(import.meta.url);
  let jquery;
  try {
    jquery = require.resolve('jquery/dist/jquery.min.js');
  } catch {
    fail('jQuery is not installed; run scripts/install-deps');
  }
  const themeFiles = await listFiles(options.icons);
  const pictures = PICTURES.map((name) => {
    const matches = themeFiles.filter((file) => path.basename(file) === `${name}.png`);
    if (matches.length !== 1) fail(`expected one ${name}.png under ${options.icons}, found ${matches.length}`);
    const source = path.join(options.icons, matches[0]);
    return [`${PICTURE_FOLDER}/${name}.png`, source, (target) => stagePicture(source, target)];
  });
  return [
    [JQUERY_KEY, jquery, (target) => copyFile(jquery, target)],
    [MODERNIZR_KEY, options.modernizr,
     async (target) => writeFile(target, await buildModernizrFile(options.modernizr))],
    ...pictures,
  ];
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const steps = await plan(options);
  if (options.list) {
    for (const [, source] of steps) console.log(`input ${source}`);
    for (const [file] of steps) console.log(`output ${file}`);
    return;
  }

  const pageFiles = await listFiles(options.pages);
  for (const [file] of steps) {
    if (pageFiles.includes(file)) fail(`${file} is made when building; remove it from the page folder`);
  }
  await rm(options.out, { recursive: true, force: true });
  const place = async (file, write) => {
    const target = path.join(options.out, file);
    await mkdir(path.dirname(target), { recursive: true });
    await write(target);
  };
  for (const file of pageFiles) {
    await place(file, (target) => copyFile(path.join(options.pages, file), target));
  }
  for (const [file, , write] of steps) await place(file, write);
}

main().catch((error) => fail(error.message));
