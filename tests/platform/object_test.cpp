#include <gtest/gtest.h>

#include "platform/component.h"
#include "platform/engine.h"

namespace slots {
namespace {

TEST(ObjectSmoke, CreateAndDestroy) {
  Engine engine;
  ObjectRef o = GameObject::Create("a");
  ASSERT_TRUE(o);
  Destroy(o);
  engine.Step();
  EXPECT_FALSE(o);
}

}  // namespace
}  // namespace slots
