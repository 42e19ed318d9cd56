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
  let seen;
  try {
    seen = (await invoke('file_identity', { path })) ?? null;
  } catch {
    seen = null;
  }
  try {
    return { path, read: true, text: await invoke('open_file', { path }), seen };
  } catch (error) {
    return { path, read: false, error };
  }
}
