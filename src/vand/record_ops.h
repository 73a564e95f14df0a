// SPDX-License-Identifier: MIT
// The record transfers of the catalogue by name: what each one runs on the
// application object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/operation_shapes.h"

class CScaleLinkApp;

struct RecordCall {
    int32_t mode;
    int32_t scale;
    int32_t first;
    int32_t last;
    int32_t extra;
    char* buffer;
};

struct RecordOp {
    const char* name;
    bool write;
    int32_t (*run)(CScaleLinkApp& app, const RecordCall& call);
    // The file, record length and layout its lines have for that extra value.
    OperationShape (*shape)(int32_t extra);
};

// The operation of that name, or null.
const RecordOp* FindRecordOp(const char* name);
