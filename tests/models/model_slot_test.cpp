// The model slot on its own: empty, loaded, and poisoned by a fault under its lock. Uses
// slots of its own, never the process's.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "model_test_support.hpp"
#include "models/inference.hpp"
#include "models/model_slot.hpp"
#include "models/session_loader.hpp"

namespace quorv {
namespace {

using testing::model_fixture;

TEST(ModelSlot, EmptySlotRefusesWithoutRunningTheWork) {
  ModelSlot slot;
  EXPECT_FALSE(slot.holds_model());
  bool ran = false;
  auto r = slot.with_model([&](BiRefNetModel&) -> Result<int> {
    ran = true;
    return 1;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Session not initialized");
  EXPECT_FALSE(ran);
}

TEST(ModelSlot, AnErrorValueFromTheWorkDoesNotPoison) {
  ModelSlot slot;
  ASSERT_TRUE(load_birefnet_session(model_fixture("valid"), slot));
  auto r = slot.with_model([](BiRefNetModel&) -> Result<int> { return fail("bad output"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "bad output");
  EXPECT_TRUE(slot.holds_model());
}

// The window's main thread asks whether a model is loaded while a run infers under the lock.
TEST(ModelSlot, WhetherAModelIsHeldIsAnsweredDuringAnInference) {
  ModelSlot slot;
  ASSERT_TRUE(load_birefnet_session(model_fixture("valid"), slot));
  std::promise<void> inside;
  std::promise<void> release;
  auto inference = std::async(std::launch::async, [&] {
    return slot.with_model([&](BiRefNetModel&) -> Result<int> {
      inside.set_value();
      release.get_future().wait();
      return 1;
    });
  });
  inside.get_future().wait();
  auto asked = std::async(std::launch::async, [&] { return slot.holds_model(); });
  // A generous bound that only a wait for the lock would exceed; not a timing measure.
  const bool answered = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(answered) << "holds_model waited for the inference's lock";
  EXPECT_TRUE(asked.get());
  EXPECT_TRUE(inference.get());
}

TEST(ModelSlot, AFaultUnderTheLockPoisonsForGood) {
  ModelSlot slot;
  ASSERT_TRUE(load_birefnet_session(model_fixture("valid"), slot));
  EXPECT_THROW(
      slot.with_model([](BiRefNetModel&) -> Result<int> { throw std::runtime_error("fault"); }),
      std::runtime_error);

  EXPECT_FALSE(slot.holds_model());  // the model is still there, but unusable
  auto use = slot.with_model([](BiRefNetModel&) -> Result<int> { return 1; });
  ASSERT_FALSE(use);
  EXPECT_EQ(use.error(), "Mutex poisoned");

  auto load = load_birefnet_session(model_fixture("valid"), slot);
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error(), "Mutex poisoned");

  auto mask = infer_mask(Image::blank(4, 4, Layout::Rgb), slot);
  ASSERT_FALSE(mask);
  EXPECT_EQ(mask.error(), "Mutex poisoned");

  auto alpha = run_inference(Image::blank(4, 4, Layout::Rgb), slot);
  ASSERT_FALSE(alpha);
  EXPECT_EQ(alpha.error(), "模型未初始化，请先加载模型");
}

}  // namespace
}  // namespace quorv
