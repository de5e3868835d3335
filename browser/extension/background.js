// The extension's background: observes requests and answers (never blocks or changes
// them), sends candidate media as records to tidewatch-browser-host, offers the context
// menu item and keeps the badge up to date.
import {
  BADGES, HOST_NAME, MENU_TITLE, PING, answerRecord, badgeForReply, cookieHeader, isCandidate, menuRecord,
} from './rules.js';

const api = globalThis.browser ?? globalThis.chrome;
const MENU_ID = 'tidewatch-download';
const PING_EVERY_MS = 15000;
const MAX_OPEN_REQUESTS = 2000;

// Request headers by request, from sending until the answer came or the request ended.
const sentHeaders = new Map();

let port = null;

function showBadge(name) {
  const badge = BADGES[name];
  api.action.setBadgeText({ text: badge.text });
  api.action.setBadgeBackgroundColor({ color: badge.color });
  api.action.setTitle({ title: badge.title });
}

// One connection to the host while it lives; replies come in the order of the messages.
function hostPort() {
  if (port) return port;
  try {
    port = api.runtime.connectNative(HOST_NAME);
  } catch {
    showBadge('noHost');
    return null;
  }
  port.onMessage.addListener((reply) => {
    const badge = badgeForReply(reply);
    if (badge) showBadge(badge);
  });
  port.onDisconnect.addListener((p) => {
    const error = p.error || api.runtime.lastError;
    port = null;
    // The host ends only when its input ends; a disconnect means it could not be started.
    if (error) showBadge('noHost');
  });
  return port;
}

function send(message) {
  const p = hostPort();
  if (!p) return;
  try {
    p.postMessage(message);
  } catch {
    port = null;
    showBadge('noHost');
  }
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
    if (!isCandidate(details)) return;
    const requestHeaders = sentHeaders.get(details.requestId);
    send(answerRecord(details, requestHeaders, await pageOf(details.tabId)));
  },
  { urls: ['<all_urls>'] },
  ['responseHeaders'],
);

const forget = (details) => sentHeaders.delete(details.requestId);
api.webRequest.onCompleted.addListener(forget, { urls: ['<all_urls>'] });
api.webRequest.onErrorOccurred.addListener(forget, { urls: ['<all_urls>'] });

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

api.action.onClicked.addListener(() => send(PING));

showBadge('notRunning');
send(PING);
setInterval(() => send(PING), PING_EVERY_MS);
