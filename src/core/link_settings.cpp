#include "core/link_settings.h"

CLinkSettings LinkSettings;

plat::Lock& rxLock() {
    // First used while the command engine is being built, so it outlives the
    // engine's destructor, which may still need it at unload.
    static plat::Lock lock;
    return lock;
}
