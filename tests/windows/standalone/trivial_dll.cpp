// A trivial C++ DLL linked the way Orvanel.dll is (static C++ runtime, posix
// thread model): its load/unload cycles give the figure of the runtime and
// the loader alone, against which dll_lifecycle measures Orvanel.dll.
#include <string>
#include <vector>

extern "C" __declspec(dllexport) int TrivialWork(int n) {
  std::vector<int> numbers(static_cast<size_t>(n), 1);
  std::string text(static_cast<size_t>(n), 'x');
  return static_cast<int>(numbers.size() + text.size());
}
