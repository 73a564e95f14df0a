#include "core/link_settings.h"

CLinkSettings LinkSettings;
