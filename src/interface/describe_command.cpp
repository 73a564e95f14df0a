// SPDX-License-Identifier: MIT
// The one-line description of each command for the trace, and the mapping of
// the configuration operations onto the files the scale really keeps.
#include <cstdio>

#include "core/link_settings.h"
#include "interface/scale_comm.h"

namespace {

// Which numbers follow the mode in a description.
enum class Numbers { None, Scale, ScaleExtra, ScaleFirstLast, ScaleFirstLastExtra };

// Both texts are printf formats chosen at run time. Each needs one %s for the mode and then
// exactly as many %d as its Numbers value makes Write pass; ScaleExtra, for one, needs two.
// Numbers::None goes with a text without any placeholder.
struct FileText {
    int file;
    const char* readText;   // for 'P'
    Numbers readNumbers;
    const char* otherText;  // for every other letter; null: the read text
    Numbers otherNumbers;
};

// The rows are searched from the top, so their order is free, but a second row for the same file
// would never be reached. Where otherText is null, the last value of the row is not used.
const FileText kFileTexts[] = {
    {0, "CAR %s %d %d %d", Numbers::ScaleFirstLast, "CAW %s %d %d %d", Numbers::ScaleFirstLast},
    {1, "PLR %s %d %d %d %d", Numbers::ScaleFirstLastExtra, "PLW %s %d %d %d", Numbers::ScaleFirstLast},
    {2, "FAMR %s %d %d %d", Numbers::ScaleFirstLast, "FAMW %s %d %d %d", Numbers::ScaleFirstLast},
    {4, "PLDR %s %d %d %d", Numbers::ScaleFirstLast, "PLDW %s %d %d %d", Numbers::ScaleFirstLast},
    {7, "ACVNR %s %d %d %d", Numbers::ScaleFirstLast, nullptr, Numbers::ScaleFirstLast},
    {8, "ACPLR %s %d %d %d", Numbers::ScaleFirstLast, nullptr, Numbers::ScaleFirstLast},
    {9, "CDIR %s %d %d %d", Numbers::ScaleFirstLast, nullptr, Numbers::ScaleFirstLast},
    {10, "CHOR %s %d %d %d", Numbers::ScaleFirstLast, nullptr, Numbers::ScaleFirstLast},
    {20, "RELR %s %d", Numbers::Scale, "RELW %s %d", Numbers::Scale},
    {21, "DISPLAYR %s %d", Numbers::Scale, nullptr, Numbers::Scale},
    {28, "CBR %s %d %d %d", Numbers::ScaleFirstLast, "CBW %s %d %d %d", Numbers::ScaleFirstLast},
    {30, "TOTVNXR %s %d %d %d", Numbers::ScaleFirstLast, "CLRVNX %s %d", Numbers::Scale},
    {31, "OPVNXR %s %d %d %d", Numbers::ScaleFirstLast, nullptr, Numbers::ScaleFirstLast},
    {33, "IVAR %s %d %d %d", Numbers::ScaleFirstLast, "IVAW %s %d %d %d", Numbers::ScaleFirstLast},
    {34, "FIMR %s %d %d %d", Numbers::ScaleFirstLast, "FIMW %s %d %d %d", Numbers::ScaleFirstLast},
    {35, "VNR %s %d %d %d", Numbers::ScaleFirstLast, "VNW %s %d %d %d", Numbers::ScaleFirstLast},
    {36, "TCADR %s %d %d %d", Numbers::ScaleFirstLast, "TCADW %s %d %d %d", Numbers::ScaleFirstLast},
    {38, "LOGOR %s %d", Numbers::Scale, "LOGOW %s %d", Numbers::Scale},
    {39, "FORMR %s %d", Numbers::Scale, "FORMW %s %d", Numbers::Scale},
    {40, "LOTR %s %d %d %d", Numbers::ScaleFirstLast, "LOTW %s %d %d %d", Numbers::ScaleFirstLast},
    {45, "VERSIOBAL %s %d ", Numbers::Scale, nullptr, Numbers::Scale},
    {46, "CMDR %s %d %d %d", Numbers::ScaleFirstLast, "CLRCMD %s %d %d", Numbers::ScaleExtra},
    {47, "CMDR %s %d %d %d", Numbers::ScaleFirstLast, "CLRCMD %s %d %d", Numbers::ScaleExtra},
    {48, "MERMR %s %d %d %d", Numbers::ScaleFirstLast, "CLRMERM %s %d %d", Numbers::ScaleExtra},
    {49, "EPLDR %s %d %d %d", Numbers::ScaleFirstLast, "EPLDW %s %d %d %d", Numbers::ScaleFirstLast},
    {52, "COR %s %d %d %d", Numbers::ScaleFirstLast, "COW %s %d %d %d", Numbers::ScaleFirstLast},
    {53, "CATTR %s %d %d %d", Numbers::ScaleFirstLast, "CATW %s %d %d %d", Numbers::ScaleFirstLast},
    {54, "RACR %s %d %d %d", Numbers::ScaleFirstLast, "RACW %s %d %d %d", Numbers::ScaleFirstLast},
    {55, "SLAR %s %d %d %d", Numbers::ScaleFirstLast, "SLAW %s %d %d %d", Numbers::ScaleFirstLast},
    {56, "DESPR %s %d %d %d", Numbers::ScaleFirstLast, "DESPW %s %d %d %d", Numbers::ScaleFirstLast},
    {57, "FDEBUG %s %d %d %d", Numbers::ScaleFirstLast, nullptr, Numbers::ScaleFirstLast},
    {63, "EPROMR", Numbers::None, nullptr, Numbers::None},
    {99, "CFGMR %s %d %d", Numbers::ScaleExtra, "CFGMW %s %d %d", Numbers::ScaleExtra},
    {100, "CFG %s %d %d", Numbers::ScaleExtra, nullptr, Numbers::ScaleExtra},
};

// Gives a pointer into the static table, or null for a number without a row, such as 3.
const FileText* FindFileText(int file) {
    for (const FileText& t : kFileTexts)
        if (t.file == file) return &t;
    return nullptr;
}

// Stands in for file 99. Any type other than 1 and 2, zero and negative ones included, gives 27.
int ConfigurationMemoryFile(int type) {
    switch (type) {
        case 1: return 26;
        case 2: return 37;
        default: return 27;
    }
}

// Stands in for file 100, with its own numbering of types: type 1 is file 24 here but 26 in
// ConfigurationMemoryFile. Types outside 1 to 5 give 11.
int ConfigurationFile(int type) {
    switch (type) {
        case 1: return 24;
        case 2: return 25;
        case 3: return 26;
        case 4: return 3;
        case 5: return 42;
        default: return 11;
    }
}

// snprintf keeps a description within its area however large the numbers.
void Write(char* text, const char* format, Numbers numbers, const char* mode, const CScaleComm& c) {
    switch (numbers) {
        // The text is passed as an argument and not as the format, and mode is left out.
        case Numbers::None: std::snprintf(text, kDescriptionSize, "%s", format); break;
        case Numbers::Scale: std::snprintf(text, kDescriptionSize, format, mode, c.nScale); break;
        case Numbers::ScaleExtra:
            std::snprintf(text, kDescriptionSize, format, mode, c.nScale, c.nExtra);
            break;
        case Numbers::ScaleFirstLast:
            std::snprintf(text, kDescriptionSize, format, mode, c.nScale, c.nFirst, c.nLast);
            break;
        case Numbers::ScaleFirstLastExtra:
            std::snprintf(text, kDescriptionSize, format, mode, c.nScale, c.nFirst, c.nLast, c.nExtra);
            break;
    }
}

}  // namespace

// Fills text, which must have room for kDescriptionSize bytes, and for most commands szFile too.
// Files 63, 99 and 100 also get a new nFile that has no row in the table, so describing the same
// command a second time would give "N/A".
void CScaleComm::DescribeCommand(char* text) {
    // Every mode other than 'S' is shown as T.
    const char* mode = cMode == 'S' ? "S" : "T";

    // The letters 'j' and 'J' return before the file table is consulted, and leave nFile and
    // szFile as they were.
    if (cCmd == 'j') {
        std::snprintf(text, kDescriptionSize, "No Answer %s %d %d", mode, nScale, nExtra);
        return;
    }
    if (cCmd == 'J') {
        if (nFile != 79) {
            // For 'J' the extra number tells two commands apart: on scale 5 in mode T, 255 gives
            // "BLOQ T 5" while 0 gives "CLRGT T 5 0".
            if (nExtra == 255)
                std::snprintf(text, kDescriptionSize, "BLOQ %s %d", mode, nScale);
            else
                std::snprintf(text, kDescriptionSize, "CLRGT %s %d %d", mode, nScale, nExtra);
        } else {
            std::snprintf(text, kDescriptionSize, "PASS %s %d ", mode, nScale);
        }
        return;
    }
    // A gateway's label frames name their file as well: it must be the
    // label file, not whatever the command before left there.
    if (cCmd == 'W' && nFile == 47) {
        // File 47 also has a row in the table, with other texts, so the label letters have to be
        // caught before the lookup. Other letters with file 47 go on to that row.
        std::snprintf(text, kDescriptionSize, "LABELR %s %d %d ", mode, nScale, nSelector);
        std::snprintf(szFile, sizeof szFile, "47");
        return;
    }
    if (cCmd == 'X' && nFile == 47) {
        // Both formats take the same three arguments, so the flag changes only the word in front.
        std::snprintf(text, kDescriptionSize, g_bLabelErase ? "LABEL_ER %s %d %d " : "LABELW %s %d %d ",
                      mode, nScale, nSelector);
        std::snprintf(szFile, sizeof szFile, "47");
        return;
    }

    const FileText* row = (nFile >= 0 && nFile <= 100) ? FindFileText(nFile) : nullptr;
    if (row == nullptr) {
        // An unknown file does not end the method: szFile is still set from nFile below, so file
        // 27 is described as "N/A" and leaves "27".
        std::snprintf(text, kDescriptionSize, "N/A");
    } else {
        // The text follows the letter the operation gave, before any change below.
        const bool read = cCmd == 'P';
        // The row was found under the old number and stays in use, so only nFile and szFile see
        // the change. None of the new numbers is 63, 99 or 100, so one replacement cannot set off
        // another. File 100 with extra 4 is described as "CFG" with the scale and 4, then becomes
        // file 3 and leaves "03".
        if (nFile == 63) nFile = 200;
        if (nFile == 99) nFile = ConfigurationMemoryFile(nExtra);
        if (nFile == 100) nFile = ConfigurationFile(nExtra);
        // The text and its numbers must be picked by the same condition, because they can differ
        // within a row: file 30 takes three numbers when read and only the scale otherwise.
        const bool useRead = read || row->otherText == nullptr;
        Write(text, useRead ? row->readText : row->otherText,
              useRead ? row->readNumbers : row->otherNumbers, mode, *this);
    }

    // Only the text form becomes 22; nFile itself stays 1.
    if (nFile == 1)
        std::snprintf(szFile, sizeof szFile, "22");
    else
        std::snprintf(szFile, sizeof szFile, "%02d", nFile);
}
