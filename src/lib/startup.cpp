#include "lib/app_main.hpp"

namespace brimor {

// The start-up duties plug in here: legacy data migration, the start-up log lines and the
// clean-up of stale sign-in state, in that order, each returning its first error text.
Status run_startup_duties(AppHandle& /*app*/) { return {}; }

}  // namespace brimor
