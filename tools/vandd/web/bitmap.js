// SPDX-License-Identifier: MIT
// The checks a picture or label file must pass before it is sent, so that
// the user hears what is wrong before any record of the scale is touched.

// The scale's pictures: 192 pixels wide (24 bytes a row), 1 bit a pixel,
// rows bottom first; the logo 48 rows, the format picture 256.
export const pictureRows = { logo: 48, format: 256 };

function u16le(b, i) { return b[i] | (b[i + 1] << 8); }
function i32le(b, i) { return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24); }

export function checkPicture(bytes, which) {
  const rows = pictureRows[which];
  const problems = [];
  if (bytes.length < 62 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) {
    return ['This is not a bitmap (BMP) file.'];
  }
  const offset = i32le(bytes, 10);
  const width = i32le(bytes, 18);
  const height = i32le(bytes, 22);
  const bits = u16le(bytes, 28);
  const compression = i32le(bytes, 30);
  if (width !== 192) problems.push(`It is ${width} pixels wide; the scale's pictures are 192.`);
  if (height < 0) problems.push('Its rows are stored top first; save it with the bottom row first.');
  else if (height !== rows) problems.push(`It is ${height} pixels high; the ${which === 'logo' ? 'logo' : 'format picture'} is ${rows}.`);
  if (bits !== 1) problems.push(`It has ${bits} bits a pixel; the scale takes black and white, 1 bit a pixel.`);
  if (compression !== 0) problems.push('It is compressed; save it uncompressed.');
  if (!problems.length && offset + 24 * rows > bytes.length) problems.push('The file ends before its last row.');
  return problems;
}

// A label definition as the scale keeps it: its length and a count at the
// start, numbers high byte first.
export function checkLabel(bytes) {
  if (bytes.length < 2) return ['The file is empty.'];
  const length = bytes[0] * 256 + bytes[1];
  if (bytes[1] === 0xff || length <= 28) return [`Its length field says ${length} bytes; a label has 29 to 1024.`];
  if (length > 1024) return [`Its length field says ${length} bytes; a label has at most 1024.`];
  if (bytes.length < 28 || bytes[3] === 0xff || bytes[25] === 0xff || bytes[27] === 0xff) {
    return ['The file is not a label definition (it ends early or holds end marks in its header).'];
  }
  const count = bytes[2] * 256 + bytes[3];
  if (count < 1 || count > 10) return [`Its count is ${count}; a label has 1 to 10.`];
  return [];
}

export function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
