#pragma once
// COM for the calling thread, around each use of an automation object; every
// ComInitialize needs its ComUninitialize on the same thread. Results are not examined.

namespace web {

void ComInitialize();
void ComUninitialize();

}  // namespace web
