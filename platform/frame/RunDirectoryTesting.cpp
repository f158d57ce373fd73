/*
 * Gives tests their entry for replacing the run directory, forwarded to
 * detail::OverrideRunDirectory.
 */
#include "platform/frame/RunDirectoryTesting.h"

#include "platform/frame/RunDirectory.h"

namespace frame {

void SetRunDirectoryForTesting(const Text& directory) { detail::OverrideRunDirectory(directory); }

}  // namespace frame
