// Bytes as text by the checker's rule: bytes that form valid UTF-8 stay that
// text, every other byte becomes the code point with the byte's value, so
// 0xE9 becomes U+00E9 (Latin-1).

const utf8 = new TextDecoder('utf-8', {fatal: true});

// The length of the valid UTF-8 sequence at `at`, or 0.
function sequenceLength(bytes, at) {
  const first = bytes[at];
  if (first < 0x80) {
    return 1;
  }
  let length;
  let low = 0x80;
  let high = 0xbf;
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    if (first === 0xe0) low = 0xa0;
    if (first === 0xed) high = 0x9f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    if (first === 0xf0) low = 0x90;
    if (first === 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + length > bytes.length) {
    return 0;
  }
  for (let i = 1; i < length; ++i) {
    const byte = bytes[at + i];
    if (byte < (i === 1 ? low : 0x80) || byte > (i === 1 ? high : 0xbf)) {
      return 0;
    }
  }
  return length;
}

export function unicodeText(bytes) {
  try {
    return utf8.decode(bytes);
  } catch {
    // Some bytes are no UTF-8: decode the valid runs, map the rest.
  }
  const parts = [];
  let run = 0;
  let at = 0;
  while (at < bytes.length) {
    const length = sequenceLength(bytes, at);
    if (length > 0) {
      at += length;
      continue;
    }
    if (run < at) {
      parts.push(utf8.decode(bytes.subarray(run, at)));
    }
    parts.push(String.fromCharCode(bytes[at]));
    at += 1;
    run = at;
  }
  if (run < at) {
    parts.push(utf8.decode(bytes.subarray(run, at)));
  }
  return parts.join('');
}

// A text whose code points are bytes (dfndump's strings) as those bytes.
export function bytesOfCodePoints(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    bytes[i] = text.charCodeAt(i);
  }
  return bytes;
}
