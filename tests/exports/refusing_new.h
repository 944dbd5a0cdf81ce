// Global allocation functions that can be told to refuse: this program
// replaces operator new and delete so that the registry's containers (which
// use the standard allocator, not the engine's hooks) can run out of memory
// on demand.
#pragma once

namespace orvanel::exportstest {

// While on, every operator new throws std::bad_alloc.
void RefuseNew(bool refuse);

}  // namespace orvanel::exportstest
