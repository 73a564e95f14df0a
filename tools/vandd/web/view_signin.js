// SPDX-License-Identifier: MIT
import { api, setToken } from './api.js';
import { h, message, field } from './dom.js';

export function render(main, params, { go, note }) {
  const input = h('input', { type: 'password', id: 'token', name: 'token', autocomplete: 'off',
                             required: true, spellcheck: 'false', size: 40 });
  const status = h('div', { id: 'signin-status' }, note ? message('info', note) : null);
  const button = h('button', { type: 'submit', id: 'signin-button' }, 'Sign in');
  const form = h('form', { class: 'row', id: 'signin-form' },
    field('Service token', input), button);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const candidate = input.value.trim();
    if (!candidate) {
      status.replaceChildren(message('error', 'Enter the token first.'));
      return;
    }
    button.disabled = true;
    status.replaceChildren(message('info', 'Checking the token…'));
    try {
      await api.checkToken(candidate);
      setToken(candidate);
      go('#/scales');
    } catch (e) {
      status.replaceChildren(message('error', e.kind === 'unauthorized'
        ? 'This token is not accepted by the service. Copy it again from the token file that vandd printed at its first start.'
        : e.message));
      input.select();
    } finally {
      button.disabled = false;
    }
  });
  main.append(
    h('h2', {}, 'Sign in'),
    h('p', {}, 'The token is in the token file of the service (its path is in the configuration and in the log of its first start). It is kept in this browser tab only, until the tab is closed.'),
    form, status);
  input.focus();
}
