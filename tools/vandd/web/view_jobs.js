// SPDX-License-Identifier: MIT
// Jobs: the list, a new job from a price file, one job target by target.
import { api } from './api.js';
import { h, replace, message, field, table } from './dom.js';
import { when, stateWords, finalStates, jobKindWords } from './format.js';

// The text of the jobs this tab sent, so that a failed line can be shown.
const sentTexts = new Map();

export function targetOutcome(target) {
  if (!target) return '';
  switch (target.state) {
    case 'done': return 'done';
    case 'waiting': return 'waiting for the scale' + (target.next_try ? ', next try at ' + when(target.next_try) : '') +
      (target.message ? ' (' + target.message + ')' : '');
    case 'failed': return 'failed' + (target.first_failed_line ? ' at line ' + target.first_failed_line : '') +
      ': ' + (target.message || 'code ' + target.code) + (target.code ? ' (code ' + target.code + ')' : '');
    case 'expired': return 'expired before it could be sent' + (target.message ? ': ' + target.message : '');
    default: return stateWords[target.state] || target.state || '';
  }
}

function stateBadge(state) {
  return h('span', { class: 'state state-' + state }, stateWords[state] || state);
}

// The list gives counts of the targets by state; one job gives the targets.
function counts(job) {
  const by = { ...(job.counts || {}) };
  if (!job.counts) for (const t of job.scales || []) by[t.state] = (by[t.state] || 0) + 1;
  return Object.entries(by).map(([s, n]) => n + ' ' + (stateWords[s] || s)).join(', ');
}

async function decodeFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch (e) {
    // Back-office exports are often in the Windows code page.
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

function uploadForm(go) {
  const targets = h('select', { id: 'upload-targets', multiple: true, size: 4 });
  const fileInput = h('input', { type: 'file', id: 'upload-file', accept: '.txt,.csv,text/plain,text/csv' });
  const status = h('div', { id: 'upload-status', 'aria-live': 'polite' });
  const drop = h('div', { class: 'drop', id: 'upload-drop' },
    'Drop a price file here (text lines or CSV), or ', field('choose a file', fileInput));
  api.scales().then((scales) => {
    const groups = [...new Set(scales.flatMap((s) => s.groups || []))].sort();
    replace(targets,
      groups.length ? h('optgroup', { label: 'Groups' }, groups.map((g) => h('option', { value: g }, g))) : null,
      h('optgroup', { label: 'Scales' }, scales.map((s) => h('option', { value: s.name }, s.name))));
    targets.dataset.all = JSON.stringify(scales.map((s) => s.name));
  }).catch((e) => replace(status, message('error', e.message)));

  async function send(file) {
    if (!file) return;
    if (file.size > 16 * 1024 * 1024) {
      replace(status, message('error', `${file.name} is larger than 16 MiB: not a price file.`));
      return;
    }
    const chosen = [...targets.selectedOptions].map((o) => o.value);
    const all = JSON.parse(targets.dataset.all || '[]');
    const request = { kind: 'write', targets: chosen.length ? chosen : all };
    const text = await decodeFile(file);
    if (/\.csv$/i.test(file.name)) request.csv = text; else request.text = text;
    replace(status, message('info', `Sending ${file.name} as a job…`));
    try {
      const { id } = await api.submit(request);
      sentTexts.set(String(id), text);
      go('#/jobs/' + id);
    } catch (e) {
      replace(status, message('error', `${file.name} was refused: ${e.message}`));
    }
  }
  fileInput.addEventListener('change', () => send(fileInput.files[0]));
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    send(event.dataTransfer.files[0]);
  });
  return h('section', { 'aria-labelledby': 'upload-heading' },
    h('h3', { id: 'upload-heading' }, 'New price job'),
    h('div', { class: 'row' }, field('Send to (none chosen: every scale)', targets)),
    drop, status);
}

export function renderList(main, params, { poll, go }) {
  const holder = h('div', { id: 'jobs' });
  main.append(h('h2', {}, 'Jobs'), uploadForm(go), h('h3', {}, 'All jobs'), holder);
  return poll(async () => {
    const jobs = (await api.jobs()).slice().sort((a, b) => b.id - a.id);
    if (!jobs.length) { replace(holder, message('info', 'No jobs yet.')); return; }
    replace(holder, table(['Job', 'Kind', 'State', 'Scales', ['Created', 'wide-only'], ['From', 'wide-only']],
      jobs.map((job) => h('tr', { dataset: { job: job.id, state: job.state } },
        h('td', {}, h('a', { href: (job.kind === 'verify' ? '#/verify/' : '#/jobs/') + job.id }, '#' + job.id)),
        h('td', {}, jobKindWords(job.kind)),
        h('td', {}, stateBadge(job.state)),
        h('td', {}, counts(job)),
        h('td', { class: 'wide-only' }, when(job.created)),
        h('td', { class: 'wide-only' }, job.source || ''))),
      { id: 'jobs-table' }));
  }, 2000);
}

export function jobHeader(job, onCancel) {
  const cancel = finalStates.has(job.state) ? null
    : h('button', { type: 'button', class: 'secondary', id: 'job-cancel', onclick: onCancel }, 'Cancel this job');
  return h('div', {},
    h('p', {}, stateBadge(job.state), ' ', jobKindWords(job.kind), ' to ', (job.targets || []).join(', '),
      job.source ? ' · from ' + job.source : ''),
    h('p', { class: 'muted' }, 'Created ', when(job.created),
      job.start ? ' · starts ' + when(job.start) : '', job.deadline ? ' · deadline ' + when(job.deadline) : ''),
    cancel);
}

export function renderOne(main, [id], { poll }) {
  const status = h('div', { id: 'job-status', 'aria-live': 'polite' });
  const holder = h('div', { id: 'job' });
  main.append(h('h2', {}, 'Job #', id), h('p', {}, h('a', { href: '#/jobs' }, '← All jobs')), status, holder);
  const lines = (sentTexts.get(id) || '').split(/\r?\n/);
  let settled = false;
  let stop = null;
  async function cancel() {
    try {
      await api.cancel(id);
      replace(status, message('ok', `Job ${id} cancelled: what was already stored stays on the scales.`));
    } catch (e) {
      replace(status, message('error', `The job could not be cancelled: ${e.message}`));
    }
  }
  stop = poll(async () => {
    if (settled) return;
    const job = await api.job(id);
    replace(holder, jobHeader(job, cancel),
      table(['Scale', 'State', 'Lines sent', 'Outcome'], (job.scales || []).map((t) => {
        const failedLine = t.first_failed_line && lines[t.first_failed_line - 1];
        return h('tr', { dataset: { scale: t.scale, state: t.state } },
          h('td', {}, h('a', { href: '#/scales/' + encodeURIComponent(t.scale) }, t.scale)),
          h('td', {}, stateBadge(t.state)),
          h('td', { class: 'num' }, String(t.lines_sent ?? 0)),
          h('td', { class: t.state === 'failed' ? 'error' : '' }, targetOutcome(t),
            failedLine ? [h('br'), h('code', {}, failedLine)] : null));
      }), { id: 'job-targets' }));
    holder.dataset.state = job.state;
    if (finalStates.has(job.state)) settled = true;
  }, 1000, (e) => replace(holder, message('error', e.status === 404 ? `There is no job ${id}.` : e.message)));
  return () => stop();
}
