// SPDX-License-Identifier: MIT
/* vand.dll as a Windows C program links it, through its import library.
 *
 * Usage: wine_vand_test udp PORT SCALE
 *
 * Against vand-sim on UDP 127.0.0.1:PORT serving scale SCALE from
 * tests/windows/sim_data (PLU records 10 and 11): a read into a buffer too
 * small and then into one of the size it asked for, a write with its line
 * report, the record read back, and a read of every PLU record from a scale
 * that is not there. Without a link: the result texts, the
 * caller's mistakes, and the DLL's export table, which must hold only
 * functions of vand.h under their plain names, called with the C calling
 * convention. Exits 0 when every check held, 1 otherwise, printing each
 * failure. */
#include <windows.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vand.h"
#include "vand_api_names.h"

static int g_failures = 0;

static void fail(int line, const char *format, ...) {
    va_list ap;
    ++g_failures;
    printf("FAIL line %d: ", line);
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    putchar('\n');
    fflush(stdout);
}

#define CHECK_MSG(cond, ...)                     \
    do {                                         \
        if (!(cond)) fail(__LINE__, __VA_ARGS__); \
    } while (0)
#define CHECK_EQ(actual, expected)                                                              \
    do {                                                                                        \
        const long long a_ = (long long)(actual), e_ = (long long)(expected);                   \
        if (a_ != e_) fail(__LINE__, "%s is %lld, expected %lld", #actual, a_, e_);             \
    } while (0)

/* ------------------------------------------------------------ the export table */

static const char *const kDeclared[] = {VAND_API_NAMES};

static int declared(const char *name) {
    size_t i;
    for (i = 0; i < sizeof kDeclared / sizeof kDeclared[0]; ++i)
        if (strcmp(kDeclared[i], name) == 0) return 1;
    return 0;
}

/* Calls fn with one argument pushed, as every caller pushes it, and sets
 * *moved to how far ESP moved across the call itself: 0 when the callee
 * leaves the argument for the caller to remove (the C convention), 4 when it
 * removes it (stdcall). Returns what fn returned. */
#if defined(__i386__)
extern intptr_t probe_one_argument(const void *fn, intptr_t argument, int *moved) __asm__("probe_one_argument");
__asm__(
    "    .text\n"
    "    .globl probe_one_argument\n"
    "probe_one_argument:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl 12(%ebp)\n"
    "    movl  %esp, %ebx\n"
    "    call  *8(%ebp)\n"
    "    movl  %esp, %ecx\n"
    "    subl  %ebx, %ecx\n"
    "    movl  16(%ebp), %edx\n"
    "    movl  %ecx, (%edx)\n"
    "    leal  -4(%ebp), %esp\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");
#else
/* x86-64 has one calling convention: the caller always removes what it
 * passed, so there is nothing to measure. */
static intptr_t probe_one_argument(const void *fn, intptr_t argument, int *moved) {
    const char *(*call)(int) = (const char *(*)(int))fn;
    *moved = 0;
    return (intptr_t)call((int)argument);
}
#endif

static void check_exports(void) {
    HMODULE dll = GetModuleHandleA("vand.dll");
    const unsigned char *base = (const unsigned char *)dll;
    const IMAGE_NT_HEADERS *nt;
    const IMAGE_DATA_DIRECTORY *dir;
    const IMAGE_EXPORT_DIRECTORY *exports;
    const DWORD *names;
    const DWORD *functions;
    DWORD i;
    int moved = -1;
    intptr_t text;

    CHECK_MSG(dll != NULL, "vand.dll is not loaded");
    if (dll == NULL) return;
    nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    CHECK_MSG(dir->VirtualAddress != 0, "vand.dll has no export table");
    if (dir->VirtualAddress == 0) return;
    exports = (const IMAGE_EXPORT_DIRECTORY *)(base + dir->VirtualAddress);
    names = (const DWORD *)(base + exports->AddressOfNames);
    functions = (const DWORD *)(base + exports->AddressOfFunctions);

    /* Every entry has a name: nothing is reached by ordinal alone. */
    CHECK_EQ(exports->NumberOfNames, exports->NumberOfFunctions);
    CHECK_MSG(exports->NumberOfNames > 0, "vand.dll exports nothing");
    for (i = 0; i < exports->NumberOfNames; ++i) {
        const char *name = (const char *)(base + names[i]);
        CHECK_MSG(strncmp(name, "vand_", 5) == 0 && strpbrk(name, "@?") == NULL,
                  "vand.dll exports \"%s\", not a plain vand_ name", name);
        CHECK_MSG(declared(name), "vand.dll exports %s, which vand.h does not declare", name);
    }
    /* And every function vand.h declares is there. */
    for (i = 0; i < sizeof kDeclared / sizeof kDeclared[0]; ++i)
        CHECK_MSG(GetProcAddress(dll, kDeclared[i]) != NULL, "vand.h declares %s, which vand.dll does not export",
                  kDeclared[i]);
    for (i = 0; i < exports->NumberOfFunctions; ++i) {
        /* An address inside the export directory would be a forwarder. */
        CHECK_MSG(functions[i] < dir->VirtualAddress || functions[i] >= dir->VirtualAddress + dir->Size,
                  "export %lu of vand.dll forwards to another DLL", (unsigned long)i);
    }

    /* The import library's names are the DLL's own names. */
    CHECK_MSG((const void *)GetProcAddress(dll, "vand_open_udp") == (const void *)&vand_open_udp,
              "vand_open_udp by name is not the function the import library binds");
    CHECK_MSG((const void *)GetProcAddress(dll, "vand_strerror") == (const void *)&vand_strerror,
              "vand_strerror by name is not the function the import library binds");

    text = probe_one_argument((const void *)&vand_strerror, VAND_E_BUFFER, &moved);
    CHECK_MSG(moved == 0, "vand_strerror moved ESP by %d bytes: not the C calling convention", moved);
    CHECK_MSG((const char *)text == vand_strerror(VAND_E_BUFFER), "vand_strerror through the probe differs");
}

/* ------------------------------------------------------------ texts and mistakes */

static void check_texts(void) {
    static const int codes[] = {VAND_OK,         VAND_E_TIMEOUT, VAND_E_LINE_TOO_LONG, VAND_E_BUFFER,
                                VAND_E_ARGUMENT, VAND_E_HOST,    VAND_E_DEVICE,        VAND_E_BAUD,
                                VAND_E_FRAMING,  VAND_E_OPERATION, VAND_E_CALLBACK, VAND_E_BAD_FIELD,
                                VAND_E_ENCODING};
    const size_t count = sizeof codes / sizeof codes[0];
    char header[32];
    size_t i, j;
    const char *unknown = vand_strerror(424242);

    snprintf(header, sizeof header, "%d.%d.%d", VAND_VERSION_MAJOR, VAND_VERSION_MINOR, VAND_VERSION_PATCH);
    CHECK_MSG(strcmp(vand_version(), header) == 0, "vand_version() is %s, vand.h says %s", vand_version(),
              header);
    for (i = 0; i < count; ++i) {
        const char *text = vand_strerror(codes[i]);
        CHECK_MSG(text != NULL && text[0] != '\0', "vand_strerror(%d) gives no text", codes[i]);
        if (text == NULL) continue;
        for (j = 0; j < i; ++j)
            CHECK_MSG(strcmp(text, vand_strerror(codes[j])) != 0, "codes %d and %d have the same text \"%s\"",
                      codes[i], codes[j], text);
    }
    CHECK_MSG(unknown != NULL && unknown[0] != '\0', "vand_strerror of an unknown code gives no text");
}

/* The library's Windows-1252 table against the system's own code page 1252:
 * every byte to UTF-8 as MultiByteToWideChar reads it, and back. */
static void check_code_page(void) {
    int b;
    for (b = 0; b < 256; ++b) {
        const char byte = (char)b;
        WCHAR wide[2];
        char expected[8], ours[8], back[4];
        int n = MultiByteToWideChar(1252, 0, &byte, 1, wide, 2);
        int length = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, n, expected, sizeof expected - 1, NULL, NULL) : 0;
        size_t needed = 0, bad = 0;
        expected[length > 0 ? length : 0] = '\0';
        CHECK_MSG(length > 0, "Windows reads no character for byte %02x", b);
        CHECK_EQ(vand_cp1252_to_utf8(&byte, 1, ours, sizeof ours, &needed), VAND_OK);
        CHECK_MSG(strcmp(ours, expected) == 0, "byte %02x: the library gives UTF-8 of %u bytes, Windows %d", b,
                  (unsigned)strlen(ours), length);
        CHECK_EQ(vand_utf8_to_cp1252(expected, (size_t)length, back, sizeof back, &needed, &bad), VAND_OK);
        CHECK_MSG(needed == 2 && back[0] == byte, "byte %02x does not come back as itself", b);
    }
}

/* The code an open reported, VAND_OK when it opened (the handle is closed
 * again); a failed open must leave a message. */
static int open_result(vand_t *h, const vand_error *err) {
    if (h != NULL) {
        vand_close(h);
        return VAND_OK;
    }
    CHECK_MSG(err->message[0] != '\0' && memchr(err->message, '\0', sizeof err->message) != NULL,
              "open failed with %d and no message", err->code);
    return err->code;
}

static void check_mistakes(void) {
    char host[80];
    char buffer[64];
    size_t needed = 0;
    vand_survey survey;
    vand_error e[5];
    size_t i;

    /* A first label longer than DNS allows: resolved by no one, and no query
     * leaves the machine. */
    memset(host, 'x', 64);
    strcpy(host + 64, ".invalid");
    {
        const struct {
            const char *what;
            int got;
            int expected;
        } cases[] = {
            {"open_udp, host no resolver knows", open_result(vand_open_udp(host, 5001, &e[0]), &e[0]), VAND_E_HOST},
            {"open_udp, no host", open_result(vand_open_udp(NULL, 5001, &e[1]), &e[1]), VAND_E_ARGUMENT},
            {"open_udp, port 0", open_result(vand_open_udp("127.0.0.1", 0, &e[2]), &e[2]), VAND_E_RANGE},
            {"open_serial, 12345 baud", open_result(vand_open_serial("COM1", 12345, "8N1", &e[3]), &e[3]),
             VAND_E_BAUD},
            {"open_serial, framing 9N1", open_result(vand_open_serial("COM1", 9600, "9N1", &e[4]), &e[4]),
             VAND_E_FRAMING},
            {"read, null handle", vand_read(NULL, "plr", 'S', 5, 1, 1, 0, buffer, sizeof buffer, &needed),
             VAND_E_ARGUMENT},
            {"read_records, null handle", vand_read_records(NULL, "plr", 'S', 5, 1, 1, 0, NULL, NULL),
             VAND_E_ARGUMENT},
            {"write, null handle", vand_write(NULL, "plw", 'S', 5, 1, 1, 0, "\r\n", NULL, NULL, NULL),
             VAND_E_ARGUMENT},
            {"set_timeouts, null handle", vand_set_timeouts(NULL, 1000, 1), VAND_E_ARGUMENT},
            {"block, null handle", vand_block(NULL, 'S', 5), VAND_E_ARGUMENT},
            {"survey_line, null handle", vand_survey_line(NULL, 1, &survey), VAND_E_ARGUMENT},
        };
        for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
            CHECK_MSG(cases[i].got == cases[i].expected, "%s: %d (%s), expected %d", cases[i].what, cases[i].got,
                      vand_strerror(cases[i].got), cases[i].expected);
    }
    vand_close(NULL);
}

/* ------------------------------------------------------------ a transfer */

typedef struct {
    int calls;
    vand_line_report report;
    const char *text;
    size_t length;
} LineSeen;

static void on_line(void *user, const vand_line_report *report, const char *text, size_t length) {
    LineSeen *seen = (LineSeen *)user;
    ++seen->calls;
    seen->report = *report;
    seen->text = text;
    seen->length = length;
}

/* Reads PLU records first..last into a buffer of the size the library asks for;
 * null (and a failure printed) when that does not work. */
static char *read_sized(vand_t *h, int scale, int first, int last) {
    size_t needed = 0;
    char *text;
    int result = vand_read(h, "plr", 'S', scale, first, last, 0, NULL, 0, &needed);
    CHECK_EQ(result, VAND_E_BUFFER);
    if (result != VAND_E_BUFFER || needed == 0) return NULL;
    text = (char *)malloc(needed);
    if (text == NULL) return NULL;
    result = vand_read(h, "plr", 'S', scale, first, last, 0, text, needed, NULL);
    CHECK_EQ(result, VAND_OK);
    if (result != VAND_OK) {
        free(text);
        return NULL;
    }
    return text;
}

static void check_transfer(unsigned port, int scale) {
    vand_error err;
    vand_t *h = vand_open_udp("127.0.0.1", port, &err);
    char small[8];
    char prefix[16];
    char *line11;
    char *back;
    char text[256];
    char written[256];
    size_t needed = 0, again = 0, i;
    vand_write_summary summary;
    LineSeen seen;

    CHECK_MSG(h != NULL && err.code == VAND_OK, "vand_open_udp 127.0.0.1:%u: %d %s", port, err.code,
              h ? "" : err.message);
    if (h == NULL) return;
    CHECK_EQ(vand_set_timeouts(h, 2000, 2), VAND_OK);
    CHECK_EQ(vand_set_timeouts(h, 50, 2), VAND_E_ARGUMENT);
    CHECK_EQ(vand_read(h, "no-such-read", 'S', scale, 11, 11, 0, small, sizeof small, &needed), VAND_E_OPERATION);
    CHECK_EQ(vand_read(h, "plw", 'S', scale, 11, 11, 0, small, sizeof small, &needed), VAND_E_OPERATION);

    /* Record 11 into 8 bytes: too small, and nothing written there. */
    memset(small, 0x55, sizeof small);
    needed = 0;
    CHECK_EQ(vand_read(h, "plr", 'S', scale, 11, 11, 0, small, sizeof small, &needed), VAND_E_BUFFER);
    CHECK_MSG(needed > sizeof small, "needed is %lu", (unsigned long)needed);
    for (i = 0; i < sizeof small; ++i)
        CHECK_MSG(small[i] == 0x55, "byte %lu of the small buffer changed", (unsigned long)i);
    if (needed <= sizeof small || needed > sizeof text) {
        vand_close(h);
        return;
    }
    line11 = (char *)malloc(needed);
    if (line11 == NULL) {
        vand_close(h);
        return;
    }
    /* One byte short (the NUL) is still too small; the size asked for fits. */
    CHECK_EQ(vand_read(h, "plr", 'S', scale, 11, 11, 0, line11, needed - 1, &again), VAND_E_BUFFER);
    CHECK_EQ(again, needed);
    again = 0;
    CHECK_EQ(vand_read(h, "plr", 'S', scale, 11, 11, 0, line11, needed, &again), VAND_OK);
    CHECK_EQ(again, needed);
    CHECK_EQ(strlen(line11) + 1, needed);
    snprintf(prefix, sizeof prefix, "S %02d 000011 ", scale);
    CHECK_MSG(strncmp(line11, prefix, strlen(prefix)) == 0 && strstr(line11, "\r\n") == line11 + needed - 3,
              "record 11 reads as \"%s\"", line11);

    /* Record 11's fields written as record 10, one line. */
    memcpy(text, line11, needed);
    memcpy(text + 5, "000010", 6);
    memset(&summary, 0x55, sizeof summary);
    memset(&seen, 0, sizeof seen);
    CHECK_EQ(vand_write(h, "plw", 'S', scale, 10, 10, 0, text, &summary, on_line, &seen), VAND_OK);
    CHECK_EQ(summary.lines, 1);
    CHECK_EQ(summary.sent, 1);
    CHECK_EQ(summary.skipped + summary.refused + summary.failed + summary.not_tried, 0);
    CHECK_EQ(seen.calls, 1);
    CHECK_EQ(seen.report.line, 0);
    CHECK_EQ(seen.report.outcome, VAND_LINE_SENT);
    CHECK_EQ(seen.report.code, VAND_OK);
    CHECK_MSG(seen.text == text && seen.length == strlen(text), "the line report points at %p+%lu, not the text",
              (const void *)seen.text, (unsigned long)seen.length);

    back = read_sized(h, scale, 10, 10);
    CHECK_MSG(back != NULL && strcmp(back, text) == 0, "record 10 reads back as \"%s\", written \"%s\"",
              back ? back : "(nothing)", text);
    free(back);

    /* The same line with a letter in its price reaches no scale. */
    memcpy(written, text, needed);
    memcpy(text + 41, "00X", 3);
    memset(&seen, 0, sizeof seen);
    CHECK_EQ(vand_write(h, "plw", 'S', scale, 10, 10, 0, text, &summary, on_line, &seen), VAND_E_BAD_FIELD);
    CHECK_EQ(summary.refused, 1);
    CHECK_EQ(seen.report.outcome, VAND_LINE_REFUSED);
    CHECK_EQ(seen.report.code, VAND_E_BAD_FIELD);
    back = read_sized(h, scale, 10, 10);
    CHECK_MSG(back != NULL && strcmp(back, written) == 0, "record 10 reads back as \"%s\" after a refused line",
              back ? back : "(nothing)");
    free(back);
    /* In UTF-8 "CAFÉ AÑEJO" takes ten columns of the name, the price stays
     * in its own; the default encoding reads the Windows-1252 bytes. (Both
     * letters are in the OEM code pages 437 and 850 alike, whichever the
     * prefix's locale gives the scale's side.) */
    CHECK_EQ(vand_set_text_encoding(h, VAND_TEXT_UTF8), VAND_OK);
    snprintf(text, sizeof text,
             "S %02d 000012 1 1 CAF\xC3\x89 A\xC3\x91" "EJO               001500 05 00000211 0 1 0 0\r\n", scale);
    CHECK_EQ(vand_write(h, "plw", 'S', scale, 12, 12, 0, text, &summary, NULL, NULL), VAND_OK);
    CHECK_EQ(summary.sent, 1);
    back = read_sized(h, scale, 12, 12);
    CHECK_MSG(back != NULL && strcmp(back, text) == 0, "record 12 reads back in UTF-8 as \"%s\"",
              back ? back : "(nothing)");
    free(back);
    CHECK_EQ(vand_set_text_encoding(h, VAND_TEXT_CP1252), VAND_OK);
    back = read_sized(h, scale, 12, 12);
    CHECK_MSG(back != NULL && strstr(back, " CAF\xC9 A\xD1" "EJO               001500 ") != NULL,
              "record 12 reads back in Windows-1252 as \"%s\"", back ? back : "(nothing)");
    free(back);
    free(line11);
    vand_close(h);
}

/* ------------------------------------------------------------ a wide read */

static int count_line(void *user, size_t index, const char *line, size_t length) {
    (void)index;
    (void)line;
    (void)length;
    ++*(int *)user;
    return 0;
}

/* Every PLU record with its sub-records, from a scale that does not answer:
 * the read goes out and times out. Its text is held as it arrives, never
 * sized by the range (gigabytes, which a 32-bit process cannot have). */
static void check_wide_read(unsigned port, int absent) {
    vand_error err;
    vand_t *h = vand_open_udp("127.0.0.1", port, &err);
    int lines = 0;
    size_t needed = 0;
    char none[1];
    CHECK_MSG(h != NULL, "vand_open_udp 127.0.0.1:%u: %d", port, err.code);
    if (h == NULL) return;
    CHECK_EQ(vand_set_timeouts(h, 1000, 0), VAND_OK);
    CHECK_EQ(vand_read_records(h, "plr", 'S', absent, 0, 65535, 100, count_line, &lines), VAND_E_TIMEOUT);
    CHECK_EQ(lines, 0);
    CHECK_EQ(vand_read(h, "plr", 'S', absent, 0, 65535, 100, none, sizeof none, &needed), VAND_E_TIMEOUT);
    vand_close(h);
}

int main(int argc, char **argv) {
    if (argc != 4 || strcmp(argv[1], "udp") != 0) {
        fprintf(stderr, "usage: wine_vand_test udp PORT SCALE\n");
        return 2;
    }
    check_exports();
    check_texts();
    check_code_page();
    check_mistakes();
    check_transfer((unsigned)atoi(argv[2]), atoi(argv[3]));
    check_wide_read((unsigned)atoi(argv[2]), atoi(argv[3]) + 1);
    if (g_failures == 0) puts("wine_vand_test: ok");
    return g_failures == 0 ? 0 : 1;
}
