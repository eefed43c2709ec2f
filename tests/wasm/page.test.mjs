// The web page in headless Chromium, driven by puppeteer-core, served from a
// loopback server under a path of its own: typing, a shared link, opening a
// file and a folder, the records, links that carry markup, and no request
// leaving the site.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, it} from 'node:test';

const siteDir = process.env.DFN_SITE_DIR;
const require = createRequire(path.join(process.env.DFN_NODE_MODULES, 'index.js'));
const puppeteer = require('puppeteer-core');

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};
const kBase = '/some/folder/';

let server;
let origin;
let browser;
const requests = [];

function serve(request, response) {
  const url = new URL(request.url, 'http://localhost');
  const name = url.pathname === kBase ? 'index.html' : url.pathname.slice(kBase.length);
  const file = path.join(siteDir, name);
  if (!url.pathname.startsWith(kBase) || name.includes('..') || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream'});
  response.end(fs.readFileSync(file));
}

before(async () => {
  server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--disable-gpu', '--no-first-run', '--disable-extensions'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');  // Chromium's sandbox refuses to run as root
  }
  browser = await puppeteer.launch({executablePath: process.env.DFN_CHROMIUM, headless: true, args});
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openPage(fragment = '') {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.setViewport({width: 1100, height: 900});
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(`${origin}${kBase}${fragment}`);
  await page.waitForSelector('.cm-content');
  return page;
}

// Waits until the page shows the result for its current text.
async function result(page) {
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done');
  return page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    faults: [...document.querySelectorAll('#faults li')].map((li) => ({line: li.dataset.line, text: li.textContent})),
  }));
}

// The findings of a folder's check as the page shows them, by file.
function folderFindings(page) {
  return page.$$eval('#folder-findings section', (sections) => sections.map((section) => {
    const items = (list) => [...section.querySelectorAll(`ol.${list} li`)].map((li) =>
      ({line: li.dataset.line, text: li.querySelector('button, span:not(.mark)').textContent}));
    return {file: section.querySelector('h3').textContent, faults: items('faults'), warnings: items('warnings')};
  }));
}

async function typeText(page, text) {
  await page.click('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

const headerInSection = (line, file) =>
  `Section header found while in section or after sectionheader 'A' at line ${line} in file: ${file}`;

describe('the page', () => {
  it('checks the text as it is typed and shows every fault', async () => {
    const page = await openPage();
    await typeText(page, '[A]\n{\nNAME=x\n[B]\n}\n}\n');
    const shown = await result(page);
    assert.deepEqual(shown.status, '2 faults');
    assert.deepEqual(shown.faults.map((f) => f.line), ['4', '6']);
    assert.ok(shown.faults[0].text.includes(headerInSection(3, 'script.dfn')));
    assert.ok(shown.faults[1].text.includes('Section end found before section header at line: 5 in file: script.dfn'));
    await page.waitForSelector('.cm-lint-marker-error');
    await page.screenshot({path: process.env.DFN_SCREENSHOT});
    // Choosing a fault moves the cursor to its line.
    await page.click('#faults li:nth-child(2) button');
    const line = await page.evaluate(() => document.querySelector('.cm-activeLine').textContent);
    assert.equal(line, '}');
    await typeText(page, '[A]\n{\n}\n');
    assert.deepEqual(await result(page), {status: 'No syntax errors', faults: []});
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('checks a large paste, an edit during the check superseding it', async () => {
    const page = await openPage();
    await result(page);
    await page.click('.cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', `${'[A]\n{\nNAME=x\n}\n'.repeat(600000)}}\n`);  // 9 MB
      document.querySelector('.cm-content').dispatchEvent(
          new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    });
    await page.keyboard.down('Control');
    await page.keyboard.press('Home');
    await page.keyboard.up('Control');
    await page.keyboard.type('{\n');
    const shown = await result(page);
    assert.equal(shown.status, '2 faults');
    assert.deepEqual(shown.faults.map((f) => f.line), ['1', '2400002']);
    await page.close();
  });

  it('opens a shared link with its file name and text', async () => {
    const text = '[A]\n{\n[A]\n';
    const page = await openPage(`#path=${encodeURIComponent('items/ü.dfn')}&text=${encodeURIComponent(text)}`);
    const shown = await result(page);
    assert.equal(shown.status, '2 faults');
    assert.ok(shown.faults[0].text.includes(headerInSection(2, 'items/ü.dfn')));
    assert.equal(await page.$eval('#path', (input) => input.value), 'items/ü.dfn');
    await page.close();
  });

  it('shows markup from a link as text and runs none of it', async () => {
    const markup = '<img src=x onerror="window.pwned=1"><script>window.pwned=1</script>';
    const text = `[${markup}\n{\n`;
    const page = await openPage(`#path=${encodeURIComponent(markup)}&text=${encodeURIComponent(text)}`);
    const shown = await result(page);
    assert.equal(shown.status, '2 faults');
    assert.ok(shown.faults[0].text.includes(`in file: ${markup} header was: [${markup}`));
    await page.click('#records-view summary');
    await page.waitForFunction(() => document.getElementById('records-count').textContent !== '');
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval';/);
    assert.equal(await page.$$eval('img, body script', (nodes) => nodes.length), 0);
    await page.close();
  });

  it('checks an opened file as its bytes', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const file = path.join(folder, 'latin.dfn');
    fs.writeFileSync(file, Buffer.from([0x5b, 0xe9, 0x0a]));  // "[é" in Latin-1
    const page = await openPage();
    await result(page);
    const input = await page.$('#open');
    await input.uploadFile(file);
    await page.waitForFunction(() => document.getElementById('path').value === 'latin.dfn');
    const shown = await result(page);
    assert.equal(shown.status, '1 fault');
    assert.ok(shown.faults[0].text.includes('Invalid header found at line: 0 in file: latin.dfn header was: [\u00e9'));
    // A file dropped on the page opens the same way.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([0x7b, 0x0a])], 'dropped.dfn'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    });
    await page.waitForFunction(() => document.getElementById('path').value === 'dropped.dfn');
    const dropped = await result(page);
    assert.ok(dropped.faults[0].text.includes('Section start found before section header at line: 0 in file: dropped.dfn'));
    fs.rmSync(folder, {recursive: true});
    await page.close();
  });

  it('checks a data folder as dfncheck does and opens the faulty file', async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const data = path.join(root, 'data');
    fs.mkdirSync(path.join(data, 'items'), {recursive: true});
    fs.mkdirSync(path.join(data, 'npc'));  // empty: a folder picker leaves it out
    fs.writeFileSync(path.join(data, 'items', 'good.dfn'), '[A]\n{\n}\n');
    fs.writeFileSync(path.join(data, 'items', 'bad.dfn'), '[A]\n{\n}\n}\n');
    const page = await openPage();
    await result(page);
    await page.select('#category', '0');
    const input = await page.$('#folder');
    await input.uploadFile(data);
    await page.waitForFunction(() => !document.getElementById('folder-result').hidden);
    await result(page);
    const fault = 'Section end found before section header at line: 3 in file: data/items/bad.dfn';
    assert.deepEqual(await folderFindings(page),
        [{file: 'data/items/bad.dfn', faults: [{line: '4', text: `Line 4: ${fault}`}], warnings: []}]);
    assert.equal(await page.$eval('#status', (status) => status.textContent), '1 fault');
    // All categories: npc is missing from what the picker gave, and the page says so.
    await page.select('#category', '');
    await page.waitForFunction(() => document.getElementById('folder-notes').textContent !== '');
    const notes = await page.$eval('#folder-notes', (p) => p.textContent);
    assert.match(notes, /data\/npc/);
    await page.click('#folder-findings button');
    await page.waitForFunction(() => document.getElementById('path').value === 'data/items/bad.dfn');
    const shown = await result(page);
    assert.equal(shown.faults[0].line, '4');
    assert.equal(await page.$eval('.cm-activeLineGutter', (gutter) => gutter.textContent), '4');
    fs.rmSync(root, {recursive: true});
    await page.close();
  });

  it('shows the records dfndump loads, with a filter', async () => {
    const page = await openPage(`#text=${encodeURIComponent('[A]\n{\nNAME=x\nID=0x10\n}\n[B]\n{\nZZZ=1\n}\n')}`);
    await result(page);
    await page.click('#records-view summary');
    await page.waitForFunction(() => document.querySelectorAll('#records tbody tr').length === 3);
    const rows = await page.$$eval('#records tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(rows.map((row) => row.slice(0, 3)), [['A', '3', 'NAME'], ['A', '4', 'ID'], ['B', '8', 'ZZZ']]);
    await page.type('#records-filter', 'zzz');
    await page.waitForFunction(() => document.querySelectorAll('#records tbody tr').length === 1);
    assert.equal(await page.$eval('#records-count', (count) => count.textContent), '1 of 3 entries match');
    await page.close();
  });

  it('labels every control', async () => {
    const page = await openPage();
    const unlabelled = await page.$$eval('input, select, button', (controls) => controls.filter((control) =>
      !(control.labels && control.labels.length > 0) && control.textContent.trim() === '' &&
        !control.getAttribute('aria-label')).map((control) => control.outerHTML));
    assert.deepEqual(unlabelled, []);
    await page.close();
  });

  it('fetches nothing from another origin', () => {
    assert.ok(requests.length > 0);
    assert.deepEqual(requests.filter((url) => !url.startsWith(`${origin}/`) && !/^(data|blob):/.test(url)), []);
  });
});
