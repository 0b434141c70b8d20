/*
 * Holds one process-wide step table; the reset replaces it with empty entries.
 */
#include "app/ServiceSeams.h"

namespace tobrix {

ServiceSeams& app_Seams() {
    static ServiceSeams seams;
    return seams;
}

void app_ResetSeams() { app_Seams() = ServiceSeams{}; }

}  // namespace tobrix
