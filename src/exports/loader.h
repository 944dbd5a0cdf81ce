// The library's load and unload handling (loader.cpp).
#pragma once

namespace orvanel {

// Makes sure that process exit is told apart from unloading the library, so
// that exit leaves the tessellators alone (threads may still use them) while
// an unload destroys them. Called before the first tessellator is made; cheap
// after the first call.
void WatchForProcessExit();

}  // namespace orvanel
