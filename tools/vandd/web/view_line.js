// SPDX-License-Identifier: MIT
// The line a scale hangs on, as the survey finds it: one box per address,
// what answered there (its kind, number and own name) or that nothing did.
import { api } from './api.js';
import { h, replace, message } from './dom.js';

const kindWords = { M: 'M scale (master)', S: 'S scale', none: 'no answer', unknown: 'a scale of unknown kind' };

function box(a) {
  const answered = a.kind !== 'none';
  return h('li', { class: 'address address-' + a.kind, dataset: { address: String(a.address), kind: a.kind } },
    h('div', { class: 'address-number' }, 'Address ', String(a.address)),
    h('div', { class: 'address-kind' }, kindWords[a.kind] || a.kind),
    answered && a.name ? h('div', { class: 'address-name' }, a.name) : null,
    (a.configured || []).length
      ? h('div', {}, 'Here: ', a.configured.map((n, i) => [i ? ', ' : '', h('a', { href: '#/scales/' + encodeURIComponent(n) }, n)]))
      : answered ? h('div', { class: 'muted' }, 'Not configured in the service') : null,
    (a.setup || []).length ? h('div', { class: 'muted address-setup', title: 'Set-up numbers' }, 'Set-up: ', h('code', {}, a.setup.join(' '))) : null);
}

export function render(main, [name]) {
  const status = h('div', { id: 'line-status', 'aria-live': 'polite' });
  const map = h('div', { id: 'line' });
  const again = h('button', { type: 'button', id: 'line-survey' }, 'Survey the line again');
  main.append(h('h2', {}, 'Line of ', name),
    h('p', {}, h('a', { href: '#/scales/' + encodeURIComponent(name) }, '← Records of ' + name)),
    h('p', { class: 'muted' }, 'Every address of the line this scale hangs on, polled when this page opens. ' +
      'An address that does not answer takes a few seconds.'),
    again, status, map);
  let current = 0;

  async function survey() {
    const mine = ++current;
    again.disabled = true;
    replace(status, message('info', 'Surveying the line of ' + name + '…'));
    try {
      const answer = await api.survey(name);
      if (mine !== current) return;
      const addresses = answer.addresses || [];
      const answering = addresses.filter((a) => a.kind !== 'none').length;
      replace(status, message(answering ? 'ok' : 'error', answering
        ? `${answering} of ${addresses.length} addresses answered on ${answer.link}.`
        : `No scale answered on ${answer.link}.`));
      const entries = (answer.s_entries || []).map((e) => `S entry ${e.entry} on line ${e.line}`).join(', ');
      replace(map, h('ol', { id: 'line-map', class: 'line-map', 'aria-label': 'Addresses of the line' }, addresses.map(box)),
        entries ? h('p', { class: 'muted' }, entries + '.') : null);
      map.dataset.drawn = String(addresses.length);
    } catch (e) {
      if (mine !== current) return;
      replace(map);
      replace(status, message('error', e.code === 'scale_offline'
        ? `The line of ${name} cannot be surveyed now: ${e.message}.` : `The line was not surveyed: ${e.message}`));
    } finally {
      if (mine === current) again.disabled = false;
    }
  }
  again.addEventListener('click', survey);
  survey();
  return () => { current = -1; };
}
