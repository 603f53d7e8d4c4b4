// Build-time generator of the embedded interface: compresses every file of the interface's
// build output with brotli and decodes the 32x32 window icon to raw RGBA, then writes one C++
// source holding both as byte arrays.
//
// usage: embed_assets <dist-dir> <icon-32x32.png> <output.cpp>
#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The key is the file's path below the dist folder with a leading slash and forward slashes. The
// original bytes are kept only for their size, which goes into the table beside the compressed
// array.
struct Asset {
  std::string key;  // "/assets/index-abc.js"
  Bytes original;
  Bytes compressed;
};

bool read_file(const fs::path& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Reads to end of file. Reaching the end sets failbit, not badbit, so only a hard read error or
  // a failed open returns false.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(const Bytes& in, Bytes& out) {
  // The buffer gets Brotli's worst-case bound plus slack. `size` goes in as that capacity and
  // comes back as the real compressed length, to which the buffer is then shrunk.
  out.resize(BrotliEncoderMaxCompressedSize(in.size()) + 64);
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             in.size(), in.data(), &size, out.data())) {
    return false;
  }
  out.resize(size);
  return true;
}

bool decode_icon(const fs::path& path, Bytes& rgba, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Only the header is read here, so the size can be checked before any pixels are decoded; on
  // failure `image.message` carries libpng's text.
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return false;
  }
  // Setting the format after the header makes finish_read convert any pixel layout to 8-bit RGBA.
  // PNG_IMAGE_SIZE then gives 32 * 32 * 4 = 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  if (image.width != 32 || image.height != 32) {
    png_image_free(&image);
    error = "the window icon must be 32x32";
    return false;
  }
  rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows are packed with no padding.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

void write_array(std::ostream& out, const std::string& name, const Bytes& bytes) {
  out << "alignas(16) const std::uint8_t " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Values are written in decimal, twenty to a line; the trailing comma after the last one is
    // valid C++.
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n";
}

std::string source_text(const std::vector<Asset>& assets, const Bytes& icon) {
  std::ostringstream out;
  out << "// Generated at build time from the interface build output; not edited by hand.\n"
         "#include \"app/embedded.hpp\"\n\n"
         "namespace quorv::embedded {\nnamespace {\n\n";
  // Arrays are numbered in the sorted order, so kAssetN is the data of table entry N, next to its
  // key and uncompressed size.
  for (size_t i = 0; i < assets.size(); ++i) {
    write_array(out, "kAsset" + std::to_string(i), assets[i].compressed);
  }
  write_array(out, "kIcon", icon);
  out << "\nconst config::EmbeddedAsset kAssets[] = {\n";
  for (size_t i = 0; i < assets.size(); ++i) {
    out << "    {\"" << assets[i].key << "\", kAsset" << i << ", " << assets[i].original.size()
        << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
         "config::AssetTable asset_table() {\n  return config::AssetTable(kAssets);\n}\n\n"
         "config::WindowIcon window_icon() {\n  return {32, 32, kIcon};\n}\n\n"
         "}  // namespace quorv::embedded\n";
  return out.str();
}

// Keys become C++ string literals; anything that would need escaping is refused.
bool plain_key(const std::string& key) {
  // Reading each byte as unsigned char makes bytes of 0x80 and above fail the range test.
  return std::all_of(key.begin(), key.end(), [](unsigned char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
}

int fail(const std::string& text) {
  std::cerr << "embed_assets: " << text << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: embed_assets <dist-dir> <icon.png> <output.cpp>");
  const fs::path dist = argv[1];
  if (!fs::is_regular_file(dist / "index.html")) {
    return fail(dist.string() + "/index.html is missing: build the interface first");
  }
  std::vector<Asset> assets;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    // Symlinks to files pass this test because it follows links.
    if (!entry.is_regular_file()) continue;
    Asset a;
    // For example, dist/assets/index-abc.js becomes "/assets/index-abc.js".
    a.key = "/" + fs::relative(entry.path(), dist).generic_string();
    if (!plain_key(a.key)) return fail("unsupported file name: " + a.key);
    if (!read_file(entry.path(), a.original)) return fail("cannot read " + entry.path().string());
    if (!compress(a.original, a.compressed)) return fail("brotli failed on " + a.key);
    assets.push_back(std::move(a));
  }
  // Directory iteration order is unspecified, so sorting keeps the generated source the same from
  // build to build.
  std::sort(assets.begin(), assets.end(),
            [](const Asset& x, const Asset& y) { return x.key < y.key; });

  Bytes icon;
  std::string error;
  if (!decode_icon(argv[2], icon, error)) return fail(std::string(argv[2]) + ": " + error);

  const fs::path out_path = argv[3];
  // The source is written to a sibling .tmp file and then renamed, so a run that stops part-way
  // never leaves a half-written file under the output name.
  const fs::path temp = out_path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << source_text(assets, icon);
    // This checks the stream state before the block closes the file, and so before the rename.
    if (!out) return fail("cannot write " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, out_path, ec);
  if (ec) return fail("cannot write " + out_path.string() + ": " + ec.message());
  return 0;
}
