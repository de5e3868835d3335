// Each tab's media list, kept in session storage under "tab:<id>" so that it outlives the
// background being stopped and goes with the browser. The decisions are tabmedia.js's;
// this only loads, stores and reads stream playlists.
import {
  MAX_PLAYLIST_BYTES, addRecord, isPlaylistAnswer, isStream, itemKey, offerRecord, readDash, readHls,
  withStreamInfo, withVariant,
} from './tabmedia.js';

const PLAYLIST_TIMEOUT_MS = 5000;
const keyOf = (tabId) => `tab:${tabId}`;

export class TabLists {
  constructor(api, changed) {
    this.api = api;
    this.changed = changed;
    this.lists = null; // Map tabId → list once loaded
    this.loading = null;
  }

  load() {
    if (this.lists) return Promise.resolve(this.lists);
    this.loading ??= this.api.storage.session.get(null).then((all) => {
      this.lists = new Map();
      for (const [key, list] of Object.entries(all)) {
        if (key.startsWith('tab:')) this.lists.set(Number(key.slice(4)), list);
      }
      return this.lists;
    });
    return this.loading;
  }

  async counts() {
    const lists = await this.load();
    return [...lists].map(([tabId, list]) => [tabId, list.length]);
  }

  // Changes and stores one tab's list; the change runs on the list as it is now.
  async change(tabId, how) {
    const lists = await this.load();
    const before = lists.get(tabId) || [];
    const after = how(before);
    if (after === before) return;
    lists.set(tabId, after);
    await this.api.storage.session.set({ [keyOf(tabId)]: after });
    this.changed();
  }

  async add(record) {
    // The new item is taken when the list changes: other records may come first by the time
    // the list is stored.
    let added = null;
    await this.change(record.tabId, (list) => {
      const next = addRecord(list, record, Date.now());
      if (next !== list && next[0]?.record === record) added = next[0];
      return next;
    });
    if (added && isStream(added)) this.readStream(record.tabId, added);
  }

  async drop(tabId) {
    const lists = await this.load();
    if (!lists.delete(tabId)) return;
    await this.api.storage.session.remove(keyOf(tabId));
    this.changed();
  }

  // The record to offer for an item of a tab; null when the tab no longer lists it.
  async offer(tabId, url) {
    const lists = await this.load();
    const item = (lists.get(tabId) || []).find((i) => i.url === itemKey(url));
    return item ? offerRecord(item) : null;
  }

  // Reads a stream's playlist (and the first variant of a multivariant one) for its
  // duration, qualities and pieces; a stream that cannot be read stays "stream".
  async readStream(tabId, item) {
    const text = await this.fetchPlaylist(item.url);
    let info = item.kind === 'hls' ? readHls(text, item.url) : readDash(text);
    if (!info) return;
    if (info.firstVariant) info = withVariant(info, readHls(await this.fetchPlaylist(info.firstVariant), info.firstVariant));
    await this.change(tabId, (list) => (list.some((i) => i.url === item.url) ? withStreamInfo(list, item.url, info) : list));
  }

  async fetchPlaylist(url) {
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), PLAYLIST_TIMEOUT_MS);
    try {
      const answer = await fetch(url, { credentials: 'include', signal: stop.signal, cache: 'no-store' });
      const length = answer.headers.get('content-length');
      if (!answer.ok || !isPlaylistAnswer(answer.headers.get('content-type'), length === null ? null : Number(length))) {
        return null;
      }
      const text = await answer.text();
      return text.length <= MAX_PLAYLIST_BYTES ? text : null;
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }
}
