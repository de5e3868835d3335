// What the extension decides, without a browser: which answers are candidate media, the
// record each one becomes, the record of a context-menu click, and the badge for the
// host's replies. The program makes the final decision with its own rules; this only
// keeps the obvious non-media out of the channel.

export const RECORD_VERSION = 1;
export const HOST_NAME = 'tidewatch_relay';
export const MENU_TITLE = 'Download with Tidewatch';

// The program's built-in monitored file types and today's common media files.
export const MEDIA_FILE_TYPES = [
  '.flv', '.f4v', '.iflv', '.wmv', '.asf', '.3gp', '.3g2', '.mp4', '.m4v', '.rm', '.rmvb',
  '.mov', '.avi', '.mpg', '.mpeg', '.mp3', '.wma', '.wav',
  '.webm', '.mkv', '.m4a', '.ogg', '.ogv', '.oga', '.opus', '.flac', '.aac', '.m3u8', '.mpd',
];

const STREAM_TYPES = [
  'application/vnd.apple.mpegurl', 'application/x-mpegurl', 'audio/mpegurl', 'audio/x-mpegurl',
  'application/dash+xml',
];

// Only these request headers ever leave the browser: the program needs them to be served
// the same media again, nothing else of the request.
const FORWARDED_REQUEST_HEADERS = {
  referer: 'referer',
  cookie: 'cookie',
  'user-agent': 'userAgent',
  origin: 'origin',
};

const RESPONSE_HEADERS = {
  'content-type': 'contentType',
  'content-range': 'contentRange',
  'content-disposition': 'contentDisposition',
  etag: 'etag',
  'last-modified': 'lastModified',
};

// The value of a header in a webRequest header list, the name's letter case ignored.
export function headerValue(headers, name) {
  const wanted = name.toLowerCase();
  const found = (headers || []).find((h) => h.name.toLowerCase() === wanted);
  return found ? found.value : undefined;
}

function pathOf(url) {
  try {
    return decodeURIComponent(new URL(url).pathname).toLowerCase();
  } catch {
    return '';
  }
}

function endsWithMediaType(name) {
  return MEDIA_FILE_TYPES.some((type) => name.endsWith(type));
}

// The file name a Content-Disposition value gives; '' when none.
export function dispositionName(disposition) {
  const m = /filename\*?\s*=\s*(?:UTF-8'[^']*')?"?([^";]+)"?/i.exec(disposition || '');
  if (!m) return '';
  try {
    return decodeURIComponent(m[1]).trim();
  } catch {
    return m[1].trim();
  }
}

export function isWebAddress(url) {
  return /^https?:\/\//i.test(url || '');
}

// Whether an answer may be media worth telling the program about.
export function isCandidate({ url, statusCode, responseHeaders }) {
  if (!isWebAddress(url) || (statusCode !== 200 && statusCode !== 206)) return false;
  const type = (headerValue(responseHeaders, 'content-type') || '').split(';')[0].trim().toLowerCase();
  if (type.startsWith('video/') || type.startsWith('audio/') || STREAM_TYPES.includes(type)) return true;
  if (type === 'application/octet-stream' || type === 'binary/octet-stream') {
    return endsWithMediaType(pathOf(url))
      || endsWithMediaType(dispositionName(headerValue(responseHeaders, 'content-disposition')).toLowerCase());
  }
  return endsWithMediaType(pathOf(url));
}

function picked(headers, names) {
  const out = {};
  for (const h of headers || []) {
    const key = names[h.name.toLowerCase()];
    // A value with a line break could start a header of its own: the program refuses it.
    if (key && typeof h.value === 'string' && !/[\r\n\0]/.test(h.value)) out[key] = h.value;
  }
  return out;
}

// The record of one answer. `request` is the request's header list as sent, `page` the
// tab's address and title (either may be missing).
export function answerRecord(details, requestHeaders, page = {}) {
  const response = picked(details.responseHeaders, RESPONSE_HEADERS);
  const length = headerValue(details.responseHeaders, 'content-length');
  if (length !== undefined && /^\s*\d+\s*$/.test(length)) response.contentLength = Number(length);
  const record = {
    v: RECORD_VERSION,
    url: details.url,
    method: details.method || 'GET',
    status: details.statusCode,
    type: details.type || 'other',
    pageUrl: page.url || details.documentUrl || details.initiator || '',
    pageTitle: page.title || '',
    tabId: details.tabId ?? -1,
    request: picked(requestHeaders, FORWARDED_REQUEST_HEADERS),
    response,
  };
  return record;
}

// The record of a context-menu click on a link, a video or an audio element: asked for by
// the user. The cookie is the browser's for that address; the page is the referrer.
export function menuRecord(info, tab = {}, { cookie = '', userAgent = '' } = {}) {
  const url = info.srcUrl || info.linkUrl || '';
  if (!isWebAddress(url)) return null;
  const request = {};
  if (isWebAddress(info.pageUrl)) request.referer = info.pageUrl;
  if (cookie) request.cookie = cookie;
  if (userAgent) request.userAgent = userAgent;
  return {
    v: RECORD_VERSION,
    url,
    method: 'GET',
    status: 0,
    type: info.mediaType || 'link',
    pageUrl: info.pageUrl || tab.url || '',
    pageTitle: tab.title || '',
    tabId: tab.id ?? -1,
    request,
    response: {},
    user: true,
  };
}

// The Cookie header the browser would send, from its cookie list for an address.
export function cookieHeader(cookies) {
  return (cookies || []).map((c) => `${c.name}=${c.value}`).join('; ');
}

export const PING = { v: RECORD_VERSION, ping: true };

// Whether an answer is to a request the extension made itself (reading a playlist for the
// popup): those are no media of the page.
export function isOwnRequest(details, extensionUrl) {
  const own = (extensionUrl || '').replace(/\/$/, '');
  if (!own) return false;
  const from = details.initiator || details.originUrl || details.documentUrl || '';
  return from === own || from.startsWith(`${own}/`);
}

// The host answers {"ok":true} or {"error": one of these codes}.
export const HOST_ERRORS = {
  notRunning: 'not-running',
  cannotStart: 'cannot-start',
  unknownCaller: 'unknown-caller',
  tooLarge: 'too-large',
  badRecord: 'bad-record',
};

// How reachable the program is, with the badge's colour and the statement the popup makes.
// noHost: the browser finds no host manifest; hostFailed: it finds one but the host it
// names does not start (the program was removed or moved).
export const STATES = {
  reachable: {
    text: 'on', color: '#2e7d32', title: 'Tidewatch: ready',
    statement: '',
  },
  notRunning: {
    text: 'off', color: '#757575', title: 'Tidewatch: Tidewatch is not running',
    statement: 'Tidewatch is not running. Choosing an item starts it.',
  },
  noHost: {
    text: '!', color: '#c62828', title: 'Tidewatch: the browser host is not registered (tidewatch-browser-host --register)',
    statement: 'Tidewatch cannot be reached: it is not installed, or its browser host is not registered for this '
      + 'browser. Install Tidewatch, or run "tidewatch-browser-host --register" once.',
  },
  hostFailed: {
    text: '!', color: '#c62828', title: 'Tidewatch: the browser host does not start',
    statement: 'Tidewatch cannot be reached: its browser host is registered but does not start. Tidewatch may '
      + 'have been removed or moved; install it again.',
  },
};

// The state after a reply of the host; null when the reply says nothing about reachability
// (a record the host refused).
export function badgeForReply(reply) {
  if (reply && reply.ok === true) return 'reachable';
  if (reply && (reply.error === HOST_ERRORS.notRunning || reply.error === HOST_ERRORS.cannotStart)) return 'notRunning';
  return null;
}

// The state after the connection to the host broke with the browser's message.
export function stateForDisconnect(message) {
  return /not found|no such native application/i.test(message || '') ? 'noHost' : 'hostFailed';
}

// The badge's text on a tab: how many media it fetched, or the state's word when none.
export function badgeText(state, count) {
  return count > 0 ? String(count) : STATES[state].text;
}

// What the popup says after a click on an item, by the host's reply.
export function offerOutcome(reply) {
  if (reply?.ok === true) return 'Offered to Tidewatch.';
  switch (reply?.error) {
  case HOST_ERRORS.cannotStart: return 'Tidewatch could not be started.';
  case HOST_ERRORS.notRunning: return 'Tidewatch is not running.';
  case HOST_ERRORS.badRecord: return 'Tidewatch refused this item.';
  case HOST_ERRORS.tooLarge: return 'This item is too large to offer.';
  case 'noHost': return STATES.noHost.statement;
  case 'hostFailed': return STATES.hostFailed.statement;
  default: return 'Tidewatch did not answer.';
  }
}
