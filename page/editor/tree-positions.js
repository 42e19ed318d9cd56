// The source positions of a syntax tree's top-level nodes through the editor's transforms.

// Runs `transform` on the syntax tree `parsed` and gives each top-level node it replaced by
// one without a position (a paragraph holding only an image became an image block, a display
// formula a code block) the position of the node it replaced. The lazy document cuts the
// text into blocks by these positions: without them, consecutive image blocks would be
// taken as one block of all their text.
export function keepingPositions(parsed, transform) {
  const positions = parsed.children.map((child) => child.position);
  const tree = transform(parsed);
  if (tree.children.length === positions.length) {
    tree.children.forEach((child, i) => {
      child.position ??= positions[i];
    });
  }
  return tree;
}
