#include "core/link_settings.h"

CLinkSettings LinkSettings;

plat::Lock& rxLock() {
    // Never destroyed: the link object's destructor may still need it at unload.
    static plat::Lock* lock = new plat::Lock;
    return *lock;
}
