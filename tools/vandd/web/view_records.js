// SPDX-License-Identifier: MIT
// A scale's records, read from the scale a page at a time; a PLU's name or
// price is changed through a write job of that one record.
import { api, watchJob } from './api.js';
import { h, replace, message, field, table } from './dom.js';
import { fieldLabel, value, when, stateWords } from './format.js';
import { targetOutcome } from './view_jobs.js';

// The files the service reads by their read operation; PLUs come with
// named fields, the others as the scale's text line.
const files = [
  ['plr', 'PLUs (file 1, plr)'], ['car', 'file 0 (car)'], ['famr', 'file 2 (famr)'],
  ['pldr', 'file 4 (pldr)'], ['acvnr', 'file 7 (acvnr)'], ['acplr', 'file 8 (acplr)'],
  ['relr', 'file 20 (relr)'], ['cbr', 'file 28 (cbr)'], ['totvnxr', 'Totals (file 30, totvnxr)'],
  ['opvnxr', 'file 31 (opvnxr)'], ['bobr', 'file 53 (bobr)'],
];

// Fields of a record that the page says once, above the table; and the
// whole line, which is not a field.
const metaKeys = new Set(['scale', 'mode', 'line']);
const numberKeys = ['number', 'plu', 'plu_number', 'record'];
const nameKeys = ['name', 'text', 'description'];
const priceKeys = ['price', 'unit_price'];

function pick(keys, record) { return keys.find((k) => k in record); }

export function columnsOf(records) {
  const keys = [];
  for (const record of records) for (const k of Object.keys(record)) if (!keys.includes(k) && !metaKeys.has(k)) keys.push(k);
  // A file without named fields: its records as the scale's lines.
  if (!keys.length && records.some((r) => 'line' in r)) return ['line'];
  const first = [pick(numberKeys, records[0] || {}), pick(nameKeys, records[0] || {}), pick(priceKeys, records[0] || {})]
    .filter(Boolean);
  // field2 before field10: the service's objects come with their keys sorted as text.
  const rest = keys.filter((k) => !first.includes(k)).sort((a, b) => a.localeCompare(b, 'en', { numeric: true }));
  return [...first, ...rest];
}

function csvCell(v) {
  const s = value(v);
  return /[",\r\n]/.test(s) || s !== s.trim() ? '"' + s.replace(/"/g, '""') + '"' : s;
}

// One record as the CSV of a write job: a header of its field names, one row.
export function recordCsv(record) {
  const keys = Object.keys(record).filter((k) => k !== 'line');
  return keys.join(',') + '\r\n' + keys.map((k) => csvCell(record[k])).join(',') + '\r\n';
}

export function render(main, [name], { poll }) {
  const state = { op: 'plr', first: 1, size: 20, records: [], filter: '', columns: [] };
  const heading = h('p', { id: 'scale-state', class: 'muted' });
  const opSelect = h('select', { id: 'records-op', name: 'op' },
    files.map(([op, text]) => h('option', { value: op }, text)));
  const firstInput = h('input', { id: 'records-first', type: 'number', min: 0, max: 999999, value: '1', inputmode: 'numeric' });
  const sizeSelect = h('select', { id: 'records-size' }, [20, 50, 100].map((n) => h('option', { value: n }, n + ' a page')));
  const readButton = h('button', { type: 'submit', id: 'records-read' }, 'Read from the scale');
  const search = h('input', { id: 'records-search', type: 'search', placeholder: 'number or name' });
  const status = h('div', { id: 'records-status', 'aria-live': 'polite' });
  const holder = h('div', { id: 'records' });
  const prev = h('button', { type: 'button', class: 'secondary', id: 'records-prev' }, '← Previous page');
  const next = h('button', { type: 'button', class: 'secondary', id: 'records-next' }, 'Next page →');
  const pageNote = h('span', { class: 'muted', id: 'records-page' });

  const form = h('form', { class: 'row', id: 'records-form' },
    field('File', opSelect), field('From record', firstInput), field('Page size', sizeSelect), readButton);
  const searchForm = h('form', { class: 'row', role: 'search' },
    field('Find in this page, or go to a PLU number (Enter)', search));

  main.append(
    h('h2', {}, 'Scale ', name), heading,
    h('p', {}, h('a', { href: '#/scales' }, '← All scales'), ' · ', h('a', { href: '#/scales/' + encodeURIComponent(name) + '/pictures' }, 'Pictures and labels'),
      ' · ', h('a', { href: '#/scales/' + encodeURIComponent(name) + '/line', id: 'records-line' }, 'Line survey')),
    form, searchForm, status, holder, h('div', { class: 'pager' }, prev, pageNote, next));

  // quiet: the status keeps what it says (the outcome of a write).
  async function read({ quiet = false } = {}) {
    state.op = opSelect.value;
    state.size = Number(sizeSelect.value);
    state.first = Math.max(0, Number(firstInput.value) || 0);
    const last = state.first + state.size - 1;
    readButton.disabled = prev.disabled = next.disabled = true;
    if (!quiet) replace(status, message('info', `Reading records ${state.first} to ${last} from ${name}…`));
    try {
      state.records = await api.records(name, state.op, state.first, last);
      state.columns = columnsOf(state.records);
      if (!quiet) replace(status);
      pageNote.textContent = `Records ${state.first} to ${last}`;
      draw();
    } catch (e) {
      state.records = [];
      draw();
      replace(status, message('error', e.code === 'scale_offline'
        ? `${name} is offline: its records cannot be read now. ${e.message}` : `Reading from ${name} failed: ${e.message}`));
    } finally {
      readButton.disabled = next.disabled = false;
      prev.disabled = state.first <= 0;
    }
  }

  function matches(record) {
    if (!state.filter) return true;
    const f = state.filter.toLowerCase();
    return state.columns.some((k) => value(record[k]).toLowerCase().includes(f));
  }

  function draw() {
    const shown = state.records.filter(matches);
    if (!state.records.length) { replace(holder); return; }
    const editable = state.op === 'plr';
    const headers = state.columns.map((k) => fieldLabel(k));
    if (editable) headers.push('Change');
    replace(holder,
      shown.length ? null : message('info', 'No record of this page matches “' + state.filter + '”.'),
      table(headers, shown.map((record) => recordRow(record, editable)), { id: 'records-table' }));
    holder.dataset.drawn = String(shown.length);
  }

  function recordRow(record, editable) {
    const tr = h('tr', { dataset: { record: value(record[state.columns[0]]) } },
      state.columns.map((k) => h('td', { class: typeof record[k] === 'number' ? 'num' : '' }, value(record[k]))));
    if (editable) {
      tr.append(h('td', {}, h('button', { type: 'button', class: 'secondary', onclick: () => edit(tr, record),
        'aria-label': 'Change record ' + value(record[state.columns[0]]) }, 'Edit')));
    }
    return tr;
  }

  function edit(tr, record) {
    const nameKey = pick(nameKeys, record);
    const priceKey = pick(priceKeys, record);
    const number = value(record[state.columns[0]]);
    const inputs = {};
    const cells = state.columns.map((k) => {
      if (k !== nameKey && k !== priceKey) return h('td', {}, value(record[k]));
      const numeric = typeof record[k] === 'number';
      inputs[k] = h('input', { type: numeric ? 'number' : 'text', min: numeric ? 0 : undefined,
        value: value(record[k]), id: 'edit-' + k, 'aria-label': fieldLabel(k) + ' of record ' + number });
      return h('td', {}, inputs[k]);
    });
    const send = h('button', { type: 'button', id: 'edit-send' }, 'Send to the scale');
    const cancel = h('button', { type: 'button', class: 'secondary', onclick: draw }, 'Cancel');
    replace(tr, cells, h('td', {}, send, ' ', cancel));
    (inputs[priceKey] || inputs[nameKey]).focus();
    tr.addEventListener('keydown', (event) => { if (event.key === 'Escape') draw(); if (event.key === 'Enter') send.click(); });
    send.addEventListener('click', async () => {
      const changed = { ...record };
      for (const [k, input] of Object.entries(inputs)) {
        const old = record[k];
        if (typeof old === 'number') {
          if (!/^\d+$/.test(input.value)) { replace(status, message('error', fieldLabel(k) + ' must be a whole number.')); return; }
          changed[k] = Number(input.value);
        } else if (/^[0-9A-Fa-f]+$/.test(old)) {
          // A figure the scale keeps in a fixed number of digits (a price "001250").
          const v = input.value.trim();
          if (!/^[0-9A-Fa-f]+$/.test(v) || v.length > old.length) {
            replace(status, message('error', `${fieldLabel(k)} takes up to ${old.length} digits, as in ${old}.`));
            return;
          }
          changed[k] = v.padStart(old.length, '0');
        } else {
          changed[k] = input.value;
        }
      }
      send.disabled = true;
      await writeRecord(changed, number);
    });
  }

  async function writeRecord(changed, number) {
    replace(status, message('info', `Sending record ${number} to ${name}…`));
    try {
      const { id } = await api.submit({ kind: 'write', targets: [name], op: 'plw', csv: recordCsv(changed) });
      const job = await watchJob(id, (j) => {
        replace(status, message('info', `Job ${id}: ${stateWords[j.state] || j.state}…`));
      });
      const target = (job.scales || [])[0];
      const done = target && target.state === 'done';
      replace(status, message(done ? 'ok' : 'error',
        [`Job ${id}: record ${number} `, done ? `stored on ${name}.` : targetOutcome(target || job), ' ',
         h('a', { href: '#/jobs/' + id }, 'See the job')]));
      if (done) await read({ quiet: true });
    } catch (e) {
      replace(status, message('error', `The change was not sent: ${e.message}`));
      draw();
    }
  }

  form.addEventListener('submit', (event) => { event.preventDefault(); read(); });
  searchForm.addEventListener('submit', (event) => {
    event.preventDefault();
    if (/^\d+$/.test(search.value.trim())) {
      firstInput.value = search.value.trim();
      search.value = '';
      state.filter = '';
      read();
    }
  });
  search.addEventListener('input', () => { state.filter = /^\d+$/.test(search.value.trim()) ? '' : search.value.trim(); draw(); });
  prev.addEventListener('click', () => { firstInput.value = Math.max(0, state.first - state.size); read(); });
  next.addEventListener('click', () => { firstInput.value = state.first + state.size; read(); });
  prev.disabled = true;

  const stop = poll(async () => {
    const scale = await api.scale(name);
    heading.replaceChildren(h('span', { class: 'state state-' + scale.state }, stateWords[scale.state] || scale.state),
      ` ${scale.link} · scale number ${scale.number} · mode ${scale.mode}`,
      scale.last_contact ? ' · last contact ' + when(scale.last_contact) : '');
  }, 5000, (e) => heading.replaceChildren(message('error', e.status === 404 ? `There is no scale named ${name}.` : e.message)));
  read();
  return stop;
}
