// The WebAssembly module and the web page against their targets:
//   check() of a 10 MB document      at most 2x native `dfncheck` on the same file
//   the whole site, gzip -9          at most 500 KB
//   the page's first result          within 1 s of loading from loopback
// Run through the wasm build's target: cmake --build --preset wasm --target dfn_wasm_bench
// (after the release build, whose dfncheck is the native one). Prints the
// numbers, the median of several rounds each, and whether each target is met.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const siteDir = process.env.DFN_SITE_DIR;
const native = process.env.DFN_NATIVE_DFNCHECK;
const rounds = Number(process.env.DFN_BENCH_ROUNDS || 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A fault-free document of about `bytes` bytes: sections of known and unknown
// keys, number pairs, comments, blank lines, a tenth of the lines with CRLF.
function makeDocument(bytes) {
  const keys = ['NAME', 'ID', 'WEIGHT', 'COLOR', 'name', 'Value', 'SPEED', 'DAMAGE', 'CUSTOMKEY', 'HP'];
  const parts = [];
  let size = 0;
  let seed = 12345;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed;
  };
  for (let section = 0; size < bytes; ++section) {
    const lines = [`// section ${section}`, `[Item ${section}]`, '{'];
    const count = 4 + (random() % 12);
    for (let i = 0; i < count; ++i) {
      const key = keys[random() % keys.length];
      const value = random() % 3 === 0 ? `0x${(random() % 65536).toString(16)} ${random() % 100}` :
        random() % 2 === 0 ? String(random() % 100000) : `some text ${random() % 1000}`;
      lines.push(`${random() % 4 === 0 ? '  ' : ''}${key}=${value}${random() % 5 === 0 ? ' // note' : ''}`);
    }
    lines.push('}', '');
    const text = lines.map((line) => line + (random() % 10 === 0 ? '\r\n' : '\n')).join('');
    parts.push(text);
    size += text.length;
  }
  return Buffer.from(parts.join(''));
}

async function checkTimes() {
  const {load} = await import(path.join(siteDir, 'dfn.js'));
  const dfn = await load();
  const document = makeDocument(10_000_000);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-bench-')), 'big.dfn');
  fs.writeFileSync(file, document);
  const bytes = new Uint8Array(document);
  if (dfn.check(bytes, {path: file}).length !== 0) throw new Error('the document has faults');
  const nativeTimes = [];
  const moduleTimes = [];
  for (let round = 0; round < rounds; ++round) {
    let start = process.hrtime.bigint();
    const result = spawnSync(native, [file]);
    nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (result.status !== 0) throw new Error(`native dfncheck failed: ${result.stderr}`);
    start = process.hrtime.bigint();
    dfn.check(bytes, {path: file});
    moduleTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  fs.rmSync(path.dirname(file), {recursive: true});
  return {mb: document.length / 1e6, native: median(nativeTimes), module: median(moduleTimes)};
}

function siteSize() {
  let total = 0;
  const files = [];
  for (const name of fs.readdirSync(siteDir).sort()) {
    const size = zlib.gzipSync(fs.readFileSync(path.join(siteDir, name)), {level: 9}).length;
    files.push(`${name} ${(size / 1000).toFixed(1)} KB`);
    total += size;
  }
  return {total, files};
}

async function firstResult() {
  const require = createRequire(path.join(process.env.DFN_NODE_MODULES, 'index.js'));
  const puppeteer = require('puppeteer-core');
  const server = http.createServer((request, response) => {
    const name = request.url.split(/[?#]/)[0] === '/' ? 'index.html' : request.url.slice(1).split(/[?#]/)[0];
    const file = path.join(siteDir, name);
    if (name.includes('..') || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};
    response.writeHead(200, {'Content-Type': types[path.extname(name)] ?? 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const args = ['--disable-gpu'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.DFN_CHROMIUM, headless: true, args});
  const times = [];
  try {
    for (let round = 0; round < rounds; ++round) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(() => {
        new MutationObserver((_, observer) => {
          const status = document.getElementById('status');
          if (status && status.dataset.state === 'done') {
            window.firstResult = performance.now();
            observer.disconnect();
          }
        }).observe(document, {subtree: true, childList: true, attributes: true});
      });
      await page.goto(`http://127.0.0.1:${server.address().port}/`);
      await page.waitForFunction(() => window.firstResult !== undefined);
      times.push(await page.evaluate(() => window.firstResult));
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  return median(times);
}

const verdict = (ok) => (ok ? 'met' : 'NOT MET');
const check = await checkTimes();
const ratio = check.module / check.native;
console.log(`check() of ${check.mb.toFixed(1)} MB: ${check.module.toFixed(1)} ms, native dfncheck ` +
            `${check.native.toFixed(1)} ms: ${ratio.toFixed(2)}x (target 2x: ${verdict(ratio <= 2)})`);
const site = siteSize();
console.log(`site, gzip -9: ${(site.total / 1000).toFixed(1)} KB (${site.files.join(', ')}) ` +
            `(target 500 KB: ${verdict(site.total <= 500_000)})`);
const first = await firstResult();
console.log(`first result after loading: ${first.toFixed(0)} ms (target 1000 ms: ${verdict(first <= 1000)})`);
