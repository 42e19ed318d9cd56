// @vitest-environment node
// The deb-src entries the install script adds when the machine has none: taken from the
// machine's own apt sources, whatever archive they name.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';

const script = path.resolve(__dirname, '../../scripts/apt-source-entries.sh');
const folders = [];

// An apt configuration folder with these files (paths relative to it).
function aptFolder(files) {
  const folder = mkdtempSync(path.join(tmpdir(), 'veltrin-apt-'));
  folders.push(folder);
  mkdirSync(path.join(folder, 'sources.list.d'));
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(folder, name), text);
  return folder;
}

const entries = (folder) => execFileSync('bash', [script, folder, 'bookworm'], { encoding: 'utf8' });

afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

describe('deb-src entries from the machine’s own sources', () => {
  it('copies each deb822 entry of the release with its archive, components and keyring', () => {
    const folder = aptFolder({
      'sources.list.d/debian.sources': [
        '# the archive this machine uses',
        'Types: deb',
        'URIs: http://mirror.example.org/debian',
        'Suites: bookworm bookworm-updates',
        'Components: main contrib',
        'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg',
        '',
        'Types: deb',
        'URIs: http://mirror.example.org/debian-security',
        'Suites: bookworm-security',
        'Components: main',
        '',
        'Types: deb',
        'URIs: http://disabled.example.org/debian',
        'Suites: bookworm',
        'Components: main',
        'Enabled: no',
        '',
      ].join('\n'),
      'sources.list.d/other.sources': [
        'Types: deb deb-src',
        'URIs: https://a.example.net/debian',
        '  https://b.example.net/debian',
        'Suites: bookworm',
        'Components: main',
        'Signed-By:',
        ' -----BEGIN PGP PUBLIC KEY BLOCK-----',
        ' abc',
        ' -----END PGP PUBLIC KEY BLOCK-----',
        '',
        'Types: deb-src',
        'URIs: http://only-sources.example.org/debian',
        'Suites: bookworm',
        'Components: main',
        '',
        'Types: deb',
        'URIs: https://third-party.example.com/node',
        'Suites: nodistro',
        'Components: main',
      ].join('\n'),
    });
    expect(entries(folder)).toBe(
      [
        'Types: deb-src',
        'URIs: http://mirror.example.org/debian',
        'Suites: bookworm',
        'Components: main contrib',
        'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg',
        '',
        'Types: deb-src',
        'URIs: https://a.example.net/debian https://b.example.net/debian',
        'Suites: bookworm',
        'Components: main',
        '',
        '',
      ].join('\n'),
    );
  });

  it('copies one-line entries of the release, with their keyring option', () => {
    const folder = aptFolder({
      'sources.list': [
        '# deb http://commented.example.org/debian bookworm main',
        'deb [arch=amd64 signed-by=/etc/apt/keyrings/k.gpg] http://mirror.example.org/debian bookworm main non-free # note',
        'deb http://mirror.example.org/debian bookworm-updates main',
        'deb-src http://src.example.org/debian bookworm main',
      ].join('\n'),
      'sources.list.d/extra.list': 'deb http://extra.example.org/debian bookworm main\n',
    });
    expect(entries(folder)).toBe(
      [
        'Types: deb-src',
        'URIs: http://mirror.example.org/debian',
        'Suites: bookworm',
        'Components: main non-free',
        'Signed-By: /etc/apt/keyrings/k.gpg',
        '',
        'Types: deb-src',
        'URIs: http://extra.example.org/debian',
        'Suites: bookworm',
        'Components: main',
        '',
        '',
      ].join('\n'),
    );
  });

  it('prints nothing when no entry serves the release', () => {
    expect(entries(aptFolder({ 'sources.list': 'deb http://old.example.org/debian bullseye main\n' }))).toBe('');
    expect(entries(aptFolder({}))).toBe('');
  });
});
