// SPDX-License-Identifier: MIT
// The totals collected from the scales: a chart per scale and day for a
// period, the same figures as a table, and the CSV of the service.
import { api } from './api.js';
import { h, replace, message, field, table } from './dom.js';
import { fieldLabel } from './format.js';

const timeKeys = ['day', 'date', 'collected', 'collected_at', 'time', 'at'];
const valueKeys = ['amount', 'total', 'sales', 'value'];
// Told apart by people who do not see all colours alike.
const palette = ['#0b5cad', '#e08a00', '#2a9d5b', '#c0392b', '#7b4fa8', '#5a6470', '#d45d9b', '#1b9aaa'];
const notFigures = new Set(['id', 'record', 'number', 'scale_number', 'plu', 'job', 'job_id']);

function isoDay(date) {
  const d = new Date(date.getTime() - date.getTimezoneOffset() * 60000);
  return d.toISOString().slice(0, 10);
}

// Loaded only for this page: the rest of the page does without it.
let chartLoader = null;
function loadChart() {
  if (window.Chart) return Promise.resolve(window.Chart);
  if (!chartLoader) {
    chartLoader = new Promise((resolve) => {
      const script = h('script', { src: '/assets/chart.min.js' });
      script.addEventListener('load', () => resolve(window.Chart || null));
      script.addEventListener('error', () => resolve(null));
      document.head.append(script);
    });
  }
  return chartLoader;
}

// The figure of a row: a named total where the service gives one, else the
// first figure of the totals record's line (behind mode, scale and record).
function figureOf(row, valueKey) {
  if (valueKey) return Number(row[valueKey]) || 0;
  const fields = row.fields || {};
  const named = valueKeys.find((k) => typeof fields[k] === 'number');
  if (named) return fields[named];
  const first = String(row.line || '').trim().split(/\s+/)[3] || '';
  return /^\d+$/.test(first) ? Number(first) : 0;
}

// Per scale, per day: the sum of the figure the rows carry.
export function byScaleAndDay(rows) {
  const sample = rows[0] || {};
  const timeKey = timeKeys.find((k) => k in sample);
  const valueKey = valueKeys.find((k) => k in sample) ||
    Object.keys(sample).find((k) => typeof sample[k] === 'number' && !notFigures.has(k));
  const days = new Set();
  const scales = new Map();
  for (const row of rows) {
    const day = timeKey ? isoDay(new Date(row[timeKey])) : '';
    days.add(day);
    const perDay = scales.get(row.scale) || new Map();
    scales.set(row.scale, perDay);
    perDay.set(day, (perDay.get(day) || 0) + figureOf(row, valueKey));
  }
  return { valueKey, days: [...days].sort(), scales };
}

export function render(main) {
  const today = new Date();
  const weekAgo = new Date(today.getTime() - 6 * 86400000);
  const from = h('input', { type: 'date', id: 'totals-from', value: isoDay(weekAgo), required: true });
  const to = h('input', { type: 'date', id: 'totals-to', value: isoDay(today), required: true });
  const show = h('button', { type: 'submit', id: 'totals-show' }, 'Show');
  const csv = h('button', { type: 'button', class: 'secondary', id: 'totals-csv' }, 'Download CSV');
  const form = h('form', { class: 'row', id: 'totals-form' }, field('From day', from), field('To day (included)', to), show, csv);
  const status = h('div', { id: 'totals-status', 'aria-live': 'polite' });
  const chartBox = h('div', { class: 'chart-box', id: 'totals-chart' });
  const holder = h('div', { id: 'totals' });
  let chart = null;
  main.append(h('h2', {}, 'Totals'), h('p', {}, 'The totals the service collected from the scales, per scale and day.'),
    form, status, chartBox, holder);

  function period() {
    const start = new Date(from.value + 'T00:00:00');
    const end = new Date(new Date(to.value + 'T00:00:00').getTime() + 86400000);
    return [start.toISOString(), end.toISOString()];
  }

  async function load() {
    if (!from.value || !to.value || from.value > to.value) {
      replace(status, message('error', 'Choose a period whose first day is not after its last.'));
      return;
    }
    replace(status, message('info', 'Reading the totals…'));
    try {
      const rows = await api.totals(...period());
      replace(status);
      const { valueKey, days, scales } = byScaleAndDay(rows);
      if (chart) { chart.destroy(); chart = null; }
      replace(chartBox);
      if (!rows.length) {
        replace(holder, message('info', 'No totals were collected in this period.'));
        return;
      }
      const names = [...scales.keys()].sort();
      replace(holder, table(['Scale', ...days],
        names.map((n) => h('tr', {}, h('td', {}, n), days.map((d) => h('td', { class: 'num' }, String(scales.get(n).get(d) ?? ''))))),
        { id: 'totals-table', 'aria-label': (valueKey ? fieldLabel(valueKey) : 'Total (first figure of the totals record)') + ' per scale and day' }));
      const Chart = await loadChart();
      if (!Chart) return;
      const canvas = h('canvas', { role: 'img', 'aria-label': 'Chart of the table below' });
      replace(chartBox, canvas);
      chart = new Chart(canvas, {
        type: 'bar',
        data: { labels: days, datasets: names.map((n, i) => ({ label: n, backgroundColor: palette[i % palette.length],
                                                       data: days.map((d) => scales.get(n).get(d) || 0) })) },
        options: { responsive: true, maintainAspectRatio: false, animation: false,
                   plugins: { title: { display: true, text: (valueKey ? fieldLabel(valueKey) : 'Total (first figure of the totals record)') + ' per scale and day' } } },
      });
    } catch (e) {
      replace(status, message('error', 'The totals could not be read: ' + e.message));
    }
  }

  form.addEventListener('submit', (event) => { event.preventDefault(); load(); });
  csv.addEventListener('click', async () => {
    try {
      const text = await api.totalsCsv(...period());
      const url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
      const a = h('a', { href: url, download: `totals-${from.value}-${to.value}.csv` });
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
    } catch (e) {
      replace(status, message('error', 'The CSV could not be read: ' + e.message));
    }
  });
  load();
  return () => { if (chart) chart.destroy(); };
}
