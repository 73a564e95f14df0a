// SPDX-License-Identifier: MIT
#include "export_help.h"

namespace {

// Answers help lookups from three constant tables: a line for an export, a line for an argument
// name whose meaning does not depend on the export, and a line for a pair of export and argument
// where it does. Both lookups scan from the top and compare names exactly, case included. They
// return pointers to string literals, which last as long as the program and must not be freed. The
// tables are written by hand beside the export table, so an export or argument added there gets no
// help text until a row is added here.
struct Meaning {
    const char* name;
    const char* text;
};

// The name is the key and the text is what help prints, so a row must spell the export with its
// exact case, as FDebug, Displayr and Clau show. Order matters only if a name occurred twice: the
// first row would hide the second. The file and record numbers in the texts are plain words, not
// taken from Signature::file, so a transfer that moves to another file needs its text changed here
// too.
const Meaning kExports[] = {
    {"iniport", "opens serial port COM<port+1> with the stored line settings"},
    {"closeport", "closes the serial port"},
    {"cfg", "reads the configuration record that type selects, as one text line"},
    {"car", "reads records first..last of file 0, one text line per record"},
    {"caw", "writes file 0 from text lines (records first..last only)"},
    {"famr", "reads records first..last of file 2, one text line per record"},
    {"famw", "writes file 2 from text lines (records first..last only)"},
    {"pldr", "reads records first..last of file 4, one text line per record"},
    {"pldw", "writes file 4 from text lines (records first..last only)"},
    {"acvnr", "reads records first..last of file 7, one text line per record"},
    {"acplr", "reads records first..last of file 8, one text line per record"},
    {"cdir", "reads records first..last of file 9, one text line per record"},
    {"chor", "reads records first..last of file 10, one text line per record"},
    {"relr", "reads record 0 of file 20"},
    {"relw", "writes record 0 of file 20 from the first text line"},
    {"plr", "reads PLU records first..last (file 1): name, price, code and flags, one line each"},
    {"plw", "writes PLU records (file 1) from text lines (records first..last only)"},
    {"cbr", "reads records first..last of file 28, one text line per record"},
    {"cbw", "writes file 28 from text lines (records first..last only)"},
    {"totvnxr", "reads the sales totals, records first..last of file 30"},
    {"opvnxr", "reads records first..last of file 31, one text line per record"},
    {"fimr", "reads records first..last of file 34, one text line per record"},
    {"fimw", "writes file 34 from text lines (records first..last only)"},
    {"vnr", "reads records first..last of file 35, one text line per record"},
    {"vnw", "writes file 35 from text lines (records first..last only)"},
    {"lotr", "reads records 0..first of file 40"},
    {"lotw", "writes file 40 from text lines (records first..last only)"},
    {"prplr", "reads records first..last of file 50, one text line per record"},
    {"prplw", "writes file 50 from text lines (records first..last only)"},
    {"mermr", "reads records first..last of file 48, one text line per record"},
    {"clrmerm", "clears the 32 records of file 48"},
    {"cmdr", "reads records first..last of file 46, one text line per record"},
    {"clrcmd", "clears the 32 records of file 46"},
    {"cfgmr", "reads the file-99 configuration record that type selects"},
    {"cfgmw", "writes the file-99 configuration record that type selects"},
    {"ivar", "reads records first..last of file 33 (at most to 3)"},
    {"ivaw", "writes file 33 from text lines (records first..last only)"},
    {"clrvnx", "clears the sales totals (record 0 of file 30)"},
    {"tcadr", "reads records first..last of file 36, one text line per record"},
    {"tcadw", "writes file 36 from text lines (records first..last only)"},
    {"tlotr", "reads records first..last of file 51, one text line per record"},
    {"tlotw", "writes file 51 from text lines (records first..last only)"},
    {"cor", "reads records first..last of file 52, one text line per record"},
    {"cow", "writes file 52 from text lines (records first..last only)"},
    {"bobr", "reads records first..last of the file that type selects (53, 55, 56 or 54)"},
    {"bobw", "writes the file that type selects from text lines, as bobr reads it"},
    {"bloq", "blocks the scale's keyboard"},
    {"clrgt", "clears the scale's totals of the kind value selects"},
    {"openport", "stores the serial line settings and the device type, then opens the port"},
    {"ltest", "quick line test: which addresses answer, as M (master), S (slave) or 0 (none)"},
    {"delplu", "deletes PLU records first..last (or their sub-records, as selector says)"},
    {"setdebug", "switches the trace log and chooses its kinds of lines"},
    {"epromr", "reads the EPROM record (file 63) of scale 0 in mode T"},
    {"epromw", "writes the EPROM record (file 63) of scale 0 in mode T"},
    {"epldr", "reads records first..last of file 49, one text line per record"},
    {"epldw", "writes file 49 from text lines (records first..last only)"},
    {"ifack", "probes the gateway box on the serial port: does it acknowledge?"},
    {"racr", "reads records first..last of file 54, one text line per record"},
    {"racw", "writes file 54 from text lines (records first..last only)"},
    {"logor", "reads the logo (192 x 48 pixels) into a bitmap file"},
    {"logow", "writes the logo from a bitmap file of 192 x 48 pixels"},
    {"formr", "reads the format picture (192 x 256 pixels) into a bitmap file"},
    {"formw", "writes the format picture from a bitmap file of 192 x 256 pixels"},
    {"pass", "sends the scale password"},
    {"labelw", "writes a label from a label file"},
    {"label_er", "erases a label"},
    {"labelr", "reads a label into a label file"},
    {"opensocket", "opens the UDP link to a scale"},
    {"closesockets", "closes the UDP link"},
    {"versiobal", "reads the scale's version (record 0 of file 45)"},
    {"settimeouts", "sets the reply time-out, the retries and the scales the survey polls"},
    {"setparams", "sets the time-out, retries and scales polled from four values"},
    {"FDebug", "reads record 0 of file 57: the reply header and data as hexadecimal pairs"},
    {"Displayr", "reads what the scale's display shows (record 0 of file 21)"},
    {"Clau", "sends the pulse sequence on the serial port's control lines"},
    {"analin", "surveys the line: which scales answer, their kinds and their information"},
};

// Meanings that hold whatever the export; an export's own come first.
const Meaning kArguments[] = {
    {"mode", "S or T: how the scale is addressed (T: replies must come from that scale)"},
    {"scale", "the scale's number: 0-127 in mode S, 0-255 in mode T, 0-99 through a gateway box"},
    {"first", "the first record of the range, 0-65535"},
    {"last", "the last record of the range, 0-65535"},
    {"label", "the label's number, 0-9"},
    {"flag", "not 0: the last field of each record is 99"},
    {"port", "the serial port: 0 for COM1, 1 for COM2, ..."},
    {"unused", "not used"},
    {"unused1", "not used"},
    {"unused2", "not used"},
    {"timeout", "the reply time-out in milliseconds (whole seconds count); -1 keeps it"},
    {"retries", "the repeats after a time-out; -1 keeps it"},
    {"numM", "the scales the line analysis polls; -1 keeps it"},
    {"trace", "1 switches the log on, 0 off"},
    {"info", "1: the information lines are logged"},
    {"data", "1: the data lines are logged"},
    {"errors", "1: the error lines are logged"},
    {"baud", "the line speed's index, 0-14"},
    {"parity", "0 none, 1 even, 2 odd, 3 mark, 4 space"},
    {"dataBits", "the data bits less four"},
    {"stopBits", "0 one, 1 one and a half, 2 two"},
    {"option", "kept with the settings; nothing reads it"},
    {"deviceType", "0 gateway box, 1 Direct, 2 Direct Scale-Converter"},
    {"address", "the scale's IPv4 address, dotted"},
    {"localPort", "only traced"},
    {"remotePort", "the scale's UDP port, 1-65535"},
    {"values", "time-out, retries, scales polled and a fourth value; -1 keeps one"},
    {"value", "the kind of totals to clear, 0-7"},
};

// A meaning tied to one export. Both names form the key, so one argument name can carry a
// different text for each export: type has one mapping for cfg, another for cfgmr and cfgmw, and a
// third for bobr and bobw.
struct ExportArgument {
    const char* exportName;
    const char* argument;
    const char* text;
};

// These rows are looked up before kArguments and so override it. That matters for lotr, whose
// first is the last record read and whose last is unused, while the general rows call them the two
// ends of a range. The names type, selector, buffer and path have no general row, so an export
// that takes one of them needs its row here. Selector 93 shows why the export counts: for plr it
// means sub-records 0..3 (93 - 90 = 3), for delplu the record itself and sub-records 1..3.
const ExportArgument kExportArguments[] = {
    {"cfg", "type", "1 file 24, 2 file 25, 3 file 26, 4 file 3, 5 file 42, other file 11"},
    {"cfgmr", "type", "0 file 27, 1 file 26, 2 file 37, other file 27"},
    {"cfgmw", "type", "0 file 27, 1 file 26, 2 file 37, other file 27"},
    {"bobr", "type", "1 file 53, 2 file 55, 3 file 56, other file 54"},
    {"bobw", "type", "1 file 53, 2 file 55, 3 file 56, other file 54"},
    {"plr", "selector", "below 90 sent with each request; 90 or more: sub-records 0..selector-90 of each"},
    {"delplu", "selector", "0 or 90 each record, 1-9 that sub-record, 91-99 the record and sub-records 1..selector-90"},
    {"lotr", "first", "the last record read: records 0..first"},
    {"lotr", "last", "not used"},
    {"pass", "buffer", "the password, six decimal digits"},
    {"relw", "buffer", "the text; only its first line is written"},
    {"logor", "path", "the bitmap file to write (logor.bmp when left out)"},
    {"formr", "path", "the bitmap file to write (formr.bmp when left out)"},
    {"logow", "path", "the bitmap file to send"},
    {"formw", "path", "the bitmap file to send"},
    {"labelr", "path", "the label file to write"},
    {"labelw", "path", "the label file to send"},
};

}  // namespace

// The comparison is between a std::string and a C string, so characters are compared and not
// pointers. "plr" stops at its own row; "PLR" matches none and runs through the whole table.
const char* ExportMeaning(const std::string& exportName) {
    for (const Meaning& m : kExports)
        if (exportName == m.name) return m.text;
    // Null marks a name without a row, so a caller has to test the result before printing it or
    // building a string from it.
    return nullptr;
}

// Looks for the pair first and for the bare argument name second. For lotr and "first" the pair
// row answers "records 0..first"; for car and "first" no pair matches, and the general row gives
// the start of the range. With the loops swapped, lotr would get the general text and its own row
// would be dead.
const char* ArgumentMeaning(const std::string& exportName, const std::string& argument) {
    for (const ExportArgument& a : kExportArguments)
        if (exportName == a.exportName && argument == a.argument) return a.text;
    // Reached when no pair matched. From here exportName plays no part, not even whether such an
    // export exists: "mode" gets the same text for a name that ExportMeaning does not know.
    for (const Meaning& m : kArguments)
        if (argument == m.name) return m.text;
    // Neither table has the argument. Asking for "buffer" with an export other than pass or relw
    // ends here, since those two pairs are its only rows.
    return nullptr;
}
