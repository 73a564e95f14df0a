// SPDX-License-Identifier: MIT
// Building the page's elements from plain values: text goes in as text,
// never as markup, so nothing a scale or a file holds can become script.

export function h(tag, attrs, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on') && typeof value === 'function') {
      element.addEventListener(key.slice(2), value);
    } else if (key === 'class') {
      element.className = value;
    } else if (key === 'dataset') {
      Object.assign(element.dataset, value);
    } else if (key in element && typeof value !== 'string') {
      element[key] = value;
    } else {
      element.setAttribute(key, value === true ? '' : value);
    }
  }
  append(element, children);
  return element;
}

function append(element, children) {
  for (const child of children) {
    if (child === undefined || child === null || child === false) continue;
    if (Array.isArray(child)) append(element, child);
    else element.append(child instanceof Node ? child : String(child));
  }
}

export function replace(element, ...children) {
  element.replaceChildren();
  append(element, children);
  return element;
}

// A message box: kind 'error', 'ok' or 'info'. Errors are announced at once.
export function message(kind, text) {
  return h('p', { class: 'message ' + kind, role: kind === 'error' ? 'alert' : 'status' }, text);
}

// A labelled input: the label wraps the control, so a screen reader and a
// click on the text both reach it.
export function field(text, input) {
  return h('label', {}, text, input);
}

// A header is its text, or [text, class] for a column with a class of its own.
export function table(headers, rows, attrs) {
  const th = (header) => Array.isArray(header)
    ? h('th', { scope: 'col', class: header[1] }, header[0]) : h('th', { scope: 'col' }, header);
  return h('div', { class: 'table-wrap' },
    h('table', attrs || {},
      h('thead', {}, h('tr', {}, headers.map(th))),
      h('tbody', {}, rows)));
}
