// SPDX-License-Identifier: MIT
/*
 * vanddll.h - the public interface of VandDll, the library that exchanges data
 * with retail weighing scales.
 *
 * Calling convention: every function uses VANDDLL_API (__stdcall on Windows,
 * the plain C convention elsewhere); every argument and result is 32 bits.
 * The Windows DLL exports the names undecorated with fixed ordinals (1-75,
 * analin at 100).
 *
 * Result codes: every function returns a signed 32-bit code, 0 for success;
 * the VANDDLL_OK and VANDDLL_E_ names below list them all, and
 * vanddll_result_text() gives the meaning of each in words. Some codes carry
 * another meaning for particular operations, as each function's comment says.
 *
 * Common arguments: mode is 'S' or 'T' ('s'/'t' are taken as upper case, any
 * other value as 'S'); scale is the scale number: 0-127 in mode 'S', 0-255 in
 * mode 'T', 0-99 through a gateway box; any other is refused with 11116
 * before anything is sent, as it would reach another scale; first and last bound the
 * record range in either order. A read buffer receives one text line per
 * record, each ending in CR LF, followed by a NUL; the caller provides the room
 * (no size is passed): lines x 160 + 1 bytes always suffice, where lines is
 * the number of records the call reads, last - first + 1 for most reads (lotr
 * reads records 0 to first, first + 1 lines; ivar the records from the
 * smaller of first and last to that of last and 3). A line is at most 124
 * characters on a Direct link (CR LF included; the longest is acvnr's, a PLU
 * line is 69) and at most 160 through a gateway box; a plr with a selector of
 * 90 or more gives selector - 89 lines per record. A write buffer is a
 * zero-terminated text of such lines;
 * lines for another mode, scale or record range are skipped, and a line of
 * fewer than 5 characters ends the command. A line is sent only in the form
 * a read gives it, so every line a read gives is taken back unchanged: the
 * scale in two digits, the record number in its file's width or wider (as
 * a read writes a larger number), each field behind one blank with its
 * characters of its kind (hexadecimal digits 0-9, A-F or a-f, decimal
 * digits, a flag digit within its bits, text of no control characters) and
 * nothing but blanks behind the last. The two-digit fields of six bits (a
 * PLU's field behind the price, the first digits of a pldr line) hold 0-3
 * and then a hexadecimal digit: a read gives 0B for 0x0B and a write takes
 * 0B back as 0x0B. A line for the command that ends before its last field
 * stops the command at that line with 11119 (VANDDLL_E_SHORT_LINE); one
 * with a character that does not fit (00X777 or 0012.5 for a price, a
 * price of eight digits, a flag X) with 11121 (VANDDLL_E_BAD_FIELD). Either
 * way nothing is sent for that line, the lines before it were sent, and
 * through a gateway box the write ends with its end frame.
 *
 * Refusals: a command with no link open returns 1 before anything else. With
 * a link open, what the protocol cannot carry is refused before anything is
 * sent: record numbers outside 0-65535 (two bytes), selectors outside one
 * byte (0-255; plr's through a gateway box: four digits, 0-9999), label
 * numbers outside 0-9 (the labels a scale holds) and scale numbers that a
 * built-in text line cannot carry (outside 0-99) with 11116
 * (VANDDLL_E_RANGE), a password that is not six digits with 11117
 * (VANDDLL_E_PASSWORD), as each function's comment says. A number a
 * gateway box's frame cannot carry (a password for a scale above 10) is
 * refused with 11116 too, never sent as another.
 *
 * Files: the picture and label files the library writes (logor, formr,
 * labelr) appear complete or not at all. They are written beside the target
 * under its name followed by ".part" (".part1" ... when that is taken) and
 * renamed at the end, replacing an older file of the name; a read that fails
 * removes what it wrote and leaves an older file as it was. Only a regular
 * file is replaced, and it keeps its permissions (POSIX: its mode bits, and
 * its owner and group where the system allows; Windows: its attributes and
 * access rules). A path where a directory, a device, a pipe or a read-only
 * file stands is refused with the operation's file code (10, 23) before
 * anything is read from the scale, as is one whose folder cannot take a new
 * file. A symbolic link is followed: the file it leads to is replaced and the
 * link stays; a link that leads nowhere is refused. The files the
 * library reads (logow, formw, labelw) are read and checked whole before the
 * first record is sent.
 *
 * Threads: the library keeps one command context and one link; call its
 * functions from one thread at a time. A call made while another is running
 * waits until that one returns (no two run at once), so nothing is corrupted,
 * but the order of such calls is not defined. The library's only thread writes
 * the trace log while it is switched on (setdebug).
 *
 * Trace log: DezavOdod.log in the current directory, rotated into
 * DezavOdod.old past 1001 KiB.
 *
 * POSIX: port COM<n> opens the device named by the environment variable
 * VANDDLL_COM<n> (read at each open), or /dev/ttyS<n-1> when it is unset.
 * Warning boxes become one line on stderr; debugger output goes to stderr only
 * when VANDDLL_DEBUG is set; text fields are converted between code pages 850
 * (scale) and 1252 (PC).
 */
#ifndef VANDDLL_H
#define VANDDLL_H

#ifdef _WIN32
#define VANDDLL_API __stdcall
#else
#define VANDDLL_API
#endif

/** @name Result codes
 * @{ */
#define VANDDLL_OK                    0     /**< success; also nothing to transfer */
#define VANDDLL_E_NO_LINK             1     /**< no link is open (every command); the port cannot be
                                               opened or was not open (iniport, openport,
                                               closeport); always for settimeouts */
#define VANDDLL_E_NOT_OPEN            2     /**< serial port not open (ifack, Clau); the label file
                                               cannot be opened (labelw) */
#define VANDDLL_E_TIMEOUT             3     /**< no reply: time-outs exceeded the retries; the port
                                               purge failed on open */
#define VANDDLL_E_SETTINGS            4     /**< serial settings refused (an index outside its
                                               table); a gateway exchange was ended */
#define VANDDLL_E_CHECKSUM            6     /**< too many checksum errors in the replies */
#define VANDDLL_E_NACK                7     /**< the scale refused the request three times (serial) */
#define VANDDLL_E_REFUSED             8     /**< refused four times (Ethernet, gateway); a frame
                                               without answer could not be written */
#define VANDDLL_E_PURGE               9     /**< the port could not be purged during an exchange */
#define VANDDLL_E_BITMAP              10    /**< the bitmap file cannot be opened, created or written,
                                               or is not a bitmap of the picture's geometry */
#define VANDDLL_E_OTHER_SCALE         17    /**< five replies from another scale; through a gateway
                                               box the fourth record line or special answer that
                                               names another scale */
#define VANDDLL_E_OTHER_REQUEST       18    /**< two replies that answer another request; through a
                                               gateway box the fourth answer of another command,
                                               a write frame answered twice a fourth time, or a
                                               fourth record past a read's range; labelw: the
                                               label count is 0 or above 10 */
#define VANDDLL_E_LABEL_REWIND        19    /**< the label file cannot be rewound */
#define VANDDLL_E_LABEL_FORMAT        20    /**< the label file ends early (within its first 28 bytes
                                               or before its length) or holds a bad mark */
#define VANDDLL_E_LABEL_SHORT         21    /**< label length 28 or less */
#define VANDDLL_E_LABEL_LONG          22    /**< label length above 1024 */
#define VANDDLL_E_LABEL_CREATE        23    /**< the label file cannot be created */
#define VANDDLL_E_LABEL_PATH          24    /**< no label file name given */
#define VANDDLL_E_LINE_TOO_LONG       25    /**< a write line of 124 bytes or more (line end
                                               included); the command stops at that line */
#define VANDDLL_E_REQUEST_TOO_LONG    26    /**< a request too long for the frame buffer */
#define VANDDLL_E_BAD_RECORD          27    /**< a picture or label record came without its bytes (a
                                               gateway box's line without its hexadecimal
                                               digits); no file is written */
#define VANDDLL_E_LABEL_IO            32    /**< the label file reported a read or write error */
#define VANDDLL_E_LABEL_LENGTH        100   /**< label length in the reply is 0 or above 1024 */
#define VANDDLL_E_SOCKET_OPEN         11111 /**< the socket link is already open */
#define VANDDLL_E_OTHER_LINK          11112 /**< the other link is open */
#define VANDDLL_E_GATEWAY_ON_SOCKET   11113 /**< a gateway device addressed while the socket link
                                               is open */
#define VANDDLL_E_SERIAL_ONLY         11114 /**< a serial-only operation while the socket link is
                                               open */
#define VANDDLL_E_NULL_ARGUMENT       11115 /**< a required buffer or pointer was not given (a read
                                               buffer, the password, the setparams values) */
#define VANDDLL_E_RANGE               11116 /**< a record number, selector, port or (built-in
                                               text lines) scale number outside what the
                                               protocol carries; nothing was sent */
#define VANDDLL_E_PASSWORD            11117 /**< the password is not six decimal digits; nothing
                                               was sent */
#define VANDDLL_E_SHORT_LINE          11119 /**< a write line ends before the last field its file's
                                               record takes (its missing fields would go out
                                               as zeros); the command stops at that line */
#define VANDDLL_E_LINK_LOST           11118 /**< the serial device went away (a pty closed, an adapter
                                               pulled out): close the port and open it again */
#define VANDDLL_E_NOT_BUILT           11120 /**< the operation is not available in this build */
#define VANDDLL_E_BAD_FIELD           11121 /**< a field of a write line does not fit its kind
                                               (digits, hexadecimal digits, bits) or its
                                               width; the line was not sent and the command
                                               stops at it */
#define VANDDLL_E_CONNECT             (-1)  /**< the socket could not be connected, or the address
                                               is not dotted IPv4 text; a command over the
                                               socket link: the scale's UDP port refused the
                                               request (nothing listens there), reported at
                                               once instead of after the time-outs */
#define VANDDLL_E_INTERNAL            (-2)  /**< an internal failure inside the library (out of
                                               memory) */
/** @} */
/* Any other code comes from opensocket or closesockets: a socket or system
 * error code. */

/** The meaning of a result code in words; never null.
 *
 * @param code a result code
 * @return the code's meaning, a static text
 */
static inline const char *vanddll_result_text(int code)
{
    switch (code) {
    case VANDDLL_OK: return "success";
    case VANDDLL_E_NO_LINK: return "no link is open, or the serial port could not be opened or was not open";
    case VANDDLL_E_NOT_OPEN: return "the serial port is not open, or the label file cannot be opened";
    case VANDDLL_E_TIMEOUT: return "no reply from the scale (time-outs exceeded the retries), or the port purge failed";
    case VANDDLL_E_SETTINGS: return "the serial settings could not be applied, or a gateway exchange was ended";
    case VANDDLL_E_CHECKSUM: return "too many checksum errors in the replies";
    case VANDDLL_E_NACK: return "the scale refused the request three times";
    case VANDDLL_E_REFUSED: return "the request was refused four times, or a frame could not be written";
    case VANDDLL_E_PURGE: return "the port could not be purged during the exchange";
    case VANDDLL_E_BITMAP: return "the bitmap file cannot be opened or written, or is not a bitmap of the picture's size";
    case VANDDLL_E_OTHER_SCALE: return "replies came from another scale";
    case VANDDLL_E_OTHER_REQUEST: return "replies answered another request, or the label count is 0 or above 10";
    case VANDDLL_E_LABEL_REWIND: return "the label file cannot be rewound";
    case VANDDLL_E_LABEL_FORMAT: return "the label file ends early or holds a bad mark";
    case VANDDLL_E_LABEL_SHORT: return "the label length is 28 or less";
    case VANDDLL_E_LABEL_LONG: return "the label length is above 1024";
    case VANDDLL_E_LABEL_CREATE: return "the label file cannot be created";
    case VANDDLL_E_LABEL_PATH: return "no label file name was given";
    case VANDDLL_E_LINE_TOO_LONG: return "a write line is too long for the line buffer";
    case VANDDLL_E_REQUEST_TOO_LONG: return "a request is too long for the frame buffer";
    case VANDDLL_E_BAD_RECORD: return "a picture or label record came without its bytes";
    case VANDDLL_E_LABEL_IO: return "the label file reported a read or write error";
    case VANDDLL_E_LABEL_LENGTH: return "the label length in the reply is 0 or above 1024";
    case VANDDLL_E_SOCKET_OPEN: return "the socket link is already open";
    case VANDDLL_E_OTHER_LINK: return "the other link is open";
    case VANDDLL_E_GATEWAY_ON_SOCKET: return "a gateway device cannot be reached over the socket link";
    case VANDDLL_E_SERIAL_ONLY: return "a serial-only operation while the socket link is open";
    case VANDDLL_E_NULL_ARGUMENT: return "a required buffer or pointer was not given";
    case VANDDLL_E_RANGE: return "a record number, selector, scale number or port is outside what the protocol carries";
    case VANDDLL_E_PASSWORD: return "the password is not six decimal digits";
    case VANDDLL_E_SHORT_LINE: return "a write line ends before the fields its record takes";
    case VANDDLL_E_LINK_LOST: return "the serial device went away; close the port and open it again";
    case VANDDLL_E_NOT_BUILT: return "the operation is not available in this build";
    case VANDDLL_E_BAD_FIELD: return "a field of a write line does not fit its kind (digits, hexadecimal digits, bits) or its width";
    case VANDDLL_E_CONNECT: return "the socket could not be connected, or the address is not dotted IPv4";
    case VANDDLL_E_INTERNAL: return "an internal failure inside the library";
    default: return "a socket or system error code";
    }
}

#ifdef __cplusplus
extern "C" {
#endif

/** [1] Opens serial port COM<port+1> with the stored line settings. 0 opened;
 * 1 cannot be opened or prepared; 3 purge failed; 4 settings refused; 11112
 * the socket link is open.
 *
 * @param port the serial port: 0 for COM1, 1 for COM2, ...
 * @retval 0 opened
 * @retval 1 the port cannot be opened or prepared
 * @retval 3 the purge failed
 * @retval 4 the settings were refused
 * @retval 11112 the socket link is open
 */
int VANDDLL_API iniport(int port);

/** [2] Closes the serial port. 0 closed (also after a failed open, which may
 * leave the port half open); 1 it was not open.
 *
 * @retval 0 closed
 * @retval 1 the port was not open
 */
int VANDDLL_API closeport(void);


/** [3] Reads the configuration record that type selects (1: file 24, 2: 25,
 * 3: 26, 4: 3, 5: 42, other: 11) as one text line. Through a gateway box
 * (device type 0) it goes as an ordinary read request of that file.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param type selects the record: 1 file 24, 2 file 25, 3 file 26, 4 file 3, 5 file 42, any other
 *   file 11
 * @param buffer receives the record's text line (CR LF), then a NUL: 161 bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API cfg(int mode, int scale, int type, char* buffer);

/** [4] Reads records first..last of file 0, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API car(int mode, int scale, int first, int last, char* buffer);


/** [5] Writes file 0, one record per text line of buffer (records first..last
 * only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API caw(int mode, int scale, int first, int last, const char* buffer);

/** [6] Reads records first..last of file 2, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API famr(int mode, int scale, int first, int last, char* buffer);


/** [7] Writes file 2, one record per text line of buffer (records first..last
 * only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API famw(int mode, int scale, int first, int last, const char* buffer);

/** [8] Reads records first..last of file 4, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API pldr(int mode, int scale, int first, int last, char* buffer);


/** [9] Writes file 4, one record per text line of buffer (records first..last
 * only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API pldw(int mode, int scale, int first, int last, const char* buffer);

/** [10] Reads records first..last of file 7, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API acvnr(int mode, int scale, int first, int last, char* buffer);

/** [11] Reads records first..last of file 8, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API acplr(int mode, int scale, int first, int last, char* buffer);

/** [12] Reads records first..last of file 9, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API cdir(int mode, int scale, int first, int last, char* buffer);

/** [13] Reads records first..last of file 10, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API chor(int mode, int scale, int first, int last, char* buffer);

/** [14] Reads record 0 of file 20.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param buffer receives the record's text line (CR LF), then a NUL: 161 bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API relr(int mode, int scale, char* buffer);

/** [15] Writes file 20 from the first line of buffer only.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param buffer the text; only its first line is written
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API relw(int mode, int scale, const char* buffer);

/** [16] Reads PLU records first..last of file 1. A selector below 90 travels
 * in every request; 90 or more reads sub-records 0..selector-90 of each
 * record, one line each. 11116 when first or last is outside 0-65535, or the
 * selector is negative or above 255 (it travels in one byte, as does each
 * sub-record; through a gateway the selector itself travels, up to 9999).
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @param selector below 90 travels in every request; 90 or more reads sub-records 0..selector-90
 *   of each record (0-255; through a gateway box 0-9999)
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first, last or selector outside what the request carries (see above);
 *   nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API plr(int mode, int scale, int first, int last, char* buffer, int selector);


/** [17] Writes file 1, one record per text line of buffer (records first..last
 * only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API plw(int mode, int scale, int first, int last, const char* buffer);

/** [18] Reads records first..last of file 28, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API cbr(int mode, int scale, int first, int last, char* buffer);


/** [19] Writes file 28, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API cbw(int mode, int scale, int first, int last, const char* buffer);

/** [20] Reads records first..last of file 30, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API totvnxr(int mode, int scale, int first, int last, char* buffer);

/** [21] Reads records first..last of file 31, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API opvnxr(int mode, int scale, int first, int last, char* buffer);

/** [22] Reads records first..last of file 34, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API fimr(int mode, int scale, int first, int last, char* buffer);


/** [23] Writes file 34, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API fimw(int mode, int scale, int first, int last, const char* buffer);

/** [24] Reads records first..last of file 35, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API vnr(int mode, int scale, int first, int last, char* buffer);


/** [25] Writes file 35, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API vnw(int mode, int scale, int first, int last, const char* buffer);

/** [26] Reads records 0..first of file 40 (last is not used). 11116 when first
 * is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the last record read: records 0..first (0-65535)
 * @param last not used (checked for 0-65535 only)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API lotr(int mode, int scale, int first, int last, char* buffer);


/** [27] Writes file 40, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API lotw(int mode, int scale, int first, int last, const char* buffer);

/** [28] Reads records first..last of file 50, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API prplr(int mode, int scale, int first, int last, char* buffer);


/** [29] Writes file 50, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API prplw(int mode, int scale, int first, int last, const char* buffer);

/** [30] Reads records first..last of file 48, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API mermr(int mode, int scale, int first, int last, char* buffer);

/** [31] Clears the 32 records of file 48 from a built-in line, one write per
 * record: every field 0, the last one 99 when flag is not 0 (record byte 20
 * 0x99). Stops at the first record that fails and returns its code; the
 * records before it stay cleared. 11116 when scale is outside 0-99 (the line
 * carries two digits): nothing is sent.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param flag not 0: the last field of each record is 99
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API clrmerm(int mode, int scale, int flag);

/** [32] Reads records first..last of file 46, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API cmdr(int mode, int scale, int first, int last, char* buffer);

/** [33] Clears the 32 records of file 46 as clrmerm does file 48.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param flag not 0: the last field of each record is 99
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API clrcmd(int mode, int scale, int flag);


/** [34] Reads the file-99 configuration record that type selects (0: file 27,
 * 1: 26, 2: 37, other: 27). Through a gateway box (device type 0) it goes as
 * an ordinary read request of that file.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param type selects the record: 0 file 27, 1 file 26, 2 file 37, any other file 27
 * @param buffer receives the record's text lines (CR LF each), then a NUL
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API cfgmr(int mode, int scale, int type, char* buffer);

/** [35] Writes it (records 0..1).
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param type selects the record as for cfgmr
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API cfgmw(int mode, int scale, int type, const char* buffer);

/** [36] Reads file 33; a last above 3 is taken as 3. 11116 when first or last
 * is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535; above 3 taken as 3)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API ivar(int mode, int scale, int first, int last, char* buffer);


/** [37] Writes file 33, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API ivaw(int mode, int scale, int first, int last, const char* buffer);

/** [38] Clears record 0 of file 30 (totals) from a built-in line. 11116 when
 * scale is outside 0-99 (the line carries two digits): nothing is sent.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API clrvnx(int mode, int scale);

/** [39] Reads records first..last of file 36, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API tcadr(int mode, int scale, int first, int last, char* buffer);


/** [40] Writes file 36, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API tcadw(int mode, int scale, int first, int last, const char* buffer);

/** [41] Reads records first..last of file 51, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API tlotr(int mode, int scale, int first, int last, char* buffer);


/** [42] Writes file 51, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API tlotw(int mode, int scale, int first, int last, const char* buffer);

/** [43] Reads records first..last of file 52, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API cor(int mode, int scale, int first, int last, char* buffer);


/** [44] Writes file 52, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API cow(int mode, int scale, int first, int last, const char* buffer);

/** [45] Reads file 53 (type 1), 55 (type 2), 56 (type 3) or 54 (other types).
 * 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @param type selects the file: 1 file 53, 2 file 55, 3 file 56, any other file 54
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API bobr(int mode, int scale, int first, int last, char* buffer, int type);

/** [46] Writes the file that type selects, as bobr. 11116 when first or last
 * is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @param type selects the file as for bobr
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API bobw(int mode, int scale, int first, int last, const char* buffer, int type);

/** [47] Special command: blocks the scale. Through a gateway box it is done
 * only on the box's answer naming the command and the scale: an answer of
 * another command (come late) is passed over, a NAK is a refusal (8 at the
 * fourth), a fourth answer for another scale gives 17.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API bloq(int mode, int scale);


/** [48] Special command: clears totals as value selects, followed by a
 * confirming frame. 8 when the confirming frame cannot be written. The value
 * travels in one byte: outside 0-255 it is refused with 11116, nothing sent.
 * Through a gateway box the answer is judged as for bloq and the value
 * travels as one digit: outside 0-7 it is refused with 11116, nothing sent
 * (it would reach the box as another value and clear other totals).
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param value the totals to clear: 0-255 (0-7 through a gateway box)
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale or value outside what the request carries (see above); nothing sent
 */
int VANDDLL_API clrgt(int mode, int scale, int value);

/** [49] Stores port, baud index (0-14), parity index (0 none, 1 even, 2 odd, 3
 * mark, 4 space), data bits less four, stop bits index (0 one, 1 one and a
 * half, 2 two), option and device type (0 gateway, 1 Direct, 2 Direct Scale-
 * Converter; any other value runs the Direct flows as 1 does), then opens the
 * port as iniport. With device type 0 every
 * command goes through the gateway box's frames: a read or write through it
 * ends with 0, 3 (no answer within the time-outs), 4, 6 (a fourth record frame
 * with wrong check digits), 8 (a fourth NAK: of a read, or of one frame of a
 * write, a special command or a label frame), 9 (the exchange could not be
 * set up), 17 (a fourth record line naming another scale; each one is asked
 * for again) or 18 (a fourth record past the range, each before it dropped;
 * a write frame answered twice a fourth time); records read before a failure
 * stay in the buffer, each line with its CR LF however short the box made
 * it; a label or logo text too long for one frame is refused with 25, and a
 * write line too long for its record frame ends the write (with the box's
 * end frame) with 25 too, as on a Direct link. A
 * write line counts as sent only on the box's one answer to its own frame:
 * an ACK that comes twice or in a run may be the late answer of an earlier
 * frame, so the frame goes again. The values are stored before the
 * port is opened and kept even when opening fails (a later iniport opens with
 * them). Indexes outside their tables are refused with 4 when the port is
 * opened.
 *
 * @param port the serial port: 0 for COM1, 1 for COM2, ...
 * @param baud the line speed's index, 0-14
 * @param parity 0 none, 1 even, 2 odd, 3 mark, 4 space
 * @param dataBits the data bits less four
 * @param stopBits 0 one, 1 one and a half, 2 two
 * @param option kept with the settings; no operation reads it
 * @param deviceType 0 gateway box, 1 Direct, 2 Direct Scale-Converter
 * @retval 0 opened
 * @retval 1 the port cannot be opened or prepared
 * @retval 3 the purge failed
 * @retval 4 an index outside its table, or the settings were refused
 * @retval 11112 the socket link is open
 */
int VANDDLL_API openport(int port, int baud, int parity, int dataBits, int stopBits, int option, int deviceType);

/** [50] Line test: reads configuration type 4 (cfg, mode T) of addresses 1,
 * 2, ... while below a limit that starts at 32 and becomes, for each scale
 * that answers, its scale count plus one. buffer receives one character per
 * address from 1 up to the limit less one, then one '0' for the next address
 * (not polled), then a NUL: 'M' for a scale kind of 80 or more, 'S' below, '0'
 * for no answer; a scale count of 0 from scale 1 gives its character alone.
 * No scale answering gives 32 '0'. A scale count above 31 counts as 31, so at
 * most 31 addresses are polled and buffer needs at most 33 bytes. Returns 0; 1
 * without a link; 11115 for a null buffer; 11113 for a gateway device (device
 * type 0) while the socket link is open, which no read could reach.
 * Each silent address costs a whole failed read, retries + 1 tries: on a
 * Direct link (timeout / 1000 + 1) seconds per try, as the time-out counts
 * whole seconds, so about 28 s with the defaults and about one second after
 * settimeouts(0, 0, -1); through a gateway box timeout milliseconds per try.
 *
 * @param buffer receives one character per address ('M', 'S', '0'), then a NUL: at most 33 bytes
 * @retval 0 the line was tested
 * @retval 1 no link is open
 * @retval 11115 buffer is null
 * @retval 11113 a gateway device while the socket link is open
 */
int VANDDLL_API ltest(char* buffer);

/** [51] Deletes PLU records first..last: each is written with 32 data bytes of
 * zeros. selector 0 or 90 deletes each record itself; 1 to 9 only that
 * sub-record; 91 to 99 the record and then its sub-records 1 to selector - 90.
 * 0 with nothing sent when first is above last; otherwise the first failing
 * write's code, the records before it staying deleted. 11116, nothing sent,
 * when scale is outside 0-99, first or last outside 0-65535, or the selector
 * is any other number: the delete line names a sub-record by one digit, and
 * such a selector would delete the record itself instead.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param selector 0 or 90 deletes each record, 1-9 only that sub-record, 91-99 the record and its
 *   sub-records 1 to selector - 90
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first, last or selector outside what the request carries (see above);
 *   nothing sent
 */
int VANDDLL_API delplu(int mode, int scale, int first, int last, int selector);


/** [52] Trace log switches: trace starts or stops the log writer; info, data
 * and errors choose the kinds of lines. Returns 0.
 *
 * @param trace not 0 starts the log writer, 0 stops it
 * @param info not 0: the information lines are logged
 * @param data not 0: the data lines are logged
 * @param errors not 0: the error lines are logged
 * @return 0, always
 */
int VANDDLL_API setdebug(int trace, int info, int data, int errors);

/** [53] Reads the EPROM record (file 63, sent as 200) in mode T from scale 0.
 *
 * @param buffer receives the record's text line (CR LF), then a NUL: 161 bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API epromr(char* buffer);

/** [54] Writes it, in mode T to scale 0.
 *
 * @param buffer the zero-terminated text line of the EPROM record
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API epromw(const char* buffer);

/** [55] Reads records first..last of file 49, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API epldr(int mode, int scale, int first, int last, char* buffer);


/** [56] Writes file 49, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API epldw(int mode, int scale, int first, int last, const char* buffer);


/** [57] Probes the gateway box on the serial port with ENQ, waiting 300 ms
 * for an ACK each time. 0 the box answered ACK; 2 the serial port is not
 * open; 3 no ACK after retries + 1 probes; 4 ended by the library's wridir
 * event; 9 the probe could not be set up; 11114 on the socket link.
 *
 * @retval 0 the box answered ACK
 * @retval 2 the serial port is not open
 * @retval 3 no ACK after retries + 1 probes
 * @retval 4 ended by the library's wridir event
 * @retval 9 the probe could not be set up
 * @retval 11114 on the socket link
 */
int VANDDLL_API ifack(void);

/** [58] Reads records first..last of file 54, one text line per record. 11116
 * when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer receives one text line per record (CR LF each), then a NUL: (records x 160) + 1
 *   bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API racr(int mode, int scale, int first, int last, char* buffer);


/** [59] Writes file 54, one record per text line of buffer (records
 * first..last only). 11116 when first or last is outside 0-65535.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param first the first record of the range (0-65535; either order with last)
 * @param last the last record of the range (0-65535)
 * @param buffer the zero-terminated text lines to write, each as a read gives it
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale, first or last outside what the request carries (see above); nothing sent
 * @retval 25 a line of 124 bytes or more (line end included); the command stops there
 * @retval 11119 a line ends before its record's last field; the command stops there
 * @retval 11121 a field of a line does not fit its kind or width; the command stops there
 */
int VANDDLL_API racw(int mode, int scale, int first, int last, const char* buffer);


/** [60] Reads the logo (file 38, records 47 down to 0) into a bitmap file at
 * path, or logor.bmp in the current directory when path is null or empty: 192
 * x 48 pixels, 1 bit per pixel, 1214 bytes, record 47 the first row stored
 * (the bottom one). Complete or not at all (see Files above). 10 when the
 * path takes no file or the file cannot be created (both found before the
 * first record is read), or it cannot be written; 27 a gateway box's record
 * line without its 48 hexadecimal digits; otherwise the code of the first
 * failed read.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param path the bitmap file to write; null or empty for logor.bmp in the current directory
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API logor(int mode, int scale, const char* path);


/** [61] Writes the logo from a bitmap file as logor writes it: exactly 192 x
 * 48 pixels, one plane of 1 bit per pixel, uncompressed, rows stored bottom
 * row first; the first row goes to record 47, a black pixel as a set bit on
 * the scale. Which pixel value is black the palette says, each entry by its
 * brightness (darker than the middle grey is black), so a palette of white
 * then black, or of two colours, is honoured; entries it lacks are black then
 * white, as logor writes them. The file size field is not looked at; bytes
 * after the last row are ignored. 10, nothing sent,
 * when path is null or empty, the file cannot be opened, does not start with
 * BM, or has another geometry: another width or depth, compression, fewer
 * rows (a short bitmap is refused, never padded) or more, rows stored top row
 * first, a pixel offset inside the headers or past the end of the file, or
 * pixel rows cut short. Otherwise the code of the first failed write; the
 * rows before it stay on the scale. Through a gateway box each row travels as
 * 48 hexadecimal digits.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param path the bitmap file to read: 192 x 48 pixels, 1 bit per pixel
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API logow(int mode, int scale, const char* path);

/** [62] Reads the format picture (file 39, records 255 down to 0) into a
 * bitmap file as logor does the logo: 192 x 256 pixels, 6206 bytes, formr.bmp
 * when path is null or empty.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param path the bitmap file to write; null or empty for formr.bmp in the current directory
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API formr(int mode, int scale, const char* path);

/** [63] Writes the format picture from a bitmap file of 192 x 256 pixels, with
 * the rules and results of logow; the first row goes to record 255. Through a
 * gateway box the hundreds of each row's record travel as the extra value.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param path the bitmap file to read: 192 x 256 pixels, 1 bit per pixel
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 */
int VANDDLL_API formw(int mode, int scale, const char* path);


/** [64] Sets the scale password from buffer, which must hold exactly six
 * decimal digits and nothing more: 11117 otherwise, 11115 when it is null;
 * nothing is sent. The password never appears in clear in the trace log.
 * Through a gateway box scale must be 0 to 10, the scales the box's password
 * frame names (0 is every scale of the box): 11116 otherwise, nothing sent;
 * the answer is judged as for bloq.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param buffer the password: exactly six decimal digits, zero-terminated
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 * @retval 11117 the password is not six decimal digits; nothing sent
 */
int VANDDLL_API pass(int mode, int scale, const char* buffer);

/** [65] Writes label number label (0-9) from a label file: its length n (the
 * first two bytes, big-endian, the whole label: 29 to 1024) and a count (the
 * next two, 1 to 10) start it. Records 0, 1, ... of 32 bytes are sent with
 * the label number as selector, the last one filled up with 0xFF; bytes of the
 * file after its length are not sent. The file is read and checked whole
 * first, nothing being sent on any of: 24 no path; 2 the file cannot be
 * opened; 21 length 28 or less, or its second byte 0xFF; 22 length above
 * 1024; 20 the count's second byte 0xFF, byte 25 or 27 0xFF, or the file ends
 * within its first 28 bytes or before its length; 18 count 0 or above 10; 19
 * the file cannot be rewound; 32 a read error. 11116 when label is outside
 * 0-9 (the labels a scale holds), or is not 0 through a gateway box: the
 * box's label frames name no label. Otherwise the code of the first failed write.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @param path the label file to read
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale or label outside what the request carries (see above); nothing sent
 */
int VANDDLL_API labelw(int mode, int scale, int label, const char* path);

/** [66] Erases label number label. 11116 when label is outside 0-9 (the
 * labels a scale holds).
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale or label outside what the request carries (see above); nothing sent
 */
int VANDDLL_API label_er(int mode, int scale, int label);

/** [67] Reads label number label (0-9) into a file of the label's length
 * (record 0's first two bytes, big-endian), from records 0, 1, ... of 32 bytes.
 * Complete or not at all (see Files above): 24 no path; 23 the path takes
 * no file or the file cannot be created (found before the first record is
 * read); 100 the length is 0 or above 1024; 21 it is 28 or less; 32 the
 * file cannot be written or put in place; 27 a gateway box's answer without
 * its 64 hexadecimal digits; 11116 as labelw; otherwise the code of the
 * failed read.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param label the label number, 0-9
 * @param path the label file to write
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale or label outside what the request carries (see above); nothing sent
 */
int VANDDLL_API labelr(int mode, int scale, int label, const char* path);

/** [68] Sets the device type to Direct, then opens a UDP link to the scale at
 * address (dotted IPv4 text only) and remotePort; localPort is only traced. 0
 * open; 11111 already open; 11112 the serial port is open; -1 the address is
 * not plain dotted IPv4 (four decimal parts 0-255 without leading zeros,
 * nothing else) or the connect failed; other: a socket error code. 11116 when
 * remotePort is outside 1-65535: no socket is made and the device type stays
 * as it was. The trace names this computer's address, or 127.0.0.1 when the
 * host name does not resolve.
 *
 * @param address the scale's address as dotted IPv4 text
 * @param localPort only traced
 * @param remotePort the scale's UDP port, 1-65535
 * @retval 0 open
 * @retval 11111 the socket link is already open
 * @retval 11112 the serial port is open
 * @retval 11116 remotePort outside 1-65535
 * @retval -1 the address is not dotted IPv4 or the connect failed
 * @return otherwise a socket error code
 */
int VANDDLL_API opensocket(const char* address, int localPort, int remotePort);


/** [69] Closes the UDP link. 0 closed or nothing open; other: a socket error
 * code.
 *
 * @retval 0 closed, or nothing was open
 * @return otherwise a socket error code
 */
int VANDDLL_API closesockets(void);

/** [70] Reads record 0 of file 45 (the scale version).
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param buffer receives the record's text line (CR LF), then a NUL: 161 bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API versiobal(int mode, int scale, char* buffer);


/** [71] Each argument above -1 replaces a setting. timeout: the reply time-out
 * in milliseconds, counted in whole seconds (the silence must last longer
 * than the whole seconds of timeout: 6000 waits about 7 s, anything below
 * 1000 about 1 s). retries: on the serial port, how many times the request is
 * repeated after a time-out, so that the time-out after the last repeat ends
 * the exchange with 3; on the UDP link, the number of time-outs that ends the
 * exchange with 3 (0: the first one does). numM: the number of scales the
 * line analysis polls. Returns 1.
 *
 * @param timeout the reply time-out in milliseconds, counted in whole seconds; -1 keeps it
 * @param retries the repeats after a time-out (serial) or the time-outs that end an exchange
 *   (UDP); -1 keeps it
 * @param numM the number of scales the line analysis polls; -1 keeps it
 * @return 1, always
 */
int VANDDLL_API settimeouts(int timeout, int retries, int numM);


/** [72] values points to four values: time-out, retries, scales polled, a
 * fourth kept value; -1 keeps a setting. Returns 0, or 11115 when values is
 * null. The values mean what they mean for settimeouts.
 *
 * @param values four values: time-out, retries, scales polled and a fourth kept value; -1 keeps
 *   one
 * @retval 0 stored
 * @retval 11115 values is null
 */
int VANDDLL_API setparams(const int* values);


/** [73] Reads record 0 of file 57; the third and fourth arguments are not
 * used. The line carries the reply header and data as hexadecimal pairs.
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param unused1 not used
 * @param unused2 not used
 * @param buffer receives the record's text line (CR LF), then a NUL: 161 bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API FDebug(int mode, int scale, int unused1, int unused2, char* buffer);

/** [74] Reads record 0 of file 21 (the display).
 *
 * @param mode 'S' or 'T': how the scale is addressed (see Common arguments)
 * @param scale the scale: 0-127 in mode 'S', 0-255 in mode 'T', 0-99 through a gateway box
 * @param buffer receives the record's text line (CR LF), then a NUL: 161 bytes suffice
 * @return 0 on success, else a code of the list above (vanddll_result_text() gives it in words)
 * @retval 0 success
 * @retval 1 no link is open
 * @retval 11116 scale outside what the request carries (see above); nothing sent
 * @retval 11115 buffer is null; nothing sent
 */
int VANDDLL_API Displayr(int mode, int scale, char* buffer);


/** [75] Pulse sequence on the serial port control lines. 0 sent; 2 port not
 * open; 11114 on the socket link.
 *
 * @param unused not used
 * @retval 0 sent
 * @retval 2 the port is not open
 * @retval 11114 on the socket link
 */
int VANDDLL_API Clau(int unused);


/** [100] Line analysis. Returns 1 without a link and 11115 when a buffer is
 * null, before anything is sent or written.
 *
 * sEntries receives ten lines, d = 0 to 9: "S<d>>L<line>p5" when S entry d
 * was found on a line, else "S<d>>L?p?", each with CR LF (111 bytes with the
 * NUL). scaleKinds receives one character per scale number k, from k = 0
 * (always '0'): 'M' (scale kind 80 or more), 'S' (below 80) or '0' (no answer
 * or not polled). scaleInfo receives, for each scale whose reads succeeded,
 * "T <nn> " and ten fields separated by blanks: the name (file 11 bytes 0-14,
 * up to a zero byte), file 11 byte 18 in four decimal digits, file 25 bytes 0,
 * 1 and 4 in two decimal digits each, file 25 bytes 8-9 and byte 12 as hex,
 * the scale kind, file 3 bytes 23-25 as hex, and a last number in four
 * decimal digits, then CR LF (up to about 70 bytes per scale). A decimal field
 * longer than its width is written whole.
 *
 * Direct devices (device type 1 or 2) poll addresses 1 to N with
 * configuration reads (cfg, mode T) of types 4, 0 and 2: N is numM
 * (settimeouts; 0 means 32) and, on device type 1, becomes the scale count of
 * each scale that answers; N is at most 32 (numM and counts above 32 count as
 * 32). A scale kind 80 + d marks S entry d (line 0); kinds of 90 and more mark
 * none. scaleKinds holds k = 0 to N (device type 2: to the last address that
 * answered plus one): at most 35 bytes. A scale whose type-4 and type-0 reads
 * answered gets its line; when its type-2 read fails, the fields from file 25
 * show zeros. Returns 0.
 *
 * Gateway boxes (device type 0) are first asked for their line layout: its
 * text lists, for each of the four gateway lines, the scales 1 to 9 on it and
 * the S entries on it (such as "L1:12 s3p1", CR LF, "L2:4 ", CR LF, EOT).
 * When that fails, its result is returned and no buffer is written (11114
 * while the socket link is open). Each line
 * is then selected (1, 11, 21, 31) and the scales k it lists are read: the
 * scale is numbered k on the first line, k + 9 on the second, k + 18 on the
 * third and k + 28 on the fourth (29 to 37, the numbers that reach the fourth
 * line through the box); only numbers up to 31 appear in scaleKinds, which
 * always holds 32 characters. A line whose selection fails is not read. The
 * layout text is read up to its EOT or its 123rd character; a line that does
 * not begin with "L<c>:", whose scale digits do not end with a blank or the
 * line end within ten characters, or a fifth line ends the reading (what came
 * before it is used). scaleInfo is emptied first. Returns the result of the
 * last line selection or read.
 *
 * A survey lasts as long as its silent addresses make it: see ltest.
 *
 * @param sEntries receives the ten S entry lines: 111 bytes with the NUL
 * @param scaleKinds receives one character per scale number, then a NUL: at most 35 bytes
 * @param scaleInfo receives one line per scale that answered, about 70 bytes each
 * @retval 0 surveyed (Direct devices)
 * @retval 1 no link is open
 * @retval 11115 a buffer is null
 * @return through a gateway box the result of the layout read or of the last line selection or
 *   read
 */
int VANDDLL_API analin(char* sEntries, char* scaleKinds, char* scaleInfo);

#ifdef __cplusplus
}
#endif

#endif /* VANDDLL_H */
