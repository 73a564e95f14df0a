/* SPDX-License-Identifier: MIT */
/**
 * @file vand.h
 * @brief libvand: the context API of the scale library.
 *
 * Each open link to a scale line is a handle, vand_t. A handle is opened on a
 * UDP address, a serial device or a gateway box behind a serial device, and
 * holds everything of its link: the port or socket, time-outs, the trace
 * callback, the last system error. Handles are independent: two handles may
 * be used on two threads at the same time. One handle is used by one thread
 * at a time; a handle's functions do not lock it against a second thread.
 *
 * Every function returns an int result: VAND_OK (0) on success, otherwise one
 * of the VAND_E_ codes below; vand_strerror() gives each in words. A function
 * that finds a null handle, or another required pointer null, returns
 * VAND_E_ARGUMENT before anything is sent.
 *
 * Addressing: mode is 'S' or 'T' (lower case is taken as upper case); any
 * other value is refused with VAND_E_ARGUMENT before anything is sent. scale
 * is the scale number: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a
 * gateway box. Records: first and last bound the range (0-65535). Labels are
 * numbered 0-9, the labels a scale holds; any other number is VAND_E_RANGE.
 *
 * Record text: every record travels as one text line ending in CR LF, the
 * same lines the classic interface (vanddll.h) reads and writes, so files
 * written by either are read by both.
 *
 * The trace log file is one for the process: vand_log_settings() switches it
 * as setdebug does; each handle can also send its own trace lines to a
 * callback (vand_set_trace()).
 *
 * Text encoding: the record lines are Windows-1252 text, as the classic
 * interface reads and writes them. A handle can take and give them in UTF-8
 * instead (vand_set_text_encoding()); vand_utf8_to_cp1252() and
 * vand_cp1252_to_utf8() convert between the two without a handle.
 *
 * The library never writes past a buffer it is given with its size: a read
 * whose text does not fit returns VAND_E_BUFFER and the size it needs.
 */
#ifndef VAND_H
#define VAND_H

#include <stddef.h>

/** @def VAND_EXPORT
 * Marks the library's functions: imported from vand.dll on Windows (unless
 * VAND_STATIC is defined), visible in the shared object elsewhere. */
#if defined(_WIN32) && !defined(VAND_STATIC)
#  ifdef VAND_BUILDING
#    define VAND_EXPORT __declspec(dllexport)
#  else
#    define VAND_EXPORT __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VAND_EXPORT __attribute__((visibility("default")))
#else
#  define VAND_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @name Version */
/**@{*/
#define VAND_VERSION_MAJOR 1 /**< changes when a program built on an older header would break */
#define VAND_VERSION_MINOR 0 /**< changes when functions are added */
#define VAND_VERSION_PATCH 0 /**< changes with fixes only */
/** The library's version as "major.minor.patch"; a static text.
 *
 * @return the version, such as "1.0.0"
 */
VAND_EXPORT const char *vand_version(void);
/**@}*/

/** @name Result codes
 * The codes below 12001 have the numbers and meanings of the
 * classic interface's codes (vanddll.h); the codes from 12001 on are this
 * API's own. */
/**@{*/
#define VAND_OK                  0     /**< success */
#define VAND_E_NO_LINK           1     /**< the link is not open */
#define VAND_E_TIMEOUT           3     /**< no reply: time-outs exceeded the retries */
#define VAND_E_SETTINGS          4     /**< the line settings were refused, or a gateway wait was ended */
#define VAND_E_CHECKSUM          6     /**< too many checksum errors in the replies */
#define VAND_E_NACK              7     /**< the scale refused the request three times (serial) */
#define VAND_E_REFUSED           8     /**< refused four times (UDP, gateway), or too many bad frames */
#define VAND_E_PURGE             9     /**< the port could not be purged during an exchange */
#define VAND_E_BITMAP            10    /**< the picture does not have the picture's geometry */
#define VAND_E_OTHER_SCALE       17    /**< five replies from another scale (a gateway box: four record lines or answers) */
#define VAND_E_OTHER_REQUEST     18    /**< two replies that answer another request (a gateway box: four answers of
                                            another command, a frame answered twice four times, records going on
                                            past a read's range); label count 0 or above 10 */
#define VAND_E_LABEL_FORMAT      20    /**< the label bytes end early or are malformed */
#define VAND_E_LABEL_SHORT       21    /**< label length 28 or less */
#define VAND_E_LABEL_LONG        22    /**< label length above 1024 */
#define VAND_E_LINE_TOO_LONG     25    /**< a write line of 124 bytes or more */
#define VAND_E_REQUEST_TOO_LONG  26    /**< a request too long for the frame buffer */
#define VAND_E_BAD_RECORD        27    /**< a picture or label record came without its bytes */
#define VAND_E_LABEL_LENGTH      100   /**< the label length the scale gave is 0 or above 1024 */
#define VAND_E_GATEWAY_ON_SOCKET 11113 /**< a gateway device cannot be reached over UDP */
#define VAND_E_SERIAL_ONLY       11114 /**< the operation needs a serial link */
#define VAND_E_RANGE             11116 /**< a scale, record, selector or port outside its range */
#define VAND_E_PASSWORD          11117 /**< the password is not six decimal digits */
#define VAND_E_LINK_LOST         11118 /**< the serial device went away */
#define VAND_E_SHORT_LINE        11119 /**< a write line ends before its record's last field */
#define VAND_E_BAD_FIELD         11121 /**< a field of a write line does not fit its kind (digits, hexadecimal digits, bits) or its width */
#define VAND_E_CONNECT           (-1)  /**< the socket could not be set up or connected, or the scale's UDP port
                                            refused the request (nothing listens there; reported at once) */
#define VAND_E_INTERNAL          (-2)  /**< an internal failure (out of memory, an unexpected exception) */
#define VAND_E_BUFFER            12001 /**< the buffer is too small: *needed says how large it must be */
#define VAND_E_ARGUMENT          12002 /**< a null handle or pointer, or an argument outside its values */
#define VAND_E_HOST              12003 /**< the host name cannot be resolved to an IPv4 address */
#define VAND_E_DEVICE            12004 /**< the serial device cannot be opened */
#define VAND_E_BAUD              12005 /**< a line speed the library does not offer */
#define VAND_E_FRAMING           12006 /**< framing other than data bits 5-8, parity N/E/O/M/S, stop bits 1, 1.5, 2 */
#define VAND_E_OPERATION         12007 /**< no such operation, or not of this kind (a read named for a write) */
#define VAND_E_CALLBACK          12008 /**< the caller's record callback asked to stop */
#define VAND_E_ENCODING          12009 /**< text that is not UTF-8, or a character Windows-1252 does not have */
/**@}*/

/** The meaning of a result code in words; a static text, never null.
 *
 * @param code a result code, VAND_OK or VAND_E_
 * @return the code's meaning, a static text, never null
 */
VAND_EXPORT const char *vand_strerror(int code);

/** An open link. */
typedef struct vand vand_t;

/** Why an open failed: filled by the open functions when not null. */
typedef struct vand_error {
    int code;          /**< a VAND_E_ code; VAND_OK after a successful open */
    int os_error;      /**< the system error number behind it, or 0 */
    char message[160]; /**< one line saying what failed, naming the host or device */
} vand_error;

/** @name Opening and closing */
/**@{*/
/** Opens the UDP link to the scale at host:port (port 1-65535: the
 * UDP port the scale is set up for). host is an IPv4 address or a name, resolved through
 * the system's resolver to its first IPv4 address: the scales speak IPv4
 * only. The local port is chosen by the system. Null on failure, with err
 * filled.
 *
 * @param host an IPv4 address or a host name
 * @param port the scale's UDP port, 1-65535
 * @param err when not null, filled with why the open failed (VAND_OK after success)
 * @return the handle, or null with err filled (VAND_E_HOST, VAND_E_CONNECT, VAND_E_RANGE,
 *   VAND_E_ARGUMENT)
 */
VAND_EXPORT vand_t *vand_open_udp(const char *host, unsigned port, vand_error *err);

/** Opens a Direct scale line on a serial device: a path such as
 * "/dev/ttyUSB0", or "COM3" (on POSIX the device named by VANDDLL_COM3, else
 * /dev/ttyS2). baud is a real speed: 110, 300, 600, 1200, 2400, 4800, 9600,
 * 14400, 19200, 38400, 56000, 57600, 115200, 128000 or 256000. framing is
 * data bits, parity and stop bits, such as "8N1", "7E2" or "8N1.5"; null
 * means "8N1". Null on failure, with err filled.
 *
 * @param device the serial device: a path such as "/dev/ttyUSB0", or "COM<n>"
 * @param baud the line speed in bits per second, one of those listed
 * @param framing data bits, parity and stop bits, such as "8N1"; null for "8N1"
 * @param err when not null, filled with why the open failed (VAND_OK after success)
 * @return the handle, or null with err filled: VAND_E_DEVICE, VAND_E_SETTINGS, VAND_E_BAUD,
 *   VAND_E_FRAMING, VAND_E_ARGUMENT or VAND_E_INTERNAL
 */
VAND_EXPORT vand_t *vand_open_serial(const char *device, int baud, const char *framing, vand_error *err);

/** As vand_open_serial, for a gateway box on the device: the box relays to
 * the scales of its lines (scales 0-99).
 *
 * @param device the serial device: a path such as "/dev/ttyUSB0", or "COM<n>"
 * @param baud the line speed in bits per second, one of those listed
 * @param framing data bits, parity and stop bits, such as "8N1"; null for "8N1"
 * @param err when not null, filled with why the open failed (VAND_OK after success)
 * @return the handle, or null with err filled, as vand_open_serial()
 */
VAND_EXPORT vand_t *vand_open_gateway(const char *device, int baud, const char *framing, vand_error *err);

/** Closes the link and frees the handle; null is ignored.
 *
 * @param h the handle; null is ignored
 */
VAND_EXPORT void vand_close(vand_t *h);
/**@}*/

/** @name Settings of a handle */
/**@{*/
/** Time-out of one exchange in milliseconds (100-600000; default 6000),
 * counted in milliseconds on every link (the classic interface counts a
 * Direct link's in whole seconds), and repeats after a time-out (0-100;
 * default 3): over UDP a request goes out retries times in all (at least
 * once), on a Direct serial line once and then up to retries times more,
 * and through a gateway box each frame is written again up to retries
 * times; each time after a silence of timeout_ms.
 * VAND_E_ARGUMENT, nothing changed, outside these.
 *
 * @param h the handle
 * @param timeout_ms the time-out of one exchange in milliseconds, 100-600000
 * @param retries the repeats after a time-out, 0-100 (see above for each link)
 * @retval VAND_OK set
 * @retval VAND_E_ARGUMENT a null handle or a value outside its range; nothing changed
 */
VAND_EXPORT int vand_set_timeouts(vand_t *h, int timeout_ms, int retries);

/** A trace line of a handle: level (0 link to 6 command), kind (1-7, as the
 * log's markers |IR| |IS| | I| | E| |DR| |DS| | D|), and the line as the log
 * shows it, CR LF included, zero-terminated. */
typedef void (*vand_trace_fn)(void *user, int level, int kind, const char *line);

/** Sends every trace line of this handle's calls to fn, whatever the shared
 * log's settings; null stops it. fn runs on the thread that called into the
 * handle, inside that call (vand_close() included); it must not call into
 * the same handle. The
 * password is never shown in a trace line.
 *
 * @param h the handle
 * @param fn called with every trace line of the handle; null stops it
 * @param user handed to fn as it is
 * @retval VAND_OK set
 * @retval VAND_E_ARGUMENT a null handle
 */
VAND_EXPORT int vand_set_trace(vand_t *h, vand_trace_fn fn, void *user);

/** The shared trace log file of the process, as setdebug sets it: trace
 * switches the log on or off; info, data and errors choose its lines.
 *
 * @param trace not 0 switches the shared log on, 0 off
 * @param info not 0: the information lines are logged
 * @param data not 0: the data lines are logged
 * @param errors not 0: the error lines are logged
 * @retval VAND_OK set
 */
VAND_EXPORT int vand_log_settings(int trace, int info, int data, int errors);

/** The system error number recorded by the handle's last call that failed
 * on a system call (errno, or GetLastError / WSAGetLastError on Windows); 0
 * when none did.
 *
 * @param h the handle
 * @return the system error number, or 0
 */
VAND_EXPORT int vand_last_os_error(const vand_t *h);
/**@}*/

/** @name Text encoding
 * The scales' texts (names, messages) reach the PC as Windows-1252, the code
 * page of the record lines: every byte of it is a character, so a read never
 * fails for its text. The five bytes Windows-1252 leaves unassigned (0x81,
 * 0x8D, 0x8F, 0x90, 0x9D) are taken as the C1 control characters of their
 * own value (U+0081 ...), as Windows reads them, and go back as the same byte;
 * the other C1 control characters (U+0080 to U+009F) have no byte.
 * Characters beyond Windows-1252 ("Ł", "中") cannot be written at all. */
/**@{*/

/** The text of a handle's record lines. */
typedef enum vand_text_encoding {
    VAND_TEXT_CP1252 = 0, /**< Windows-1252 bytes, as the classic interface has them (the default) */
    VAND_TEXT_UTF8 = 1    /**< UTF-8: converted to and from Windows-1252 on the way */
} vand_text_encoding;

/** Chooses the text of the handle's record lines: encoding is a
 * vand_text_encoding, VAND_E_ARGUMENT for any other value. With
 * VAND_TEXT_UTF8:
 * - vand_write() converts each line to Windows-1252 before its fields are
 *   read, so that a character of several bytes stands in one column. A line
 *   that is not UTF-8, or holds a character Windows-1252 does not have, is
 *   refused with VAND_E_ENCODING (its report's column points at the
 *   character) and ends the write there, as any refused line does: the
 *   lines before it are written, it and those after it are not sent. The
 *   line callback is given the caller's own UTF-8 lines.
 * - vand_read() and vand_read_records() give UTF-8: the size vand_read()
 *   asks for counts the UTF-8 bytes.
 * - the scale information lines of vand_survey_line() are UTF-8, as many
 *   whole characters as the entry holds.
 * Pictures, labels and the password are bytes and digits, in either.
 *
 * @param h the handle
 * @param encoding VAND_TEXT_CP1252 or VAND_TEXT_UTF8
 * @retval VAND_OK set
 * @retval VAND_E_ARGUMENT a null handle or another encoding
 */
VAND_EXPORT int vand_set_text_encoding(vand_t *h, int encoding);

/** Converts length bytes of UTF-8 at text to Windows-1252 in out, size
 * bytes, ending it with a NUL. *needed (when not null) is set to the size the
 * result and its NUL take; VAND_E_BUFFER, nothing written, when that is more
 * than size. VAND_E_ENCODING, nothing written, at the first bytes that are no
 * UTF-8 or the first character Windows-1252 does not have: *bad_at (when not
 * null) is then its byte offset in text.
 *
 * @param text the UTF-8 text
 * @param length its length in bytes
 * @param out receives the Windows-1252 text and a NUL
 * @param size the size of out in bytes
 * @param needed when not null, set to the size needed, whatever the result
 * @param bad_at when not null, set to the byte offset of the text's first fault
 * @retval VAND_OK converted
 * @retval VAND_E_BUFFER out is too small; nothing written
 * @retval VAND_E_ENCODING not UTF-8, or a character Windows-1252 does not have; nothing written
 * @retval VAND_E_ARGUMENT text null with length above 0, or out null with size above 0
 */
VAND_EXPORT int vand_utf8_to_cp1252(const char *text, size_t length, char *out, size_t size, size_t *needed,
                                    size_t *bad_at);

/** Converts length bytes of Windows-1252 at text to UTF-8 in out, size
 * bytes, ending it with a NUL; *needed and VAND_E_BUFFER as
 * vand_utf8_to_cp1252(). Every byte converts.
 *
 * @param text the Windows-1252 text
 * @param length its length in bytes
 * @param out receives the UTF-8 text and a NUL
 * @param size the size of out in bytes
 * @param needed when not null, set to the size needed, whatever the result
 * @retval VAND_OK converted
 * @retval VAND_E_BUFFER out is too small; nothing written
 * @retval VAND_E_ARGUMENT text null with length above 0, or out null with size above 0
 */
VAND_EXPORT int vand_cp1252_to_utf8(const char *text, size_t length, char *out, size_t size, size_t *needed);
/**@}*/

/** @name Records
 * op names the transfer as the classic interface does: "plr", "car",
 * "famr", ... for reads and "plw", "caw", ... for writes, "cfg", "cfgmr",
 * "cfgmw", "bobr", "bobw", "epromr", "epromw", "FDebug". extra is the PLU
 * selector for "plr" (0-255, one byte; through a gateway box 0-9999; any
 * other is VAND_E_RANGE), the type for "cfg", "cfgmr", "cfgmw", "bobr" and
 * "bobw", and ignored elsewhere (a "plw" line carries its own selector). Operations that read one record ("relr",
 * "versiobal", "Displayr", "cfg", ...) ignore first and last. */
/**@{*/

/** Reads records first..last into buf, size bytes: one text line per record
 * with CR LF, then a NUL. When the text and its NUL do not fit, nothing is
 * written to buf and VAND_E_BUFFER is returned; *needed (when not null) is
 * set to the size needed, after either outcome. The records are read again by
 * the next call. The library holds the text as the records arrive: a wide
 * range from a scale that answers few records costs the memory of those
 * records only; VAND_E_INTERNAL when memory runs out.
 *
 * @param h the handle
 * @param op a read operation: "plr", "car", "famr", ...
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535)
 * @param last the last record of the range (0-65535)
 * @param extra the PLU selector for "plr", the type for "cfg", "cfgmr", "cfgmw", "bobr" and
 *   "bobw"; ignored elsewhere
 * @param buf receives one text line per record (CR LF each), then a NUL
 * @param size the size of buf in bytes
 * @param needed when not null, set to the size needed, whatever the result
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale, first, last or extra outside its range; nothing sent
 * @retval VAND_E_BUFFER the text does not fit in size bytes; nothing written, *needed says how
 *   large
 * @retval VAND_E_OPERATION op is no read
 */
VAND_EXPORT int vand_read(vand_t *h, const char *op, char mode, int scale, int first, int last, int extra,
                          char *buf, size_t size, size_t *needed);

/** A record line of vand_read_records: the line without its CR LF, its
 * length, and the line's index (0 for the first line of the call). Return 0
 * to go on, any other value to stop (the call then returns VAND_E_CALLBACK). */
typedef int (*vand_record_fn)(void *user, size_t index, const char *line, size_t length);

/** Reads records first..last and calls fn once per record line, in order,
 * after the transfer ended; a failed transfer calls fn for the lines it
 * read before it failed. Needs no buffer of the caller's.
 *
 * @param h the handle
 * @param op a read operation: "plr", "car", "famr", ...
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535)
 * @param last the last record of the range (0-65535)
 * @param extra the PLU selector for "plr", the type for "cfg", "cfgmr", "cfgmw", "bobr" and
 *   "bobw"; ignored elsewhere
 * @param fn called once per record line; a value not 0 stops
 * @param user handed to fn as it is
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale, first, last or extra outside its range; nothing sent
 * @retval VAND_E_CALLBACK fn asked to stop
 * @retval VAND_E_OPERATION op is no read
 */
VAND_EXPORT int vand_read_records(vand_t *h, const char *op, char mode, int scale, int first, int last,
                                  int extra, vand_record_fn fn, void *user);

/** What became of one line of a write text. */
typedef enum vand_line_outcome {
    VAND_LINE_SENT = 0,      /**< the scale took the record */
    VAND_LINE_SKIPPED = 1,   /**< for another mode, scale or record range: not stored (a Direct link does not
                                  send it; a gateway box is sent it, and its scale passes it over) */
    VAND_LINE_REFUSED = 2,   /**< not sent: code says why (too long, too short, a field that does not fit, a value out of range) */
    VAND_LINE_UNCONFIRMED = 3, /**< sent, and not confirmed: no reply in time, a late or a refusing
                                    one (code says which). The scale may hold the record or not:
                                    read it back to know */
    VAND_LINE_NOT_TRIED = 4  /**< after the write had ended: an earlier line was refused or unconfirmed, or a line shorter than 5 characters ended the text */
} vand_line_outcome;

/** The name VAND_LINE_UNCONFIRMED had before: the same outcome. */
#define VAND_LINE_FAILED VAND_LINE_UNCONFIRMED

/** The report on one line of a write text. */
typedef struct vand_line_report {
    size_t line;                /**< 0 for the first line of the text */
    vand_line_outcome outcome;  /**< what became of it */
    int code;                   /**< VAND_OK, or why the line was refused or failed */
    size_t column;              /**< VAND_E_ENCODING: the character the line was refused for, counted in
                                     characters from 1 (a byte that is no UTF-8 counts as one); else 0 */
} vand_line_report;

/** The lines of a write text counted by outcome. */
typedef struct vand_write_summary {
    size_t lines;     /**< lines in the text */
    size_t sent;      /**< VAND_LINE_SENT */
    size_t skipped;   /**< VAND_LINE_SKIPPED */
    size_t refused;   /**< VAND_LINE_REFUSED */
    size_t failed;    /**< VAND_LINE_UNCONFIRMED (named as the outcome was before) */
    size_t not_tried; /**< VAND_LINE_NOT_TRIED */
} vand_write_summary;

/** Called once per line of the text, in order; text points to the line in
 * the caller's text and length includes its line end. */
typedef void (*vand_line_fn)(void *user, const vand_line_report *report, const char *text, size_t length);

/** Writes the lines of text (CR LF, LF or CR ends a line) to the scale as
 * the write operation op. Returns the code of the first line that was
 * refused or unconfirmed (the write stops there), else VAND_OK. summary (when not
 * null) counts the lines by outcome; fn (when not null) is called for every
 * line of the text, those not tried included. Through a gateway box a line is
 * sent on the box's one ACK to its own frame only: a frame answered twice
 * (the late answer of an earlier frame cannot be told from its own) or
 * refused goes again, and fails at the fourth time with VAND_E_OTHER_REQUEST
 * or VAND_E_REFUSED.
 *
 * @param h the handle
 * @param op a write operation: "plw", "caw", ...
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535): lines outside it are skipped
 * @param last the last record of the range (0-65535)
 * @param extra the PLU selector for "plr", the type for "cfg", "cfgmr", "cfgmw", "bobr" and
 *   "bobw"; ignored elsewhere
 * @param text the lines to write, zero-terminated; CR LF, LF or CR ends a line
 * @param summary when not null, receives the lines counted by outcome
 * @param fn when not null, called for every line of the text
 * @param user handed to fn as it is
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale, first, last or extra outside its range; nothing sent
 * @retval VAND_E_OPERATION op is no write
 * @return else the code of the first line refused or unconfirmed (the write stops there)
 */
VAND_EXPORT int vand_write(vand_t *h, const char *op, char mode, int scale, int first, int last, int extra,
                           const char *text, vand_write_summary *summary, vand_line_fn fn, void *user);
/**@}*/

/** @name Record fields
 * The fields of a record's text line by name and kind, so that a caller can
 * take a line apart and build one without counting columns. Every line
 * starts with the fields "mode" (the letter, text), "scale" (two decimal
 * digits) and "record" (decimal digits, the layout's width or more); the
 * record's own fields follow, each behind one blank (none behind a field
 * that joins the next). The PLU file ("plr", "plw") has named fields:
 * flag_bit7, flag_bits45, name, price (six decimal digits: the amount in
 * the currency's smallest unit), byte36_bits0to5, code (eight decimal
 * digits), byte36_bits67, flag_bit0, flag_bits12, flag_bit3. A file that
 * is one text calls it "text" ("version" for "versiobal"), picture, label
 * and memory data is "data", and other fields are named by their place:
 * "field1" for the first behind the record number, "field2", ...
 *
 * The lines are Windows-1252 text, as the classic interface has them (a
 * handle's UTF-8 line is converted with vand_utf8_to_cp1252() first); a
 * width counts its bytes. These functions need no handle and send nothing. */
/**@{*/

/** What a field's characters are. */
typedef enum vand_field_kind {
    VAND_FIELD_TEXT = 0,     /**< characters, padded with blanks to the width */
    VAND_FIELD_DECIMAL = 1,  /**< decimal digits: a number (a price in the smallest unit) */
    VAND_FIELD_HEX = 2,      /**< hexadecimal digits, two for each byte of the record */
    VAND_FIELD_DIGIT = 3,    /**< one character: a digit, or from 'A' on a letter for 10 and up ('A' is 10);
                                  a flag's bits (0-1, 0-3, 0-7), or a sub-record number */
    VAND_FIELD_SIX_BITS = 4, /**< two characters, 0-3 then a hexadecimal digit: six bits, 0-63 ("0B" is 11) */
    VAND_FIELD_RAW = 5,      /**< bytes as the record holds them, any value */
    VAND_FIELD_ZEROS = 6     /**< '0' characters that the record does not hold */
} vand_field_kind;

/** One field of a record's text line. */
typedef struct vand_field {
    const char *name;      /**< its name: "mode", "scale", "record", "price", "field2", ... */
    vand_field_kind kind;  /**< what its characters are */
    unsigned column;       /**< its first character in the line, from 0, when the record number has the
                                layout's width (a wider number moves the fields behind it right) */
    unsigned width;        /**< its characters in the line, zeros included ("record": the layout's
                                width, at least 1; a number may have more digits) */
    unsigned zeros;        /**< how many of its first characters are always '0' (the PLU's code has 2) */
    int writable;          /**< not 0 when a write takes its value to the scale; 0 for fields that a write
                                only checks (read-only fields, zeros) */
    int joins_next;        /**< not 0 when no blank follows it: the next field runs on */
} vand_field;

/** A field's value in a line. */
typedef struct vand_field_value {
    const char *text;          /**< its characters (vand_split_record(): in the line given, zeros included;
                                    vand_join_record(): null to give number instead) */
    size_t length;             /**< characters at text */
    unsigned long long number; /**< VAND_FIELD_DECIMAL, VAND_FIELD_DIGIT, VAND_FIELD_SIX_BITS: its value;
                                    0 for the other kinds */
} vand_field_value;

/** The fields of a line of op, in line order: mode, scale and record first.
 * The description is static and never changes.
 *
 * @param op a read or write operation, as vand_read() and vand_write() name them ("plr", "plw",
 *   "car", "cfg", ...); a read and its write have the same fields
 * @param extra the type for "cfg", "cfgmr", "cfgmw", "bobr" and "bobw" (it chooses the file);
 *   ignored elsewhere
 * @param fields receives the fields, a static array
 * @param count receives how many there are
 * @retval VAND_OK described
 * @retval VAND_E_ARGUMENT op, fields or count null
 * @retval VAND_E_OPERATION op is no record read or write, or its lines have no layout ("FDebug")
 */
VAND_EXPORT int vand_record_fields(const char *op, int extra, const vand_field **fields, size_t *count);

/** Takes a line of op apart into its fields, checked as a write of op
 * checks them (every line a read gives passes) and by kind: decimal fields
 * decimal digits. values[i] gets field i of vand_record_fields(); the texts
 * point into line. A PLU line of a sub-record (flag_bit7 9) may carry its
 * number in decimal digits, and leave out flag_bit3; a field left out has
 * length 0. On a refusal *bad_field names the field, an index into the
 * fields: the field whose characters do not fit, the one a line that ends
 * early leaves out, or the one before a missing blank (it is too wide).
 *
 * @param op a read or write operation, as vand_record_fields()
 * @param extra as vand_record_fields()
 * @param line the line; a CR LF, CR or LF at its end is left out
 * @param length its length in bytes
 * @param values receives the values, count of them
 * @param count the number of fields of op (vand_record_fields() gives it)
 * @param bad_field when not null, set to the field a refusal stopped at (0 otherwise)
 * @retval VAND_OK taken apart
 * @retval VAND_E_ARGUMENT op, line or values null, or count not the number of fields
 * @retval VAND_E_OPERATION as vand_record_fields()
 * @retval VAND_E_SHORT_LINE the line ends before the field *bad_field
 * @retval VAND_E_BAD_FIELD the field *bad_field does not fit its kind or width (a mode other than S or T,
 *   a record number above 65535 included)
 * @retval VAND_E_RANGE a sub-record number above 255
 */
VAND_EXPORT int vand_split_record(const char *op, int extra, const char *line, size_t length,
                                  vand_field_value *values, size_t count, size_t *bad_field);

/** Builds a line of op from its field values, as vand_write() takes it:
 * line receives it without a line end, then a NUL. A value's text is taken
 * when not null, else its number: a number in the field's digits (zeros
 * first; "record" in at least the layout's width, "scale" 0-99), a digit
 * 0-9 or from 10 on 'A', ..., six bits as 0-3 and a hexadecimal digit. A
 * text shorter than a text field is padded with blanks; every other text
 * must have the field's width (a "record" at least). Zeros (and fields of
 * kind VAND_FIELD_ZEROS) are written as such whatever is given. The line is
 * then checked as vand_split_record() checks it.
 *
 * @param op a write (or read) operation, as vand_record_fields()
 * @param extra as vand_record_fields()
 * @param values one value for each field of op, in the order of vand_record_fields()
 * @param count their number: the number of fields of op
 * @param line receives the line and a NUL
 * @param size the size of line in bytes
 * @param needed when not null, set to the size needed (the line and its NUL) when the values fit
 * @param bad_field when not null, set to the field a refusal stopped at (0 otherwise)
 * @retval VAND_OK built
 * @retval VAND_E_ARGUMENT op or values null, line null with size above 0, or count not the number of fields
 * @retval VAND_E_OPERATION as vand_record_fields()
 * @retval VAND_E_BAD_FIELD the value of *bad_field does not fit its field
 * @retval VAND_E_RANGE a sub-record number above 255
 * @retval VAND_E_BUFFER line is too small; nothing written, *needed says how large it must be
 */
VAND_EXPORT int vand_join_record(const char *op, int extra, const vand_field_value *values, size_t count, char *line,
                                 size_t size, size_t *needed, size_t *bad_field);
/**@}*/

/** @name Commands */
/**@{*/
/** Blocks the scale's keyboard (bloq).
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 */
VAND_EXPORT int vand_block(vand_t *h, char mode, int scale);
/** Clears the scale's totals of kind value 0-7 (clrgt); any other value is
 * VAND_E_RANGE, nothing sent.
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param value the kind of totals, 0-7
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale or value outside its range; nothing sent
 */
VAND_EXPORT int vand_clear_totals(vand_t *h, char mode, int scale, int value);
/** Sends the scale password, six decimal digits (pass). It is never shown
 * in a trace line. Through a gateway box scale is 0 to 10 (VAND_E_RANGE
 * otherwise, nothing sent).
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale (through a gateway box 0-10, 0 for every scale of the box)
 * @param password six decimal digits, zero-terminated
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 * @retval VAND_E_PASSWORD the password is not six decimal digits; nothing sent
 */
VAND_EXPORT int vand_send_password(vand_t *h, char mode, int scale, const char *password);
/** Clears sales (clrvnx), the list of file 48 (clrmerm, flag) or the list of
 * file 46 (clrcmd, flag), by operation name.
 *
 * @param h the handle
 * @param op "clrvnx" (sales), "clrmerm" (file 48) or "clrcmd" (file 46)
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param flag for "clrmerm" and "clrcmd": not 0 sets the last field of each record to 99
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 */
VAND_EXPORT int vand_clear(vand_t *h, const char *op, char mode, int scale, int flag);
/** Deletes PLU records first..last, selector as delplu.
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535)
 * @param last the last record of the range (0-65535)
 * @param selector 0 or 90 deletes each record, 1-9 only that sub-record, 91-99 the record and its
 *   sub-records 1 to selector - 90
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale, first, last or selector outside its range; nothing sent
 */
VAND_EXPORT int vand_delete_plus(vand_t *h, char mode, int scale, int first, int last, int selector);
/** Erases label 0-9 (label_er).
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale or label outside its range; nothing sent
 */
VAND_EXPORT int vand_erase_label(vand_t *h, char mode, int scale, int label);
/**@}*/

/** @name Pictures and labels */
/**@{*/
/** The two pictures of a scale. */
typedef enum vand_picture {
    VAND_LOGO = 38,   /**< 192 x 48 pixels */
    VAND_FORMAT = 39  /**< 192 x 256 pixels */
} vand_picture;

/** Reads the picture into buf as a monochrome bitmap file (62 + 24 rows
 * bytes); VAND_E_BUFFER with *needed when it does not fit (checked before
 * anything is sent).
 *
 * @param h the handle
 * @param which VAND_LOGO or VAND_FORMAT
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param buf receives the bitmap file's bytes
 * @param size the size of buf: 62 + 24 x rows bytes suffice (1214 logo, 6206 format)
 * @param needed when not null, set to the size needed, whatever the result
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 * @retval VAND_E_BUFFER it does not fit in size bytes (found before anything is sent)
 */
VAND_EXPORT int vand_read_picture(vand_t *h, vand_picture which, char mode, int scale, void *buf, size_t size,
                                  size_t *needed);
/** Writes a monochrome bitmap file's bytes as the picture: 192 pixels wide,
 * 1 bit per pixel, the picture's rows stored bottom row first; anything else
 * is VAND_E_BITMAP with nothing sent. The palette says which pixels are
 * black, as for logow in vanddll.h.
 *
 * @param h the handle
 * @param which VAND_LOGO or VAND_FORMAT
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param bmp the bytes of a monochrome bitmap file, 192 pixels wide
 * @param size their number
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 * @retval VAND_E_BITMAP not a bitmap of the picture's geometry; nothing sent
 */
VAND_EXPORT int vand_write_picture(vand_t *h, vand_picture which, char mode, int scale, const void *bmp,
                                   size_t size);
/** As vand_read_picture(), into the bitmap file at path, which is written
 * whole or not at all (a file already there stays as it was on failure).
 * Only a regular file is replaced, keeping its permissions; a path where a
 * folder, a device or a read-only file stands is VAND_E_BITMAP before
 * anything is read (see Files in vanddll.h).
 *
 * @param h the handle
 * @param which VAND_LOGO or VAND_FORMAT
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param path the bitmap file to write
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 * @retval VAND_E_BITMAP the path takes no file; nothing read
 */
VAND_EXPORT int vand_read_picture_file(vand_t *h, vand_picture which, char mode, int scale, const char *path);
/** As vand_write_picture(), from the bitmap file at path.
 *
 * @param h the handle
 * @param which VAND_LOGO or VAND_FORMAT
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param path the bitmap file to read
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale outside its range; nothing sent
 * @retval VAND_E_BITMAP the file cannot be read or is not a bitmap of the picture's geometry;
 *   nothing sent
 */
VAND_EXPORT int vand_write_picture_file(vand_t *h, vand_picture which, char mode, int scale, const char *path);

/** Reads label 0-9 as the bytes of a label file (at most 1024);
 * VAND_E_BUFFER with *needed when they do not fit (the label is read again
 * by the next call).
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @param buf receives the label file's bytes (at most 1024)
 * @param size the size of buf in bytes
 * @param needed when not null, set to the size needed, whatever the result
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale or label outside its range; nothing sent
 * @retval VAND_E_BUFFER the label does not fit in size bytes
 */
VAND_EXPORT int vand_read_label(vand_t *h, char mode, int scale, int label, void *buf, size_t size,
                                size_t *needed);
/** Writes a label file's bytes as label 0-9; they are checked whole before
 * the first record is sent.
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @param bytes the label file's bytes
 * @param size their number
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale or label outside its range; nothing sent
 */
VAND_EXPORT int vand_write_label(vand_t *h, char mode, int scale, int label, const void *bytes, size_t size);
/** As vand_read_label(), into the label file at path, written whole or not
 * at all, with the rules of vand_read_picture_file() (23 for a path that
 * takes no file).
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @param path the label file to write
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale or label outside its range; nothing sent
 */
VAND_EXPORT int vand_read_label_file(vand_t *h, char mode, int scale, int label, const char *path);
/** As vand_write_label(), from the label file at path.
 *
 * @param h the handle
 * @param mode 'S' or 'T' (or 's', 't'): how the scale is addressed; any other is VAND_E_ARGUMENT
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @param path the label file to read
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_RANGE scale or label outside its range; nothing sent
 */
VAND_EXPORT int vand_write_label_file(vand_t *h, char mode, int scale, int label, const char *path);
/**@}*/

/** @name Line survey */
/**@{*/
/** The most scales a survey can report: 32 Direct addresses, or 37 numbers
 * on a gateway box's four lines. */
#define VAND_SURVEY_MAX_SCALES 38

/** One scale that answered the survey. */
typedef struct vand_scale_entry {
    int number;      /**< the scale's number on the line */
    char kind;       /**< 'M' or 'S' ('?' when the number is beyond the kind list) */
    char info[96];   /**< its information line as analin gives it, without CR LF */
} vand_scale_entry;

/** What a line survey found. */
typedef struct vand_survey {
    size_t kind_count;          /**< characters of kinds */
    char kinds[40];             /**< per scale number from 0: 'M', 'S' or '0' (none), zero-terminated */
    int s_entry_line[10];       /**< the line S entry d was found on, or -1 */
    size_t scale_count;         /**< entries of scales */
    vand_scale_entry scales[VAND_SURVEY_MAX_SCALES]; /**< the scales that answered, in the order polled */
} vand_survey;

/** The quick line test (ltest): polls addresses 1, 2, ... with configuration
 * reads until the scale counts say the line ends, and writes one character
 * per address ('M', 'S' or '0' for none), then a NUL: at most 33 bytes.
 * VAND_E_BUFFER with *needed when size is smaller than the text needs.
 *
 * @param h the handle
 * @param buf receives one character per address ('M', 'S', '0'), then a NUL: 33 bytes suffice
 * @param size the size of buf in bytes
 * @param needed when not null, set to the size needed, whatever the result
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 * @retval VAND_E_BUFFER size is smaller than the text needs
 */
VAND_EXPORT int vand_line_test(vand_t *h, char *buf, size_t size, size_t *needed);

/** Probes a gateway box (ifack): VAND_OK when it acknowledges.
 *
 * @param h the handle
 * @retval VAND_OK the box acknowledged
 * @retval VAND_E_TIMEOUT no acknowledgement after the retries
 * @retval VAND_E_SERIAL_ONLY the handle is a UDP link
 * @retval VAND_E_ARGUMENT a null handle
 */
VAND_EXPORT int vand_gateway_probe(vand_t *h);

/** Surveys the line (analin): which scales answer, their kinds and their
 * information. m_scales is the number of Direct addresses to poll (1-32; 0
 * for 32), the count each master scale gives taking over on a Direct link;
 * a gateway box gives its own layout. out is filled whatever the result.
 *
 * @param h the handle
 * @param m_scales the Direct addresses to poll, 1-32 (0 for 32)
 * @param out receives what the survey found, whatever the result
 * @return VAND_OK on success, else a VAND_E_ code (vand_strerror() gives it in words)
 * @retval VAND_OK success
 * @retval VAND_E_ARGUMENT a null handle or pointer, or a mode other than S or T; nothing sent
 */
VAND_EXPORT int vand_survey_line(vand_t *h, int m_scales, vand_survey *out);
/**@}*/

#ifdef __cplusplus
}
#endif

#endif /* VAND_H */
