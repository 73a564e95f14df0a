// SPDX-License-Identifier: MIT
// Times, states and field names as a person reads them.

export function when(rfc3339) {
  if (!rfc3339) return '';
  const t = new Date(rfc3339);
  if (Number.isNaN(t.getTime())) return rfc3339;
  const today = new Date();
  const sameDay = t.toDateString() === today.toDateString();
  const time = t.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  return sameDay ? time : t.toLocaleDateString() + ' ' + time;
}

export function ago(rfc3339, now = Date.now()) {
  if (!rfc3339) return '';
  const t = new Date(rfc3339).getTime();
  if (Number.isNaN(t)) return '';
  const s = Math.max(0, Math.round((now - t) / 1000));
  if (s < 60) return s + ' s ago';
  if (s < 3600) return Math.floor(s / 60) + ' min ago';
  if (s < 86400) return Math.floor(s / 3600) + ' h ' + Math.floor((s % 3600) / 60) + ' min ago';
  return Math.floor(s / 86400) + ' days ago';
}

export const stateWords = {
  online: 'online', offline: 'offline', unknown: 'not yet probed',
  queued: 'queued', running: 'running', done: 'done', failed: 'failed',
  waiting: 'waiting', expired: 'expired', cancelled: 'cancelled',
};

// The states after which a job or target changes no more.
export const finalStates = new Set(['done', 'failed', 'expired', 'cancelled']);

// The meaning of a field name: "unit_price" -> "Unit price".
const labels = { line: 'Record as the scale gives it', record: 'Number' };

export function fieldLabel(name) {
  if (labels[name]) return labels[name];
  const words = String(name).replace(/[_-]+/g, ' ').replace(/([a-z])([A-Z])/g, '$1 $2').trim().toLowerCase();
  return words ? words[0].toUpperCase() + words.slice(1) : String(name);
}

export function value(v) {
  if (v === null || v === undefined) return '';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

export function jobKindWords(kind) {
  return { write: 'write records', verify: 'verify', clear_totals: 'clear totals', block: 'block',
           read: 'read records', picture: 'picture', label: 'label' }[kind] || kind;
}
