/*
 * Function-local statics give each flag a single instance, created on first call and independent
 * of static initialisation order across files.
 */
#include "base/AbortFlag.h"

namespace tobrix {

std::atomic<bool>& app_AbortFlag() {
    static std::atomic<bool> flag{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "the abort flag is set from a signal handler");
    return flag;
}

std::atomic<bool>& app_StopFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace tobrix
