// The packed extension in VS Code for the browser (code-server), driven in
// headless Chromium by puppeteer-core: one code-server for every check, with
// its own user data, extensions folder and home in the work folder. The
// workspace is a data directory; dfnls is the one just built, named by the
// extension's setting. Checked as a user sees them: the language in the
// status bar, the colours of the default light and dark themes, every fault
// and warning in the Problems panel with its message, code and line, an edit
// that changes them, hover, the outline, the data directory check, which
// shows a file never opened, and comment toggling. Then, in new windows on
// data directories whose own settings empty or change the setting: a dfnls
// found in ~/.local/bin, none at all, one that never answers, and one that
// ends at once.
//
//   node vscode_test.mjs
// with, in the environment, DFN_VSIX (the .vsix), DFN_DFNLS (dfnls),
// DFN_CHROMIUM (the browser), DFN_WORK (a folder it may empty), and
// optionally DFN_CODE_SERVER_DIR (where tools/install-deps put code-server and
// puppeteer-core; by default the user's cache). Exits with 77, saying why,
// where it cannot run here.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, it} from 'node:test';

const kSkip = 77;
const installDir = process.env.DFN_CODE_SERVER_DIR ||
  path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'dfncheck', 'code-server');
const entry = path.join(installDir, 'node_modules', 'code-server', 'out', 'node', 'entry.js');

function skipReason() {
  const major = process.versions.node.split('.')[0];
  if (major !== '20') {
    return `code-server 4.100.3 runs on node 20 only, and this node is ${process.version}`;
  }
  if (!fs.existsSync(entry)) {
    return `code-server is not installed in ${installDir} (tools/install-deps installs it)`;
  }
  if (!fs.existsSync(process.env.DFN_CHROMIUM ?? '')) {
    return 'no Chromium to drive it with (Debian\'s chromium)';
  }
  return undefined;
}

const reason = skipReason();
if (reason !== undefined) {
  console.log(`Skipped: ${reason}`);
  process.exit(kSkip);
}

const require = createRequire(path.join(installDir, 'node_modules', 'index.js'));
const puppeteer = require('puppeteer-core');

// Generous: a loaded machine may be slow, and nothing here measures time.
const kWait = 60000;
const work = path.resolve(process.env.DFN_WORK);
const data = path.join(work, 'data');
const home = path.join(work, 'home');
const userDir = path.join(work, 'user');
const settingsFile = path.join(userDir, 'User', 'settings.json');
const opened = path.join(data, 'items', 'weapons.dfn');
const other = path.join(data, 'npc', 'orcs.dfn');
const unopened = path.join(data, 'npc', 'goblins.dfn');

const kWeapons = `// weapons
[SWORD]
{
NAME=sword
}
[SHIELD]
NAME=x
{
[AXE]
{
NAME=axe
`;

// The Problems panel's lines for the files of the data directory: a file's
// line, then each of its findings as severity, line (from 1), message and
// code, in the panel's order.
const fileLine = (file, folder, count) => `${file} (${folder}): ${count}`;
const kOutside = 'Line outside any section ignored (entries go between a section\'s "{" and "}")';
const kOrcs = [fileLine('orcs.dfn', 'npc', 1), `Error 2: End of file before closing section found: ${other} [end-of-input-in-section]`];
const weaponsProblems = (weapons) => [
  fileLine('weapons.dfn', 'items', 4),
  `Error 9: Section header found while in section or after sectionheader 'SHIELD' at line 8 in file: ${weapons} [header-in-section]`,
  `Error 10: End of file before closing section found: ${weapons} [end-of-input-in-section]`,
  `Warning 7: ${kOutside} [line-outside-section]`,
  `Warning 10: Section 'SHIELD' opened at line 7 dropped with its entries by a second "{" (end it with "}" first) [section-dropped]`,
];
const kProblems = [...weaponsProblems(opened), ...kOrcs];

// The colours of the default themes, as the browser computes them.
// The window starts in Light Modern, so that each theme is one picked.
const kColours = {
  'Dark Modern': {header: 'rgb(78, 201, 176)', tag: 'rgb(86, 156, 214)', comment: 'rgb(106, 153, 85)'},
  'Light Modern': {header: 'rgb(38, 127, 153)', tag: 'rgb(0, 0, 255)', comment: 'rgb(0, 128, 0)'},
};

// The user's settings: a quiet window that asks nothing, and this build's
// dfnls.
function writeUserSettings() {
  const settings = {
    'workbench.colorTheme': 'Default Light Modern',
    'workbench.startupEditor': 'none',
    'workbench.tips.enabled': false,
    'security.workspace.trust.enabled': false,
    'telemetry.telemetryLevel': 'off',
    'extensions.autoUpdate': false,
    'extensions.autoCheckUpdates': false,
    'update.mode': 'none',
    'git.enabled': false,
    'dfn.server.path': process.env.DFN_DFNLS,
  };
  fs.mkdirSync(path.dirname(settingsFile), {recursive: true});
  fs.writeFileSync(settingsFile, JSON.stringify(settings, null, 2));
}

function writeFile(file, text) {
  fs.mkdirSync(path.dirname(file), {recursive: true});
  fs.writeFileSync(file, text);
}

function codeServerArguments() {
  return [entry, '--user-data-dir', userDir, '--extensions-dir', path.join(work, 'extensions'),
    '--config', path.join(work, 'config.yaml')];
}

// code-server's environment: the test's home, and a PATH of one empty
// folder, so that the extension finds no dfnls but where the test puts one.
function codeServerEnvironment() {
  return {...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'), XDG_CACHE_HOME: path.join(home, '.cache'),
    PATH: path.join(work, 'empty')};
}

let server;
let serverLog = '';
let origin;
let browser;
let page;
let failures = 0;

// Starts code-server on a port of the system's choice, read from its log.
async function startCodeServer() {
  server = spawn(process.execPath, [...codeServerArguments(), '--bind-addr', '127.0.0.1:0', '--auth', 'none',
    '--disable-telemetry', '--disable-update-check', '--disable-workspace-trust'],
  {env: codeServerEnvironment(), stdio: ['ignore', 'pipe', 'pipe']});
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`code-server did not start:\n${serverLog}`)), kWait);
    const read = (chunk) => {
      serverLog += chunk;
      const listening = /HTTP server listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(serverLog);
      if (listening) {
        clearTimeout(timer);
        resolve(listening[1]);
      }
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
    server.on('exit', (status) => reject(new Error(`code-server ended with ${status}:\n${serverLog}`)));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `read()` gives `expected`; fails showing the last value read.
async function waitForEqual(what, read, expected, timeout = kWait) {
  const end = Date.now() + timeout;
  let actual;
  for (;;) {
    try {
      actual = await read();
    } catch (error) {
      actual = `(${error.message})`;
    }
    if (JSON.stringify(actual) === JSON.stringify(expected) || Date.now() > end) {
      break;
    }
    await sleep(200);
  }
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    await page?.screenshot({path: path.join(work, `failed-${++failures}.png`)});
  }
  assert.deepEqual(actual, expected, what);
}

async function chord(...keys) {
  for (const key of keys) {
    await page.keyboard.down(key);
  }
  for (const key of keys.reverse()) {
    await page.keyboard.up(key);
  }
}

// Runs a command of the palette by its title, as a user picks it.
// Types `filter` into the open quick pick and picks its first entry once
// that is `title`.
async function pick(filter, title) {
  const input = await page.waitForSelector('.quick-input-widget input');
  await input.type(filter);
  // The entry's label may add ", recently used" or its key binding.
  await waitForEqual(`the first entry offered for "${filter}"`,
    () => page.$eval('.quick-input-list .monaco-list-row', (row, wanted) => {
      const label = row.getAttribute('aria-label') ?? '';
      return label === wanted || label.startsWith(`${wanted}, `) ? wanted : label;
    }, title), title);
  await page.keyboard.press('Enter');
}

// Runs a command of the palette by its title, as a user picks it.
async function runCommand(title) {
  await page.keyboard.press('F1');
  await pick(title, title);
  await page.waitForSelector('.quick-input-widget', {hidden: true});
}

async function openFile(name) {
  await chord('Control', 'p');
  const input = await page.waitForSelector('.quick-input-widget input');
  await input.type(name);
  await page.waitForFunction((wanted) => [...document.querySelectorAll('.quick-input-list .monaco-list-row')]
    .some((row) => (row.getAttribute('aria-label') ?? '').startsWith(wanted)), {timeout: kWait}, name);
  await page.keyboard.press('Enter');
  await page.waitForFunction((wanted) => document.querySelector('.tab.active')?.getAttribute('aria-label')
    ?.startsWith(wanted), {timeout: kWait}, name);
}

async function goToLine(line) {
  await chord('Control', 'g');
  await page.waitForSelector('.quick-input-widget input');
  await page.keyboard.type(String(line));
  await page.keyboard.press('Enter');
  await page.waitForSelector('.quick-input-widget', {hidden: true});
}

const editorLines = () => page.$$eval('.editor-instance .monaco-editor .view-line',
  (lines) => lines.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
    .map((line) => line.textContent.replace(/\u00a0/g, ' ')));

// The Problems panel's rows, as in kProblems.
function problems() {
  return page.$$eval('.markers-panel .monaco-list-row', (rows) => rows.map((row) => {
    const label = row.getAttribute('aria-label') ?? '';
    const file = /^(\d+) problems? in file (.+) of folder (.+)$/.exec(label);
    if (file) {
      return `${file[2]} (${file[3]}): ${file[1]}`;
    }
    const severity = /^(Error|Warning|Info)/.exec(label)?.[1] ?? label;
    const parts = row.innerText.split('\n').map((part) => part.trim()).filter((part) => part !== '');
    const place = parts.findIndex((part) => /^\[Ln \d+, Col \d+\]$/.test(part));
    const line = place >= 0 ? /Ln (\d+)/.exec(parts[place])[1] : '?';
    return `${severity} ${line}: ${parts[0]} [${parts[place - 1]}]`;
  }));
}

// The colour of the first token whose text is `text` in the open editor.
const tokenColour = (text) => page.$$eval('.editor-instance .view-line span span',
  (spans, wanted) => spans.filter((span) => span.textContent.replace(/\u00a0/g, ' ') === wanted)
    .map((span) => getComputedStyle(span).color)[0], text);

// The messages of the notification centre, the newest first: a toast may
// hide before it is seen.
async function notifications() {
  if (await page.$('.notifications-center.visible') === null) {
    await runCommand('Notifications: Show Notifications');
  }
  return page.$$eval('.notifications-center .notification-list-item-message',
    (items) => items.map((item) => item.textContent));
}

async function openWorkspace(folder) {
  page = await browser.newPage();
  page.setDefaultTimeout(kWait);
  await page.setViewport({width: 1400, height: 1000});
  await page.goto(`${origin}/?folder=${encodeURIComponent(folder)}`);
  await page.waitForSelector('.explorer-folders-view .monaco-list-row');
}

// A new window on a new data directory, work/NAME, whose own settings are
// `settings`, with its weapons.dfn shown, so that the extension starts anew
// with them. A folder never opened is read afresh, while a change of the
// user's settings may reach a new window late. Gives the file's path.
async function openDataDirectoryWith(name, settings) {
  const folder = path.join(work, name);
  const weapons = path.join(folder, 'items', 'weapons.dfn');
  writeFile(weapons, kWeapons);
  writeFile(path.join(folder, 'npc', 'orcs.dfn'), '[ORC]\n{\n');
  writeFile(path.join(folder, '.vscode', 'settings.json'), JSON.stringify(settings));
  await page.close();
  await openWorkspace(folder);
  await openFile('weapons.dfn');
  return weapons;
}

before(async () => {
  fs.rmSync(work, {recursive: true, force: true});
  fs.mkdirSync(home, {recursive: true});
  fs.mkdirSync(path.join(work, 'empty'));
  writeFile(opened, kWeapons);
  writeFile(other, '[ORC]\n{\nNAME=orc\n');
  fs.writeFileSync(path.join(work, 'config.yaml'), 'bind-addr: 127.0.0.1:0\nauth: none\ncert: false\n');
  writeUserSettings();
  const install = spawnSync(process.execPath, [...codeServerArguments(), '--install-extension', process.env.DFN_VSIX],
    {env: codeServerEnvironment(), encoding: 'utf8'});
  assert.equal(install.status, 0, `--install-extension failed:\n${install.stdout}${install.stderr}`);
  assert.match(install.stdout, /Extension 'dfn-[0-9.]+\.vsix' was successfully installed\./);
  origin = await startCodeServer();
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', `--user-data-dir=${path.join(work, 'chromium')}`];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');  // Chromium's sandbox refuses to run as root
  }
  browser = await puppeteer.launch({executablePath: process.env.DFN_CHROMIUM, headless: true, args});
  await openWorkspace(data);
});

after(async () => {
  await browser?.close();
  server?.kill();
});

describe('the extension in VS Code for the browser', {concurrency: false}, () => {
  it('recognises the language', async () => {
    await openFile('weapons.dfn');
    await waitForEqual('the language in the status bar',
      () => page.$eval('#status\\.editor\\.mode', (item) => item.textContent.trim()), 'dfn script');
  });

  for (const [theme, colours] of Object.entries(kColours)) {
    it(`colours header names, tags and comments in ${theme}`, async () => {
      // Preferences: Color Theme, by its key binding.
      await chord('Control', 'k');
      await chord('Control', 't');
      await pick(theme, theme);
      await page.waitForSelector('.quick-input-widget', {hidden: true});
      await waitForEqual(`the colours in ${theme}`, async () => ({
        header: await tokenColour('SWORD'), tag: await tokenColour('NAME'), comment: await tokenColour('// weapons'),
      }), colours);
    });
  }

  it('shows every fault and warning of the data directory in the Problems panel', async () => {
    await runCommand('View: Focus Problems (Errors, Warnings, Infos)');
    await waitForEqual('the Problems panel', problems, kProblems);
  });

  it('updates the Problems panel after an edit', async () => {
    await goToLine(9);
    await page.keyboard.type('}');
    await page.keyboard.press('Enter');
    await waitForEqual('the edited lines', async () => (await editorLines()).slice(7, 11), ['{', '}', '[AXE]', '{']);
    await waitForEqual('the Problems panel after the edit', problems, [
      fileLine('weapons.dfn', 'items', 2),
      `Error 11: End of file before closing section found: ${opened} [end-of-input-in-section]`,
      `Warning 7: ${kOutside} [line-outside-section]`,
      ...kOrcs,
    ]);
  });

  it('shows the hover of a key', async () => {
    await goToLine(4);
    await chord('Control', 'k');
    await chord('Control', 'i');
    await waitForEqual('the hover', () => page.$eval('.monaco-hover-content', (hover) => hover.innerText),
      'NAME: tag 115\n\nitem rule (category 0, items)\n\n' +
      '{"tagId":115,"tagText":"NAME","convertedText":"sword","convertedNumber":0}');
    await page.keyboard.press('Escape');
  });

  it('shows the outline', async () => {
    await runCommand('Explorer: Focus on Outline View');
    await waitForEqual('the outline', () => page.$$eval('.outline-pane .monaco-list-row',
      (rows) => rows.map((row) => row.getAttribute('aria-label'))),
    ['SWORD (namespace)', 'NAME (field)', 'SHIELD (namespace)']);
  });

  it('checks the data directory on request, files never opened too', async () => {
    writeFile(unopened, '[GOBLIN]\n{\n[TROLL]\n');
    await runCommand('dfn: Check data directory');
    await runCommand('View: Focus Problems (Errors, Warnings, Infos)');
    await waitForEqual('the Problems panel after the check', async () => (await problems()).slice(3), [
      fileLine('goblins.dfn', 'npc', 2),
      `Error 2: End of file before closing section found: ${unopened} [end-of-input-in-section]`,
      `Error 3: Section header found while in section or after sectionheader 'GOBLIN' at line 2 in file: ${unopened} [header-in-section]`,
      ...kOrcs,
    ]);
  });

  it('toggles line comments', async () => {
    await page.click('.editor-instance .view-lines');
    await goToLine(4);
    await runCommand('Toggle Line Comment');
    await waitForEqual('the lines commented', async () => (await editorLines()).slice(2, 5), ['{', '// NAME=sword', '}']);
    await runCommand('Toggle Line Comment');
    await waitForEqual('the lines again', async () => (await editorLines()).slice(2, 5), ['{', 'NAME=sword', '}']);
  });
});

describe('the start of dfnls', {concurrency: false}, () => {
  const localServer = path.join(home, '.local', 'bin', 'dfnls');

  it('finds dfnls in ~/.local/bin where the setting is empty and PATH has none', async () => {
    fs.mkdirSync(path.dirname(localServer), {recursive: true});
    fs.symlinkSync(process.env.DFN_DFNLS, localServer);
    const weapons = await openDataDirectoryWith('local', {'dfn.server.path': ''});
    await runCommand('View: Focus Problems (Errors, Warnings, Infos)');
    await waitForEqual('the Problems panel of the opened file', async () => (await problems()).slice(0, 5),
      weaponsProblems(weapons));
  });

  it('names the setting where no dfnls is found', async (t) => {
    if (fs.existsSync('/usr/local/bin/dfnls')) {
      t.skip('a dfnls is installed in /usr/local/bin');
      return;
    }
    fs.rmSync(localServer);
    await openDataDirectoryWith('missing', {'dfn.server.path': ''});
    const missing = 'dfnls was not found on PATH, in ~/.local/bin or in /usr/local/bin: ' +
      'set dfn.server.path to the dfnls program.';
    await waitForEqual('the notifications', notifications, [missing]);
    await runCommand('dfn: Check data directory');
    await waitForEqual('the notifications after the command', notifications,
      [`Cannot check the data directory: ${missing}`, missing]);
  });

  it('says so where dfnls does not answer, and the command says it too', async () => {
    const silent = path.join(work, 'silent-dfnls');
    // It reads all and answers nothing, its output held open on descriptor 3.
    fs.writeFileSync(silent, '#!/bin/sh\nexec 3>&1 >/dev/null /bin/cat\n', {mode: 0o755});
    await openDataDirectoryWith('silent', {'dfn.server.path': silent});
    const late = `dfnls (started from "${silent}") has not answered in 5 seconds; check dfn.server.path.`;
    await waitForEqual('the notifications', notifications, [late]);
    await runCommand('dfn: Check data directory');
    await waitForEqual('the notifications after the command', notifications,
      [`Cannot check the data directory: ${late}`, late]);
  });

  it('says so where dfnls ends at once, through the command', async () => {
    await openDataDirectoryWith('ended', {'dfn.server.path': '/bin/true'});
    // The client tells of each end itself, in words of its own; the command
    // says why it cannot check once the client has given up.
    const stopped = 'Cannot check the data directory: dfnls (started from "/bin/true") has stopped; ' +
      'the output "dfnls" says why.';
    await waitForEqual('the newest notification after the command', async () => {
      await runCommand('dfn: Check data directory');
      return (await notifications())[0];
    }, stopped);
  });
});
