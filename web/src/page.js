// The page: an editor whose text is checked as it is typed, a data folder
// checked as dfncheck checks it, and the records dfndump loads. Everything a
// file, a folder or a link brings is shown as text, never as markup.
import {defaultKeymap, history as undoHistory, historyKeymap} from '@codemirror/commands';
import {bracketMatching, syntaxHighlighting} from '@codemirror/language';
import {lintGutter, setDiagnostics} from '@codemirror/lint';
import {EditorState} from '@codemirror/state';
import {
  drawSelection, EditorView, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars,
  keymap, lineNumbers,
} from '@codemirror/view';

import {scriptHighlight, scriptLanguage} from './highlight.js';
import {bytesOfCodePoints, unicodeText} from './text.js';

const kDefaultPath = 'script.dfn';
const kPriorityList = 'priority.nfo';
// Links longer than this may be cut by mail programs, chats and servers.
const kLongLink = 8000;
// The text of the first load: clean, so that the page opens on no fault;
// the hint below the verdict says how to make one.
const kSample = `// A script file: sections of key = value entries.
[Dagger]
{
NAME=dagger
WEIGHT=10
}

[Long Sword]
{
NAME=long sword
}
`;
// The category of a file checked alone: none, so the plain rule.
const kNoCategory = -1;

const $ = (id) => document.getElementById(id);
const worker = new Worker(new URL('worker.js', import.meta.url), {type: 'module'});
let nextId = 1;
const waiting = new Map();  // request id -> resolve

function ask(message, transfer = []) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, {resolve, reject});
    worker.postMessage({...message, id}, transfer);
  });
}

let onReady;
const ready = new Promise((resolve) => {
  onReady = resolve;
});
worker.onmessage = ({data}) => {
  if (data.kind === 'ready') {
    onReady(data);
    return;
  }
  if (data.kind === 'failed') {
    setStatus('done', `The checker could not be loaded: ${data.message}`, 'faulty');
    return;
  }
  const request = waiting.get(data.id);
  waiting.delete(data.id);
  if (request === undefined) return;
  if (data.kind === 'error') {
    request.reject(new Error(data.message));
  } else {
    request.resolve(data);
  }
};

// Shows `text` in the verdict `status` (#status, the text's, or
// #folder-status, the folder's).
function setVerdict(status, state, text, verdict = '') {
  status.dataset.state = state;
  status.className = verdict;
  status.textContent = text;
}

const setStatus = (state, text, verdict = '') => setVerdict($('status'), state, text, verdict);
const setFolderStatus = (state, text, verdict = '') => setVerdict($('folder-status'), state, text, verdict);

// So many findings of a kind are listed and marked in the editor, so that a
// file with a warning on every section keeps the page responsive.
const kShownFindings = 1000;
const counted = (count, what) => `${count} ${what}${count === 1 ? '' : 's'}`;

// The verdict on `faults` and `warnings` found: "No syntax errors",
// "No syntax errors, 1 warning", "2 faults, 3 warnings".
function verdict(faults, warnings) {
  const parts = [faults === 0 ? 'No syntax errors' : counted(faults, 'fault')];
  if (warnings > 0) {
    parts.push(counted(warnings, 'warning'));
  }
  return parts.join(', ');
}

// The findings of a check, the JSON objects of `dfncheck --format=json`, as
// {faults, warnings}, each in the order met.
function splitFindings(findings) {
  const isWarning = (finding) => finding.severity === 'warning';
  return {faults: findings.filter((finding) => !isWarning(finding)), warnings: findings.filter(isWarning)};
}

// A list item for `finding`, which `choose` (if not null) takes to where it
// was found. The finding is a link, an inline box, so that its text wraps as
// text does and the item's number stays on its first line.
function findingItem(finding, choose) {
  const item = document.createElement('li');
  item.dataset.line = String(finding.line ?? '');
  const text = finding.line === null ? finding.message : `Line ${finding.line}: ${finding.message}`;
  let shown;
  if (choose === null) {
    shown = document.createElement('span');
  } else {
    shown = document.createElement('a');
    // The target names the line; the click is handled here, since following
    // the link would replace the address's fragment, where a shared text lives.
    shown.href = `#line-${finding.line ?? 1}`;
    shown.addEventListener('click', (event) => {
      event.preventDefault();
      choose();
    });
  }
  shown.textContent = text;
  if (finding.severity === 'warning') {
    item.className = 'warning';
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = 'Warning';
    item.append(mark, ' ');
  }
  item.append(shown);
  return item;
}

// The items of the faults and of the warnings of `findings`, at most
// kShownFindings of each and then an item that says how many more there are;
// `choose`, if not null, is given the finding chosen.
function findingLists(findings, choose) {
  return [[findings.faults, 'fault'], [findings.warnings, 'warning']].map(([found, what]) => {
    const list = document.createDocumentFragment();
    for (const finding of found.slice(0, kShownFindings)) {
      list.append(findingItem(finding, choose === null ? null : () => choose(finding)));
    }
    if (found.length > kShownFindings) {
      const more = document.createElement('li');
      more.className = 'more';
      more.textContent = `and ${counted(found.length - kShownFindings, `more ${what}`)}`;
      list.append(more);
    }
    return list;
  });
}

// --- The editor -----------------------------------------------------------

let view;
let openedBytes = null;  // the bytes of an opened file, until the text is edited
let settingText = false;
let textVersion = 0;

// The category whose rule the text is read under, kNoCategory for none.
const ruleChosen = () => Number($('rule').value);

function currentPath() {
  return $('path').value === '' ? kDefaultPath : $('path').value;
}

function setText(text, bytes = null) {
  settingText = true;
  view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: text}, selection: {anchor: 0}});
  settingText = false;
  openedBytes = bytes;
  textChanged();
}

function goToLine(line) {
  const number = Math.min(Math.max(line, 1), view.state.doc.lines);
  const position = view.state.doc.line(number).from;
  view.dispatch({selection: {anchor: position}, effects: EditorView.scrollIntoView(position, {y: 'center'})});
  view.focus();
}

// --- The warnings switch ---------------------------------------------------

let warningCodes = [];  // the codes of the warnings the checker knows

// The codes typed under the switch, as written.
function listedCodes() {
  return $('warning-codes').value.split(/[\s,]+/).filter((code) => code !== '');
}

// What the switch asks for: false (no warnings), true (every warning) or the
// codes of the warnings wanted. A code the checker does not know is left out
// (and named beside the switch); when no code is left, no warning is wanted.
function warningChoice() {
  if (warningCodes.length === 0 || !$('warnings-on').checked) return false;
  const listed = listedCodes();
  if (listed.length === 0) return true;
  const known = listed.filter((code) => warningCodes.includes(code));
  return known.length === 0 ? false : known;
}

// The options of dfncheck that ask for `choice`.
function warningArguments(choice) {
  if (choice === false) return [];
  return choice === true ? ['--warnings'] : [`--warnings=${choice.join(',')}`];
}

function warningsSwitched() {
  const unknown = listedCodes().filter((code) => !warningCodes.includes(code));
  $('warning-note').textContent = unknown.length === 0 ? '' : `Not a warning code: ${unknown.join(', ')}`;
  $('warning-codes').disabled = !$('warnings-on').checked;
  checkTextAgain();
  checkFolder({takeRecords: false});
  if ($('records-view').open) {
    scheduleRecords();
  }
}

// --- Checking the text as it is typed --------------------------------------

let checking = false;
let checkTimer = 0;
// Whose records the records view shows: 'text' or 'folder', the one last
// opened, checked or edited.
let recordsOf = 'text';

function textChanged() {
  recordsOf = 'text';
  $('hint').hidden = view.state.doc.length !== kSample.length || view.state.doc.toString() !== kSample;
  checkTextAgain();
  if ($('records-view').open) {
    scheduleRecords();
  }
}

function checkTextAgain() {
  setStatus('checking', 'Checking…');
  ++textVersion;
  clearTimeout(checkTimer);
  checkTimer = setTimeout(checkText, 40);
}

async function checkText() {
  if (checking) return;  // the check that runs asks again when it ends
  checking = true;
  const version = textVersion;
  const input = openedBytes ?? view.state.doc.toString();
  let result;
  try {
    result = await ask({kind: 'check', input, path: currentPath(), category: ruleChosen(), warnings: warningChoice()});
  } catch (error) {
    result = {error};
  }
  checking = false;
  if (version !== textVersion) {
    checkText();  // superseded by an edit: check the text as it is now
    return;
  }
  if (result.error) {
    setStatus('done', `The check failed: ${result.error.message}`, 'faulty');
    return;
  }
  showFaults(result.faults);
}

function showFaults(found) {
  const doc = view.state.doc;
  const findings = splitFindings(found);
  const diagnostics = [];
  for (const finding of [...findings.faults.slice(0, kShownFindings), ...findings.warnings.slice(0, kShownFindings)]) {
    if (finding.line !== null && finding.line <= doc.lines) {
      const line = doc.line(finding.line);
      const severity = finding.severity === 'warning' ? 'warning' : 'error';
      diagnostics.push({from: line.from, to: line.to, severity, message: finding.message});
    }
  }
  view.dispatch(setDiagnostics(view.state, diagnostics));
  const [faults, warnings] = findingLists(findings, (finding) => goToLine(finding.line ?? 1));
  $('faults').replaceChildren(faults);
  $('warnings').replaceChildren(warnings);
  const clean = findings.faults.length === 0;
  setStatus('done', verdict(findings.faults.length, findings.warnings.length), clean ? 'clean' : 'faulty');
}

// --- Opening a file ------------------------------------------------------

async function openFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  $('path').value = file.name;
  setText(unicodeText(bytes), bytes);
}

// --- Checking a data folder ------------------------------------------------

let folder = null;  // {root, files, fromPicker}

// Only script files and priority lists are read by the programs; every other
// file is given with no bytes, which they cannot tell apart.
const isRead = (path) => path.endsWith('.dfn') || path.endsWith(`/${kPriorityList}`);

async function folderFromPicker(fileList) {
  const files = [];
  const folders = new Set();
  for (const file of fileList) {
    const path = file.webkitRelativePath || file.name;
    const parts = path.split('/');
    for (let i = 1; i < parts.length; ++i) {
      const parent = parts.slice(0, i).join('/');
      if (!folders.has(parent)) {
        folders.add(parent);
        files.push({path: parent});
      }
    }
    files.push({path, file});
  }
  return {root: files.length > 0 ? files[0].path.split('/')[0] : '', files, fromPicker: true};
}

// The entries of a dropped folder, empty folders too, in the order the
// browser lists them.
async function folderFromEntry(entry) {
  const files = [];
  const walk = async (directory, path) => {
    files.push({path});
    const reader = directory.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) {
        const childPath = `${path}/${child.name}`;
        if (child.isDirectory) {
          await walk(child, childPath);
        } else {
          files.push({path: childPath, file: await new Promise((resolve, reject) => child.file(resolve, reject))});
        }
      }
    }
  };
  await walk(entry, entry.name);
  return {root: entry.name, files, fromPicker: false};
}

async function filesForRun(files) {
  return Promise.all(files.map(async ({path, file}) => {
    if (file === undefined) return {path};
    return {path, bytes: isRead(path) ? new Uint8Array(await file.arrayBuffer()) : new Uint8Array(0)};
  }));
}

function folderArguments() {
  const category = $('category').value;
  // "--": a folder whose name starts with "-" is no option.
  return category === '' ? ['--', folder.root] : ['--', folder.root, category];
}

// The category folders a run looks for that the files given lack.
function missingCategoryFolders(categories) {
  const category = $('category').value;
  const wanted = category === '' ? categories : categories.filter((c) => String(c.number) === category);
  const present = new Set(folder.files.filter((f) => f.file === undefined).map((f) => f.path));
  return wanted.map((c) => `${folder.root}/${c.folder}`).filter((path) => !present.has(path));
}

let folderFiles = null;
let folderCheck = 0;  // the number of the latest check of the folder

// Checks the folder and shows what it found, with its own verdict; unless
// `takeRecords` is false, the records view turns to the folder's. A check
// that a later one supersedes (the switch changed meanwhile) shows nothing,
// since the files read for each may come back in any order.
async function checkFolder({takeRecords = true} = {}) {
  if (folder === null) return;
  const check = ++folderCheck;
  const {categories} = await ready;
  if (takeRecords) {
    recordsOf = 'folder';
  }
  setFolderStatus('checking', 'Checking the folder…');
  $('folder-result').hidden = false;
  $('folder-name').textContent = `: ${folder.root}`;
  $('folder-findings').replaceChildren();
  $('folder-notes').textContent = '';
  const files = await filesForRun(folder.files);
  if (check !== folderCheck) return;
  folderFiles = files;
  const args = ['--all', '--format=json', ...warningArguments(warningChoice()), ...folderArguments()];
  const result = await ask({kind: 'run', program: 'dfncheck', args, files: folderFiles});
  if (check !== folderCheck) return;
  const found = unicodeText(result.stdout).split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  const findings = splitFindings(found);
  $('folder-findings').replaceChildren(findingsByFile(found));
  const notes = [];
  const stderr = unicodeText(result.stderr);
  if (stderr !== '') {
    notes.push(stderr);
  }
  const missing = folder.fromPicker ? missingCategoryFolders(categories) : [];
  if (missing.length > 0) {
    notes.push(`Missing from the files given: ${missing.join(', ')}. A folder picker ` +
        'lists files only, so a folder with no files in it is left out; it may exist but be empty. ' +
        'Drop the folder on the page to include empty folders.');
  }
  $('folder-notes').textContent = notes.join('\n');
  const clean = result.status === 0 && findings.faults.length === 0;
  setFolderStatus('done', verdict(findings.faults.length, findings.warnings.length), clean ? 'clean' : 'faulty');
  if (takeRecords && $('records-view').open) {
    scheduleRecords();
  }
}

// The findings of a folder's check grouped by the file they name, the files
// in the order first named; a finding of a file given opens it at its line.
function findingsByFile(found) {
  const groups = new Map();  // path (or null) -> findings
  for (const finding of found) {
    if (!groups.has(finding.path)) {
      groups.set(finding.path, []);
    }
    groups.get(finding.path).push(finding);
  }
  const shown = document.createDocumentFragment();
  for (const [path, findings] of groups) {
    const group = document.createElement('section');
    group.className = 'file';
    const heading = document.createElement('h3');
    heading.textContent = path ?? 'dfncheck';
    const file = folderFiles.find((entry) => entry.bytes !== undefined && entry.path === path);
    const choose = file === undefined ? null : (finding) => openFolderFile({path, line: finding.line ?? 1});
    const [faults, warnings] = findingLists(splitFindings(findings), choose);
    const faultList = document.createElement('ol');
    faultList.className = 'faults';
    faultList.append(faults);
    const warningList = document.createElement('ol');
    warningList.className = 'warnings';
    warningList.append(warnings);
    group.append(heading, faultList, warningList);
    shown.append(group);
  }
  return shown;
}

// The category whose folder `path` (a path of the folder's files) lies
// below, as dfncheck's directory modes take it; kNoCategory for a file
// outside them.
async function categoryOfFolderFile(path) {
  const {categories} = await ready;
  const [root, child] = path.split('/');
  const found = categories.find((category) => root === folder.root && child === category.folder);
  return found === undefined ? kNoCategory : found.number;
}

// Opens a file of the folder at a line, read under its folder's rule.
async function openFolderFile(target) {
  const original = folder.files.find((f) => f.path === target.path);
  const bytes = new Uint8Array(await original.file.arrayBuffer());
  $('path').value = target.path;
  $('rule').value = String(await categoryOfFolderFile(target.path));
  setText(unicodeText(bytes), bytes);
  goToLine(target.line);
}

async function takeFolder(made) {
  folder = made;
  await checkFolder();
}

// --- Records --------------------------------------------------------------

let recordsTimer = 0;
let recordsText = '';
let recordRows = [];  // {cells, search}, one per entry
const kShownRecords = 1000;

function scheduleRecords() {
  clearTimeout(recordsTimer);
  recordsTimer = setTimeout(showRecords, 200);
}

// The name the records view gives the category `number` of a record.
function categoryName(categories, number) {
  return number === kNoCategory ? 'none' : categories[number]?.folder ?? String(number);
}

async function showRecords() {
  const {categories} = await ready;
  let result;
  try {
    if (recordsOf === 'folder' && folder !== null) {
      $('records-source').textContent = `of the folder ${folder.root}`;
      result = await ask({kind: 'run', program: 'dfndump', args: folderArguments(), files: folderFiles});
    } else {
      $('records-source').textContent = `of ${currentPath()}`;
      const input = openedBytes ?? view.state.doc.toString();
      result = await ask({kind: 'dump', input, path: currentPath(), category: ruleChosen()});
    }
  } catch (error) {
    $('records-count').textContent = `The records could not be made: ${error.message}`;
    return;
  }
  recordsText = new TextDecoder().decode(result.stdout);
  const text = (value) => unicodeText(bytesOfCodePoints(value));
  recordRows = [];
  for (const line of recordsText.split('\n')) {
    if (line === '') continue;
    const section = JSON.parse(line);
    const header = text(section.header);
    const file = text(section.filePath);
    const category = categoryName(categories, section.category);
    for (const entry of section.entries) {
      const cells = [file, category, header, String(entry.lineNumber + 1), text(entry.key),
        entry.tagId === -1 ? '' : `${text(entry.tagText)} (${entry.tagId})`, text(entry.value),
        text(entry.convertedText), String(entry.convertedNumber)];
      recordRows.push({cells, search: cells.join('\t').toLowerCase()});
    }
  }
  filterRecords();
}

// Shows the rows that hold the filter's text, at most kShownRecords of them,
// so that the records of a large file keep the page responsive.
function filterRecords() {
  const filter = $('records-filter').value.toLowerCase();
  const matching = filter === '' ? recordRows : recordRows.filter((row) => row.search.includes(filter));
  const rows = document.createDocumentFragment();
  for (const {cells} of matching.slice(0, kShownRecords)) {
    const row = document.createElement('tr');
    for (const cell of cells) {
      const td = document.createElement('td');
      td.textContent = cell;
      row.append(td);
    }
    rows.append(row);
  }
  $('records').tBodies[0].replaceChildren(rows);
  const shown = matching.length > kShownRecords ? `, the first ${kShownRecords} shown` : '';
  $('records-count').textContent = filter === '' ?
    `${recordRows.length} entries${shown}` :
    `${matching.length} of ${recordRows.length} entries match${shown}`;
}

function downloadRecords() {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([recordsText], {type: 'application/jsonl'}));
  link.download = `${(recordsOf === 'folder' && folder ? folder.root : currentPath()).split('/').pop()}.jsonl`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// --- Sharing ----------------------------------------------------------------

// The link of the text, with its file name and, when it is read under a
// category's rule, that category's folder.
async function shareLink() {
  const {categories} = await ready;
  const chosen = ruleChosen();
  const category = chosen === kNoCategory ? '' : `&category=${encodeURIComponent(categories[chosen].folder)}`;
  const fragment = `path=${encodeURIComponent(currentPath())}${category}&text=${encodeURIComponent(view.state.doc.toString())}`;
  return `${location.href.replace(/#.*$/, '')}#${fragment}`;
}

async function share() {
  const link = await shareLink();
  const note = $('share-note');
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    // No clipboard here: the link stays in the address bar.
  }
  history.replaceState(null, '', link);
  const where = copied ? 'The link is copied' : 'The link is in the address bar';
  note.textContent = link.length > kLongLink ?
    `${where}, but it is ${link.length} characters long: it may not travel well in mail or chat.` :
    `${where}.`;
}

function fromFragment() {
  if (location.hash.length <= 1) return null;
  const params = new URLSearchParams(location.hash.slice(1));
  if (!params.has('text') && !params.has('path')) return null;
  return {path: params.get('path') ?? kDefaultPath, category: params.get('category'), text: params.get('text') ?? ''};
}

// The number of the category whose folder is `folder`; kNoCategory for
// none (null included).
function categoryNamed(categories, folder) {
  return categories.find((category) => category.folder === folder)?.number ?? kNoCategory;
}

// --- Setting up -----------------------------------------------------------

async function start() {
  const {version, categories, knownKeys} = await ready;
  ({warningCodes} = await ready);
  $('version').textContent = version;
  $('warning-switch').hidden = warningCodes.length === 0;
  const codeList = $('warning-code-list');
  for (const code of warningCodes) {
    const option = document.createElement('option');
    option.value = code;
    codeList.append(option);
  }
  const select = $('category');
  const rule = $('rule');
  for (const category of categories) {
    const option = document.createElement('option');
    option.value = String(category.number);
    option.textContent = `${category.number}: ${category.folder}`;
    option.title = category.progressLabel;
    select.append(option);
    const ruleOption = document.createElement('option');
    ruleOption.value = String(category.number);
    ruleOption.textContent = `a file in ${category.folder}/`;
    rule.append(ruleOption);
  }
  const shared = fromFragment();
  if (shared) {
    $('path').value = shared.path;
    rule.value = String(categoryNamed(categories, shared.category));
  }
  view = new EditorView({
    parent: $('editor'),
    state: EditorState.create({
      doc: shared ? shared.text : kSample,
      extensions: [
        EditorState.lineSeparator.of('\n'),
        lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), undoHistory(), drawSelection(),
        highlightActiveLine(), bracketMatching(), lintGutter(),
        scriptLanguage(knownKeys), syntaxHighlighting(scriptHighlight),
        keymap.of([...defaultKeymap, ...historyKeymap]),
        EditorView.contentAttributes.of({'aria-label': 'Script text'}),
        EditorView.updateListener.of((update) => {
          if (update.docChanged && !settingText) {
            openedBytes = null;
            textChanged();
          }
        }),
      ],
    }),
  });
  $('path').addEventListener('input', textChanged);
  rule.addEventListener('change', textChanged);
  $('open').addEventListener('change', () => {
    const [file] = $('open').files;
    if (file) openFile(file);
  });
  $('folder').addEventListener('change', async () => {
    if ($('folder').files.length > 0) takeFolder(await folderFromPicker($('folder').files));
  });
  select.addEventListener('change', () => checkFolder());
  $('warnings-on').addEventListener('change', warningsSwitched);
  $('warning-codes').addEventListener('input', warningsSwitched);
  $('share').addEventListener('click', share);
  $('records-view').addEventListener('toggle', () => {
    if ($('records-view').open) scheduleRecords();
  });
  $('records-filter').addEventListener('input', filterRecords);
  $('records-download').addEventListener('click', downloadRecords);
  addEventListener('hashchange', () => {
    const again = fromFragment();
    if (again) {
      $('path').value = again.path;
      $('rule').value = String(categoryNamed(categories, again.category));
      setText(again.text);
    }
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const [item] = event.dataTransfer.items;
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      takeFolder(await folderFromEntry(entry));
    } else if (event.dataTransfer.files.length > 0) {
      openFile(event.dataTransfer.files[0]);
    }
  });
  textChanged();
}

start();
