import { describe, expect, it } from 'vitest';
import { folderOf, isWindowsPath, joinPath, movedPath, pathBelow, urlPathOf } from '../../page/paths.js';

describe('path arithmetic in both forms', () => {
  it.each([
    ['/home/me/a.md', false],
    ['relative/a.md', false],
    ['C:\\notes\\a.md', true],
    ['c:/notes/a.md', true],
    ['\\\\server\\share\\a.md', true],
    ['//server/share/a.md', true],
    ['C:', false],
    ['//', false],
  ])('%s is a Windows path: %s', (path, windows) => {
    expect(isWindowsPath(path)).toBe(windows);
  });

  it.each([
    ['/home/me/a.md', '/home/me'],
    ['/home/me/', '/home'],
    ['/a.md', '/'],
    ['/', null],
    ['a.md', null],
    ['', null],
    ['C:\\notes\\a.md', 'C:\\notes'],
    ['C:\\notes\\\\a.md', 'C:\\notes'],
    ['C:\\a.md', 'C:\\'],
    ['C:/notes/a.md', 'C:/notes'],
    ['C:\\', null],
    ['\\\\server\\share\\a.md', '\\\\server\\share'],
    ['\\\\server\\share\\dir\\a.md', '\\\\server\\share\\dir'],
    ['\\\\server\\share', null],
  ])('the folder of %s is %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    ['/home/me', 'a.md', '/home/me/a.md'],
    ['/home/me/', 'a.md', '/home/me/a.md'],
    ['/', 'a.md', '/a.md'],
    ['C:\\notes', 'a.md', 'C:\\notes\\a.md'],
    ['C:\\notes\\', 'a.md', 'C:\\notes\\a.md'],
    ['C:\\', 'a.md', 'C:\\a.md'],
    ['C:/notes', 'a.md', 'C:/notes/a.md'],
    ['\\\\server\\share', 'a.md', '\\\\server\\share\\a.md'],
    ['C:\\notes', 'sub\\a.md', 'C:\\notes\\sub\\a.md'],
  ])('%s joined with %s is %s', (folder, name, joined) => {
    expect(joinPath(folder, name)).toBe(joined);
  });

  it.each([
    ['/a/sub/doc.md', '/a/sub', 'doc.md'],
    ['/a/sub', '/a/sub', ''],
    ['/a/subway/doc.md', '/a/sub', null],
    ['/doc.md', '/', 'doc.md'],
    ['/A/doc.md', '/a', null],
    ['C:\\Notes\\doc.md', 'c:\\notes', 'doc.md'],
    ['C:\\notes\\sub\\doc.md', 'C:/notes/', 'sub\\doc.md'],
    ['C:\\notesX\\doc.md', 'C:\\notes', null],
    ['D:\\notes\\doc.md', 'C:\\notes', null],
    ['C:\\doc.md', 'C:\\', 'doc.md'],
  ])('%s below %s is %s', (path, folder, rest) => {
    expect(pathBelow(path, folder)).toBe(rest);
  });

  it('maps a path through a rename or move', () => {
    for (const [path, from, to, expected] of [
      ['C:\\notes\\doc.md', 'C:\\notes\\doc.md', 'C:\\notes\\new.md', 'C:\\notes\\new.md'],
      ['C:\\notes\\sub\\doc.md', 'C:\\notes\\sub', 'D:\\archive\\sub', 'D:\\archive\\sub\\doc.md'],
      ['c:\\NOTES\\sub\\doc.md', 'C:\\notes\\sub', 'C:\\notes\\renamed', 'C:\\notes\\renamed\\doc.md'],
      ['C:\\notes\\subway\\doc.md', 'C:\\notes\\sub', 'C:\\b', null],
      ['\\\\server\\share\\n\\doc.md', '\\\\server\\share\\n', '\\\\server\\share\\m', '\\\\server\\share\\m\\doc.md'],
      ['/a/sub/doc.md', '/a/sub', '/b/sub/', '/b/sub/doc.md'],
    ]) {
      expect(movedPath(path, from, to), `${path} after ${from} -> ${to}`).toBe(expected);
    }
  });

  it.each([
    ['/home/me/a b.png', '/home/me/a%20b.png'],
    ['/tmp/a #1/%x.png', '/tmp/a%20%231/%25x.png'],
    ['C:\\my notes\\pic.png', '/C:/my%20notes/pic.png'],
    ['C:/notes/pic.png', '/C:/notes/pic.png'],
    ['\\\\server\\share\\pic.png', '/%5C%5Cserver/share/pic.png'],
  ])('%s as a URL path is %s', (path, urlPath) => {
    expect(urlPathOf(path)).toBe(urlPath);
  });
});
