// The page's own faces (declared in index.html) that the first screen uses: the first screen
// is painted once they are loaded, so that its text is laid out once, in its own font.
// index.html's first script has asked for them already; asking again waits for the same
// loads. Other faces (bold italic, the Latin Extended subsets, which a document's first
// screen may also need) load when text first asks for them.
export const FIRST_FACES = ['400 16px "Noto Sans"', 'italic 400 16px "Noto Sans"', '700 16px "Noto Sans"', '400 16px "Noto Serif"', '400 16px "Space Mono"'];

// Resolves when the first faces are loaded, with those of them that `text` needs beyond
// the Latin subset; never rejects (a face that fails is left to the engine's fallback).
export function pageFontsFor(text = ' ') {
  return Promise.all(FIRST_FACES.map((font) => document.fonts.load(font, text))).then(
    () => undefined,
    () => undefined,
  );
}
