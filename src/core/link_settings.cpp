// SPDX-License-Identifier: MIT
#include "core/link_settings.h"

CLinkSettings LinkSettings;
