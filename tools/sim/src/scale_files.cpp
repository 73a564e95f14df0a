// SPDX-License-Identifier: MIT
#include "vandsim/scale_files.h"

namespace vandsim {

// Record sizes follow the requests that the library sends: a write request of
// record length L carries L - 7 data bytes. Where the library reads a file with
// several lengths, the record holds the longest; configuration files are read
// with length 43. File 8 gets one byte more than its nominal 16, because its
// read layout takes a field that reaches one byte further.
const std::vector<FileInfo>& fileCatalogue() {
    static const std::vector<FileInfo> files = {
        {0, 24, 1000},   {1, 32, 10000},  {2, 26, 1000},  {3, 36, 10},    {4, 2, 1000},
        {7, 36, 1000},   {8, 17, 1000},   {9, 11, 1000},  {10, 11, 1000}, {11, 36, 10},
        {20, 9, 1},      {21, 24, 1},     {24, 36, 10},   {25, 36, 10},   {26, 36, 10},
        {27, 36, 10},    {28, 24, 1000},  {30, 39, 1000}, {31, 18, 1000}, {33, 2, 4},
        {34, 24, 1000},  {35, 24, 1000},  {36, 24, 1000}, {37, 36, 10},   {38, 24, 48},
        {39, 24, 256},   {40, 36, 1000},  {42, 36, 10},   {45, 24, 1},    {46, 14, 1000},
        {47, 32, 32},    {48, 14, 1000},  {49, 4, 1000},  {50, 36, 1000}, {51, 36, 1000},
        {52, 36, 1000},  {53, 24, 1000},  {54, 24, 1000}, {55, 24, 1000}, {56, 24, 1000},
        {57, 24, 1},     {200, 36, 1},
    };
    return files;
}

const FileInfo* findFile(unsigned file) {
    for (const FileInfo& info : fileCatalogue())
        if (info.file == file) return &info;
    return nullptr;
}

}  // namespace vandsim
