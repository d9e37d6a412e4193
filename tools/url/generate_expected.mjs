// Captures the expected parses of packages/url/tests/data/*.json from Node's built-in URL and
// URLSearchParams. Run once by hand (node tools/url/generate_expected.mjs) and commit the output;
// the tests never need Node.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import punycode from 'node:punycode';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'packages', 'url', 'tests', 'data');

// The host of a label written out, for hosts given in their punycode form.
const longHost = (label) => new URL('http://' + label + '/').hostname;

// [input, base] pairs; a null base parses the input on its own.
const parses = [
  // schemes, special and not
  ['http://example.com/', null], ['HTTP://EXAMPLE.COM/A?B#C', null], ['https://example.com', null],
  ['ftp://example.com:21/x', null], ['ws://example.com:80/', null], ['wss://h:443', null],
  ['http://example.com:0/', null], ['http://example.com:65535/', null], ['http://example.com:65536/', null],
  ['http://example.com:8080x/', null], ['http://example.com:/', null], ['http://example.com:00080/', null],
  ['a1+-.:rest', null], ['1a:rest', null], ['mailto:someone@example.com?subject=hi there', null],
  ['javascript:alert(1)', null], ['data:text/plain,a b  #frag ', null], ['data:foo  ?q', null],
  ['sc://host/path', null], ['sc://ho st/', null], ['sc://h%41st/', null], ['sc://[::1]/', null],
  ['sc://ñ.example/', null], ['sc:/path/../x', null], ['sc:', null], ['sc:?q#f', null],
  ['sc://@host/', null], ['sc://u:p@/x', null], ['sc:///a/./b/../c', null], ['sc://h:0099/', null],
  ['sc://h/ a\u0000b', null], ['non-spec:/.//p', null], ['non-spec:/..//p', null], ['web+demo:/x//y', null],
  // credentials
  ['http://user:pass@host/', null], ['http://user@host/', null], ['http://:pass@host/', null],
  ['http://u:@host/', null], ['http://a@b@c/', null], ['http://a:b:c@host/', null], ['http://@host/', null],
  ['http://u s^e|r:p@ss;@host/', null], ['http://user@/', null], ['https://u:p@host:443/', null],
  // hosts: domains, IDNA
  ['http://EXAMPLE.com./', null], ['http://a..b/', null], ['http://ex%41mple.com/', null],
  ['http://Bücher.example/', null], ['http://xn--bcher-kva.example/', null], ['http://ß.de/', null],
  ['http://xn--a.example/', null], ['http://faß.ExAmPlE/', null], ['http://\u0660\u06F1/', null],
  ['http://a\u200Db/', null], ['http://%zz/', null], ['http://a b/', null], ['http://a<b/', null],
  ['http://a%00b/', null], ['http://a^b/', null], ['http://a|b/', null], ['http://-a-.b/', null],
  ['http://ab--c.example/', null], ['http://\uFF21\uFF22.example/', null], ['http://%E2%80%8F/', null],
  ['http://example.com\u3002jp/', null], ['http://\u2163.example/', null], ['http://a%2Eb/', null],
  ['http:///example.com/', null], ['http:example.com/', null], ['http:\\\\example.com\\a\\b', null],
  ['https:/\\/\\host/p', null], ['http://', null], ['http://?x', null], ['http://#x', null],
  // hosts: IPv4
  ['http://1.2.3.4/', null], ['http://0x7f.1/', null], ['http://0177.0.0.1/', null],
  ['http://2130706433/', null], ['http://4294967295/', null], ['http://4294967296/', null],
  ['http://1.2.3.4.5/', null], ['http://1.2.3.4./', null], ['http://256.1.1.1/', null],
  ['http://1.2.3.256/', null], ['http://1.2.65536/', null], ['http://1.16777215/', null],
  ['http://0x/', null], ['http://0x100000000/', null], ['http://09.1.1.1/', null], ['http://1.2.3.09/', null],
  ['http://foo.0x4/', null], ['http://foo.09/', null], ['http://1.2.3.4.foo/', null], ['http://0..0x300/', null],
  ['http://999999999999999999999/', null], ['http://0x7f000001/', null], ['sc://1.2.3.4/', null],
  // hosts: IPv6
  ['http://[::1]/', null], ['http://[0:0:0:0:0:0:0:1]/', null], ['http://[1:0:0:2:0:0:0:3]/', null],
  ['http://[1:0::0:2:0:0]/', null], ['http://[::1.2.3.4]/', null], ['http://[::ffff:192.168.0.1]/', null],
  ['http://[1::2::3]/', null], ['http://[1:2:3:4:5:6:7:8:9]/', null], ['http://[1:2:3:4:5:6:7]/', null],
  ['http://[::1.2.3]/', null], ['http://[::1.2.3.04]/', null], ['http://[:1]/', null], ['http://[1:]/', null],
  ['http://[ABCD:EF01::]/', null], ['http://[0::0]:8080/', null], ['http://[::1]x/', null],
  ['http://[::1/', null], ['http://[1:2:3:4:5:6:1.2.3.4]/', null], ['http://[1:2:3:4:5:6:7:1.2.3.4]/', null],
  ['http://[12345::]/', null], ['http://[0:1:0:1:0:1:0:1]/', null], ['http://[1:0:0:1:0:0:0:0]/', null],
  // paths and dot segments
  ['http://h/a/b/../c/./d', null], ['http://h/a/%2e%2E/b', null], ['http://h/a/.%2e', null],
  ['http://h/a/..', null], ['http://h/..', null], ['http://h/a\\b\\..\\c', null], ['http://h/ "<>`{}^|', null],
  ['http://h/é?é#é', null], ['http://h/%', null], ['http://h/%zz%41', null], ['http://h/a#b#c', null],
  ['http://h/?\'"#\'"', null], ['sc://h/?\'"', null], ['http://h/\u0001\u007F', null],
  ['http://h/\t\na\r/b', null], ['  \u0001http://h/x \u0002 ', null], ['http://h/\uD83D\uDE00', null],
  ['http://h/\uFFFD', null],
  // file
  ['file:///C:/x/../y', null], ['file:///c|/x', null], ['file://localhost/etc/passwd', null],
  ['file://LOCALHOST/x', null], ['file://host/share/x', null], ['file:/x', null], ['file:x', null],
  ['file:C:/x', null], ['file://C:/x', null], ['file:///C:/../..', null], ['file:..', null],
  ['file://[::1]/x', null], ['file://u:p@h/x', null], ['file://h:80/x', null], ['file:\\\\server\\share', null],
  // relative resolution
  ['g', 'http://a/b/c/d;p?q'], ['./g', 'http://a/b/c/d;p?q'], ['g/', 'http://a/b/c/d;p?q'],
  ['/g', 'http://a/b/c/d;p?q'], ['//g', 'http://a/b/c/d;p?q'], ['?y', 'http://a/b/c/d;p?q'],
  ['g?y', 'http://a/b/c/d;p?q'], ['#s', 'http://a/b/c/d;p?q'], ['g#s', 'http://a/b/c/d;p?q'],
  ['', 'http://a/b/c/d;p?q'], ['.', 'http://a/b/c/d;p?q'], ['./', 'http://a/b/c/d;p?q'],
  ['..', 'http://a/b/c/d;p?q'], ['../g', 'http://a/b/c/d;p?q'], ['../../../../g', 'http://a/b/c/d;p?q'],
  ['/./g', 'http://a/b/c/d;p?q'], ['g.', 'http://a/b/c/d;p?q'], ['..g', 'http://a/b/c/d;p?q'],
  ['g;x=1/../y', 'http://a/b/c/d;p?q'], ['http:g', 'http://a/b/c/d;p?q'], ['https:g', 'http://a/b/c/d;p?q'],
  ['\\\\x\\y', 'http://a/b'], ['/\\x', 'http://a/b'], ['\\x', 'http://a/b/c'], ['//x:99', 'https://a/'],
  ['?', 'http://a/b?q#f'], ['#', 'http://a/b?q#f'], ['x', 'sc:opaque'], ['#f', 'sc:opaque?q'],
  ['?q', 'sc:opaque'], ['x', 'sc://h/a/b'], ['../x', 'sc://h/a/b'], ['//other/x', 'sc://h/a'],
  ['x', 'sc:/a/b'], ['/x', 'file:///C:/a/b'], ['x', 'file:///C:/a/b'], ['..', 'file:///C:/'],
  ['D:/x', 'file:///C:/a'], ['//h/x', 'file:///C:/a'], ['?q', 'file:///a/b?x'], ['#f', 'file://h/a'],
  ['/', 'file://h/a'], ['abc', null], ['--verbose', null], ['', null], ['/x', null], ['#x', null],
  ['http://a/b', 'not a url'],
  // more hosts, file drive letters, odd bases
  ['http://a%2Fb/', null], ['http://%41.com/', null], ['http://%ef%bc%85/', null], ['http://a%C2%ADb/', null],
  ['http://\u00AD/', null], ['http://xn--/', null], ['http://xn--zca.xn--zca/', null], ['http://XN--ZCA.de/', null],
  ['http://a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.0/', null], ['http://0.0.0.0/', null],
  ['http://[::]/', null], ['http://[::0:0]/', null], ['http://[1::]/', null], ['http://[::1:0:0:0:0:0:0]/', null],
  ['http://[0:0:1:0:0:1:0:0]/', null], ['http://[%3A%3A1]/', null], ['sc://[::1/', null], ['sc://a[b/', null],
  ['sc://a]b/', null], ['sc://%/', null], ['sc://a%zz/', null], ['sc://\u00FF/', null], ['sc://a b@c/', null],
  ['file://host/C|/x', null], ['file://localhost/C:/x', null], ['file:///C|', null], ['file:/C|/../..', null],
  ['file:c:\\foo\\bar', null], ['/c:/x', 'file:///D:/y'], ['c:/x', 'file://host/y'], ['file:?q', 'file:///a/b'],
  ['file:#f', 'file:///a/b?q'], ['file:', 'file:///a/b?q'], ['//', 'file:///a'], ['///x', 'file:///a'],
  ['file://%41/', null], ['file://1.2.3/', null], ['file://[1::8]/C:/', null],
  ['http:/\t/h\n/p', null], ['http://h/p\u0000?q\u0000#f\u0000', null], ['\u0000\u001Fhttp://h/', null],
  ['http://h:8\t0/', null], ['http://h: 80/', null], ['http://h:80 /', null], ['ws://h:80/', null],
  ['http://h/a/b/%2e%2e%2f', null], ['http://h/a/b/..%2f', null], ['http://h/./.', null],
  ['http://h/%2e', null], ['sc:/./', null], ['sc:/../', null], ['sc://h', null],
  ['sc://h?q', null], ['sc:/a/..//b', null], ['non:/..//x/', 'non:/a'], ['//x/y', 'sc:/a'],
  ['http://h/ ?a b#c d', null], ['sc:a b?c d#e f', null], ['sc:a ', null], ['sc:a\u00A0', null],
  ['about:blank', null], ['blob:https://a.example/uuid', null], ['blob:sc://a/x', null], ['blob:abc', null],
  ['HTTP:x', 'http://a/b'], ['Http:/x', 'http://a/b'], ['ws:x', 'http://a/b'], ['ftp:x', 'ftp://a/b/c'],
  ['\\\\', 'http://a/b'], ['?\u00e9', 'http://a/'], ['?\u00e9', 'sc://a/'], ['#\u00e9 ', 'http://a/'],
  ['http://\u2615.example/', null], ['http://xn--53h.example/', null], ['http://a\uFF0Eb/', null],
  ['http://\u00C4\u00D6.de/', null], ['http://\u05D0\u05D1.example/', null],
  ['http://\u03C2.example/', null], ['http://\u200C/', null], ['http://a\u0301.example/', null],
  ['http://\u0301a.example/', null], ['http://\uFDD0.example/', null], ['http://xn--ls8h.example/', null],
  ['http://\u1E9E.de/', null], ['http://\u2488.example/', null], ['http://\uFF10x7f.1/', null],
  // labels longer than DNS allows, which URLs do not limit: non-ASCII ones and their punycode
  ['http://' + '\u00E9'.repeat(1200) + '.example/', null], ['http://\u00E9' + 'a'.repeat(1100) + '/', null],
  ['http://' + new URL('http://\u00E9' + 'a'.repeat(1100) + '/').hostname + '/', null], ['http://' + 'A'.repeat(1001) + '\u00DF/', null],
  ['http://' + '\u200C' + 'a'.repeat(1001) + '\u00E9/', null],
  ['http://' + 'A'.repeat(2399) + '\u00DF/', null], ['http://' + longHost('a'.repeat(2399) + '\u00DF') + '/', null],
  ['http://' + longHost('a'.repeat(2399) + '\u00DF').toUpperCase() + '/', null],
  ['http://xn--' + 'a'.repeat(2100) + '-a!b/', null],
  ['http://xn--' + punycode.encode('a'.repeat(2100) + '\u00C9') + '/', null],
  ['http://' + Array.from({ length: 3000 }, (_, i) => String.fromCodePoint(0x4E00 + i)).join('') + '.example/', null],
  // the link shapes the launcher reads
  ['https://www.korvane.example/stream/abc', null], ['HTTPS://WWW.KORVANE.EXAMPLE:8443/streams/a%20b/', null],
  ['korvane://open/?stream=abc', null], ['korvane://OPEN/', null], ['korvane-staging://open/x?y=1#z', null],
  ['korvane://open', null], ['korvane:open', null], ['korvane://u:p@open:9/x', null],
];

const record = (u) => ({
  href: u.href, origin: u.origin, protocol: u.protocol, username: u.username, password: u.password,
  host: u.host, hostname: u.hostname, port: u.port, pathname: u.pathname, search: u.search, hash: u.hash,
});

const parseCases = parses.map(([input, base]) => {
  let result = null;
  try { result = record(base === null ? new URL(input) : new URL(input, base)); } catch { result = null; }
  return { input, base, result };
});

// [href, setter, value]
const sets = [
  ['korvane-staging://open/x?y', 'protocol', 'korvane'], ['http://h/', 'protocol', 'https'],
  ['http://h/', 'protocol', 'sc'], ['sc://h/', 'protocol', 'http'], ['http://h:443/', 'protocol', 'https'],
  ['http://u@h/', 'protocol', 'file'], ['file:///x', 'protocol', 'http'], ['http://h/', 'protocol', 'ht tp'],
  ['http://h/', 'protocol', 'wss:extra'], ['http://h/', 'protocol', '1x'], ['ftp://b/h|', 'protocol', 'file'],
  ['http://h/p?old#f', 'search', 'a=1&b=2'], ['http://h/p?old', 'search', ''], ['http://h/p', 'search', '?'],
  ['http://h/p', 'search', '#x y\'"'], ['sc://h/p', 'search', '\'x'], ['data:a  ?q', 'search', ''],
  ['http://h/p#old', 'hash', 'new one'], ['http://h/p#old', 'hash', ''], ['data:a  #f', 'hash', ''],
  ['http://h/', 'hash', '#`x'],
];
const setCases = sets.map(([href, setter, value]) => {
  const u = new URL(href);
  u[setter] = value;
  return { href, setter, value, result: u.href };
});

const forms = [
  'a=1&b=2', 'a+b=c+d', 'a=%41%zz%', '&&a&=b&c=', 'k=%FF%FE', 'k=%C3%A9%E2%82', '=x', 'a==b',
  'stream=&stream=x', 'k=%F0%9F%98%80', 'k=%ED%A0%80', 'plus=%2B&space=%20',
];
const formParseCases = forms.map((input) => ({ input, pairs: [...new URLSearchParams(input)] }));

const pairLists = [
  [['stream', 'abc']], [['stream', 'a b']], [['stream', 'a/b']], [['k', '*-._~!\'()']],
  [['k', 'é€😀']], [['a&b', 'c=d'], ['', '']], [['k', '\u0000\u001F\u007F+%']],
];
const formSerializeCases = pairLists.map((pairs) => ({ pairs, result: new URLSearchParams(pairs).toString() }));

writeFileSync(join(out, 'url_parse.json'), JSON.stringify(parseCases, null, 1) + '\n');
writeFileSync(join(out, 'url_setters.json'), JSON.stringify(setCases, null, 1) + '\n');
writeFileSync(join(out, 'form_urlencoded.json'),
  JSON.stringify({ parse: formParseCases, serialize: formSerializeCases }, null, 1) + '\n');
console.log(`${parseCases.length} parses, ${setCases.length} setters, ${forms.length + pairLists.length} form cases`);
