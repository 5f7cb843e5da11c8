// SPDX-License-Identifier: MIT
// Makes the page's Modernizr 2.6.2 custom build from the modular development source: keeps
// the chosen feature tests and modules, drops every other one, then minifies the rest.
//
// The source marks each optional module with a pair of comments "/*>>name*/" around every
// piece of it, and writes each feature test as a statement
//     tests['name'] = function() {
//     ...
//     };
// at one fixed indentation. Both are what this build cuts on.
//
// The "load" module is left out: it is the yepnope resource loader, which the development
// source does not carry and no package we install provides. The page never loads anything
// through Modernizr, so nothing is lost.

import { readFile } from 'node:fs/promises';
import { minify } from 'terser';

export const MODERNIZR_VERSION = '2.6.2';

export const FEATURE_TESTS = [
  'fontface', 'borderradius', 'boxshadow', 'opacity', 'rgba', 'textshadow', 'cssanimations',
  'csstransitions', 'applicationcache', 'canvas', 'canvastext', 'draganddrop', 'input',
  'inlinesvg', 'svg', 'svgclippaths', 'touch',
];

export const MODULES = [
  'shiv', 'cssclasses', 'teststyles', 'testprop', 'testallprops', 'hasevent', 'prefixes',
  'domprefixes',
];

// Modules that are not tests of their own but pieces that some tests need.
const TEST_SUPPORT = {
  fontface: ['fontface'],
  input: ['webforms', 'input', 'inputelem'],
  svg: ['ns'],
  inlinesvg: ['ns'],
  svgclippaths: ['ns'],
};

// Tests that run outside the common test loop and so are not written as tests['name'].
const LOOSE_TESTS = new Set(['input']);

const TEST_START = /^    tests\['([A-Za-z0-9]+)'\] = function\(\) \{$/;
const TEST_END = /^    \};$/;
const MARKER = /\/\*>>([a-z0-9]+)\*\//g;

function fail(message) {
  throw new Error(`modernizr-build: ${message}`);
}

function dropTests(source, keep) {
  const lines = source.split('\n');
  const out = [];
  const seen = new Set();
  for (let i = 0; i < lines.length; ++i) {
    const start = TEST_START.exec(lines[i]);
    if (!start) {
      out.push(lines[i]);
      continue;
    }
    const name = start[1].toLowerCase();
    seen.add(name);
    let end = i + 1;
    while (end < lines.length && !TEST_END.test(lines[end])) {
      if (TEST_START.test(lines[end])) fail(`test "${name}" has no end of its own`);
      ++end;
    }
    if (end === lines.length) fail(`test "${name}" runs to the end of the source`);
    if (keep.has(name)) out.push(...lines.slice(i, end + 1));
    i = end;
  }
  for (const name of keep) {
    if (!seen.has(name) && !LOOSE_TESTS.has(name)) fail(`no test "${name}" in the source`);
  }
  return out.join('\n');
}

function moduleNames(source) {
  return new Set([...source.matchAll(MARKER)].map((match) => match[1]));
}

function dropModules(source, keep) {
  let text = source;
  for (const name of moduleNames(source)) {
    const marker = `/*>>${name}*/`;
    const pieces = text.split(marker);
    if (pieces.length % 2 === 0) fail(`module "${name}" has an unpaired marker`);
    if (keep.has(name)) {
      text = pieces.join('');
    } else {
      text = pieces.filter((_, index) => index % 2 === 0).join('');
    }
  }
  return text;
}

function header() {
  const build = [...FEATURE_TESTS, ...MODULES].map((name) => `-${name}`).join('');
  return `/*! Modernizr ${MODERNIZR_VERSION} (Custom Build) | MIT & BSD\n * Build: ${build}\n */\n`;
}

/// The custom build's text, minified, from the development source's text.
export async function buildModernizr(source) {
  if (!source.includes(`Modernizr v${MODERNIZR_VERSION}`)) {
    fail(`the source is not Modernizr ${MODERNIZR_VERSION}`);
  }
  const licence = source.indexOf('*/');
  if (!source.startsWith('/*!') || licence < 0) fail('the source does not open with its licence');
  const body = source.slice(licence + 2);

  const tests = new Set(FEATURE_TESTS);
  const modules = new Set(MODULES);
  for (const test of FEATURE_TESTS) for (const piece of TEST_SUPPORT[test] ?? []) modules.add(piece);
  const present = moduleNames(source);
  for (const name of modules) if (!present.has(name)) fail(`no module "${name}" in the source`);

  const trimmed = dropModules(dropTests(body, tests), modules);
  const result = await minify(trimmed, {
    compress: true,
    mangle: true,
    format: { comments: /^!/, preamble: header().trimEnd() },
  });
  if (!result.code) fail('the minifier produced nothing');
  return `${result.code}\n`;
}

/// The custom build from the development source at `path`.
export async function buildModernizrFile(path) {
  return buildModernizr(await readFile(path, 'utf8'));
}
