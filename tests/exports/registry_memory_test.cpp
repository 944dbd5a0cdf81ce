// The registry's own memory running out (see refusing_new.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tesselator.h"
#include "exports/registry.h"
#include "orvanel.h"
#include "refusing_new.h"

namespace orvanel {
namespace {

std::string LastError() {
  const char* message = GetLastTesselatorError();
  return message == nullptr ? std::string("(none)") : std::string(message);
}

// No room for a handle: GetTesselator fails with -1 and "bad allocation",
// keeps the tessellator it had taken for the next call, and leaves the
// mutex free.
TEST(RegistryMemory, GetTesselatorWithoutMemory) {
  const TesselatorHandle h = GetTesselator();
  ASSERT_GE(h, 0);
  Tesselator* tess = LookupTesselator(h);
  ReleaseTesselator(h);  // now on top of the idle stack

  exportstest::RefuseNew(true);
  const TesselatorHandle failed = GetTesselator();
  exportstest::RefuseNew(false);
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(LastError(), "bad allocation");

  const TesselatorHandle again = GetTesselator();
  ASSERT_GE(again, 0);
  EXPECT_EQ(GetLastTesselatorError(), nullptr);
  EXPECT_EQ(LookupTesselator(again), tess) << "the tessellator taken by the failed call is not lost";
  ReleaseTesselator(again);
  EXPECT_EQ(GetLastTesselatorError(), nullptr);
}

// No room on the idle stack: ReleaseTesselator fails with "bad allocation"
// and the handle stays valid and releasable later. Holding more handles than
// the stack has room for forces it to grow while they go back; its room is
// below twice the most it ever held (a repeated run holds more each time).
TEST(RegistryMemory, ReleaseWithoutMemoryKeepsHandle) {
  static int mostHeld = 150;
  const int Count = 2 * mostHeld + 1;
  mostHeld = Count;
  std::vector<TesselatorHandle> handles;
  for (int i = 0; i < Count; ++i) {
    handles.push_back(GetTesselator());
    ASSERT_GE(handles.back(), 0);
  }
  TesselatorHandle refused = -1;
  std::string message;
  exportstest::RefuseNew(true);
  for (TesselatorHandle& h : handles) {
    ReleaseTesselator(h);
    if (GetLastTesselatorError() != nullptr) {
      refused = h;
      break;
    }
    h = -1;
  }
  exportstest::RefuseNew(false);
  if (refused >= 0) message = LastError();

  ASSERT_GE(refused, 0) << "the idle stack never had to grow";
  EXPECT_EQ(message, "bad allocation");
  GetVertexCount(refused);
  EXPECT_EQ(GetLastTesselatorError(), nullptr) << "the refused handle is still filed";
  for (TesselatorHandle h : handles) {
    if (h < 0) continue;
    ReleaseTesselator(h);
    EXPECT_EQ(GetLastTesselatorError(), nullptr) << "handle " << h;
  }
}

}  // namespace
}  // namespace orvanel
