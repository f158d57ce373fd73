/*
 * Passes a test's batch runner on, unchanged, to detail::SetBatchRunner.
 */
#include "app/SelfUpdateTesting.h"

#include <utility>

#include "app/SelfUpdate.h"

void SetBatchRunnerForTesting(std::function<bool(const frame::Text& commandLine)> runner) {
  detail::SetBatchRunner(std::move(runner));
}
