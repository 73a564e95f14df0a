// SPDX-License-Identifier: MIT
// The database's tables, versioned: each step brings the schema from one
// version to the next, run in order at start inside one transaction.
#pragma once

#include "db.h"

namespace vandd {

constexpr int kSchemaVersion = 2;
// Brings db to kSchemaVersion; throws when the file is of a newer version.
void Migrate(Db& db);

}  // namespace vandd
