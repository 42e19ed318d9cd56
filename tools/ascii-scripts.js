// A Vite plugin that leaves every built script in plain ASCII. The web engine keeps an ASCII
// script as 8-bit text (one copy, shared with the bytes it arrived in, read on the parser's
// 8-bit path); one other character anywhere makes it decode the whole file to 16-bit text,
// twice the memory. esbuild's `charset: 'ascii'` escapes strings and templates; characters
// it leaves in regular expression literals are escaped here, after minification.

// Replaces each non-ASCII UTF-16 code unit by its \uXXXX escape. A character that was itself
// escaped with a backslash (an identity escape such as `\é`) loses that backslash, so that
// `\é` becomes `\u00e9` and not a backslash followed by "u00e9". In strings, templates,
// regular expressions (with or without the u flag, where a pair of escaped surrogates is
// one code point) and identifiers the escape means the same character.
export function escapeNonAscii(code) {
  return code.replace(/(\\*)([^\x00-\x7f])/g, (_, backslashes, character) => {
    const kept = backslashes.length % 2 === 1 ? backslashes.slice(1) : backslashes;
    return `${kept}\\u${character.charCodeAt(0).toString(16).padStart(4, '0')}`;
  });
}

export function asciiScripts() {
  return {
    name: 'veltrin:ascii-scripts',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'chunk') file.code = escapeNonAscii(file.code);
      }
    },
  };
}
