// Makes the URL parser's expectation file from its input list, with Node's built-in
// WHATWG URL parser as the reference:
//   node scripts/url_korpusu.mjs
// reads  ortak/tarvosen-manifest/tests/data/url_girdileri.txt
// writes ortak/tarvosen-manifest/tests/data/url_korpusu.json (one case per line).
// Beside the listed texts it adds a sweep: every ASCII byte and one non-ASCII letter
// in each part of an address (user info, host, path, query, fragment).
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kok = join(dirname(fileURLToPath(import.meta.url)), '..');
const veri = join(kok, 'ortak/tarvosen-manifest/tests/data');

const durumlar = [];
const satirlar = readFileSync(join(veri, 'url_girdileri.txt'), 'utf8').split('\n');
for (const satir of satirlar) {
  if (satir === '' || satir.startsWith('# ') || satir === '#') continue;
  if (satir.startsWith('[')) {
    const [girdi, taban = null] = JSON.parse(satir);
    durumlar.push({ girdi, taban });
  } else {
    durumlar.push({ girdi: satir, taban: null });
  }
}

const kaliplar = [
  (c) => `https://u${c}v@example.test/`,
  (c) => `https://a${c}b.test/`,
  (c) => `https://example.test/p${c}q`,
  (c) => `https://example.test/?q${c}r`,
  (c) => `https://example.test/#f${c}g`,
];
const karakterler = [];
for (let b = 0; b < 0x80; b++) karakterler.push(String.fromCharCode(b));
karakterler.push('é');
for (const kalip of kaliplar) {
  for (const c of karakterler) durumlar.push({ girdi: kalip(c), taban: null });
}

const cikti = durumlar.map(({ girdi, taban }) => {
  let sonuc = null;
  try {
    const u = taban === null ? new URL(girdi) : new URL(girdi, taban);
    sonuc = {
      href: u.href,
      protocol: u.protocol,
      username: u.username,
      password: u.password,
      host: u.host,
      hostname: u.hostname,
      port: u.port,
      pathname: u.pathname,
      search: u.search,
      parca: u.href.includes('#'),
    };
  } catch {
    sonuc = null;
  }
  return JSON.stringify({ girdi, taban, sonuc });
});
writeFileSync(join(veri, 'url_korpusu.json'), `[\n${cikti.join(',\n')}\n]\n`);
console.log(`${cikti.length} cases written`);
