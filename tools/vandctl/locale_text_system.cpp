// SPDX-License-Identifier: MIT
// The system's character sets, the one place of vandctl that asks for them.
#include "locale_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <string>
#endif

#ifdef _WIN32

TextForms SystemTextForms() {
    // The command line reaches main() in the ANSI code page, and files and
    // pipes are taken to be in it too; a console shows its own.
    TextForms forms;
    forms.text = GetACP() == CP_UTF8 ? TextForm::Utf8 : TextForm::Bytes;
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        forms.console = GetConsoleOutputCP() == CP_UTF8 ? TextForm::Utf8 : TextForm::Bytes;
    else
        forms.console = forms.text;
    return forms;
}

#else

TextForms SystemTextForms() {
    // The locale is the environment's only while it is asked; the process
    // keeps the C locale, which the library's number routines expect.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = current != nullptr ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    }
    std::setlocale(LC_CTYPE, kept.c_str());
    const TextForm form = utf8 ? TextForm::Utf8 : TextForm::Bytes;
    return TextForms{form, form};
}

#endif
