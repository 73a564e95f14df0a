// SPDX-License-Identifier: MIT
// The price discrepancy report: what each scale holds that differs from
// what was sent, field by field, and one button that sends the corrections.
import { api, watchJob } from './api.js';
import { h, replace, message, field, table } from './dom.js';
import { when, value, fieldLabel, stateWords, finalStates } from './format.js';
import { jobHeader, targetOutcome } from './view_jobs.js';

const recordKeys = ['record', 'number', 'plu', 'plu_number'];
const expectedKeys = ['expected', 'master', 'sent', 'want'];
const actualKeys = ['have', 'actual', 'found', 'got'];

function pair(v) {
  if (Array.isArray(v) && v.length === 2) return { expected: v[0], actual: v[1] };
  if (v && typeof v === 'object') {
    const e = expectedKeys.find((k) => k in v);
    const a = actualKeys.find((k) => k in v);
    if (e || a) return { expected: e ? v[e] : undefined, actual: a ? v[a] : undefined };
  }
  return { expected: undefined, actual: v };
}

// The differences of one target in one shape: [{record, note, fields: [{name, expected, actual}]}].
export function normalise(differences) {
  if (!differences) return [];
  let entries = differences;
  if (!Array.isArray(entries)) {
    entries = Object.entries(entries).map(([record, fields]) => ({ record, fields }));
  }
  const byRecord = new Map();
  for (const entry of entries) {
    if (!entry || typeof entry !== 'object') continue;
    const rk = recordKeys.find((k) => k in entry);
    const record = rk ? entry[rk] : '';
    const item = byRecord.get(String(record)) || { record, note: '', fields: [] };
    byRecord.set(String(record), item);
    if (entry.missing) item.note = 'The scale does not hold this record.';
    const fields = entry.fields || entry.differences;
    if (typeof entry.field === 'string') {
      item.fields.push({ name: entry.field, ...pair(entry) });
    } else if (Array.isArray(fields)) {
      for (const f of fields) item.fields.push({ name: f.field || f.name, ...pair(f) });
    } else if (fields && typeof fields === 'object') {
      for (const [name, v] of Object.entries(fields)) item.fields.push({ name, ...pair(v) });
    }
  }
  return [...byRecord.values()];
}

function fieldCell(f) {
  return h('li', { dataset: { field: f.name } }, fieldLabel(f.name), ': ',
    f.expected !== undefined ? [h('span', { class: 'diff-new', title: 'sent' }, value(f.expected)), ' sent, '] : null,
    h('span', { class: 'diff-old', title: 'on the scale' }, value(f.actual)), ' on the scale');
}

function targetReport(target) {
  const items = normalise(target.differences);
  const head = h('h3', {}, target.scale, ' ', h('span', { class: 'state state-' + target.state }, stateWords[target.state] || target.state));
  if (target.state !== 'done') return h('section', { dataset: { scale: target.scale } }, head, h('p', {}, targetOutcome(target)));
  if (!items.length) return h('section', { dataset: { scale: target.scale, differences: '0' } }, head, message('ok', 'Every record matches what was sent.'));
  return h('section', { dataset: { scale: target.scale, differences: String(items.length) } }, head,
    message('error', items.length + (items.length === 1 ? ' record differs.' : ' records differ.')),
    table(['Record', 'What differs'], items.map((item) => h('tr', { class: 'diff', dataset: { record: value(item.record) } },
      h('td', { class: 'num' }, value(item.record)),
      h('td', {}, item.note ? h('p', {}, item.note) : null, h('ul', {}, item.fields.map(fieldCell)))))));
}

export function renderOne(main, [id], { poll }) {
  const status = h('div', { id: 'verify-status', 'aria-live': 'polite' });
  const holder = h('div', { id: 'verify-report' });
  main.append(h('h2', {}, 'Verify report #', id), h('p', {}, h('a', { href: '#/verify' }, '← All verify reports')), status, holder);
  let settled = false;
  let correction = null;

  async function correct(scales) {
    replace(status, message('info', 'Sending the corrections…'));
    try {
      const { id: fix } = await api.submit({ kind: 'write', targets: scales, corrects_job: Number(id) });
      correction = watchJob(fix, (job) => replace(status, message('info', [`Correction job `, h('a', { href: '#/jobs/' + fix }, '#' + fix), `: ${stateWords[job.state] || job.state}…`])));
      const job = await correction;
      const ok = (job.scales || []).every((t) => t.state === 'done');
      replace(status, message(ok ? 'ok' : 'error', [`Correction job `, h('a', { href: '#/jobs/' + fix, id: 'correction-link' }, '#' + fix), ok
        ? ': the differing records were sent again. Verify again to see them match.'
        : ': ' + (job.scales || []).map((t) => t.scale + ' ' + targetOutcome(t)).join('; ')]));
      status.dataset.correction = job.state;
    } catch (e) {
      replace(status, message('error', 'The corrections were not sent: ' + e.message));
    }
  }

  const stop = poll(async () => {
    if (settled) return;
    const job = await api.job(id);
    const differing = (job.scales || []).filter((t) => normalise(t.differences).length).map((t) => t.scale);
    const button = differing.length && finalStates.has(job.state)
      ? h('button', { type: 'button', id: 'verify-correct', onclick: (event) => { event.target.disabled = true; correct(differing); } },
        `Send the corrections to ${differing.join(', ')}`)
      : null;
    replace(holder, jobHeader(job, () => api.cancel(id).catch((e) => replace(status, message('error', e.message)))),
      button, (job.scales || []).map(targetReport));
    holder.dataset.state = job.state;
    if (finalStates.has(job.state)) settled = true;
  }, 1000, (e) => replace(holder, message('error', e.status === 404 ? `There is no job ${id}.` : e.message)));
  return () => { stop(); if (correction) correction.stop(); };
}

export function renderList(main, params, { poll, go }) {
  const targets = h('select', { id: 'verify-targets', multiple: true, size: 4 });
  const master = h('select', { id: 'verify-master' }, h('option', { value: '' }, 'Reading the price jobs…'));
  const file = h('input', { type: 'file', id: 'verify-file', accept: '.txt,.csv,text/plain,text/csv' });
  const status = h('div', { id: 'verify-start-status', 'aria-live': 'polite' });
  const start = h('button', { type: 'submit', id: 'verify-start' }, 'Verify now');
  const form = h('form', { class: 'row', id: 'verify-form' },
    field('Scales or groups (none chosen: those of the price job)', targets),
    field('Compare with the price job', master), field('or with a price file', file), start);
  const holder = h('div', { id: 'verify-jobs' });
  main.append(h('h2', {}, 'Verify'),
    h('p', {}, 'A verify reads back from each scale the records of a price job (or of a price file) and compares them field by field with what was sent.'),
    form, status, h('h3', {}, 'Reports'), holder);
  const writes = new Map();
  Promise.all([api.scales(), api.jobs()]).then(([scales, jobs]) => {
    const groups = [...new Set(scales.flatMap((s) => s.groups || []))].sort();
    replace(targets,
      groups.length ? h('optgroup', { label: 'Groups' }, groups.map((g) => h('option', { value: g }, g))) : null,
      h('optgroup', { label: 'Scales' }, scales.map((s) => h('option', { value: s.name }, s.name))));
    const recent = jobs.filter((j) => j.kind === 'write').sort((a, b) => b.id - a.id);
    for (const j of recent) writes.set(String(j.id), j);
    replace(master, recent.length ? null : h('option', { value: '' }, 'no price job yet: choose a file'),
      recent.map((j) => h('option', { value: j.id }, `#${j.id} of ${when(j.created)} to ${(j.targets || []).join(', ')}`)));
  }).catch((e) => replace(status, message('error', e.message)));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const chosen = [...targets.selectedOptions].map((o) => o.value);
    const request = { kind: 'verify', targets: chosen };
    if (file.files[0]) {
      const text = await file.files[0].text();
      if (/\.csv$/i.test(file.files[0].name)) request.csv = text; else request.text = text;
    } else if (master.value) {
      request.verifies_job = Number(master.value);
      if (!chosen.length) request.targets = writes.get(master.value).targets;
    } else {
      replace(status, message('error', 'Choose the price job or the price file to compare with.'));
      return;
    }
    if (!request.targets.length) {
      replace(status, message('error', 'Choose the scales to verify.'));
      return;
    }
    start.disabled = true;
    try {
      const { id } = await api.submit(request);
      go('#/verify/' + id);
    } catch (e) {
      replace(status, message('error', 'The verify was refused: ' + e.message));
      start.disabled = false;
    }
  });
  return poll(async () => {
    const jobs = (await api.jobs()).filter((j) => j.kind === 'verify').sort((a, b) => b.id - a.id);
    if (!jobs.length) { replace(holder, message('info', 'No verify has run yet.')); return; }
    replace(holder, table(['Report', 'State', 'Created', 'Scales'], jobs.map((job) => h('tr', { dataset: { job: job.id } },
      h('td', {}, h('a', { href: '#/verify/' + job.id }, '#' + job.id)),
      h('td', {}, h('span', { class: 'state state-' + job.state }, stateWords[job.state] || job.state)),
      h('td', {}, when(job.created)),
      h('td', {}, Object.entries(job.counts || {}).map(([s, n]) => n + ' ' + (stateWords[s] || s)).join(', ')))),
    { id: 'verify-table' }));
  }, 3000);
}
