// The WebAssembly module in Node: check(), dump() and run() against what the
// native programs say, on the suite's fixtures and the example data. The native
// comparisons run where DFN_NATIVE_BIN_DIR names a folder holding the built
// dfncheck and dfndump; the exact expectations below run everywhere.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {describe, it, before} from 'node:test';

const sourceDir = process.env.DFN_SOURCE_DIR;
const {load} = await import(process.env.DFN_MODULE);
const nativeDir = process.env.DFN_NATIVE_BIN_DIR || '';
const haveNative = nativeDir !== '' && fs.existsSync(path.join(nativeDir, 'dfncheck'));
const noNative = haveNative ? false : 'no native dfncheck and dfndump (DFN_NATIVE_BIN_DIR)';

const encode = (text) => new TextEncoder().encode(text);
const decode = (bytes) => Buffer.from(bytes).toString('latin1');
// A result with its streams as byte texts, for exact comparison.
const texts = ({status, stdout, stderr}) => ({status, stdout: decode(stdout), stderr: decode(stderr)});
const passed = (stdout) => ({status: 0, stdout, stderr: ''});
const failed = (message, stdout = '') => ({status: 1, stdout, stderr: `${message}\n`});

// The files below `root` as run() takes them, each folder in the order the
// system lists it (as the native programs see it).
function treeFiles(root) {
  const files = [];
  const walk = (folder, relative) => {
    const dir = fs.opendirSync(folder);
    for (let entry; (entry = dir.readSync()) !== null;) {
      const full = path.join(folder, entry.name);
      const name = relative === '' ? entry.name : `${relative}/${entry.name}`;
      if (entry.isDirectory()) {
        files.push({path: name});
        walk(full, name);
      } else {
        files.push({path: name, bytes: fs.readFileSync(full)});
      }
    }
    dir.closeSync();
  };
  walk(root, '');
  return files;
}

// What the native `program` says for `args` in a folder holding `files`:
// `compare` gets it together with `files` as that folder lists them, which is
// what the module is to be given for the same listing order.
function withNative(files, compare) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dfn-wasm-'));
  try {
    for (const file of files) {
      const target = path.join(work, file.path);
      if (file.bytes === undefined) {
        fs.mkdirSync(target, {recursive: true});
      } else {
        fs.mkdirSync(path.dirname(target), {recursive: true});
        fs.writeFileSync(target, file.bytes);
      }
    }
    const native = (program, args) => {
      const result = spawnSync(path.join(nativeDir, program), args, {cwd: work});
      return {status: result.status, stdout: decode(result.stdout), stderr: decode(result.stderr)};
    };
    compare(native, treeFiles(work));
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

// The documents of the native comparisons: the fixtures of the script
// checker and bytes that make warnings.
function scriptDocuments() {
  const fixtures = path.join(sourceDir, 'tests/script/fixtures');
  const found = fs.readdirSync(fixtures).map((name) => [name, fs.readFileSync(path.join(fixtures, name))]);
  found.push(['latin.dfn', Buffer.from([0x5b, 0xe9, 0x0a, 0x7b, 0x0a, 0x7d, 0x7d, 0x0a])],
      ['crlf.dfn', Buffer.from('[A]\r\n{\r\n[B]\r\n}\r\n}\r\n{\r\n')],
      ['long.dfn', Buffer.from(`[A]\n{\n${'x'.repeat(5000)}\n[B\n`)],
      ['bom.dfn', Buffer.from('\ufeff[A]\n{\n}\n')],
      ['wide.dfn', Buffer.from('\ufeff[A]\n{\n}\n', 'utf16le')],
      ['bytes.dfn', Buffer.from('[A]\n{\nNAME=a\0b\nX=1\0\n}\n\x1a[B]\n')],
      ['mixed.dfn', Buffer.from('X=1\n[A] x\n{ y\nOUTPUT=http://x\n    // note\nNAME\n{\n}\n[]\n{\n} z\n[A]\n{\n}\n[C]\n')]);
  return found;
}

let dfn;
before(async () => {
  dfn = await load();
});

describe('check', () => {
  const fault = (line, code, message, faultPath = 'script.dfn') =>
    ({path: faultPath, line, column: 1, code, message});

  it('gives every fault of a document, lines from 1, the message as dfncheck writes it', () => {
    const table = [
      ['[A]\n{\nX=1\n}\n', []],
      ['', []],
      ['[A]\n{\n[B]\n}\n', [fault(3, 'header-in-section',
          "Section header found while in section or after sectionheader 'A' at line 2 in file: script.dfn")]],
      ['[A\n', [fault(1, 'invalid-header',
          'Invalid header found at line: 0 in file: script.dfn header was: [A')]],
      ['x\n{\n}\n', [
        fault(2, 'start-before-header', 'Section start found before section header at line: 1 in file: script.dfn'),
        fault(3, 'end-before-header', 'Section end found before section header at line: 2 in file: script.dfn')]],
      [`[A]\n{\n${'x'.repeat(2048)}\n}\n`, [fault(3, 'line-too-long',
          'Line longer than 2047 characters at line: 2 in file: script.dfn')]],
      // The end of input inside a section is placed at the line of its "{".
      ['[A]\n\n\n{\nX=1\n', [fault(4, 'end-of-input-in-section',
          'End of file before closing section found: script.dfn')]],
      ['[A]\r\n{\r\n[B]\r\n', [
        fault(3, 'header-in-section',
            "Section header found while in section or after sectionheader 'A' at line 2 in file: script.dfn"),
        fault(2, 'end-of-input-in-section', 'End of file before closing section found: script.dfn')]],
    ];
    for (const [text, faults] of table) {
      assert.deepEqual(dfn.check(text), faults, JSON.stringify(text));
    }
  });

  it('checks a string as UTF-8 and bytes as they are, showing bytes that are no UTF-8 as Latin-1', () => {
    const message = (header) => `Invalid header found at line: 0 in file: script.dfn header was: ${header}`;
    assert.deepEqual(dfn.check('[é\n'), [fault(1, 'invalid-header', message('[é'))]);
    assert.deepEqual(dfn.check(encode('[é\n')), [fault(1, 'invalid-header', message('[é'))]);
    assert.deepEqual(dfn.check(new Uint8Array([0x5b, 0xe9, 0x0a])),
        [fault(1, 'invalid-header', message('[\u00e9'))]);
    assert.deepEqual(dfn.check(new Uint8Array([0x5b, 0x01, 0x0a])),
        [fault(1, 'invalid-header', message('[\u0001'))]);
  });

  it('gives the warnings asked for between the faults, each object with its severity', () => {
    const warning = (line, code, message) => ({path: 'script.dfn', line, column: 1, severity: 'warning', code, message});
    const error = (line, code, message) => ({...fault(line, code, message), severity: 'error'});
    const cut = warning(3, 'comment-in-value',
        'Value cut at "//", which starts a comment even inside a value: loaded as \'http:\'');
    const blank = warning(4, 'blank-key',
        'Line of blanks loaded as an entry with a blank key (remove the blanks, also those before a comment)');
    const end = error(6, 'end-before-header', 'Section end found before section header at line: 5 in file: script.dfn');
    const text = '[A]\n{\nOUTPUT=http://x\n    \n}\n}\n';
    const table = [
      [undefined, [{...end, severity: undefined}]],
      [false, [{...end, severity: undefined}]],
      [true, [cut, blank, end]],
      [['blank-key'], [blank, end]],
      [['blank-key', 'comment-in-value'], [cut, blank, end]],
      [[], [end]],
    ];
    for (const [warnings, expected] of table) {
      const objects = expected.map((object) => {
        const {severity, ...rest} = object;
        return severity === undefined ? rest : object;
      });
      assert.deepEqual(dfn.check(text, {warnings}), objects, JSON.stringify(warnings));
    }
    const bom = warning(1, 'byte-order-mark',
        'Byte order mark read as text of line 0, so a header there is no header (save the file without it)');
    assert.deepEqual(dfn.check(encode('\ufeff[A]\n{\n}\n'), {warnings: true}), [bom,
      error(2, 'start-before-header', 'Section start found before section header at line: 1 in file: script.dfn'),
      error(3, 'end-before-header', 'Section end found before section header at line: 2 in file: script.dfn')]);
    assert.deepEqual(dfn.check(new Uint8Array(Buffer.from('\ufeff[A]\n{\n}\n', 'utf16le')), {warnings: true}),
        [warning(1, 'utf-16',
            'UTF-16 file read byte by byte: nothing in it loads as written (save it as UTF-8 without a byte order mark)')]);
  });

  it('names the path it is given', () => {
    assert.deepEqual(dfn.check('{\n', {path: 'items/ü.dfn'}), [fault(1, 'start-before-header',
        'Section start found before section header at line: 0 in file: items/ü.dfn', 'items/ü.dfn')]);
  });

  it('decodes the entries under the rule of the category given', () => {
    const text = '[A]\n{\nWEIGHT=\nFLAG\nNAME=x\n}\n';
    const warning = (line, code, message) => ({path: 'script.dfn', line, column: 1, severity: 'warning', code, message});
    const dropped = (line, key) => warning(line, 'entry-dropped',
        `Entry '${key}' without a value not loaded (in this category only flag keys load without one)`);
    const noEquals = warning(4, 'no-equals', 'Line without "=" loaded as the key \'FLAG\' with an empty value (write key=value)');
    const table = [
      [undefined, [noEquals]],
      [-1, [noEquals]],
      [0, [dropped(3, 'WEIGHT'), dropped(4, 'FLAG')]],  // items: the item rule
      [2, [noEquals]],  // create: the keyword rule
      [18, [dropped(3, 'WEIGHT'), dropped(4, 'FLAG')]],  // harditems
      [23, [noEquals]],
    ];
    for (const [category, expected] of table) {
      assert.deepEqual(dfn.check(text, {warnings: true, category}), expected, String(category));
    }
  });

  it('finds in a file under a category what dfncheck finds in it in that category\'s folder', () => {
    const text = encode('[A]\n{\nWEIGHT=\nFLAG\nOUTPUT=http://x\n[B]\n}\n}\n');
    for (const category of dfn.categories) {
      const file = `data/${category.folder}/a.dfn`;
      const folder = texts(dfn.run('dfncheck', ['--all', '--warnings', '--format=json', 'data', String(category.number)],
          [{path: file, bytes: text}]));
      const found = folder.stdout.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
      assert.deepEqual(dfn.check(text, {path: file, warnings: true, category: category.number}), found, category.folder);
    }
  });


  // What the native dfncheck with `args` gives for `bytes` in the file `name`.
  const nativeObjects = (native, args, name) => native('dfncheck', [...args, '--format=json', name]).stdout
      .split('\n').filter((line) => line !== '').map((line) => JSON.parse(Buffer.from(line, 'latin1').toString('utf8')));

  it('gives what dfncheck --all --format=json gives, on every fixture and odd bytes', {skip: noNative}, () => {
    for (const [name, bytes] of scriptDocuments()) {
      withNative([{path: name, bytes}], (native) => {
        assert.deepEqual(dfn.check(bytes, {path: name}), nativeObjects(native, ['--all'], name), name);
      });
    }
  });

  it('gives what dfncheck --all --warnings[=CODES] --format=json gives', {skip: noNative}, () => {
    const limits = [[true, '--warnings'], [['comment-in-value', 'utf-16'], '--warnings=comment-in-value,utf-16']];
    for (const [name, bytes] of scriptDocuments()) {
      withNative([{path: name, bytes}], (native) => {
        for (const [warnings, option] of limits) {
          assert.deepEqual(dfn.check(bytes, {path: name, warnings}), nativeObjects(native, ['--all', option], name),
              `${name} ${option}`);
        }
      });
    }
  });
});

describe('run', () => {
  const clean = {path: 'a.dfn', bytes: encode('[A]\n{\nNAME=x\n}\n')};

  it('runs dfncheck in file mode and without arguments', () => {
    const table = [
      [[], [], failed('Requires the file name to check\nSee dfncheck --help for how to run it.')],
      // Standard input is empty in the module: `-` is an empty script file.
      [['-'], [], passed('No syntax errors detected in -\n')],
      [['a.dfn'], [clean], passed('No syntax errors detected in a.dfn\n')],
      // Every further argument is a path of its own in file mode.
      [['./a.dfn', '7'], [clean], failed('Does not exist: 7', 'No syntax errors detected in ./a.dfn\n')],
      [['b.dfn'], [clean], failed('Does not exist: b.dfn')],
      [['a.dfn'], [{path: 'a.dfn', bytes: encode('[A]\n{\n')}],
        failed('End of file before closing section found: a.dfn')],
      [['data', 'x'], [{path: 'data'}], failed('Can not process category number: x')],
      [['data', '3'], [{path: 'data'}], failed('Data category directory does not exist: data/regions',
          'Checking category: 3\n')],
    ];
    for (const [args, files, expected] of table) {
      assert.deepEqual(texts(dfn.run('dfncheck', args, files)), expected, JSON.stringify(args));
    }
  });

  it('writes dfndump\'s records', () => {
    const result = texts(dfn.run('dfndump', ['a.dfn'], [clean]));
    assert.equal(result.status, 0);
    assert.equal(result.stderr, '');
    const record = JSON.parse(result.stdout);
    assert.equal(record.key, 'A');
    assert.equal(record.entries[0].rawLine, 'NAME=x');
  });

  it('lists each folder in the order of files, names that look like numbers too', () => {
    const open = encode('[A]\n{\n');
    for (const names of [['2.dfn', '10.dfn', 'b.dfn'], ['10.dfn', 'b.dfn', '2.dfn'], ['1', '0']]) {
      const files = names.map((name) => ({path: `data/items/${name}${name.endsWith('.dfn') ? '' : '/x.dfn'}`, bytes: open}));
      const first = files[0].path.slice('data/items/'.length);
      assert.deepEqual(texts(dfn.run('dfncheck', ['data', '0'], files)),
          failed(`End of file before closing section found: data/items/${first}`, 'Checking category: 0\n'),
          names.join());
    }
  });

  it('starts every call from an empty tree with streams of its own', () => {
    assert.equal(dfn.run('dfncheck', ['a.dfn'], [clean]).status, 0);
    for (let round = 0; round < 3; ++round) {
      assert.deepEqual(texts(dfn.run('dfncheck', ['a.dfn'], [])), failed('Does not exist: a.dfn'));
      assert.deepEqual(texts(dfn.run('dfncheck', ['a.dfn'], [clean])),
          passed('No syntax errors detected in a.dfn\n'));
    }
  });

  it('takes a file\'s bytes as they are', () => {
    const bytes = new Uint8Array([0x5b, 0xe9, 0x0a]);
    const result = dfn.run('dfncheck', ['\u00e9.dfn'], [{path: '\u00e9.dfn', bytes}]);
    assert.equal(result.status, 1);
    assert.deepEqual(Buffer.from(result.stderr),
        Buffer.concat([Buffer.from('Invalid header found at line: 0 in file: \u00e9.dfn header was: ['),
          Buffer.from([0xe9, 0x0a])]));
  });

  it('gives the warnings of a category, the listing deciding which copy of a section wins', () => {
    const scripts = {
      'a.dfn': '[iron_dagger]\n{\n}\n}\n',
      'b.dfn': '[iron_dagger]\n{\nOUTPUT=http://x\n}\n',
    };
    const files = (first, second) => [
      ...dfn.categories.map((category) => ({path: `data/${category.folder}`})),
      ...[first, second].map((name) => ({path: `data/items/${name}`, bytes: encode(scripts[name])})),
      // Listed in priority.nfo, it replaces the copies quietly: that is what the list is for.
      {path: 'data/items/over.dfn', bytes: encode('[iron_dagger]\n{\n}\n')},
      {path: 'data/items/Staves.DFN', bytes: encode('[X]\n')},
      {path: 'data/items/priority.nfo', bytes: encode('over.dfn\noverides.dfn\nStaves.dfn\n')},
      {path: 'data/notes/deep/x.dfn', bytes: encode('[N]\n{\n}\n')},
      {path: 'data/notes/y.dfn', bytes: encode('[N]\n{\n}\n')},
      {path: 'data/notes/z.DFN', bytes: encode('[N]\n{\n}\n')},
      {path: 'data/readme.dfn', bytes: encode('')},
    ];
    const progress = dfn.categories.map((category) => `${category.progressLabel}\n`).join('');
    const fault = 'Section end found before section header at line: 3 in file: data/items/a.dfn';
    const value = 'Warning: Value cut at "//", which starts a comment even inside a value: loaded as \'http:\' at line 2 in file: data/items/b.dfn';
    const replaced = (by, at) => `Warning: Section 'IRON_DAGGER' replaced by the one opened at line 1 in file: data/items/${by} ` +
      `(which one wins depends on the order in which the file system lists the files) at line 1 in file: data/items/${at}`;
    const unmatched = (name, line) => `Warning: Priority name '${name}' matches no script file of the category, ` +
      `so nothing is read last for it at line ${line} in file: data/items/priority.nfo`;
    const rest = [
      'Warning: File not read: its extension ".DFN" is not ".dfn" exactly (rename it to end in ".dfn") in file: data/items/Staves.DFN',
      unmatched('overides.dfn', 1), unmatched('Staves.dfn', 2),
      'Warning: 2 script files not read: below none of the category folders in file: data/notes',
      'Warning: 1 script file not read: below none of the category folders in file: data/readme.dfn',
      'Checked 3 script files, 1 section: 1 fault, 7 warnings',
    ];
    const errors = (lines) => ({status: 1, stdout: progress, stderr: lines.map((line) => `${line}\n`).join('')});
    assert.deepEqual(texts(dfn.run('dfncheck', ['--all', '--warnings', 'data'], files('a.dfn', 'b.dfn'))),
        errors([fault, value, replaced('b.dfn', 'a.dfn'), ...rest]));
    assert.deepEqual(texts(dfn.run('dfncheck', ['--all', '--warnings', 'data'], files('b.dfn', 'a.dfn'))),
        errors([value, replaced('a.dfn', 'b.dfn'), fault, ...rest]));
    const limited = texts(dfn.run('dfncheck', ['--all', '--format=json', '--warnings=outside-categories,extension-not-read',
      'data'], files('b.dfn', 'a.dfn')));
    assert.deepEqual({...limited, stdout: limited.stdout.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line))}, {
      status: 1, stderr: '', stdout: [
        {path: 'data/items/a.dfn', line: 4, column: 1, severity: 'error', code: 'end-before-header', message: fault},
        {path: 'data/items/Staves.DFN', line: null, column: null, severity: 'warning', code: 'extension-not-read',
          message: 'File not read: its extension ".DFN" is not ".dfn" exactly (rename it to end in ".dfn")'},
        {path: 'data/notes', line: null, column: null, severity: 'warning', code: 'outside-categories',
          message: '2 script files not read: below none of the category folders'},
        {path: 'data/readme.dfn', line: null, column: null, severity: 'warning', code: 'outside-categories',
          message: '1 script file not read: below none of the category folders'},
      ]});
  });

  it('says what the native programs say of a faulty folder, listed as the system lists it', {skip: noNative}, () => {
    const files = [
      ['items/10.dfn', '[A]\n{\nNAME=ten\n}\n}\n'],
      ['items/2.dfn', '[A]\n{\nNAME=two\n}\n[B]\n{\n'],
      ['items/sub/x.dfn', '[C]\n{\nID=0x10\n}\n'],
      ['items/priority.nfo', '2.dfn\n'],
      ['npc/a.dfn', '[D]\n{\n}\n'],
    ].map(([name, text]) => ({path: `data/${name}`, bytes: encode(text)}));
    withNative(files, (native, listed) => {
      for (const program of ['dfncheck', 'dfndump']) {
        for (const args of [['data', '0'], ['--all', 'data', '0'], ['data', '1'], ['--all', '--warnings', 'data', '0']]) {
          assert.deepEqual(texts(dfn.run(program, args, listed)), native(program, args),
              `${program} ${args.join(' ')}`);
        }
      }
    });
  });

  for (const program of ['dfncheck', 'dfndump']) {
    for (const args of [['data'], ['data', '0'], ['data', '6'], ['--all', '--format=json', 'data'], ['-q', 'data', '1'],
      ['--all', '--warnings', '--format=json', 'data'], ['--warnings', 'data', '0'], ['--strict', '-q', 'data']]) {
      it(`says what the native ${program} says of the example data (${args.join(' ')})`, {skip: noNative}, () => {
        const files = treeFiles(path.join(sourceDir, 'examples/data')).map((file) => ({...file, path: `data/${file.path}`}));
        withNative(files, (native, listed) => {
          assert.deepEqual(texts(dfn.run(program, args, listed)), native(program, args));
        });
      });
    }
  }
});

describe('dump', () => {
  it('loads a file as dfndump does, under the plain rule or a category\'s', () => {
    const documents = ['[A]\n{\nNAME=x\nWEIGHT=\nFLAG\nID=0x10\n}\n[B]\n{\nTYPE=sword\n}\n', '[A]\n{\n}\n}\n', '[A]\n{\n', ''];
    for (const text of documents) {
      const bytes = encode(text);
      assert.deepEqual(texts(dfn.dump(bytes, {path: 'a.dfn'})), texts(dfn.run('dfndump', ['--', 'a.dfn'], [{path: 'a.dfn', bytes}])),
          JSON.stringify(text));
      assert.deepEqual(texts(dfn.dump(text)), texts(dfn.run('dfndump', ['--', 'script.dfn'], [{path: 'script.dfn', bytes}])),
          JSON.stringify(text));
      for (const category of dfn.categories) {
        const file = `data/${category.folder}/a.dfn`;
        const folder = texts(dfn.run('dfndump', ['--', 'data', String(category.number)], [{path: file, bytes}]));
        assert.deepEqual(texts(dfn.dump(bytes, {path: file, category: category.number})), folder,
            `${category.folder} ${JSON.stringify(text)}`);
      }
    }
  });

  it('gives what dfndump gives for a file, on every fixture and odd bytes', {skip: noNative}, () => {
    for (const [name, bytes] of scriptDocuments()) {
      withNative([{path: name, bytes}], (native) => {
        assert.deepEqual(texts(dfn.dump(bytes, {path: name})), native('dfndump', ['--', name]), name);
      });
    }
  });

  it('writes each record with its category, and the fault alone', () => {
    const record = (category) => `{"category":${category},"key":"A","header":"A","filePath":"a.dfn","lineNumber":1,"entries":[]}\n`;
    assert.deepEqual(texts(dfn.dump('[A]\n{\n}\n', {path: 'a.dfn'})), passed(record(-1)));
    assert.deepEqual(texts(dfn.dump('[A]\n{\n}\n', {path: 'a.dfn', category: 7})), passed(record(7)));
    assert.deepEqual(texts(dfn.dump('[A]\n{\n}\n}\n', {path: 'a.dfn', category: 0})),
        failed('Section end found before section header at line: 3 in file: a.dfn'));
  });
});

describe('misuse', () => {
  it('raises an Error with a clear message', () => {
    const table = [
      [() => dfn.check(42), /check: the input must be a string or a Uint8Array/],
      [() => dfn.check('x', {path: 7}), /check: the path must be a string/],
      [() => dfn.check('x', {warnings: 'all'}), /check: warnings must be true, false or an array of warning codes/],
      [() => dfn.check('x', {warnings: ['blank-key', 'nope']}), /check: "nope" is no warning code/],
      [() => dfn.check('x', {warnings: ['end-of-input-in-section']}), /check: "end-of-input-in-section" is no warning code/],
      [() => dfn.check('x', {category: 24}), /check: the category must be -1 \(none\) or a category's number, 0 to 23/],
      [() => dfn.check('x', {category: 'items'}), /check: the category must be/],
      [() => dfn.check('x', {category: -2}), /check: the category must be/],
      [() => dfn.dump(42), /dump: the input must be a string or a Uint8Array/],
      [() => dfn.dump('x', null), /dump: the options must be an object/],
      [() => dfn.dump('x', {path: 7}), /dump: the path must be a string/],
      [() => dfn.dump('x', {category: 1.5}), /dump: the category must be/],
      [() => dfn.run('ls', [], []), /run: unknown program "ls"/],
      [() => dfn.run('dfncheck', 'a.dfn', []), /run: the arguments must be an array of strings/],
      [() => dfn.run('dfncheck', [], {}), /run: files must be an array/],
      [() => dfn.run('dfncheck', [], [{path: '../a.dfn', bytes: ''}]), /not a relative path/],
      [() => dfn.run('dfncheck', [], [{path: '/a.dfn', bytes: ''}]), /not a relative path/],
      [() => dfn.run('dfncheck', [], [{path: 'a', bytes: ''}, {path: 'a/b', bytes: ''}]), /lies below a file/],
      [() => dfn.run('dfncheck', [], [{path: 'a.dfn', bytes: 3}]), /the bytes of a file must be/],
    ];
    for (const [call, message] of table) {
      assert.throws(call, (error) => error instanceof Error && message.test(error.message), String(message));
    }
    // A misuse leaves the module usable.
    assert.deepEqual(dfn.check('[A]\n{\n}\n'), []);
  });

  it('tells the version, the categories and the known keys', () => {
    assert.match(dfn.version, /^\d+\.\d+\.\d+$/);
    assert.equal(dfn.categories.length, 24);
    assert.deepEqual(dfn.categories[1], {number: 1, folder: 'npc', progressLabel: 'Checking npcs...'});
    assert.deepEqual(dfn.categories[23], {number: 23, folder: 'maps', progressLabel: 'Checking maps...'});
    assert.ok(dfn.knownKeys.includes('NAME') && !dfn.knownKeys.includes('name'));
    assert.deepEqual(dfn.warningCodes, ['section-dropped', 'header-not-opened', 'line-outside-section',
      'text-after-brace', 'text-after-header', 'empty-header', 'entry-dropped', 'no-equals', 'blank-key',
      'comment-in-value', 'unknown-key', 'nul-byte', 'end-of-file-byte', 'byte-order-mark', 'utf-16',
      'section-replaced', 'extension-not-read', 'priority-name-unmatched', 'outside-categories']);
  });

  it('labels each category as dfncheck\'s progress line names it', () => {
    const folders = dfn.categories.map((category) => ({path: `data/${category.folder}`}));
    const lines = dfn.categories.map((category) => `${category.progressLabel}\n`);
    assert.deepEqual(texts(dfn.run('dfncheck', ['data'], folders)),
        passed(`${lines.join('')}No syntax errors detected \n`));
  });
});
