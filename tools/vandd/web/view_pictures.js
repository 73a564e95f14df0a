// SPDX-License-Identifier: MIT
// A scale's logo and format picture as images, and new pictures or labels
// sent from a file after a preview and the checks.
import { api, watchJob } from './api.js';
import { h, replace, message, field } from './dom.js';
import { stateWords } from './format.js';
import { targetOutcome } from './view_jobs.js';
import { checkPicture, checkLabel, base64, pictureRows } from './bitmap.js';

const titles = { logo: 'Logo', format: 'Format picture' };

export function render(main, [name]) {
  const urls = [];
  const live = [];
  const status = h('div', { id: 'pictures-status', 'aria-live': 'polite' });
  const shown = h('div', { class: 'pictures' });
  main.append(h('h2', {}, 'Pictures and labels of ', name),
    h('p', {}, h('a', { href: '#/scales/' + encodeURIComponent(name) }, '← Records of ' + name)),
    h('p', { class: 'muted' }, 'Read from the scale when this page opens; a picture takes a few seconds on a slow line.'),
    shown, status, uploadPicture(), uploadLabel());

  function show(which) {
    const figure = h('figure', { id: 'picture-' + which },
      h('figcaption', {}, titles[which]), h('p', { class: 'muted' }, 'Reading from the scale…'));
    shown.append(figure);
    api.picture(name, which).then((blob) => {
      const url = URL.createObjectURL(blob);
      urls.push(url);
      const img = h('img', { class: 'picture', src: url, alt: `${titles[which]} of ${name}, 192 × ${pictureRows[which]} pixels` });
      img.addEventListener('load', () => { figure.dataset.loaded = String(img.naturalWidth); });
      img.addEventListener('error', () => replace(figure, h('figcaption', {}, titles[which]), message('error', 'The browser cannot show this bitmap.')));
      replace(figure, h('figcaption', {}, titles[which]), img);
    }).catch((e) => {
      replace(figure, h('figcaption', {}, titles[which]), message('error', e.code === 'scale_offline'
        ? `${name} is offline: its ${titles[which].toLowerCase()} cannot be read now.` : `Not read: ${e.message}`));
    });
  }

  async function submit(request, what) {
    replace(status, message('info', `Sending the ${what} to ${name}…`));
    try {
      const { id } = await api.submit(request);
      const watch = watchJob(id, (job) => replace(status, message('info', `Job ${id}: ${stateWords[job.state] || job.state}…`)));
      live.push(watch);
      const job = await watch;
      const target = (job.scales || [])[0];
      const ok = target && target.state === 'done';
      replace(status, message(ok ? 'ok' : 'error', [`Job `, h('a', { href: '#/jobs/' + id }, '#' + id), ': the ', what, ' ',
        ok ? `is on ${name}.` : targetOutcome(target || job)]));
      if (ok && request.kind === 'picture') { replace(shown); show('logo'); show('format'); }
    } catch (e) {
      replace(status, message('error', `The ${what} was not sent: ${e.message}`));
    }
  }

  function uploadPicture() {
    const which = h('select', { id: 'picture-which' }, Object.entries(titles).map(([v, t]) => h('option', { value: v }, t)));
    const file = h('input', { type: 'file', id: 'picture-file', accept: '.bmp,image/bmp' });
    const preview = h('div', { id: 'picture-preview' });
    let bytes = null;
    const send = h('button', { type: 'button', id: 'picture-send', disabled: true }, 'Send to the scale');
    async function check() {
      send.disabled = true;
      replace(preview);
      if (!file.files[0]) return;
      bytes = new Uint8Array(await file.files[0].arrayBuffer());
      const problems = checkPicture(bytes, which.value);
      const url = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
      urls.push(url);
      replace(preview, h('img', { class: 'picture', src: url, alt: 'Preview of ' + file.files[0].name }),
        problems.length ? message('error', problems.join(' ')) : message('ok', 'The picture fits: 192 × ' + pictureRows[which.value] + ' pixels, black and white.'));
      send.disabled = problems.length > 0;
    }
    file.addEventListener('change', check);
    which.addEventListener('change', check);
    send.addEventListener('click', () => {
      send.disabled = true;
      submit({ kind: 'picture', targets: [name], picture: which.value, data: base64(bytes) }, titles[which.value].toLowerCase());
    });
    return h('section', {}, h('h3', {}, 'Send a new picture'),
      h('div', { class: 'row' }, field('Picture', which), field('Bitmap file (192 pixels wide, 1 bit a pixel)', file), send), preview);
  }

  function uploadLabel() {
    const number = h('input', { type: 'number', id: 'label-number', min: 0, max: 255, value: '1', inputmode: 'numeric' });
    const file = h('input', { type: 'file', id: 'label-file' });
    const note = h('div', { id: 'label-check' });
    let bytes = null;
    const send = h('button', { type: 'button', id: 'label-send', disabled: true }, 'Send to the scale');
    file.addEventListener('change', async () => {
      send.disabled = true;
      if (!file.files[0]) { replace(note); return; }
      bytes = new Uint8Array(await file.files[0].arrayBuffer());
      const problems = checkLabel(bytes);
      replace(note, problems.length ? message('error', problems.join(' ')) : message('ok', `A label of ${bytes[0] * 256 + bytes[1]} bytes.`));
      send.disabled = problems.length > 0;
    });
    send.addEventListener('click', () => {
      send.disabled = true;
      submit({ kind: 'label', targets: [name], label: Number(number.value), data: base64(bytes) }, 'label');
    });
    return h('section', {}, h('h3', {}, 'Send a label definition'),
      h('div', { class: 'row' }, field('Label number', number), field('Label file', file), send), note);
  }

  show('logo');
  show('format');
  return () => { for (const u of urls) URL.revokeObjectURL(u); for (const w of live) w.stop(); };
}
