// Path arithmetic on the paths the native side hands the page, in either system's form:
// POSIX (`/home/me/a.md`: "/" separates, "/" is the root) and Windows (`C:\notes\a.md`,
// `C:/notes`, `\\server\share\a.md`: "\" and "/" separate, a drive or a share comes first,
// names compare without regard to case). The form is read from the path itself, so the page
// needs to know nothing of the system it runs on.

// A drive's path (C:\, C:/) or a share's (\\server\share, //server/share).
const WINDOWS_ROOT = /^(?:[A-Za-z]:[\\/]|[\\/]{2}[^\\/]+[\\/][^\\/]+)/;

export function isWindowsPath(path) {
  return typeof path === 'string' && WINDOWS_ROOT.test(path);
}

function isSeparator(c, windows) {
  return c === '/' || (windows && c === '\\');
}

// The separator new names are joined with: a Windows path's own ("\" unless it is written
// with "/" only).
function separatorOf(path) {
  if (!isWindowsPath(path)) return '/';
  return path.includes('\\') || !path.includes('/') ? '\\' : '/';
}

// How long the path's root is: "/" (1), "C:\" (3), "\\server\share\" (up to the share's end).
function rootLength(path, windows) {
  if (!windows) return path.startsWith('/') ? 1 : 0;
  const root = WINDOWS_ROOT.exec(path);
  if (!root) return 0;
  return /^[A-Za-z]:/.test(path) ? 3 : root[0].length;
}

// The path without separators at its end, a root kept whole.
function trimmed(path, windows) {
  const keep = rootLength(path, windows);
  let end = path.length;
  while (end > keep && isSeparator(path[end - 1], windows)) end -= 1;
  return path.slice(0, end);
}

// The folder part of a path: everything before its last name ("C:\notes" of
// "C:\notes\a.md", "/" of "/a.md"); null for a root, a bare name or "".
export function folderOf(path) {
  if (typeof path !== 'string' || path === '') return null;
  const windows = isWindowsPath(path);
  const whole = trimmed(path, windows);
  const root = rootLength(whole, windows);
  let at = whole.length - 1;
  while (at >= root && !isSeparator(whole[at], windows)) at -= 1;
  if (at < root) return root > 0 && whole.length > root ? whole.slice(0, root) : null;
  return trimmed(whole.slice(0, at + 1), windows);
}

// A folder path and a name joined with the folder's separator, with no separator doubled.
export function joinPath(folder, name) {
  const windows = isWindowsPath(folder);
  const base = trimmed(folder, windows);
  if (base === '') return name;
  return isSeparator(base[base.length - 1], windows) ? base + name : base + separatorOf(folder) + name;
}

function sameName(a, b, windows) {
  return windows ? a.toLowerCase() === b.toLowerCase() : a === b;
}

// What is left of `path` below `folder` ("" for the folder itself), or null when the path
// is not the folder or inside it. Windows paths compare without regard to case or to which
// separator they use.
export function pathBelow(path, folder) {
  if (typeof path !== 'string' || typeof folder !== 'string' || folder === '') return null;
  const windows = isWindowsPath(folder) || isWindowsPath(path);
  const base = trimmed(folder, windows);
  const normal = (text) => (windows ? text.replaceAll('\\', '/') : text);
  const head = path.slice(0, base.length);
  if (!sameName(normal(head), normal(base), windows)) return null;
  if (path.length === base.length) return '';
  const rest = path.slice(base.length);
  if (isSeparator(base[base.length - 1], windows)) return rest;
  if (!isSeparator(rest[0], windows)) return null;
  let from = 0;
  while (from < rest.length && isSeparator(rest[from], windows)) from += 1;
  return rest.slice(from);
}

// Where `path` is after `from` was renamed or moved to `to`: `to` itself, or below it when
// `from` was a folder holding the path; null when the path is not affected.
export function movedPath(path, from, to) {
  if (path == null) return null;
  const rest = pathBelow(path, from);
  if (rest === null) return null;
  return rest === '' ? to : joinPath(to, rest);
}

// A path's names as an absolute URL path, each name percent-encoded: "/home/me/a%20b.png",
// "/C:/notes/a.png", and a share's "/%5C%5Cserver/share/a.png".
export function urlPathOf(path) {
  const windows = isWindowsPath(path);
  let text = path;
  let prefix = '';
  if (windows && /^[\\/]{2}/.test(text)) {
    prefix = '/%5C%5C';
    text = text.slice(2);
  }
  const names = text.split(windows ? /[\\/]/ : '/').map((name) => encodeURIComponent(name).replace(/^([A-Za-z])%3A$/, '$1:'));
  if (prefix) return `${prefix}${names.join('/')}`;
  return windows ? `/${names.join('/')}` : names.join('/');
}
