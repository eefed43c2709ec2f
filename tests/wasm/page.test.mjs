// The web page in headless Chromium, driven by puppeteer-core, served from a
// loopback server under a path of its own: typing, a shared link, opening a
// file and a folder (picked or dropped), the rule a file is read under, the
// records, the layout of a narrow window, links that carry markup, and no
// request leaving the site.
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

async function openPage(fragment = '', width = 1100) {
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  await page.setViewport({width, height: 900});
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

// The same with the warnings, each as its mark and its text.
async function resultWithWarnings(page) {
  const shown = await result(page);
  shown.warnings = await page.$$eval('#warnings li', (items) => items.map((li) => ({
    line: li.dataset.line, mark: li.querySelector('.mark')?.textContent, text: li.querySelector('a').textContent,
  })));
  return shown;
}

// Waits until the folder's check is done; its verdict as {text, verdict}.
async function folderVerdict(page) {
  await page.waitForFunction(() => document.getElementById('folder-status').dataset.state === 'done');
  return page.$eval('#folder-status', (status) => ({text: status.textContent, verdict: status.className}));
}

// The findings of a folder's check as the page shows them, by file: a
// finding of a file given is a link, one of no file plain text.
function folderFindings(page) {
  return page.$$eval('#folder-findings section', (sections) => sections.map((section) => {
    const items = (list) => [...section.querySelectorAll(`ol.${list} li`)].map((li) =>
      ({line: li.dataset.line, text: li.querySelector('a, span:not(.mark)').textContent}));
    return {file: section.querySelector('h3').textContent, faults: items('faults'), warnings: items('warnings')};
  }));
}

// The rows of the records table, each as its cells' texts.
const recordRows = (page) => page.$$eval('#records tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));

// Opens the records view and waits for `count` rows.
async function openRecords(page, count) {
  await page.click('#records-view summary');
  await page.waitForFunction((n) => document.querySelectorAll('#records tbody tr').length === n, {}, count);
}

// Makes the files of `tree` (path below `root` -> text) with their folders.
function makeTree(root, tree) {
  for (const [name, text] of Object.entries(tree)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), {recursive: true});
    fs.writeFileSync(path.join(root, name), text);
  }
}

// Gives the folder `data` to the page's folder picker and waits for its
// check; the paths of the files as the picker lists them, which is the order
// the check walks them in.
async function pickFolder(page, data) {
  await (await page.$('#folder')).uploadFile(data);
  await page.waitForFunction(() => !document.getElementById('folder-result').hidden);
  await folderVerdict(page);
  return page.$eval('#folder', (input) => [...input.files].map((file) => file.webkitRelativePath));
}

// Sets the codes the warnings are limited to, as if pasted.
function limitWarnings(page, codes) {
  return page.$eval('#warning-codes', (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('input'));
  }, codes);
}

const verdictShown = (page) => page.$eval('#status', (status) => ({text: status.textContent, verdict: status.className}));
const folderVerdictShown = (page) =>
  page.$eval('#folder-status', (status) => ({text: status.textContent, verdict: status.className}));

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
    assert.deepEqual(shown, {status: '2 faults', faults: [
      {line: '4', text: `Line 4: ${headerInSection(3, 'script.dfn')}`},
      {line: '6', text: 'Line 6: Section end found before section header at line: 5 in file: script.dfn'}]});
    await page.waitForSelector('.cm-lint-marker-error');
    // Choosing a fault moves the cursor to its line (line 5 reads "}" too).
    await page.click('#faults li:nth-child(2) a');
    assert.equal(await page.$eval('.cm-activeLineGutter', (gutter) => gutter.textContent), '6');
    await typeText(page, '[A]\n{\n}\n');
    assert.deepEqual(await result(page), {status: 'No syntax errors', faults: []});
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('opens on a clean example and says how to make a fault', async () => {
    const page = await openPage();
    assert.deepEqual(await result(page), {status: 'No syntax errors', faults: []});
    assert.deepEqual(await verdictShown(page), {text: 'No syntax errors', verdict: 'clean'});
    assert.deepEqual(await page.$$eval('#warnings li', (items) => items.length), 0);
    const hint = () => page.$eval('#hint', (p) => (p.hidden ? null : p.textContent));
    assert.equal(await hint(), 'This example has no fault. To see one, delete the “}” on line 6, ' +
        'which closes the first section: the next header then lies inside it.');
    // As the hint says: line 6's "}" gone, the header of line 8 is inside the first section.
    await page.click('.cm-content');
    await page.evaluate(() => {
      const line = [...document.querySelectorAll('.cm-line')][5];
      getSelection().collapse(line.firstChild.firstChild ?? line.firstChild, 1);
    });
    await page.keyboard.press('Backspace');
    assert.deepEqual(await resultWithWarnings(page), {status: '1 fault, 1 warning', faults: [{line: '8', text:
      "Line 8: Section header found while in section or after sectionheader 'Dagger' at line 7 in file: script.dfn"}],
    warnings: [{line: '9', mark: 'Warning',
      text: 'Line 9: Section \'Dagger\' opened at line 2 dropped with its entries by a second "{" (end it with "}" first)'}]});
    assert.equal(await hint(), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('reads the text under the rule of the category chosen', async () => {
    const text = '[A]\n{\nWEIGHT=\nNAME=x\nFLAG\n}\n';
    const page = await openPage(`#path=a.dfn&text=${encodeURIComponent(text)}`);
    const rules = await page.$$eval('#rule option', (options) => options.map((option) => option.textContent));
    assert.equal(rules.length, 25);
    assert.deepEqual([rules[0], rules[1], rules[2], rules[24]],
        ['a file alone (plain rule)', 'a file in items/', 'a file in npc/', 'a file in maps/']);
    const noEquals = {line: '5', mark: 'Warning',
      text: 'Line 5: Line without "=" loaded as the key \'FLAG\' with an empty value (write key=value)'};
    const dropped = (line, key) => ({line: String(line), mark: 'Warning',
      text: `Line ${line}: Entry '${key}' without a value not loaded (in this category only flag keys load without one)`});
    assert.deepEqual(await resultWithWarnings(page), {status: 'No syntax errors, 1 warning', faults: [], warnings: [noEquals]});
    await openRecords(page, 3);
    assert.deepEqual((await recordRows(page)).map((row) => row.slice(0, 5)),
        [['a.dfn', 'none', 'A', '3', 'WEIGHT'], ['a.dfn', 'none', 'A', '4', 'NAME'], ['a.dfn', 'none', 'A', '5', 'FLAG']]);
    // The item rule drops the entries without a value: the records lose them too.
    await page.select('#rule', '0');
    assert.deepEqual(await resultWithWarnings(page),
        {status: 'No syntax errors, 2 warnings', faults: [], warnings: [dropped(3, 'WEIGHT'), dropped(5, 'FLAG')]});
    await page.waitForFunction(() => document.querySelectorAll('#records tbody tr').length === 1);
    assert.deepEqual((await recordRows(page)).map((row) => row.slice(0, 5)), [['a.dfn', 'items', 'A', '4', 'NAME']]);
    // A shared link carries the rule.
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('share-note').textContent !== '');
    const link = await page.evaluate(() => location.hash);
    assert.equal(link, `#path=a.dfn&category=items&text=${encodeURIComponent(text)}`);
    const again = await openPage(link);
    assert.equal(await again.$eval('#rule', (rule) => rule.value), '0');
    assert.equal((await resultWithWarnings(again)).warnings.length, 2);
    await again.close();
    await page.close();
  });

  it('fits a window 400 pixels wide: each number on its finding\'s first line, the headings whole', async () => {
    const text = '[A]\n{\nNAME=x\n[B]\n}\n}\nOUTPUT=http://x\n';
    const page = await openPage(`#path=${encodeURIComponent('items/a long name.dfn')}&text=${encodeURIComponent(text)}`, 400);
    const shown = await resultWithWarnings(page);
    assert.equal(shown.status, '2 faults, 1 warning');
    // The top of each item's number, as the browser lays out its marker, and
    // the top of the first and the last line of the item's link.
    const session = await page.createCDPSession();
    const {root} = await session.send('DOM.getDocument', {depth: -1, pierce: true});
    const items = [];
    const walk = (node) => {
      if (node.localName === 'li') items.push(node);
      (node.children ?? []).forEach(walk);
    };
    walk(root);
    assert.equal(items.length, 3);
    const markerTops = [];
    for (const item of items) {
      const marker = item.pseudoElements?.find((pseudo) => pseudo.pseudoType === 'marker');
      assert.ok(marker, 'a list item without its number');
      const {model} = await session.send('DOM.getBoxModel', {nodeId: marker.nodeId});
      markerTops.push(model.content[1]);
    }
    const lineTops = await page.$$eval('#faults li a, #warnings li a', (links) => links.map((link) => {
      const range = document.createRange();
      range.selectNodeContents(link);
      const rects = [...range.getClientRects()];
      return {first: rects[0].top, last: rects[rects.length - 1].top, height: rects[0].height};
    }));
    lineTops.forEach((tops, index) => {
      assert.ok(tops.last - tops.first >= tops.height, `finding ${index} wraps`);
      assert.ok(Math.abs(markerTops[index] - tops.first) < tops.height / 2,
          `number ${index} at ${markerTops[index]}, its finding's first line at ${tops.first}`);
    });
    // Nothing is wider than the window; the records table scrolls sideways,
    // and each heading is whole.
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 400);
    await openRecords(page, 0);
    const table = await page.$eval('.table-wrap', (wrap) => {
      const headings = [...wrap.querySelectorAll('th')];
      const whole = headings.filter((th) => th.scrollWidth <= th.clientWidth).length;
      const scrolls = getComputedStyle(wrap).overflowX === 'auto' && wrap.scrollWidth > wrap.clientWidth;
      wrap.scrollLeft = wrap.scrollWidth;
      const last = headings[headings.length - 1].getBoundingClientRect();
      const edge = wrap.getBoundingClientRect().right;
      return {headings: headings.length, whole, scrolls, lastShown: last.right <= edge + 0.5 && last.left >= 0};
    });
    assert.deepEqual(table, {headings: 9, whole: 9, scrolls: true, lastShown: true});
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
    // Every section but the last is replaced by the next: the first thousand warnings are listed.
    assert.equal(shown.status, '2 faults, 599999 warnings');
    assert.deepEqual(shown.faults.map((f) => f.line), ['1', '2400002']);
    const warnings = await page.$$eval('#warnings li', (items) => items.map((li) => li.textContent));
    assert.equal(warnings.length, 1001);
    assert.equal(warnings[0], "Warning Line 3: Section 'A' replaced by the one opened at line 6 in file: script.dfn");
    assert.equal(warnings[1000], 'and 598999 more warnings');
    await page.close();
  });

  it('opens a shared link with its file name and text', async () => {
    const text = '[A]\n{\n[A]\n';
    const page = await openPage(`#path=${encodeURIComponent('items/ü.dfn')}&text=${encodeURIComponent(text)}`);
    const shown = await result(page);
    assert.deepEqual(shown, {status: '2 faults', faults: [
      {line: '3', text: `Line 3: ${headerInSection(2, 'items/ü.dfn')}`},
      {line: '2', text: 'Line 2: End of file before closing section found: items/ü.dfn'}]});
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
    assert.deepEqual(shown, {status: '1 fault',
      faults: [{line: '1', text: 'Line 1: Invalid header found at line: 0 in file: latin.dfn header was: [\u00e9'}]});
    // A file dropped on the page opens the same way.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array([0x7b, 0x0a])], 'dropped.dfn'));
      document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
    });
    await page.waitForFunction(() => document.getElementById('path').value === 'dropped.dfn');
    assert.deepEqual(await result(page), {status: '1 fault',
      faults: [{line: '1', text: 'Line 1: Section start found before section header at line: 0 in file: dropped.dfn'}]});
    fs.rmSync(folder, {recursive: true});
    await page.close();
  });

  it('checks a data folder as dfncheck does, apart from the text, and opens the faulty file under its rule', async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const data = path.join(root, 'data');
    makeTree(data, {'items/good.dfn': '[B]\n{\nNAME=b\n}\n', 'items/bad.dfn': '[A]\n{\nWEIGHT=\n}\n}\n'});
    fs.mkdirSync(path.join(data, 'npc'));  // empty: a folder picker leaves it out
    const page = await openPage();
    await result(page);
    await page.select('#category', '0');
    await pickFolder(page, data);
    const fault = 'Section end found before section header at line: 4 in file: data/items/bad.dfn';
    const dropped = "Entry 'WEIGHT' without a value not loaded (in this category only flag keys load without one)";
    assert.deepEqual(await folderFindings(page), [{file: 'data/items/bad.dfn',
      faults: [{line: '5', text: `Line 5: ${fault}`}], warnings: [{line: '3', text: `Line 3: ${dropped}`}]}]);
    // The folder's verdict is its own, under a heading of its own; the text's stays the example's.
    assert.deepEqual(await folderVerdictShown(page), {text: '1 fault, 1 warning', verdict: 'faulty'});
    assert.deepEqual(await verdictShown(page), {text: 'No syntax errors', verdict: 'clean'});
    assert.deepEqual(await page.evaluate(() => ['status', 'folder-status'].map((id) =>
      document.getElementById(id).closest('section').querySelector('h2').textContent)),
    ['The file in the editor', 'Data folder: data']);
    // All categories: npc is missing from what the picker gave, and the page says so.
    await page.select('#category', '');
    await page.waitForFunction(() => document.getElementById('folder-notes').textContent !== '');
    const notes = await page.$eval('#folder-notes', (p) => p.textContent);
    assert.match(notes, /data\/npc/);
    // A finding is a link: followed, it opens the file at its line, read as a file of its folder.
    assert.equal(await page.$eval('#folder-findings li a', (link) => link.getAttribute('href')), '#line-5');
    await page.click('#folder-findings li a');
    await page.waitForFunction(() => document.getElementById('path').value === 'data/items/bad.dfn');
    assert.deepEqual(await resultWithWarnings(page), {status: '1 fault, 1 warning',
      faults: [{line: '5', text: `Line 5: ${fault}`}], warnings: [{line: '3', mark: 'Warning', text: `Line 3: ${dropped}`}]});
    assert.equal(await page.$eval('#rule', (rule) => rule.selectedOptions[0].textContent), 'a file in items/');
    assert.equal(await page.$eval('.cm-activeLineGutter', (gutter) => gutter.textContent), '5');
    assert.equal(await page.evaluate(() => location.hash), '');
    fs.rmSync(root, {recursive: true});
    await page.close();
  });

  it('checks a folder dropped on the page, its empty folders included', async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const data = path.join(root, 'data');
    const page = await openPage();
    await result(page);
    const folders = await page.$$eval('#category option', (options) =>
      options.filter((option) => option.value !== '').map((option) => option.textContent.split(': ')[1]));
    for (const folder of folders) {
      fs.mkdirSync(path.join(data, folder), {recursive: true});  // empty, but for items
    }
    makeTree(data, {'items/sub/a.dfn': '[A]\n{\nWEIGHT=\nNAME=a\n}\n', 'npc/b.dfn': '[B]\n{\nNAME=b\n}\n'});
    // The DevTools protocol's drag events carry the folder as the system's file manager does.
    const session = await page.createCDPSession();
    const dragged = {items: [], files: [data], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await session.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data: dragged});
    }
    assert.deepEqual(await folderVerdict(page), {text: 'No syntax errors, 1 warning', verdict: 'clean'});
    const dropped = "Entry 'WEIGHT' without a value not loaded (in this category only flag keys load without one)";
    assert.deepEqual(await folderFindings(page),
        [{file: 'data/items/sub/a.dfn', faults: [], warnings: [{line: '3', text: `Line 3: ${dropped}`}]}]);
    assert.equal(await page.$eval('#folder-notes', (notes) => notes.textContent), '');
    assert.equal(await page.$eval('#folder-name', (name) => name.textContent), ': data');
    // The records are the folder's, each with its file and its category.
    await openRecords(page, 2);
    assert.deepEqual(await recordRows(page), [
      ['data/items/sub/a.dfn', 'items', 'A', '4', 'NAME', 'NAME (115)', 'a', 'a', '0'],
      ['data/npc/b.dfn', 'npc', 'B', '3', 'NAME', 'NAME (115)', 'b', 'b', '0']]);
    assert.equal(await page.$eval('#records-source', (source) => source.textContent), 'of the folder data');
    assert.deepEqual(page.errors, []);
    fs.rmSync(root, {recursive: true});
    await page.close();
  });

  it('shows the records dfndump loads, with a filter', async () => {
    const page = await openPage(`#text=${encodeURIComponent('[A]\n{\nNAME=x\nID=0x10\n}\n[B]\n{\nZZZ=1\n}\n')}`);
    await result(page);
    await openRecords(page, 3);
    const rows = await recordRows(page);
    assert.deepEqual(rows.map((row) => row.slice(0, 5)), [['script.dfn', 'none', 'A', '3', 'NAME'],
      ['script.dfn', 'none', 'A', '4', 'ID'], ['script.dfn', 'none', 'B', '8', 'ZZZ']]);
    assert.equal(await page.$eval('#records-source', (source) => source.textContent), 'of script.dfn');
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

describe('the page with warnings', () => {
  const shownWarning = (line, message) => ({line: String(line), mark: 'Warning', text: `Line ${line}: ${message}`});
  const typed = {
    clean: '[A]\n{\nOUTPUT=http://x\n}\n',
    faulty: '[A]\n{\nOUTPUT=http://x\n}\n}\n',
    many: '[A]\n{\nOUTPUT=http://x\n    \n}\n}\n[B\n\n[C]\n',
  };
  const value = 'Value cut at "//", which starts a comment even inside a value: loaded as \'http:\'';
  const blank = 'Line of blanks loaded as an entry with a blank key (remove the blanks, also those before a comment)';
  const header = 'Header \'C\' not loaded: the file ends before its "{" (open the section or remove it)';

  it('lists the warnings below the faults, marked apart, and counts them in the verdict', async () => {
    const page = await openPage();
    await typeText(page, typed.clean);
    assert.deepEqual(await resultWithWarnings(page),
        {status: 'No syntax errors, 1 warning', faults: [], warnings: [shownWarning(3, value)]});
    await page.waitForSelector('.cm-lint-marker-warning');
    assert.equal(await page.$('.cm-lint-marker-error'), null);
    await typeText(page, typed.faulty);
    const faulty = await resultWithWarnings(page);
    assert.equal(faulty.status, '1 fault, 1 warning');
    assert.deepEqual(faulty.faults.map((f) => f.line), ['5']);
    assert.deepEqual(faulty.warnings, [shownWarning(3, value)]);
    // Typing would indent the blank line: the link brings the text as it is.
    await page.evaluate((text) => {
      location.hash = `#text=${encodeURIComponent(text)}`;
    }, typed.many);
    const many = await resultWithWarnings(page);
    assert.equal(many.status, '2 faults, 3 warnings');
    assert.deepEqual(many.faults.map((f) => f.line), ['6', '7']);
    assert.deepEqual(many.warnings, [shownWarning(3, value), shownWarning(4, blank), shownWarning(9, header)]);
    await page.waitForSelector('.cm-lint-marker-warning');
    await page.screenshot({path: process.env.DFN_SCREENSHOT});
    // Choosing a warning moves the cursor to its line.
    await page.click('#warnings li:nth-child(3) a');
    assert.equal(await page.$eval('.cm-activeLineGutter', (gutter) => gutter.textContent), '9');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it('turns warnings off, or limits them to the codes typed', async () => {
    const page = await openPage(`#text=${encodeURIComponent(typed.many)}`);
    assert.equal((await resultWithWarnings(page)).warnings.length, 3);
    await page.click('#warnings-on');
    assert.deepEqual(await resultWithWarnings(page), {status: '2 faults', faults: (await result(page)).faults, warnings: []});
    await page.click('#warnings-on');
    await page.type('#warning-codes', 'blank-key, header-not-opened');
    const limited = await resultWithWarnings(page);
    assert.equal(limited.status, '2 faults, 2 warnings');
    assert.deepEqual(limited.warnings, [shownWarning(4, blank), shownWarning(9, header)]);
    // A code the checker does not know is named, and asks for no warning.
    await page.$eval('#warning-codes', (input) => {
      input.value = 'blank-kye';
      input.dispatchEvent(new Event('input'));
    });
    assert.deepEqual((await resultWithWarnings(page)).warnings, []);
    assert.equal(await page.$eval('#warning-note', (note) => note.textContent), 'Not a warning code: blank-kye');
    await page.close();
  });

  it('checks an opened file on its bytes, so that a byte order mark or UTF-16 is seen', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const files = [
      ['bom.dfn', Buffer.from('\ufeff[A]\n{\n}\n'), {status: '2 faults, 1 warning', warnings: [shownWarning(1,
          'Byte order mark read as text of line 0, so a header there is no header (save the file without it)')]}],
      ['wide.dfn', Buffer.from('\ufeff[A]\n{\n}\n', 'utf16le'), {status: 'No syntax errors, 1 warning', warnings: [
        shownWarning(1, 'UTF-16 file read byte by byte: nothing in it loads as written (save it as UTF-8 without a byte order mark)')]}],
    ];
    const page = await openPage();
    await result(page);
    for (const [name, bytes, expected] of files) {
      fs.writeFileSync(path.join(folder, name), bytes);
      await (await page.$('#open')).uploadFile(path.join(folder, name));
      await page.waitForFunction((file) => document.getElementById('path').value === file, {}, name);
      const {status, warnings} = await resultWithWarnings(page);
      assert.deepEqual({status, warnings}, expected, name);
    }
    fs.rmSync(folder, {recursive: true});
    await page.close();
  });
});


describe('the page with the warnings of a data folder', () => {
  const line = (number, text) => ({line: String(number), text: `Line ${number}: ${text}`});
  const value = 'Value cut at "//", which starts a comment even inside a value: loaded as \'http:\'';
  const replaced = (key, at, file, elsewhere) => `Section '${key}' replaced by the one opened at line ${at} in file: ${file}` +
    (elsewhere ? ' (which one wins depends on the order in which the file system lists the files)' : '');
  const unread = 'File not read: its extension ".DFN" is not ".dfn" exactly (rename it to end in ".dfn")';
  const unmatched = (name) => `Priority name '${name}' matches no script file of the category, so nothing is read last for it`;
  const outside = '1 script file not read: below none of the category folders';

  it('shows every fault and every warning of a data folder by file, as dfncheck finds them', async () => {
    const page = await openPage();
    await result(page);
    const folders = await page.$$eval('#category option', (options) =>
      options.filter((option) => option.value !== '').map((option) => option.textContent.split(': ')[1]));
    assert.equal(folders.length, 24);
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const data = path.join(root, 'data');
    // An empty script in every category folder, so that the picker gives them all.
    makeTree(data, Object.fromEntries(folders.map((folder) => [`${folder}/empty.dfn`, ''])));
    makeTree(data, {
      'items/a.dfn': '[iron_dagger]\n{\n}\n}\n',
      'items/b.dfn': '[iron_dagger]\n{\nOUTPUT=http://x\n}\n',
      'npc/Staves.DFN': '[X]\n',
      'npc/priority.nfo': 'overides.dfn\n',
      'notes/x.dfn': '[N]\n{\n}\n',
    });
    const listed = await pickFolder(page, data);
    // Of the two copies of [iron_dagger] the one read later replaces the
    // other: the picker's order decides, as the file system's decides for dfncheck.
    const aFirst = listed.indexOf('data/items/a.dfn') < listed.indexOf('data/items/b.dfn');
    const [first, second] = aFirst ? ['a.dfn', 'b.dfn'] : ['b.dfn', 'a.dfn'];
    const fault = line(4, 'Section end found before section header at line: 3 in file: data/items/a.dfn');
    const replacedFirst = line(2, replaced('IRON_DAGGER', 1, `data/items/${second}`, true));
    const items = aFirst ?
      [{file: 'data/items/a.dfn', faults: [fault], warnings: [replacedFirst]},
        {file: 'data/items/b.dfn', faults: [], warnings: [line(3, value)]}] :
      [{file: 'data/items/b.dfn', faults: [], warnings: [line(3, value), replacedFirst]},
        {file: 'data/items/a.dfn', faults: [fault], warnings: []}];
    const staves = {file: 'data/npc/Staves.DFN', faults: [], warnings: [{line: '', text: unread}]};
    const priority = {file: 'data/npc/priority.nfo', faults: [], warnings: [line(1, unmatched('overides.dfn'))]};
    const notes = {file: 'data/notes', faults: [], warnings: [{line: '', text: outside}]};
    assert.deepEqual(await folderFindings(page), [...items, staves, priority, notes]);
    assert.deepEqual(await folderVerdictShown(page), {text: '1 fault, 5 warnings', verdict: 'faulty'});
    assert.deepEqual(await page.$$eval('#folder-findings ol.warnings li', (items) =>
      items.map((li) => `${li.className} ${li.querySelector('.mark')?.textContent}`)), Array(5).fill('warning Warning'));
    assert.equal(await page.$eval('#folder-notes', (notes) => notes.textContent), '');
    // Limited to codes, the folder is checked again with those codes only.
    await limitWarnings(page, 'extension-not-read, outside-categories');
    await folderVerdict(page);
    assert.deepEqual(await folderFindings(page),
        [{file: 'data/items/a.dfn', faults: [fault], warnings: []}, staves, notes]);
    assert.deepEqual(await folderVerdictShown(page), {text: '1 fault, 2 warnings', verdict: 'faulty'});
    await limitWarnings(page, '');
    await folderVerdict(page);
    assert.deepEqual(await folderFindings(page), [...items, staves, priority, notes]);
    // A warning of a line opens its file there.
    await page.evaluate(() => [...document.querySelectorAll('#folder-findings li.warning a')]
        .find((link) => link.textContent.startsWith('Line 2: Section')).click());
    await page.waitForFunction((file) => document.getElementById('path').value === file, {}, `data/items/${first}`);
    await result(page);
    assert.equal(await page.$eval('.cm-activeLineGutter', (gutter) => gutter.textContent), '2');
    // With warnings off the folder shows its faults alone; the file's verdict
    // is the opened file's, which is checked alone.
    await page.click('#warnings-on');
    await page.waitForFunction(() => document.querySelectorAll('#folder-findings section').length > 0 &&
        document.querySelectorAll('#folder-findings li.warning').length === 0);
    assert.deepEqual(await folderFindings(page), [{file: 'data/items/a.dfn', faults: [fault], warnings: []}]);
    assert.equal((await result(page)).status, aFirst ? '1 fault' : 'No syntax errors');
    assert.deepEqual(page.errors, []);
    fs.rmSync(root, {recursive: true});
    await page.close();
  });

  it('calls a folder with warnings only free of faults, and lists its warnings by file', async () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-page-'));
    const data = path.join(root, 'data');
    makeTree(data, {
      'items/weapons.dfn': '[A]\n{\nOUTPUT=http://x\n}\n[A]\n{\n}\n',
      'items/priority.nfo': 'weapon.dfn\n',
    });
    const page = await openPage();
    await result(page);
    await page.select('#category', '0');
    await pickFolder(page, data);
    assert.deepEqual(await folderFindings(page), [
      {file: 'data/items/weapons.dfn', faults: [],
        warnings: [line(3, value), line(2, replaced('A', 5, 'data/items/weapons.dfn', false))]},
      {file: 'data/items/priority.nfo', faults: [], warnings: [line(1, unmatched('weapon.dfn'))]},
    ]);
    assert.deepEqual(await folderVerdictShown(page), {text: 'No syntax errors, 3 warnings', verdict: 'clean'});
    assert.equal(await page.$eval('#folder-notes', (notes) => notes.textContent), '');
    // Off, the folder has nothing to show and is clean.
    await page.click('#warnings-on');
    assert.deepEqual(await folderVerdict(page), {text: 'No syntax errors', verdict: 'clean'});
    assert.deepEqual(await folderFindings(page), []);
    assert.deepEqual(page.errors, []);
    fs.rmSync(root, {recursive: true});
    await page.close();
  });
});
