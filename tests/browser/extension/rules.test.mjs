// The extension's decisions, run by node's test runner without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

import {
  answerRecord, badgeForReply, badgeText, cookieHeader, isCandidate, isOwnRequest, menuRecord, stateForDisconnect,
} from '../../../browser/extension/rules.js';

const h = (pairs) => Object.entries(pairs).map(([name, value]) => ({ name, value }));

test('candidates: media answers pass, everything else stays in the browser', () => {
  const cases = [
    ['video by type', 'https://cdn.a/x', 206, { 'Content-Type': 'video/mp4' }, true],
    ['audio with parameters', 'https://cdn.a/x', 200, { 'content-type': 'audio/mpeg; charset=x' }, true],
    ['HLS playlist', 'https://cdn.a/p', 200, { 'Content-Type': 'application/vnd.apple.mpegurl' }, true],
    ['DASH manifest', 'https://cdn.a/m', 200, { 'Content-Type': 'application/dash+xml' }, true],
    ['octet-stream with a media path', 'https://cdn.a/v/clip.MP4?sig=1', 200,
      { 'Content-Type': 'application/octet-stream' }, true],
    ['octet-stream named by its disposition', 'https://cdn.a/get?id=3', 200,
      { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="Tide.webm"' }, true],
    ['octet-stream named in UTF-8', 'https://cdn.a/get?id=4', 200,
      { 'Content-Type': 'application/octet-stream', 'Content-Disposition': "attachment; filename*=UTF-8''%C3%A9t%C3%A9.mp3" }, true],
    ['octet-stream of something else', 'https://cdn.a/get?id=5', 200,
      { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="a.zip"' }, false],
    ['a media path without a type', 'https://cdn.a/song.ogg', 200, {}, true],
    ['a page', 'https://www.a/watch', 200, { 'Content-Type': 'text/html' }, false],
    ['a script whose query names mp4', 'https://www.a/p.js?f=a.mp4', 200, { 'Content-Type': 'text/javascript' }, false],
    ['video answered 404', 'https://cdn.a/x.mp4', 404, { 'Content-Type': 'video/mp4' }, false],
    ['video answered 304', 'https://cdn.a/x.mp4', 304, { 'Content-Type': 'video/mp4' }, false],
    ['not a web address', 'blob:https://www.a/1234', 200, { 'Content-Type': 'video/mp4' }, false],
  ];
  for (const [name, url, statusCode, headers, expected] of cases) {
    assert.equal(isCandidate({ url, statusCode, responseHeaders: h(headers) }), expected, name);
  }
});

test('an answer record carries the whole size and only the headers the program may send', () => {
  const details = {
    url: 'https://media.quillfen.com/v/1.mp4',
    method: 'GET',
    statusCode: 206,
    type: 'media',
    tabId: 7,
    requestId: '1',
    responseHeaders: h({
      'Content-Type': 'video/mp4',
      'Content-Length': '65536',
      'Content-Range': 'bytes 0-65535/10485760',
      ETag: '"abc"',
      'Last-Modified': 'Tue, 01 Dec 2026 10:00:00 GMT',
      'Set-Cookie': 'x=1',
    }),
  };
  const sent = h({
    Cookie: 'session=s3cr3t',
    Referer: 'https://www.quillfen.com/watch/1',
    'User-Agent': 'Mozilla/5.0 test',
    Origin: 'https://www.quillfen.com',
    Range: 'bytes=0-',
    'If-Range': '"abc"',
    'Accept-Encoding': 'identity',
    Authorization: 'Basic eDp5',
    Connection: 'keep-alive',
    'X-Injected': 'a',
  });
  const record = answerRecord(details, sent, { url: 'https://www.quillfen.com/watch/1', title: 'Tide' });
  assert.deepEqual(record, {
    v: 1,
    url: 'https://media.quillfen.com/v/1.mp4',
    method: 'GET',
    status: 206,
    type: 'media',
    pageUrl: 'https://www.quillfen.com/watch/1',
    pageTitle: 'Tide',
    tabId: 7,
    request: {
      cookie: 'session=s3cr3t',
      referer: 'https://www.quillfen.com/watch/1',
      userAgent: 'Mozilla/5.0 test',
      origin: 'https://www.quillfen.com',
    },
    response: {
      contentType: 'video/mp4',
      contentLength: 65536,
      contentRange: 'bytes 0-65535/10485760',
      etag: '"abc"',
      lastModified: 'Tue, 01 Dec 2026 10:00:00 GMT',
    },
  });
});

test('an answer record without request headers or page still has its address and answer', () => {
  const record = answerRecord({
    url: 'https://cdn.a/x.webm', statusCode: 200, tabId: -1, initiator: 'https://www.a',
    responseHeaders: h({ 'Content-Length': 'lots', 'Content-Disposition': 'inline\r\nX: y' }),
  }, undefined);
  assert.equal(record.pageUrl, 'https://www.a');
  assert.deepEqual(record.request, {});
  // A length that is no number and a value with a line break are left out.
  assert.deepEqual(record.response, {});
});

test('a context-menu record is the user\'s, with the page as referrer and the browser\'s cookie', () => {
  const cookie = cookieHeader([{ name: 'a', value: '1' }, { name: 'b', value: '2' }]);
  assert.equal(cookie, 'a=1; b=2');
  const link = menuRecord(
    { linkUrl: 'https://files.a/get?id=9', pageUrl: 'https://blog.a/post' },
    { id: 3, title: 'Post', url: 'https://blog.a/post' },
    { cookie, userAgent: 'UA' },
  );
  assert.deepEqual(link, {
    v: 1,
    url: 'https://files.a/get?id=9',
    method: 'GET',
    status: 0,
    type: 'link',
    pageUrl: 'https://blog.a/post',
    pageTitle: 'Post',
    tabId: 3,
    request: { referer: 'https://blog.a/post', cookie: 'a=1; b=2', userAgent: 'UA' },
    response: {},
    user: true,
  });
  const video = menuRecord({ srcUrl: 'https://cdn.a/v.mp4', linkUrl: 'https://x.a/', mediaType: 'video', pageUrl: 'https://a/' });
  assert.equal(video.url, 'https://cdn.a/v.mp4');
  assert.equal(video.type, 'video');
  assert.equal(menuRecord({ srcUrl: 'blob:https://a/1', pageUrl: 'https://a/' }), null);
});

test('the state follows the host\'s replies and how the browser lost it', () => {
  const replies = [
    [{ ok: true }, 'reachable'],
    [{ error: 'not-running' }, 'notRunning'],
    [{ error: 'cannot-start' }, 'notRunning'],
    [{ error: 'bad-record' }, null],
    [{ error: 'unknown-caller' }, null],
  ];
  for (const [reply, state] of replies) assert.equal(badgeForReply(reply), state, JSON.stringify(reply));
  const losses = [
    ['Specified native messaging host not found.', 'noHost'], // Chromium
    ['No such native application tidewatch_relay', 'noHost'], // Firefox
    ['Failed to start native messaging host.', 'hostFailed'],
    ['Native host has exited.', 'hostFailed'],
    [undefined, 'hostFailed'],
  ];
  for (const [message, state] of losses) assert.equal(stateForDisconnect(message), state, message);
  assert.deepEqual([badgeText('reachable', 0), badgeText('noHost', 0), badgeText('notRunning', 3)], ['on', '!', '3']);
});

test('the extension\'s own requests are not the page\'s', () => {
  const own = 'chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb/';
  assert.equal(isOwnRequest({ initiator: 'chrome-extension://mppmhoaijdhlipgcnobondpjfanafknb' }, own), true);
  assert.equal(isOwnRequest({ originUrl: 'moz-extension://1234/_generated_background_page.html' }, 'moz-extension://1234/'), true);
  assert.equal(isOwnRequest({ initiator: 'https://www.a' }, own), false);
  assert.equal(isOwnRequest({ initiator: 'chrome-extension://mppmhoaijdhlipgcnobondpjfanafknbX' }, own), false);
  assert.equal(isOwnRequest({}, own), false);
});

test('the fixed IDs of the manifest are the callers the host manifests allow', () => {
  const root = new URL('../../../browser/', import.meta.url);
  const manifest = JSON.parse(readFileSync(new URL('extension/manifest.json', root)));
  const chromium = JSON.parse(readFileSync(new URL('native-host/chromium.json.in', root)));
  const firefox = JSON.parse(readFileSync(new URL('native-host/firefox.json.in', root)));
  // Chromium's ID: the first 32 hex digits of the key's SHA-256, written with a to p.
  const hex = createHash('sha256').update(Buffer.from(manifest.key, 'base64')).digest('hex').slice(0, 32);
  const id = [...hex].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
  assert.deepEqual(chromium.allowed_origins, [`chrome-extension://${id}/`]);
  assert.deepEqual(firefox.allowed_extensions, [manifest.browser_specific_settings.gecko.id]);
  assert.equal(chromium.name, 'tidewatch_relay');
  assert.equal(firefox.name, 'tidewatch_relay');
  assert.equal(manifest.manifest_version, 3);
});
