// The page's own faces (declared in index.html) that the first screen uses: the first screen
// is painted once they are loaded, so that its text is laid out once, in its own font.
// index.html's first script has asked for the same list already; asking again waits for the
// same loads, and adds the Latin Extended faces of these when the text needs them. Other
// faces (bold italic, a heading's bold) load when text first asks for them.
const FIRST_FACES = ['400 16px "Noto Sans"', 'italic 400 16px "Noto Sans"', '700 16px "Noto Sans"', '400 16px "Noto Serif"', '400 16px "Space Mono"'];

// Resolves when the faces `text` needs of the first ones are loaded; never rejects (a face
// that fails is left to the engine's fallback).
export function pageFontsFor(text = ' ') {
  return Promise.all(FIRST_FACES.map((font) => document.fonts.load(font, text))).then(
    () => undefined,
    () => undefined,
  );
}
