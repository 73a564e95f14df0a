// SPDX-License-Identifier: MIT
// The page's router: one view per hash route, each given the main element
// and a context; a view may return a function that stops what it started
// (polling) when the user leaves it.
import { token, clearToken, whenUnauthorized } from './api.js';
import { h, replace, message } from './dom.js';
import * as signin from './view_signin.js';
import * as scales from './view_scales.js';
import * as records from './view_records.js';
import * as jobs from './view_jobs.js';
import * as verify from './view_verify.js';
import * as pictures from './view_pictures.js';
import * as line from './view_line.js';
import * as totals from './view_totals.js';

const routes = [
  [/^\/signin$/, signin.render, 'Sign in'],
  [/^\/scales$/, scales.render, 'Scales'],
  [/^\/scales\/([^/]+)$/, records.render, 'Records'],
  [/^\/scales\/([^/]+)\/pictures$/, pictures.render, 'Pictures and labels'],
  [/^\/scales\/([^/]+)\/line$/, line.render, 'Line survey'],
  [/^\/jobs$/, jobs.renderList, 'Jobs'],
  [/^\/jobs\/(\d+)$/, jobs.renderOne, 'Job'],
  [/^\/verify$/, verify.renderList, 'Verify'],
  [/^\/verify\/(\d+)$/, verify.renderOne, 'Verify report'],
  [/^\/totals$/, totals.render, 'Totals'],
];

const main = document.getElementById('main');
const nav = document.getElementById('nav');
const banner = document.getElementById('banner');
let stop = null;
let signInNote = '';

function showBanner(text) {
  if (!text) { banner.hidden = true; banner.textContent = ''; return; }
  if (banner.textContent !== text) banner.textContent = text;
  banner.hidden = false;
}

// Runs fn now and again every ms after each run ends; errors go to the
// banner (service down) or to onError, and the polling goes on.
function poll(fn, ms, onError) {
  let timer = null;
  let stopped = false;
  const run = async () => {
    try {
      await fn();
      if (!stopped) showBanner('');
    } catch (e) {
      if (stopped) return;
      if (e.kind === 'down') showBanner(e.message);
      else if (e.kind === 'unauthorized') return;
      else if (onError) onError(e);
      else showBanner(e.message);
    }
    if (!stopped) timer = setTimeout(run, ms);
  };
  run();
  return () => { stopped = true; clearTimeout(timer); };
}

function go(hash) { location.hash = hash; }

whenUnauthorized((error) => {
  clearToken();
  signInNote = error.message;
  go('#/signin');
});

function route() {
  if (stop) { stop(); stop = null; }
  showBanner('');
  let path = location.hash.replace(/^#/, '') || '/scales';
  if (!token() && path !== '/signin') path = '/signin';
  nav.hidden = !token();
  for (const a of nav.querySelectorAll('a')) {
    const current = path === a.getAttribute('href').slice(1) || path.startsWith(a.getAttribute('href').slice(1) + '/');
    if (current) a.setAttribute('aria-current', 'page'); else a.removeAttribute('aria-current');
  }
  for (const [pattern, render, title] of routes) {
    const match = path.match(pattern);
    if (!match) continue;
    document.title = title + ' – scales';
    replace(main);
    const params = match.slice(1).map(decodeURIComponent);
    const context = { poll, go, showBanner, note: signInNote };
    signInNote = '';
    try {
      stop = render(main, params, context) || null;
      // A screen reader starts reading the new page, not the old link.
      if (!main.contains(document.activeElement)) main.focus({ preventScroll: true });
    } catch (e) {
      replace(main, message('error', 'This page could not be shown: ' + e.message));
    }
    return;
  }
  replace(main, h('h2', {}, 'Not found'),
    h('p', {}, 'There is no page at this address. ', h('a', { href: '#/scales' }, 'Back to the scales'), '.'));
}

document.getElementById('signout').addEventListener('click', () => {
  clearToken();
  signInNote = 'Signed out.';
  go('#/signin');
});

// A failure no view caught is still said in words, never left blank.
window.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  const reason = event.reason || {};
  if (reason.name === 'AbortError' || reason.kind === 'unauthorized') return;
  showBanner(reason.message || String(reason));
});

window.addEventListener('hashchange', route);
route();
