// Proves the provisioned ONNX Runtime loads and runs a model through our own build.
#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(OnnxRuntime, RunsTheValidFixture) {
  Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "test");
  Ort::SessionOptions opts;
  opts.SetIntraOpNumThreads(1);
  const std::string path = std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx";
  Ort::Session session(env, path.c_str(), opts);

  constexpr int64_t S = 1024;
  std::vector<float> input(3 * S * S, 0.0f);
  // Normalised red of 0.5 everywhere: the model undoes the normalisation of the red plane.
  const float red = (0.5f - 0.485f) / 0.229f;
  std::fill(input.begin(), input.begin() + S * S, red);
  std::array<int64_t, 4> shape{1, 3, S, S};
  auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  Ort::Value tensor =
      Ort::Value::CreateTensor<float>(mem, input.data(), input.size(), shape.data(), shape.size());
  const char* in_names[] = {"input_image"};
  const char* out_names[] = {"output_image"};
  auto out = session.Run(Ort::RunOptions{nullptr}, in_names, &tensor, 1, out_names, 1);
  ASSERT_EQ(out.size(), 1u);
  auto info = out[0].GetTensorTypeAndShapeInfo();
  EXPECT_EQ(info.GetShape(), (std::vector<int64_t>{1, 1, S, S}));
  const float* data = out[0].GetTensorData<float>();
  EXPECT_NEAR(data[0], 0.5f, 1e-6);
  EXPECT_NEAR(data[S * S - 1], 0.5f, 1e-6);
}

}  // namespace
