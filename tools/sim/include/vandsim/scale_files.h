// SPDX-License-Identifier: MIT
// The numbered files of the simulated scale: how many data bytes a record of
// each file holds and how many records the file has.
#pragma once

#include <vector>

namespace vandsim {

struct FileInfo {
    unsigned file;      // file number as the requests carry it (200 for the EPROM area)
    unsigned dataSize;  // data bytes of one record, behind the 7 header bytes
    unsigned capacity;  // records 0 to capacity - 1 exist
};

// nullptr for a file that the scale does not have.
const FileInfo* findFile(unsigned file);
const std::vector<FileInfo>& fileCatalogue();

}  // namespace vandsim
