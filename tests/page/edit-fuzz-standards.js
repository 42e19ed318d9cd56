// The page in standards mode, as the app's page (with its doctype) is: happy-dom reports no
// `compatMode`, and KaTeX then refuses to render math (pasted math would throw). Imported
// before the editor, whose math plugin looks at it once, when it loads.
if (typeof document !== 'undefined' && document.compatMode !== 'CSS1Compat') {
  Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true });
}
