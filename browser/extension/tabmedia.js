// What the popup lists for a tab, without a browser: one item per medium the tab fetched
// (newest first, repeats merged, pieces of a listed stream left out), what a stream's
// playlist or manifest tells about it, and the texts a row shows.
import { dispositionName } from './rules.js';

export const MAX_ITEMS_PER_TAB = 200;
// A playlist larger than this is not read: the popup then says only "stream".
export const MAX_PLAYLIST_BYTES = 512 * 1024;

const AUDIO_FILE_TYPES = ['.mp3', '.wma', '.wav', '.m4a', '.oga', '.opus', '.flac', '.aac'];
const HLS_TYPES = ['application/vnd.apple.mpegurl', 'application/x-mpegurl', 'audio/mpegurl', 'audio/x-mpegurl'];
const DASH_TYPES = ['application/dash+xml'];
// Pieces a player fetches for a stream, never media of their own.
const SEGMENT_FILE_TYPES = ['.ts', '.m4s', '.cmfv', '.cmfa', '.aac', '.vtt', '.webvtt'];
const SEGMENT_CONTENT_TYPES = ['video/mp2t', 'video/iso.segment', 'audio/iso.segment', 'text/vtt'];

function parsed(url) {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

// The address an item is known by: the fragment never reaches the server.
export function itemKey(url) {
  const u = parsed(url);
  if (!u) return url;
  u.hash = '';
  return u.href;
}

function lowerPath(url) {
  const u = parsed(url);
  if (!u) return '';
  try {
    return decodeURIComponent(u.pathname).toLowerCase();
  } catch {
    return u.pathname.toLowerCase();
  }
}

function folderOf(url) {
  const u = parsed(url);
  if (!u) return '';
  return u.origin + u.pathname.slice(0, u.pathname.lastIndexOf('/') + 1);
}

function contentTypeOf(record) {
  return (record.response?.contentType || '').split(';')[0].trim().toLowerCase();
}

export function kindOf(record) {
  const type = contentTypeOf(record);
  const path = lowerPath(record.url);
  if (HLS_TYPES.includes(type) || path.endsWith('.m3u8')) return 'hls';
  if (DASH_TYPES.includes(type) || path.endsWith('.mpd')) return 'dash';
  if (type.startsWith('audio/')) return 'audio';
  if (type.startsWith('video/')) return 'video';
  const file = dispositionName(record.response?.contentDisposition).toLowerCase() || path;
  return AUDIO_FILE_TYPES.some((t) => file.endsWith(t)) ? 'audio' : 'video';
}

export const isStream = (item) => item.kind === 'hls' || item.kind === 'dash';

function wholeNumber(text) {
  return /^\s*\d+\s*$/.test(text ?? '') ? Number(text) : null;
}

// The whole size in bytes when the answer tells it: the total of a Content-Range, else the
// length of a full answer (a partial answer's length is only its piece).
export function sizeOf(record) {
  const range = /\/\s*(\d+)\s*$/.exec(record.response?.contentRange || '');
  if (range) return Number(range[1]);
  const length = record.response?.contentLength;
  if (record.status === 206 || record.response?.contentRange) return null;
  return Number.isSafeInteger(length) && length >= 0 ? length : null;
}

function lastSegment(url) {
  const u = parsed(url);
  if (!u) return '';
  const name = u.pathname.slice(u.pathname.lastIndexOf('/') + 1);
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}

// A name to read: the file the answer or the address names, else the page's title, else
// whatever the address ends in. A stream's playlist has a name like "master.m3u8" or
// "index.m3u8": the page's title says more.
export function itemName(record) {
  const named = dispositionName(record.response?.contentDisposition);
  if (named) return named;
  const title = (record.pageTitle || '').trim();
  const file = lastSegment(record.url);
  if (/\.[a-z0-9]{2,5}$/i.test(file) && !(title && ['hls', 'dash'].includes(kindOf(record)))) return file;
  return title || file || parsed(record.url)?.host || record.url;
}

// The item a record of the browser becomes.
export function itemOf(record, seen) {
  const kind = kindOf(record);
  const item = { url: itemKey(record.url), kind, name: itemName(record), size: null, seen, record };
  // A playlist's own length says nothing of the stream's.
  if (isStream(item)) item.stream = null; // not read yet
  else item.size = sizeOf(record);
  return item;
}

function looksLikeSegment(item) {
  const path = lowerPath(item.url);
  const name = path.slice(path.lastIndexOf('/') + 1);
  return SEGMENT_FILE_TYPES.some((t) => path.endsWith(t))
    || SEGMENT_CONTENT_TYPES.includes(contentTypeOf(item.record))
    || /(^|[^a-z])init([^a-z]|$)/.test(name);
}

// Whether an item is a piece of a listed stream: an address its playlist named (a variant,
// a rendition, a segment), or a segment beside the playlist or one of its variants.
export function isPieceOf(item, stream) {
  if (item === stream || !isStream(stream)) return false;
  const parts = stream.stream?.parts || [];
  if (parts.includes(item.url)) return true;
  if (isStream(item) || !looksLikeSegment(item)) return false;
  const folders = [stream.url, ...parts.filter((p) => /\.(m3u8|mpd)$/i.test(lowerPath(p)))].map(folderOf);
  const folder = folderOf(item.url);
  return folders.some((f) => f && folder.startsWith(f));
}

function withoutPieces(list) {
  const streams = list.filter(isStream);
  return list.filter((item) => !streams.some((s) => isPieceOf(item, s)));
}

// The list after one more record: a new medium goes first; a repeat keeps its place and
// learns a size it did not know; a piece of a listed stream is not taken, and a listed item
// that turns out to be one leaves.
export function addRecord(list, record, seen) {
  const item = itemOf(record, seen);
  const at = list.findIndex((i) => i.url === item.url);
  if (at >= 0) {
    const known = list[at];
    if (known.size !== null || item.size === null) return list;
    const next = [...list];
    next[at] = { ...known, size: item.size };
    return next;
  }
  const next = withoutPieces([item, ...list]);
  return next.slice(0, MAX_ITEMS_PER_TAB);
}

// The list after a stream's playlist or manifest was read (see readHls/readDash).
export function withStreamInfo(list, url, info) {
  const next = list.map((i) => (i.url === url ? { ...i, stream: info } : i));
  return withoutPieces(next);
}

function attributes(line) {
  const out = {};
  for (const m of line.matchAll(/([A-Z0-9-]+)=("[^"]*"|[^,]*)/g)) out[m[1]] = m[2].replace(/^"|"$/g, '');
  return out;
}

function resolved(ref, base) {
  try {
    const u = new URL(ref, base);
    return /^https?:$/.test(u.protocol) ? itemKey(u.href) : null;
  } catch {
    return null;
  }
}

function qualityOf(attrs) {
  const resolution = /^(\d+)x(\d+)$/.exec(attrs.RESOLUTION || '');
  if (resolution) return `${resolution[2]}p`;
  const bandwidth = wholeNumber(attrs.BANDWIDTH);
  return bandwidth ? `${Math.round(bandwidth / 1000)} kbit/s` : null;
}

function distinct(values) {
  return [...new Set(values.filter(Boolean))];
}

// What an HLS playlist tells: for a multivariant playlist its qualities and the addresses
// of its variants and renditions (`firstVariant` is worth reading for the duration); for a
// media playlist its duration (null when live) and its segments. null when the text is no
// playlist.
export function readHls(text, url) {
  if (typeof text !== 'string' || !text.trimStart().startsWith('#EXTM3U')) return null;
  const lines = text.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  const parts = [];
  const qualities = [];
  let duration = 0;
  let ended = false;
  let multivariant = false;
  let pending = null;
  for (const line of lines) {
    if (line.startsWith('#EXT-X-STREAM-INF:')) {
      multivariant = true;
      pending = attributes(line.slice(18));
    } else if (line.startsWith('#EXT-X-MEDIA:') || line.startsWith('#EXT-X-I-FRAME-STREAM-INF:')) {
      multivariant = true;
      const uri = attributes(line.slice(line.indexOf(':') + 1)).URI;
      if (uri) parts.push(resolved(uri, url));
    } else if (line.startsWith('#EXTINF:')) {
      const seconds = parseFloat(line.slice(8));
      if (Number.isFinite(seconds) && seconds > 0) duration += seconds;
    } else if (line.startsWith('#EXT-X-ENDLIST')) {
      ended = true;
    } else if (line.startsWith('#EXT-X-MAP:')) {
      const uri = attributes(line.slice(11)).URI;
      if (uri) parts.push(resolved(uri, url));
    } else if (!line.startsWith('#')) {
      parts.push(resolved(line, url));
      if (pending) qualities.push(qualityOf(pending));
      pending = null;
    }
  }
  if (multivariant) {
    const variants = parts.filter((p) => p && /\.m3u8$/i.test(lowerPath(p)));
    return { duration: null, live: null, qualities: distinct(qualities), parts: distinct(parts), firstVariant: variants[0] ?? null };
  }
  return { duration: ended ? Math.round(duration) : null, live: !ended, qualities: [], parts: distinct(parts), firstVariant: null };
}

// The variant's duration, liveness and segments folded into what its multivariant playlist
// told.
export function withVariant(info, variant) {
  if (!variant) return info;
  return { ...info, duration: variant.duration, live: variant.live, parts: distinct([...info.parts, ...variant.parts]) };
}

function isoSeconds(text) {
  const m = /^P(?:(\d+(?:\.\d+)?)D)?T?(?:(\d+(?:\.\d+)?)H)?(?:(\d+(?:\.\d+)?)M)?(?:(\d+(?:\.\d+)?)S)?$/.exec(text || '');
  if (!m || !text.includes('T') && !m[1]) return null;
  const [, d = 0, h = 0, min = 0, s = 0] = m.map((v) => (v === undefined ? 0 : Number(v)));
  return Math.round(d * 86400 + h * 3600 + min * 60 + s);
}

// What a DASH manifest tells, read with patterns (a service worker has no XML parser):
// duration (null when live), and the heights of its video representations.
export function readDash(text) {
  if (typeof text !== 'string' || !/<MPD[\s>]/.test(text)) return null;
  const mpd = /<MPD\b[^>]*>/.exec(text)[0];
  const live = /\btype\s*=\s*"dynamic"/.test(mpd);
  const duration = live ? null : isoSeconds(/mediaPresentationDuration\s*=\s*"([^"]*)"/.exec(mpd)?.[1]);
  const heights = [...text.matchAll(/<Representation\b[^>]*\bheight\s*=\s*"(\d+)"/g)].map((m) => Number(m[1]));
  const qualities = [...new Set(heights)].sort((a, b) => b - a).map((h) => `${h}p`);
  return { duration, live, qualities, parts: [], firstVariant: null };
}

// Whether an answer is the stream's playlist or manifest as text we may read.
export function isPlaylistAnswer(contentType, length) {
  const type = (contentType || '').split(';')[0].trim().toLowerCase();
  const textual = type === '' || type.startsWith('text/') || HLS_TYPES.includes(type) || DASH_TYPES.includes(type)
    || type === 'application/octet-stream' || type === 'application/xml';
  return textual && (length === null || length <= MAX_PLAYLIST_BYTES);
}

const KIND_TEXT = { video: 'Video', audio: 'Audio', hls: 'HLS', dash: 'DASH' };

export function sizeText(bytes) {
  if (bytes === null || bytes === undefined) return '';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

export function durationText(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const two = (n) => String(n).padStart(2, '0');
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
}

// The second line of a row: the kind, then the size for a file or what is known of a stream.
export function detailText(item) {
  const parts = [KIND_TEXT[item.kind]];
  if (isStream(item)) {
    const info = item.stream;
    if (!info || (info.duration === null && !info.live && info.qualities.length === 0)) {
      parts.push('stream');
    } else {
      parts.push(info.live ? 'live' : durationText(info.duration ?? 0));
      if (info.qualities.length) parts.push(info.qualities.join(', '));
    }
  } else if (item.size !== null) {
    parts.push(sizeText(item.size));
  }
  return parts.join(' · ');
}

// The record a click on an item offers: the answer's record, asked for by the user.
export function offerRecord(item) {
  return { ...item.record, user: true };
}

