// The highlighting of script files, with the constructs of the editor
// packages' grammar: each line is read as the checker reads it. The comment
// starts at the first // of the line; what is left, less its leading blanks,
// is a header ([ to ], or an invalid one without ]), a section start or end
// (what follows the brace is ignored), or an entry: the key up to the first =
// (a known key when the tag dictionary holds it, a-z in either case) and the
// value, with the numbers in it (hexadecimal, octal, decimal, signed).
import {HighlightStyle, StreamLanguage} from '@codemirror/language';
import {tags} from '@lezer/highlight';

const kWord = /^[+-]?[A-Za-z0-9_.]+/;
const kNumber = /^[+-]?(?:0[xX][0-9A-Fa-f]+|0[0-7]+|[1-9][0-9]*|0)$/;
const kWordCharacter = /[A-Za-z0-9_.]/;

// The text from the stream's position to the comment or the line end.
function beforeComment(stream) {
  const rest = stream.string.slice(stream.pos);
  const comment = rest.indexOf('//');
  return comment < 0 ? rest : rest.slice(0, comment);
}

export function scriptLanguage(knownKeys) {
  const known = new Set(knownKeys.map((key) => key.toUpperCase()));
  const isKnown = (key) => known.has(key.replace(/[a-z]+/g, (letters) => letters.toUpperCase()));

  // One token from where the stream stands, after what `state.phase` says
  // came before it on the line.
  const step = (stream, state) => {
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.eatWhile(/[ \t\v]/)) {
      return null;
    }
    const first = stream.peek();
    switch (state.phase) {
      case 'start':
        if (first === '[') {
          const text = beforeComment(stream);
          const close = text.indexOf(']');
          stream.pos += close < 0 ? text.length : close + 1;
          state.phase = 'ignored';
          return close < 0 ? 'invalidHeader' : 'header';
        }
        if (first === '{' || first === '}') {
          stream.next();
          state.phase = 'ignored';
          return 'brace';
        }
        state.phase = 'key';
        return step(stream, state);
      case 'key': {
        const text = beforeComment(stream);
        const equals = text.indexOf('=');
        const key = equals < 0 ? text : text.slice(0, equals);
        state.phase = 'equals';
        if (key === '') {
          return step(stream, state);
        }
        stream.pos += key.length;
        return isKnown(key.trim()) ? 'knownKey' : 'unknownKey';
      }
      case 'equals':
        if (first === '=') {
          stream.next();
          state.phase = 'value';
          return 'operator';
        }
        break;
      case 'value': {
        const word = stream.match(kWord);
        if (word) {
          const before = stream.string[stream.start - 1];
          const isNumber = kNumber.test(word[0]) && !(before && kWordCharacter.test(before));
          return isNumber ? 'number' : 'value';
        }
        stream.next();
        return 'value';
      }
      default:
        break;
    }
    stream.pos += Math.max(beforeComment(stream).length, 1);
    return state.phase === 'ignored' ? 'ignored' : null;
  };

  const token = (stream, state) => {
    if (stream.sol()) {
      state.phase = 'start';
    }
    return step(stream, state);
  };
  return StreamLanguage.define({
    name: 'dfn',
    startState: () => ({phase: 'start'}),
    token,
    languageData: {commentTokens: {line: '//'}},
    tokenTable: {
      header: tags.heading,
      invalidHeader: tags.invalid,
      brace: tags.brace,
      ignored: tags.meta,
      knownKey: tags.keyword,
      unknownKey: tags.propertyName,
      value: tags.string,
    },
  });
}

export const scriptHighlight = HighlightStyle.define([
  {tag: tags.comment, color: 'var(--tok-comment)', fontStyle: 'italic'},
  {tag: tags.meta, color: 'var(--tok-comment)'},
  {tag: tags.heading, color: 'var(--tok-heading)', fontWeight: 'bold'},
  {tag: tags.invalid, color: 'var(--error)', textDecoration: 'underline wavy'},
  {tag: tags.brace, color: 'var(--tok-brace)', fontWeight: 'bold'},
  {tag: tags.keyword, color: 'var(--tok-key)'},
  {tag: tags.propertyName, color: 'var(--tok-unknown)'},
  {tag: tags.number, color: 'var(--tok-number)'},
  {tag: tags.string, color: 'var(--tok-value)'},
]);
