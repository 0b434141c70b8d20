/*
 * Holds the one reconcile runner installed at start-up and hands each reconcile command to it, or
 * reports that this build has none.
 */
#include "app/ReconcileCommand.h"

#include <utility>

namespace tobrix {

namespace {
// A function-local static, so the runner exists before anything installs or reads it.
ReconcileRunner& runner() {
    static ReconcileRunner r;
    return r;
}
}  // namespace

void app_SetReconcileRunner(ReconcileRunner r) { runner() = std::move(r); }

int app_RunReconcile(const ReconcileOptions& options, std::ostream& out, std::ostream& err) {
    if (!runner()) {
        err << "reconcile: the comparison of shop and ERP is not part of this build\n";
        return kReconcileNotCompared;
    }
    return runner()(options, out, err);
}

}  // namespace tobrix
