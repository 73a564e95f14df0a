// SPDX-License-Identifier: MIT
// Every call the page makes to the service goes through here: the token from
// the tab's session storage as a Bearer header (never a cookie, so no other
// site can make the browser act for the user), and failures turned into
// errors that say what happened in words.

const tokenKey = 'vandd.token';

export function token() { return sessionStorage.getItem(tokenKey) || ''; }
export function setToken(value) { sessionStorage.setItem(tokenKey, value); }
export function clearToken() { sessionStorage.removeItem(tokenKey); }

export class ApiError extends Error {
  // kind: 'down' (no answer), 'unauthorized' (token refused), 'http' (an
  // answer with an error body); code: the service's error code.
  constructor(kind, status, code, message) {
    super(message);
    this.kind = kind;
    this.status = status;
    this.code = code;
  }
}

// Called when the service refuses the token of a signed-in tab.
let onUnauthorized = () => {};
export function whenUnauthorized(fn) { onUnauthorized = fn; }

async function send(method, path, { body, accept, tokenOverride, signal } = {}) {
  const headers = { Authorization: 'Bearer ' + (tokenOverride ?? token()) };
  if (accept) headers.Accept = accept;
  let payload;
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, { method, headers, body: payload, cache: 'no-store', credentials: 'omit', signal });
  } catch (e) {
    if (e.name === 'AbortError') throw e;
    throw new ApiError('down', 0, 'unreachable',
      'The service does not answer. Is vandd running? The page tries again by itself.');
  }
  if (response.ok) return response;
  let code = 'http_' + response.status;
  let message = response.statusText || 'error';
  try {
    const error = (await response.json()).error;
    if (error && error.code) code = error.code;
    if (error && error.message) message = error.message;
  } catch (e) {
    // An answer without the API's error body (a proxy, a crash): the status says enough.
  }
  if (response.status === 401 || response.status === 403) {
    const refused = new ApiError('unauthorized', response.status, code,
      'The service does not accept this token. It may have been replaced: sign in again with the token from the token file.');
    if (tokenOverride === undefined) onUnauthorized(refused);
    throw refused;
  }
  if (response.status >= 500 && code === 'http_' + response.status) {
    message = 'The service failed to answer this request (' + response.status + ').';
  }
  throw new ApiError('http', response.status, code, message);
}

export async function getJson(path, options) {
  return (await send('GET', path, options)).json();
}
export async function postJson(path, body) {
  return (await send('POST', path, { body })).json();
}
export async function del(path) {
  const response = await send('DELETE', path);
  return response.status === 204 ? null : response.json().catch(() => null);
}
export async function getBlob(path, accept) {
  return (await send('GET', path, { accept })).blob();
}
export async function getText(path, accept) {
  return (await send('GET', path, { accept })).text();
}

// The answer lists as the API gives them: a bare array or under a key.
export function listOf(answer, key) {
  if (Array.isArray(answer)) return answer;
  if (answer && Array.isArray(answer[key])) return answer[key];
  return [];
}

const enc = encodeURIComponent;
export const api = {
  checkToken: (candidate) => send('GET', '/api/v1/scales', { tokenOverride: candidate }),
  scales: async () => listOf(await getJson('/api/v1/scales'), 'scales'),
  scale: (name) => getJson('/api/v1/scales/' + enc(name)),
  records: async (name, op, first, last) =>
    listOf(await getJson(`/api/v1/scales/${enc(name)}/records/${enc(op)}?first=${first}&last=${last}`), 'records'),
  picture: (name, which) => getBlob(`/api/v1/scales/${enc(name)}/pictures/${enc(which)}`, 'image/bmp'),
  survey: (name) => getJson(`/api/v1/scales/${enc(name)}/survey`),
  jobs: async () => listOf(await getJson('/api/v1/jobs'), 'jobs'),
  job: (id) => getJson('/api/v1/jobs/' + enc(id)),
  submit: (request) => postJson('/api/v1/jobs', request),
  cancel: (id) => del('/api/v1/jobs/' + enc(id)),
  totals: async (from, to) => listOf(await getJson(`/api/v1/totals?from=${enc(from)}&to=${enc(to)}`), 'totals'),
  totalsCsv: (from, to) => getText(`/api/v1/totals?from=${enc(from)}&to=${enc(to)}`, 'text/csv'),
};

// Follows a job until it and all its targets are settled: onUpdate gets each
// state read, and the promise the last one. A waiting target (a scale that
// is offline) settles the watch too, as it may wait for hours.
export function watchJob(id, onUpdate, everyMs = 500) {
  let stopped = false;
  const settled = (job) => ['done', 'failed', 'expired', 'cancelled'].includes(job.state) ||
    ((job.scales || []).length > 0 && (job.scales || []).every((t) => t.state !== 'queued' && t.state !== 'running'));
  const promise = new Promise((resolve, reject) => {
    const step = async () => {
      if (stopped) return;
      try {
        const job = await api.job(id);
        if (stopped) return;
        onUpdate(job);
        if (settled(job)) { resolve(job); return; }
      } catch (e) {
        if (e.kind !== 'down') { reject(e); return; }
      }
      setTimeout(step, everyMs);
    };
    step();
  });
  promise.stop = () => { stopped = true; };
  return promise;
}
