// The one Markdown-to-HTML renderer and the one stylesheet shared by the HTML export and the
// print view. Raw HTML in the Markdown is escaped and shown as text; bare web addresses,
// with or without a scheme, and e-mail addresses become links.

import MarkdownIt from 'markdown-it';

export const exportRenderer = new MarkdownIt('default', { html: false, linkify: true });
// linkify-it links a bare domain such as example.com only with fuzzy links on.
exportRenderer.linkify.set({ fuzzyLink: true });

// Whether a text can hold anything linkify-it links: a scheme ("http:", "mailto:", "//"),
// an e-mail address ("@"), or a bare domain, whose top-level part follows a dot and starts
// with a letter (Latin, or Cyrillic for "рф"). Text without any of these holds no link.
export function mayHoldLink(text) {
  return text.includes(':') || text.includes('/') || text.includes('@') || /\.[a-z\u0400-\u04ff]/i.test(text);
}

// linkify-it tests every paragraph, and then every run of text in it, with large Unicode
// patterns; in the web view's JavaScript engine they cost about a second per megabyte even
// where nothing matches. Two cheap checks keep them to the text where a link may be, without
// changing what is linked:
// - the test of a run of text answers "no" at once for text without a sign of a link;
// - the linking step sees only the paragraphs with a run of text that shows such a sign, so
//   a paragraph whose only address is the target of a Markdown link is not searched at all.
const linkify = exportRenderer.linkify;
const fullLinkTest = linkify.test.bind(linkify);
linkify.test = (text) => mayHoldLink(text) && fullLinkTest(text);

const allTokens = new WeakMap();
exportRenderer.core.ruler.before('linkify', 'linkify_candidates', (state) => {
  allTokens.set(state, state.tokens);
  state.tokens = state.tokens.filter(
    (token) =>
      token.type === 'inline' &&
      token.children.some((child) => child.type === 'text' && mayHoldLink(child.content)),
  );
});
exportRenderer.core.ruler.after('linkify', 'linkify_candidates_end', (state) => {
  state.tokens = allTokens.get(state);
  allTokens.delete(state);
});

export const exportStylesheet = `
  body { font-family: Georgia, "Times New Roman", serif; max-width: 760px;
         margin: 40px auto; padding: 0 20px; line-height: 1.6; color: #222; }
  h1, h2, h3, h4 { font-family: system-ui, sans-serif; line-height: 1.25; }
  pre { background: #f5f5f5; padding: 12px; border-radius: 6px; overflow-x: auto; }
  code { background: #f5f5f5; padding: 1px 4px; border-radius: 3px; font-size: .92em; }
  pre code { background: none; padding: 0; }
  blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 14px; color: #555; }
  table { border-collapse: collapse; }
  th, td { border: 1px solid #ccc; padding: 5px 10px; }
  img { max-width: 100%; }
`;
