// The extension's background: observes requests and answers (never blocks or changes
// them), sends candidate media as records to tidewatch-browser-host, keeps each tab's list
// for the popup, offers an item when the user asks (context menu or popup) and keeps the
// badge up to date.
import {
  HOST_NAME, MENU_TITLE, PING, STATES, answerRecord, badgeForReply, badgeText, cookieHeader, isCandidate,
  isOwnRequest, menuRecord, stateForDisconnect,
} from './rules.js';
import { TabLists } from './tablists.js';

const api = globalThis.browser ?? globalThis.chrome;
const MENU_ID = 'tidewatch-download';
const PING_EVERY_MS = 15000;
const MAX_OPEN_REQUESTS = 2000;
const OWN_URL = api.runtime.getURL('');

// Request headers by request, from sending until the answer came or the request ended.
const sentHeaders = new Map();
const lists = new TabLists(api, () => showBadges());

let port = null;
// Replies come in the order of the messages: one waiting entry per message sent.
let waiting = [];
let state = 'notRunning';

function setState(name) {
  state = name;
  api.storage.session.set({ state: name }).catch(() => {});
  showBadges();
}

async function showBadges() {
  const look = STATES[state];
  api.action.setBadgeText({ text: look.text });
  api.action.setBadgeBackgroundColor({ color: look.color });
  api.action.setTitle({ title: look.title });
  for (const [tabId, count] of await lists.counts()) {
    api.action.setBadgeText({ tabId, text: badgeText(state, count) }).catch(() => {});
  }
}

// A tab without a list shows the state's word again (null: the badge of all tabs).
function forgetTab(tabId) {
  lists.drop(tabId).then(() => api.action.setBadgeText({ tabId, text: null })).catch(() => {});
}

function brokenPort(message) {
  port = null;
  const name = stateForDisconnect(message);
  for (const answer of waiting) answer({ error: name });
  waiting = [];
  setState(name);
}

// One connection to the host while it lives.
function hostPort() {
  if (port) return port;
  try {
    port = api.runtime.connectNative(HOST_NAME);
  } catch (e) {
    brokenPort(e?.message);
    return null;
  }
  port.onMessage.addListener((reply) => {
    const answer = waiting.shift();
    const next = badgeForReply(reply);
    if (next) setState(next);
    if (answer) answer(reply);
  });
  port.onDisconnect.addListener((p) => {
    const error = p.error || api.runtime.lastError;
    // The host ends only when its input ends; a disconnect means it could not be started.
    if (error) brokenPort(error.message);
    else port = null;
  });
  return port;
}

// Sends one message; resolves with the host's reply, or with {error: state} when the host
// cannot be reached.
function send(message) {
  return new Promise((answer) => {
    const p = hostPort();
    if (!p) {
      answer({ error: state });
      return;
    }
    try {
      p.postMessage(message);
      waiting.push(answer);
    } catch (e) {
      brokenPort(e?.message);
      answer({ error: state });
    }
  });
}

async function pageOf(tabId) {
  if (tabId === undefined || tabId < 0) return {};
  try {
    const tab = await api.tabs.get(tabId);
    return { url: tab.url, title: tab.title };
  } catch {
    return {};
  }
}

// Chromium hides Cookie and Referer from listeners that do not ask for extra headers;
// Firefox has no such option and shows them anyway.
function withExtraHeaders(options, extra) {
  return extra ? [...options, extra] : options;
}

api.webRequest.onSendHeaders.addListener(
  (details) => {
    if (sentHeaders.size >= MAX_OPEN_REQUESTS) sentHeaders.delete(sentHeaders.keys().next().value);
    sentHeaders.set(details.requestId, details.requestHeaders);
  },
  { urls: ['<all_urls>'] },
  withExtraHeaders(['requestHeaders'], api.webRequest.OnSendHeadersOptions?.EXTRA_HEADERS),
);

api.webRequest.onResponseStarted.addListener(
  async (details) => {
    if (!isCandidate(details) || isOwnRequest(details, OWN_URL)) return;
    const requestHeaders = sentHeaders.get(details.requestId);
    const record = answerRecord(details, requestHeaders, await pageOf(details.tabId));
    send(record);
    if (record.tabId >= 0) lists.add(record);
  },
  { urls: ['<all_urls>'] },
  ['responseHeaders'],
);

const forget = (details) => sentHeaders.delete(details.requestId);
api.webRequest.onCompleted.addListener(forget, { urls: ['<all_urls>'] });
api.webRequest.onErrorOccurred.addListener(forget, { urls: ['<all_urls>'] });

// A tab's list lasts as long as its page.
api.tabs.onRemoved.addListener((tabId) => lists.drop(tabId));
api.webNavigation.onCommitted.addListener((details) => {
  if (details.frameId === 0) forgetTab(details.tabId);
});

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({ id: MENU_ID, title: MENU_TITLE, contexts: ['link', 'video', 'audio'] });
});

api.contextMenus.onClicked.addListener(async (info, tab) => {
  if (info.menuItemId !== MENU_ID) return;
  const url = info.srcUrl || info.linkUrl;
  let cookie = '';
  try {
    cookie = cookieHeader(await api.cookies.getAll({ url }));
  } catch {
    // Without its cookies the program may still be served.
  }
  const record = menuRecord(info, tab, { cookie, userAgent: navigator.userAgent });
  if (record) send(record);
});

// The popup asks for the state (answered after a fresh ping) and offers items.
api.runtime.onMessage.addListener((message, sender, reply) => {
  if (sender.id !== api.runtime.id) return false;
  if (message?.ask === 'state') {
    send(PING).then(() => reply({ state }));
    return true;
  }
  if (message?.offer) {
    lists.offer(message.offer.tabId, message.offer.url).then((record) => {
      if (!record) reply({ error: 'gone' });
      else send(record).then(reply);
    });
    return true;
  }
  return false;
});

showBadges();
send(PING);
setInterval(() => send(PING), PING_EVERY_MS);
