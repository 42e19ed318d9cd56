// The one Markdown-to-HTML renderer and the one stylesheet shared by the HTML export and the
// print view. Raw HTML in the Markdown is escaped and shown as text; bare web addresses,
// with or without a scheme, and e-mail addresses become links.

import MarkdownIt from 'markdown-it';

export const exportRenderer = new MarkdownIt('default', { html: false, linkify: true });
// linkify-it links a bare domain such as example.com only with fuzzy links on.
exportRenderer.linkify.set({ fuzzyLink: true });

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
