#include "core/link_settings.h"

CLinkSettings::CLinkSettings() = default;

plat::Lock& rxLock() {
    static plat::Lock lock;
    return lock;
}
