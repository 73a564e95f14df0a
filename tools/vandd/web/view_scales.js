// SPDX-License-Identifier: MIT
// Every scale at a glance; the list refreshes itself every few seconds.
import { api } from './api.js';
import { h, replace, message, table } from './dom.js';
import { when, ago, stateWords } from './format.js';

const refreshMs = 3000;

function stateCell(scale) {
  const words = stateWords[scale.state] || scale.state || 'unknown';
  let since = '';
  if (scale.state === 'offline' && scale.since) since = ' since ' + when(scale.since);
  return h('td', {}, h('span', { class: 'state state-' + (scale.state || 'unknown') }, words), since);
}

function row(scale) {
  const name = encodeURIComponent(scale.name);
  return h('tr', { class: scale.state === 'offline' ? 'offline' : '', dataset: { scale: scale.name, state: scale.state || '' } },
    h('td', {}, h('a', { href: '#/scales/' + name }, scale.name)),
    h('td', { class: 'wide-only' }, scale.link),
    stateCell(scale),
    h('td', {}, scale.last_contact ? [when(scale.last_contact), h('br'), h('span', { class: 'muted' }, ago(scale.last_contact))] : h('span', { class: 'muted' }, 'never')),
    h('td', { class: 'num' }, String(scale.waiting_jobs ?? 0)),
    h('td', {}, h('a', { href: '#/scales/' + name + '/pictures' }, 'Pictures')));
}

export function render(main, params, { poll }) {
  const summary = h('p', { id: 'scales-summary', role: 'status' }, 'Reading the scales…');
  const holder = h('div', { id: 'scales' });
  main.append(h('h2', {}, 'Scales'), summary, holder);
  return poll(async () => {
    const scales = await api.scales();
    const online = scales.filter((s) => s.state === 'online').length;
    const offline = scales.filter((s) => s.state === 'offline').length;
    summary.textContent = `${scales.length} scales: ${online} online, ${offline} offline` +
      (scales.length - online - offline ? `, ${scales.length - online - offline} not yet probed` : '') +
      '. Updated ' + when(new Date().toISOString()) + '.';
    if (!scales.length) {
      replace(holder, message('info', 'The configuration names no scales.'));
      return;
    }
    replace(holder, table(['Name', ['Link', 'wide-only'], 'State', 'Last contact', 'Waiting jobs', 'Pictures'],
      scales.map(row), { id: 'scales-table', 'aria-describedby': 'scales-summary' }));
    holder.dataset.drawn = String(scales.length);
  }, refreshMs);
}
