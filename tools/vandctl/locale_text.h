// SPDX-License-Identifier: MIT
// Text between the user's side and the scales' code page. The record lines
// hold Windows-1252 text, one byte a character, so that each field keeps its
// columns; a UTF-8 command line, file or terminal has letters of two and
// three bytes. vandctl converts at its edges: what the user gives is made
// Windows-1252 before any link is opened (a character the scales cannot
// hold is a usage error), what the scales give is made the user's text when
// it is shown or written. With --raw the bytes pass as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class TextForm {
    Bytes,  // passed as they are: the scales' own Windows-1252, or a locale that is not UTF-8
    Utf8,   // converted to and from Windows-1252
};

struct TextForms {
    TextForm text = TextForm::Bytes;     // the command line, files, standard input and pull's files
    TextForm console = TextForm::Bytes;  // the lines shown on standard output
};

// The forms of the system's text: UTF-8 where the locale's character set is
// UTF-8 (on Windows, the ANSI code page for the text and the console's output
// code page for standard output when it is a console; 65001 is UTF-8). Any
// other character set passes the bytes as they are.
TextForms SystemTextForms();

// text made Windows-1252 (in UTF-8 without the byte order mark a file may
// begin with). false when it holds a character Windows-1252 does not have or
// bytes that are not UTF-8; why then says where, by line and column (both
// from 1), and what stands there.
bool ToScaleText(const std::string& text, TextForm form, std::string* out, std::string* why);

// Windows-1252 text made the form's.
std::string FromScaleText(const std::string& cp1252, TextForm form);

// Text in the form given, as UTF-8 for JSON: Windows-1252 taken for any
// other character set. Bytes that are no UTF-8 stay (ValidUtf8 mends them).
std::string TextAsUtf8(const std::string& text, TextForm form);

// The bytes of the well-formed UTF-8 character at text[at] (its code point in
// *codePoint when not null), or 0 when the bytes there are no UTF-8.
size_t Utf8CharacterAt(const std::string& text, size_t at, uint32_t* codePoint);
