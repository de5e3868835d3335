// What the popup lists for a tab, run by node's test runner without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  MAX_ITEMS_PER_TAB, addRecord, detailText, itemName, kindOf, readDash, readHls, sizeOf, withStreamInfo, withVariant,
} from '../../../browser/extension/tabmedia.js';

const page = 'https://www.tide.example/watch';
const rec = (url, response = {}, more = {}) => ({
  v: 1, url, status: 200, pageUrl: page, pageTitle: 'Evening Tide', tabId: 4, request: {}, response, ...more,
});

test('kind, size and name of an answer', () => {
  const cases = [
    // what, record, kind, size, name
    ['a video file', rec('https://cdn.a/v/clip.mp4', { contentType: 'video/mp4', contentLength: 5000 }),
      'video', 5000, 'clip.mp4'],
    ['a piece of a video: the range\'s total', rec('https://cdn.a/v/clip.mp4',
      { contentType: 'video/mp4', contentLength: 100, contentRange: 'bytes 0-99/7340032' }, { status: 206 }),
    'video', 7340032, 'clip.mp4'],
    ['a piece whose total is unknown', rec('https://cdn.a/v/clip.webm',
      { contentLength: 100, contentRange: 'bytes 0-99/*' }, { status: 206 }), 'video', null, 'clip.webm'],
    ['a partial answer without a range', rec('https://cdn.a/v/clip.webm', { contentLength: 100 }, { status: 206 }),
      'video', null, 'clip.webm'],
    ['an address that names no file: the page title', rec('https://cdn.a/media/stream?id=42',
      { contentType: 'video/webm' }), 'video', null, 'Evening Tide'],
    ['the disposition names the file', rec('https://cdn.a/get?id=3', {
      contentType: 'application/octet-stream', contentDisposition: "attachment; filename*=UTF-8''%C3%A9t%C3%A9.mp3" }),
    'audio', null, 'été.mp3'],
    ['audio by type', rec('https://cdn.a/listen', { contentType: 'audio/ogg' }, { pageTitle: '' }), 'audio', null, 'listen'],
    ['audio by file type', rec('https://cdn.a/a/song%20one.opus'), 'audio', null, 'song one.opus'],
    ['HLS by type', rec('https://cdn.a/live', { contentType: 'application/vnd.apple.mpegURL' }), 'hls', null,
      'Evening Tide'],
    ['HLS by file type: the page names it', rec('https://cdn.a/h/master.m3u8', { contentLength: 300 }), 'hls', 300,
      'Evening Tide'],
    ['HLS on a page without a title', rec('https://cdn.a/h/master.m3u8', {}, { pageTitle: ' ' }), 'hls', null,
      'master.m3u8'],
    ['DASH', rec('https://cdn.a/d/manifest.mpd', { contentType: 'application/dash+xml' }), 'dash', null, 'Evening Tide'],
  ];
  for (const [what, record, kind, size, name] of cases) {
    assert.deepEqual([kindOf(record), sizeOf(record), itemName(record)], [kind, size, name], what);
  }
  // A stream's item has no size: the playlist's length is not the stream's.
  assert.equal(addRecord([], rec('https://cdn.a/h/master.m3u8', { contentLength: 300 }), 1)[0].size, null);
});

const urls = (list) => list.map((i) => i.url);

test('the list: newest first, repeats merged, a size learnt once', () => {
  let list = [];
  list = addRecord(list, rec('https://cdn.a/v/one.mp4', { contentRange: 'bytes 0-1/*' }, { status: 206 }), 1);
  list = addRecord(list, rec('https://cdn.a/v/two.webm', { contentLength: 900 }), 2);
  // The player asks for another range of the first: still one item, and now its size.
  list = addRecord(list, rec('https://cdn.a/v/one.mp4#t=10', { contentRange: 'bytes 2-3/4096' }, { status: 206 }), 3);
  list = addRecord(list, rec('https://cdn.a/v/one.mp4', { contentRange: 'bytes 4-5/9999' }, { status: 206 }), 4);
  assert.deepEqual(urls(list), ['https://cdn.a/v/two.webm', 'https://cdn.a/v/one.mp4']);
  assert.deepEqual(list.map((i) => i.size), [900, 4096]);
  // The same address with another query is another medium.
  list = addRecord(list, rec('https://cdn.a/v/one.mp4?q=2'), 5);
  assert.equal(list.length, 3);

  let long = [];
  for (let i = 0; i <= MAX_ITEMS_PER_TAB; i += 1) long = addRecord(long, rec(`https://cdn.a/${i}.mp4`), i);
  assert.equal(long.length, MAX_ITEMS_PER_TAB);
  assert.equal(long[0].url, `https://cdn.a/${MAX_ITEMS_PER_TAB}.mp4`);
});

const master = `#EXTM3U
#EXT-X-STREAM-INF:BANDWIDTH=2800000,RESOLUTION=1280x720
hi/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS="avc1.4d401e,mp4a.40.2"
lo/index.m3u8
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="en",URI="audio/en.m3u8"
`;
const media = `#EXTM3U
#EXT-X-TARGETDURATION:4
#EXT-X-MAP:URI="init.mp4"
#EXTINF:4.0,
seg0.m4s
#EXTINF:4.0,
seg1.m4s
#EXTINF:2.5,
https://other.cdn/seg2.m4s
#EXT-X-ENDLIST
`;

test('what a playlist or manifest tells', () => {
  const top = readHls(master, 'https://cdn.a/h/master.m3u8');
  assert.deepEqual(top.qualities, ['720p', '360p']);
  assert.equal(top.firstVariant, 'https://cdn.a/h/hi/index.m3u8');
  assert.deepEqual(top.parts, ['https://cdn.a/h/hi/index.m3u8', 'https://cdn.a/h/lo/index.m3u8',
    'https://cdn.a/h/audio/en.m3u8']);
  const variant = readHls(media, top.firstVariant);
  assert.deepEqual({ ...variant, parts: variant.parts.length }, { duration: 11, live: false, qualities: [], parts: 4, firstVariant: null });
  assert.deepEqual(withVariant(top, variant).duration, 11);
  const live = readHls('#EXTM3U\n#EXTINF:6,\nlive1.ts\n', 'https://cdn.a/l/live.m3u8');
  assert.deepEqual([live.live, live.duration], [true, null]);
  // A playlist may not name other kinds of address.
  assert.deepEqual(readHls('#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n', 'https://cdn.a/x.m3u8').parts, []);
  assert.equal(readHls('<html>', 'https://cdn.a/x.m3u8'), null);

  const dash = readDash(`<?xml version="1.0"?><MPD type="static" mediaPresentationDuration="PT1H2M3.4S">
    <Period><AdaptationSet><Representation id="1" height="480" bandwidth="1"/><Representation id="2" width="1920"
    height="1080"/><Representation id="3" height="480"/></AdaptationSet></Period></MPD>`);
  assert.deepEqual(dash, { duration: 3723, live: false, qualities: ['1080p', '480p'], parts: [], firstVariant: null });
  assert.deepEqual(readDash('<MPD type="dynamic" mediaPresentationDuration="PT10S">').live, true);
  assert.equal(readDash('#EXTM3U'), null);
});

test('pieces of a listed stream are never listed, whichever comes first', () => {
  const hls = rec('https://cdn.a/h/master.m3u8', { contentType: 'application/vnd.apple.mpegurl' });
  const info = withVariant(readHls(master, hls.url), readHls(media, 'https://cdn.a/h/hi/index.m3u8'));
  const pieces = [
    rec('https://cdn.a/h/hi/index.m3u8'), // a variant named by the playlist
    rec('https://cdn.a/h/hi/seg0.m4s', { contentType: 'video/iso.segment' }),
    rec('https://cdn.a/h/hi/init.mp4', { contentType: 'video/mp4' }),
    rec('https://other.cdn/seg2.m4s'), // elsewhere, but named
    rec('https://cdn.a/h/lo/seg7.ts', { contentType: 'video/mp2t' }), // beside another variant
  ];
  const media1 = rec('https://cdn.a/h/trailer.mp4', { contentType: 'video/mp4' }); // beside it, but a file of its own
  const media2 = rec('https://cdn.a/v/clip.webm', { contentType: 'video/webm' });

  // Stream first, read before the player fetches its pieces.
  let list = withStreamInfo(addRecord([], hls, 1), hls.url, info);
  for (const r of [...pieces, media1, media2]) list = addRecord(list, r, 2);
  assert.deepEqual(urls(list), [media2.url, media1.url, hls.url]);

  // The pieces come before the playlist was read: listed until it is, then gone.
  list = addRecord([], hls, 1);
  for (const r of [...pieces, media1, media2]) list = addRecord(list, r, 2);
  assert.ok(list.length > 3);
  list = withStreamInfo(list, hls.url, info);
  assert.deepEqual(urls(list), [media2.url, media1.url, hls.url]);

  // Without a listed stream a segment is listed as it is.
  assert.equal(addRecord([], pieces[4], 1).length, 1);
});

test('what a row says for each kind', () => {
  const item = (record, stream) => {
    const [i] = addRecord([], record, 1);
    return stream === undefined ? i : { ...i, stream };
  };
  const hls = rec('https://cdn.a/h/m.m3u8');
  const cases = [
    [item(rec('https://cdn.a/a.mp4', { contentLength: 3 * 1024 * 1024 + 300 * 1024 })), 'Video · 3.3 MB'],
    [item(rec('https://cdn.a/a.mp4', { contentLength: 800 })), 'Video · 800 B'],
    [item(rec('https://cdn.a/a.mp3', { contentLength: 15 * 1024 * 1024 })), 'Audio · 15 MB'],
    [item(rec('https://cdn.a/a.mp4', {}, { status: 206 })), 'Video'],
    [item(hls), 'HLS · stream'],
    [item(hls, { duration: 3725, live: false, qualities: ['720p', '360p'], parts: [] }), 'HLS · 1:02:05 · 720p, 360p'],
    [item(hls, { duration: 65, live: false, qualities: [], parts: [] }), 'HLS · 1:05'],
    [item(hls, { duration: null, live: true, qualities: [], parts: [] }), 'HLS · live'],
    [item(rec('https://cdn.a/d.mpd'), { duration: null, live: null, qualities: [], parts: [] }), 'DASH · stream'],
  ];
  for (const [i, text] of cases) assert.equal(detailText(i), text);
});
