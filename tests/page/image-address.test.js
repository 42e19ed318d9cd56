import { describe, expect, it } from 'vitest';
import { displayedImageAddress, imagesMayHaveMoved, UNRESOLVED } from '../../page/image-address.js';

describe('the address an image is loaded from', () => {
  const doc = '/home/me/notes/plan.md';
  it.each([
    ['beside the document', 'pic.png', doc, 'veltrin-image://localhost/home/me/notes/pic.png'],
    ['in a subfolder, with ./', './img/a b.png', doc, 'veltrin-image://localhost/home/me/notes/img/a%20b.png'],
    ['in the parent folder', '../shared/pic.png', doc, 'veltrin-image://localhost/home/me/shared/pic.png'],
    ['with a query and a fragment', 'pic.png?raw=true#top', doc, 'veltrin-image://localhost/home/me/notes/pic.png'],
    ['percent-escaped', 'my%20pic.png', doc, 'veltrin-image://localhost/home/me/notes/my%20pic.png'],
    ['in a folder whose name needs escaping', 'pic.png', '/tmp/a #1/%x/doc.md', 'veltrin-image://localhost/tmp/a%20%231/%25x/pic.png'],
    ['an absolute path', '/srv/pics/pic.png', doc, 'veltrin-image://localhost/srv/pics/pic.png'],
    ['an absolute path in an untitled document', '/srv/pic.png', null, 'veltrin-image://localhost/srv/pic.png'],
    ['a file: address', 'file:///srv/pics/pic.png', doc, 'veltrin-image://localhost/srv/pics/pic.png'],
    ['a file: address naming localhost', 'file://localhost/srv/pic.png', null, 'veltrin-image://localhost/srv/pic.png'],
    ['a relative address in an untitled document', 'pic.png', null, UNRESOLVED],
    ['a web address', 'https://example.com/pic.png', doc, 'https://example.com/pic.png'],
    ['a data address', 'data:image/png;base64,iVBO', doc, 'data:image/png;base64,iVBO'],
    ['an object address of a pasted image', 'blob:veltrin://localhost/5e1f', doc, 'blob:veltrin://localhost/5e1f'],
    ['a file: address of another host', 'file://server/share/pic.png', doc, 'file://server/share/pic.png'],
    ['no address', '', doc, ''],
  ])('%s', (_case, src, documentPath, expected) => {
    expect(displayedImageAddress(src, documentPath)).toBe(expected);
  });
});

describe('the address an image is loaded from, for a Windows document', () => {
  const doc = 'C:\\Users\\me\\notes\\plan.md';
  it.each([
    ['beside the document', 'pic.png', doc, 'https://veltrin-image.invalid/C:/Users/me/notes/pic.png'],
    ['in a subfolder, with a backslash', 'img\\a b.png', doc, 'https://veltrin-image.invalid/C:/Users/me/notes/img/a%20b.png'],
    ['in the parent folder', '../shared/pic.png', doc, 'https://veltrin-image.invalid/C:/Users/me/shared/pic.png'],
    ['percent-escaped', 'my%20pic.png', doc, 'https://veltrin-image.invalid/C:/Users/me/notes/my%20pic.png'],
    ['an absolute path, not a URL scheme "c:"', 'C:\\x.png', doc, 'https://veltrin-image.invalid/C:/x.png'],
    ['an absolute path with slashes and a query', 'D:/pics/a b.png?raw=1', null, 'https://veltrin-image.invalid/D:/pics/a%20b.png'],
    ['a share', '\\\\server\\share\\pic.png', doc, 'https://veltrin-image.invalid/%5C%5Cserver/share/pic.png'],
    ['beside a document on a share', 'pic.png', '\\\\server\\share\\plan.md', 'https://veltrin-image.invalid/%5C%5Cserver/share/pic.png'],
    ['a file: address of a drive', 'file:///C:/pics/pic.png', null, 'https://veltrin-image.invalid/C:/pics/pic.png'],
    ['a document at a drive\'s root', 'pic.png', 'C:\\plan.md', 'https://veltrin-image.invalid/C:/pic.png'],
    ['a web address', 'https://example.com/pic.png', doc, 'https://example.com/pic.png'],
  ])('%s', (_case, src, documentPath, expected) => {
    expect(displayedImageAddress(src, documentPath)).toBe(expected);
  });
});

// (Last in the file: the count it raises stays for the page's life.)
describe('after a file moved or went', () => {
  it('images of the scheme load again, shown ones at once; other addresses stay', () => {
    document.body.innerHTML = '<div id="editor"><img src="veltrin-image://localhost/home/me/notes/pic.png"><img src="https://example.com/a.png"></div>';
    imagesMayHaveMoved();
    imagesMayHaveMoved();
    expect([...document.querySelectorAll('#editor img')].map((image) => image.getAttribute('src'))).toEqual([
      'veltrin-image://localhost/home/me/notes/pic.png?v=2',
      'https://example.com/a.png',
    ]);
    expect(displayedImageAddress('pic.png', '/home/me/notes/doc.md')).toBe('veltrin-image://localhost/home/me/notes/pic.png?v=2');
    expect(displayedImageAddress('https://example.com/a.png', '/home/me/notes/doc.md')).toBe('https://example.com/a.png');
  });
});
