// The toolbar popup: the media of the current tab (or of the tab named by ?tab=ID when
// opened as a page) and whether Tidewatch can be reached. A click offers an item once.
import { STATES, offerOutcome } from './rules.js';
import { detailText } from './tabmedia.js';

const api = globalThis.browser ?? globalThis.chrome;
const offered = new Set();

async function tabOfPopup() {
  const named = new URLSearchParams(location.search).get('tab');
  if (named !== null && /^\d+$/.test(named)) return Number(named);
  const [tab] = await api.tabs.query({ active: true, currentWindow: true });
  return tab?.id ?? -1;
}

function showState(name) {
  const element = document.getElementById('state');
  const statement = STATES[name]?.statement || '';
  element.textContent = statement;
  element.className = name;
  element.hidden = !statement;
  document.body.dataset.state = name;
}

async function offer(tabId, item, button) {
  offered.add(item.url);
  button.disabled = true;
  const outcome = document.getElementById('outcome');
  outcome.textContent = 'Offering…';
  const reply = await api.runtime.sendMessage({ offer: { tabId, url: item.url } });
  outcome.textContent = reply?.error === 'gone' ? 'This page no longer lists the item.' : offerOutcome(reply);
  if (reply?.ok !== true) {
    offered.delete(item.url);
    button.disabled = false;
  }
}

function showList(tabId, list) {
  const items = document.getElementById('items');
  items.replaceChildren(...list.map((item) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.url = item.url;
    button.dataset.kind = item.kind;
    if (item.size !== null) button.dataset.size = String(item.size);
    button.title = item.url;
    button.disabled = offered.has(item.url);
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = item.name;
    const detail = document.createElement('span');
    detail.className = 'detail';
    detail.textContent = detailText(item);
    button.append(name, detail);
    button.addEventListener('click', () => offer(tabId, item, button));
    const row = document.createElement('li');
    row.append(button);
    return row;
  }));
  document.getElementById('empty').hidden = list.length > 0;
  document.body.dataset.count = String(list.length);
}

async function main() {
  const tabId = await tabOfPopup();
  const key = `tab:${tabId}`;
  const stored = await api.storage.session.get(key);
  showList(tabId, stored[key] || []);
  api.storage.onChanged.addListener((changes, area) => {
    if (area !== 'session') return;
    if (key in changes) showList(tabId, changes[key].newValue || []);
    if (changes.state?.newValue) showState(changes.state.newValue);
  });
  const { state } = await api.runtime.sendMessage({ ask: 'state' });
  showState(state);
}

main();
