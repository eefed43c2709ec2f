// The highlighting of script files: comments, headers, braces, known and
// unknown keys, numbers, after the same line classes as the checker.
import {HighlightStyle, StreamLanguage} from '@codemirror/language';
import {tags} from '@lezer/highlight';

const kNumber = /^(?:0[xX][0-9a-fA-F]+|-?[0-9]+)(?=[ \t\v]*(?:\/\/|$|[ \t\v,]))/;

export function scriptLanguage(knownKeys) {
  const known = new Set(knownKeys);
  const isKnown = (key) => known.has(key) || known.has(key.toUpperCase());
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
    switch (state.phase) {
      case 'start': {
        const first = stream.peek();
        if (first === '[') {
          state.phase = 'rest';
          stream.next();
          while (!stream.eol() && !stream.match('//', false)) {
            if (stream.next() === ']') break;
          }
          return 'header';
        }
        if (first === '{' || first === '}') {
          state.phase = 'rest';
          stream.next();
          return 'brace';
        }
        state.phase = 'key';
        return step(stream, state);
      }
      case 'key': {
        let key = '';
        while (!stream.eol() && stream.peek() !== '=' && !stream.match('//', false)) {
          key += stream.next();
        }
        state.phase = 'equals';
        if (key === '') {
          return step(stream, state);
        }
        return isKnown(key.trim()) ? 'knownKey' : 'unknownKey';
      }
      case 'equals':
        stream.next();
        state.phase = 'value';
        return 'operator';
      case 'value':
        if (stream.match(kNumber)) {
          return 'number';
        }
        break;
      default:
        break;
    }
    while (!stream.eol() && !stream.match('//', false)) {
      stream.next();
    }
    return state.phase === 'value' ? 'value' : null;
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
    tokenTable: {
      header: tags.heading,
      brace: tags.brace,
      knownKey: tags.keyword,
      unknownKey: tags.propertyName,
      value: tags.string,
    },
  });
}

export const scriptHighlight = HighlightStyle.define([
  {tag: tags.comment, color: 'var(--tok-comment)', fontStyle: 'italic'},
  {tag: tags.heading, color: 'var(--tok-heading)', fontWeight: 'bold'},
  {tag: tags.brace, color: 'var(--tok-brace)', fontWeight: 'bold'},
  {tag: tags.keyword, color: 'var(--tok-key)'},
  {tag: tags.propertyName, color: 'var(--tok-unknown)', textDecoration: 'underline dotted'},
  {tag: tags.number, color: 'var(--tok-number)'},
  {tag: tags.string, color: 'var(--tok-value)'},
]);
