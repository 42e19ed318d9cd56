// The file named on the command line, asked for and read in one go: `get_startup_file`,
// then the file's identity (for the watch on the open file) and its text. The start routine
// builds its first editor with that text, so a start with a file builds one editor.
//
// Answers { path, read: true, text, seen } (`seen`: the identity taken before the read, or
// null), { path, read: false, error } when `open_file` failed (its error text), or null when
// there is no startup file (no answer, or not a non-empty path).
export async function readStartupFile(invoke) {
  let path;
  try {
    path = await invoke('get_startup_file');
  } catch {
    // Without an answer there is nothing to open.
    return null;
  }
  if (typeof path !== 'string' || path === '') return null;
  // Both requests go out together: the native side answers them in the order they were
  // sent, so the identity is still taken before the text is read, and the page waits for
  // one round trip instead of two.
  const identity = invoke('file_identity', { path }).then(
    (answer) => answer ?? null,
    () => null,
  );
  const text = invoke('open_file', { path });
  text.catch(() => {}); // a failed read is answered below, after the identity
  const seen = await identity;
  try {
    return { path, read: true, text: await text, seen };
  } catch (error) {
    return { path, read: false, error };
  }
}
