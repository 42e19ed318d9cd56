// The recovery commands of the Windows build. Recovery copies are not kept there yet (the
// store's locking and instance ids are POSIX ones): writing and removing a copy do nothing,
// and there is never a copy to take, so the page's recovery workflow runs and offers nothing.

#include "native/recovery/recovery_store.hpp"

namespace veltrin {

Result<Nothing> write_recovery(const std::string& /*path*/, const std::string& /*content*/) {
    return Nothing{};
}

Result<Nothing> remove_recovery() { return Nothing{}; }

Result<nlohmann::json> take_recovery() { return nlohmann::json(nullptr); }

Result<Nothing> discard_recovery(const std::string& id) { return fail("no recovery copy " + id); }

void release_recovery_at_exit() {}

}  // namespace veltrin
