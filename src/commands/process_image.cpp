#include "commands/process_image.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "commands/output_naming.hpp"
#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/mask_image.hpp"
#include "imaging/recent_pictures.hpp"
#include "models/inference.hpp"
#include "platform/app_handle.hpp"
#include "util/c_entry.hpp"
#include "util/console_line.hpp"
#include "util/debug_text.hpp"
#include "util/fs.hpp"
#include "util/huge_pages.hpp"
#include "util/temp_files.hpp"

namespace quorv {
namespace fs = std::filesystem;

namespace {

// Largest picture the target size may ask for (16-bit RGBA at 16384 x 16384): beyond it the
// canvas would not fit in memory anyway, and refusing early keeps the process alive. The page
// keeps its target sizes within the same 2^28 pixels (ui/src/lib/targetSize.ts).
constexpr uint64_t kMaxTargetBytes = 2ull << 30;

CompositeOptions composite_options(const MattingSettings& s) {
  CompositeOptions o;
  o.background = s.background_kind();
  o.bg_color = s.bgColor;
  o.target_width = s.targetWidth;
  o.target_height = s.targetHeight;
  o.maintain_aspect_ratio = s.maintainAspectRatio;
  return o;
}

bool target_too_large(const MattingSettings& s) {
  if (!s.targetWidth || !s.targetHeight) return false;
  // In double: the product of two 32-bit sides and 8 bytes can pass 2^64.
  return static_cast<double>(*s.targetWidth) * *s.targetHeight * 8.0 >
         static_cast<double>(kMaxTargetBytes);
}

struct Encoded {
  Result<std::vector<uint8_t>> bytes;
  std::string_view error_prefix;
};

Encoded encode_output(const Image& final_image, std::string_view ext, const MattingSettings& s,
                      const CompositeOptions& options) {
  if (ext == "jpg") {
    const int quality = static_cast<int>(std::clamp<uint32_t>(s.quality, 10, 100));
    Image flat = apply_background(final_image, options);
    flat.icc = final_image.icc;
    return {encode_jpeg(flat, quality), "Failed to save JPEG: "};
  }
  if (ext == "webp") return {encode_webp_lossless(final_image), "Failed to save WebP: "};
  return {encode_png(final_image, PngCompression::Best), "Failed to save PNG: "};
}

std::string settings_line(const MattingSettings& s) {
  return "[process_image] bg_type=" + s.bgType + ", bg_color=" + debug_optional(s.bgColor) +
         ", output_format=" + s.outputFormat + ", quality=" + std::to_string(s.quality);
}

// Steps after inference, on the blocking pool: they end in file writes. The preview's samples
// are kept in `recent` for the page's request that follows the reply.
Result<ProcessResult> composite_and_write(Image image, const AlphaMask& mask,
                                          const ProcessParams& params, const fs::path& out_dir,
                                          std::chrono::steady_clock::time_point start,
                                          RecentPictures& recent) {
  const MattingSettings& s = params.settings;
  auto mask_url = mask_to_data_url(mask);
  if (!mask_url) return std::move(mask_url).take_error();

  if (target_too_large(s)) {
    return fail("Failed to resize image: target size " + std::to_string(*s.targetWidth) + "x" +
                std::to_string(*s.targetHeight) + " is too large");
  }
  const CompositeOptions options = composite_options(s);
  std::vector<uint8_t> icc = std::move(image.icc);
  Image final_image = resize_to_target(apply_mask_alpha(image, mask, s.mask_mode()), options);
  final_image.icc = icc;
  image = Image{};  // the decoded photo is no longer needed

  const std::string_view ext = output_extension(s.outputFormat);
  const std::string stem = output_stem(params.filePath);
  const std::string output_name = output_file_name(stem, ext);
  const std::string preview_name = preview_file_name(stem);
  const bool overwrite = params.overwrite.value_or(true);
  // Without overwrite both files go to the first number free for the pair; whether it is
  // still free is settled only when they are put in place.
  unsigned n = overwrite ? 0 : first_free_number(out_dir, output_name, preview_name);
  console_line(settings_line(s));

  // Both files are written to temporaries and put in place together once both are complete,
  // so a run that fails changes nothing that was there.
  const auto create = [&](const std::string& name) {
    const fs::path target = out_dir / numbered_file_name(name, n);
    return overwrite ? AtomicFile::create(target) : AtomicFile::create_new(target);
  };
  auto output = create(output_name);
  if (!output) return fail("Failed to create output file: " + output.error());
  Encoded encoded = encode_output(final_image, ext, s, options);
  if (!encoded.bytes) return fail(std::string(encoded.error_prefix) + encoded.bytes.error());
  if (auto w = output->write(*encoded.bytes); !w) {
    return fail(std::string(encoded.error_prefix) + w.error());
  }
  encoded.bytes = fail("");  // freed before the preview is made
  if (auto f = output->finish(); !f) return fail(std::string(encoded.error_prefix) + f.error());

  constexpr std::string_view kPreviewError = "Failed to save preview: ";
  auto preview = create(preview_name);
  if (!preview) return fail(std::string(kPreviewError) + preview.error());
  Image small = make_preview(final_image);
  small.icc = icc;
  {
    auto png = encode_png(small, PngCompression::Fast);
    if (!png) return fail(std::string(kPreviewError) + png.error());
    if (auto w = preview->write(*png); !w) return fail(std::string(kPreviewError) + w.error());
    if (auto f = preview->finish(); !f) return fail(std::string(kPreviewError) + f.error());
  }

  AtomicFile* pair[] = {&*output, &*preview};
  if (overwrite) {
    if (auto failure = place_together(pair)) {
      const std::string_view prefix = failure->index == 0 ? encoded.error_prefix : kPreviewError;
      return fail(std::string(prefix) + failure->text);
    }
  } else {
    for (;;) {
      auto placed = place_if_free(pair);
      if (!placed) return fail(std::string(encoded.error_prefix) + placed.error());
      if (*placed) break;
      // Another window took the number meanwhile: the next free one.
      n = first_free_number(out_dir, output_name, preview_name, n + 1);
      output->retarget(out_dir / numbered_file_name(output_name, n));
      preview->retarget(out_dir / numbered_file_name(preview_name, n));
    }
  }
  // The names as asked for: a link in the folder stays the path the page is given.
  const fs::path output_path = out_dir / numbered_file_name(output_name, n);
  const fs::path preview_path = out_dir / numbered_file_name(preview_name, n);

  // The page asks for the preview as soon as this reply arrives.
  recent.remember(preview_path.native(), std::move(small));

  std::error_code ec;
  const uintmax_t size = fs::file_size(output_path, ec);
  console_line("Processed " + params.filePath + " in " +
               debug_duration(std::chrono::steady_clock::now() - start));

  ProcessResult result;
  result.outputPath = path_text(output_path);
  result.width = final_image.width;
  result.height = final_image.height;
  result.format = std::string(ext);
  result.fileSize = ec ? 0 : static_cast<uint64_t>(size);
  result.previewPath = path_text(preview_path);
  result.maskDataUrl = std::move(*mask_url);
  return result;
}

}  // namespace

namespace {

Result<fs::path> chosen_output_folder(AppHandle& app, const ProcessParams& params) {
  if (params.useCache.value_or(false)) {
    auto cache = app.paths().app_cache_dir();
    if (!cache) return fail("Failed to get cache dir: " + cache.error());
    return *cache / kResultCacheFolder;
  }
  if (params.outputDir && !params.outputDir->empty()) {
    const fs::path dir(*params.outputDir);
    // A relative folder would land wherever the program happened to start.
    if (!dir.is_absolute())
      return fail("Failed to create output dir: not an absolute path: " + *params.outputDir);
    return dir;
  }
  auto downloads = app.paths().download_dir();
  if (!downloads) return fail("Failed to get downloads dir: " + downloads.error());
  return *downloads / kOutputFolder;
}

}  // namespace

Result<fs::path> output_folder(AppHandle& app, const ProcessParams& params) {
  auto dir = chosen_output_folder(app, params);
  // The reply's paths must name exactly the files written.
  if (dir && !is_valid_utf8(dir->native()))
    return fail("Failed to create output dir: " + not_utf8_path_text(dir->native()));
  return dir;
}

// GCC 12 pairs asio's coroutine frame allocation (aligned_alloc in its operator new) with the
// wrong deallocation when it inlines enough of this body, and warns falsely.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
Task<Result<ProcessResult>> process_image(AppHandle& app, const ProcessParams& params) {
  const auto start = std::chrono::steady_clock::now();
  try {
    auto folder = output_folder(app, params);
    if (!folder) co_return std::move(folder).take_error();
    const fs::path out_dir = std::move(*folder);
    // File work goes to the blocking pool, like the inference: a worker only runs the steps
    // between them.
    auto prepare = [&]() -> Result<Image> {
      std::error_code ec;
      fs::create_directories(out_dir, ec);
      if (ec) return fail("Failed to create output dir: " + os_error_text(ec));
      // What an ended run of this or another window left behind.
      temp_files::remove_stale_once(out_dir);
      return decode_image_file(params.filePath);
    };
    auto decoded = co_await app.runtime().spawn_blocking(prepare);
    if (!decoded) co_return std::move(decoded).take_error();
    Image image = std::move(*decoded);

    // The inference gets its own copy; the task keeps the photo for compositing.
    Result<AlphaMask> mask = fail("");
    std::exception_ptr inference_fault;
    try {
      auto infer = [copy = image, &slot = app.model_slot()]() mutable {
        return run_inference(std::move(copy), slot);
      };
      auto inferred = app.runtime().spawn_blocking(std::move(infer));
      mask = co_await std::move(inferred);
    } catch (...) {
      inference_fault = std::current_exception();
    }
    if (inference_fault)
      co_return fail("Inference thread failed: " + exception_text(inference_fault));
    if (!mask) co_return std::move(mask).take_error();

    auto write = [&] {
      auto result = composite_and_write(std::move(image), *mask, params, out_dir, start,
                                        app.recent_pictures());
      mask = fail("");
      // The run's buffers are freed by now; the heaps' share goes back to the system too.
      return_free_memory();
      return result;
    };
    co_return co_await app.runtime().spawn_blocking(write);
  } catch (const std::bad_alloc&) {
    co_return fail("Failed to process image: not enough memory");
  }
}
#pragma GCC diagnostic pop

}  // namespace quorv
