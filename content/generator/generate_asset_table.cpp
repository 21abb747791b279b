// Build-time generator of the asset table: reads the front end's production
// build and writes a C++ source with the perfect-hash index and a binary blob
// with the brotli bytes, which the source pulls in with .incbin (a byte-array
// initializer of several megabytes would slow every compile down).
//
//   generate_asset_table <web dir> <out.cpp> <out.bin> <namespace::function>

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../src/perfect_hash_builder.hpp"
#include "halvora/content/asset_table.hpp"
#include "halvora/content/content_type.hpp"

namespace fs = std::filesystem;
using namespace halvora::content;

namespace {

// One front-end file on its way into the table. The raw bytes supply the digests, the nonce
// offsets and the recorded size; compressed is filled only after sorting.
struct File {
  std::string path;  // request path
  std::string raw;
  std::string compressed;
  std::string contentType;
};

// Binary mode keeps the bytes as they are on disk, which the digests and nonce offsets depend on.
// An empty file gives an empty string; one that cannot be opened throws.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rewrites a file only when its bytes change, so an unchanged front end does
// not recompile the table (the build tool sees the old time stamp).
void writeIfChanged(const fs::path& p, const std::string& bytes) {
  // With an error code, exists reports a failed check as false instead of throwing, and the file
  // is then written.
  std::error_code ec;
  if (fs::exists(p, ec)) {
    try {
      if (readFile(p) == bytes) return;
    } catch (const std::exception&) {
    }
  }
  // The bytes go to a neighbouring file first and the rename then replaces the target, so a
  // failure while writing leaves the old file in place. The inner block closes and flushes the
  // stream before the rename.
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

// The size test comes first, since the subtraction would wrap for a text shorter than the suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The content type selects the encoder's settings: text/css gets full quality in text mode,
// font/woff2 quality 5 in font mode. JSON and SVG count as generic, as their types do not start
// with text/.
std::string compress(const std::string& raw, std::string_view contentType) {
  const bool font = contentType.starts_with("font/");
  // WOFF and WOFF2 are compressed already: a light pass is enough for them.
  const int quality = font ? 5 : BROTLI_MAX_QUALITY;
  const BrotliEncoderMode mode = font                               ? BROTLI_MODE_FONT
                                 : contentType.starts_with("text/") ? BROTLI_MODE_TEXT
                                                                    : BROTLI_MODE_GENERIC;
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  // Holds the capacity of out before the call and the number of bytes written after it, to which
  // out is then cut.
  size_t outSize = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &outSize,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(outSize);
  return out;
}

// Builds a policy source from the uncompressed script, quotes included. The 32-byte digest becomes
// 44 Base64 characters, so the result is 53 characters long, and contentSecurityPolicy inserts it
// as it stands.
std::string sha256Source(const std::string& raw) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::string literal(std::string_view s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // An octal escape ends after three digits at most, so a digit that follows in the text stays
      // separate. The bytes C3 A9 come out as \303\251.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Nonce {
  std::string element;
  size_t offset;
};

// Finds each placeholder and walks back to the nearest '<' to read the element name, lower-cased.
// If the page opened with a STYLE element and its nonce attribute one blank later, the slot would
// be "style" at offset 14. The search resumes behind each placeholder, so slots come out in
// ascending order.
std::vector<Nonce> findNonceSlots(const std::string& html) {
  std::vector<Nonce> slots;
  for (size_t at = html.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = html.find(kStyleNoncePlaceholder, at + kStyleNoncePlaceholder.size())) {
    const size_t open = html.rfind('<', at);
    if (open == std::string::npos) throw std::runtime_error("nonce placeholder outside a tag");
    size_t end = open + 1;
    while (end < html.size() && std::isalpha(static_cast<unsigned char>(html[end]))) ++end;
    std::string element = html.substr(open + 1, end - open - 1);
    std::transform(element.begin(), element.end(), element.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    slots.push_back({element, at});
  }
  return slots;
}

}  // namespace

// Both outputs are written at the very end, so an error while reading, compressing or hashing
// leaves the earlier ones untouched. Exit status 2 means wrong usage, 1 a failure reported by
// exception.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr
        << "usage: generate_asset_table <web dir> <out.cpp> <out.bin> <namespace::function>\n";
    return 2;
  }
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    const fs::path webDir = argv[1];
    const fs::path outCpp = argv[2];
    // Made absolute because the path ends up in .incbin, where a relative one would depend on the
    // assembler's working directory.
    const fs::path outBin = fs::absolute(argv[3]);
    const std::string qualified = argv[4];
    if (!fs::exists(webDir / "index.html")) {
      throw std::runtime_error(webDir.string() +
                               "/index.html is missing: build the front end first (npm run build)");
    }

    std::vector<File> files;
    for (const auto& item : fs::recursive_directory_iterator(webDir)) {
      if (!item.is_regular_file()) continue;
      const std::string rel = fs::relative(item.path(), webDir).generic_string();
      // Skips hidden files and whatever lies below hidden directories: .cache/a.js fails the first
      // test, assets/.tmp/a.js the second.
      if (rel.starts_with(".") || rel.find("/.") != std::string::npos) continue;
      File f;
      f.path = "/" + rel;
      f.raw = readFile(item.path());
      f.contentType = std::string(contentTypeFor(f.path));
      // AssetEntry keeps sizes in 32 bits.
      if (f.raw.size() > 0xFFFFFFFFu) throw std::runtime_error(f.path + " is too large");
      files.push_back(std::move(f));
    }
    // Directory iteration has no fixed order. Sorting gives equal builds equal output, which
    // writeIfChanged relies on. From here on a file's position is its entry index, so the order
    // must not change again.
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    for (auto& f : files) f.compressed = compress(f.raw, f.contentType);

    std::vector<std::string> keys;
    for (const auto& f : files) keys.push_back(f.path);
    // The slots hold indices into keys, which match kEntries because both follow the order of
    // files.
    const auto ph = buildPerfectHash(keys);
    if (!ph)
      throw std::runtime_error("no perfect hash found for " + std::to_string(keys.size()) +
                               " files");

    std::vector<std::string> digests;
    std::vector<Nonce> nonceSlots;
    for (const auto& f : files) {
      if (f.path.starts_with("/assets/") && (endsWith(f.path, ".js") || endsWith(f.path, ".mjs"))) {
        digests.push_back(sha256Source(f.raw));
      }
      if (f.path == "/index.html") nonceSlots = findNonceSlots(f.raw);
    }

    // Each compressed file starts at a multiple of 16: if the first takes 37 bytes, eleven zero
    // bytes follow and the second starts at 48. The sizes in kEntries leave the padding out.
    std::string blob;
    std::vector<size_t> offsets;
    for (const auto& f : files) {
      while (blob.size() % 16) blob += '\0';
      offsets.push_back(blob.size());
      blob += f.compressed;
    }

    // A C identifier cannot hold colons, so halvora::content::embeddedAssets gives
    // halvora_assets_halvora__content__embeddedAssets. Using the function's name keeps the symbols
    // of two tables in one program apart.
    std::string symbol = "halvora_assets_" + qualified;
    std::replace(symbol.begin(), symbol.end(), ':', '_');
    // Splits at the last "::", here into halvora::content and embeddedAssets. A name without one
    // leaves the namespace empty, and the function becomes global.
    const auto sep = qualified.rfind("::");
    const std::string ns = sep == std::string::npos ? "" : qualified.substr(0, sep);
    const std::string fn = sep == std::string::npos ? qualified : qualified.substr(sep + 2);
    std::string binPath;
    for (const char c : outBin.string()) {
      if (c == '"' || c == '\\') binPath += '\\';
      binPath += c;
    }

    // The blob's checksum goes into the source, so that changed bytes of equal
    // size still recompile the source that includes them.
    unsigned char sum[16];
    crypto_generichash(sum, sizeof sum, reinterpret_cast<const unsigned char*>(blob.data()),
                       blob.size(), nullptr, 0);
    char sumHex[sizeof sum * 2 + 1];
    sodium_bin2hex(sumHex, sizeof sumHex, sum, sizeof sum);

    std::ostringstream o;
    // The asm block places the blob in read-only data under the symbol, and popsection returns to
    // the section the compiler was using. The extern "C" declaration keeps the name unmangled, so
    // both refer to the same bytes.
    o << "// Generated from the front end's production build by generate_asset_table. Do not "
         "edit.\n"
      << "// Blob checksum: " << sumHex << "\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
      << "#include \"halvora/content/asset_table.hpp\"\n\n"
      << "asm(\".pushsection .rodata\\n.balign 16\\n.globl " << symbol << "\\n.hidden " << symbol
      << "\\n"
      << symbol << ":\\n.incbin \\\"" << binPath << "\\\"\\n.byte 0\\n.popsection\\n\");\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
      << "namespace {\nusing halvora::content::AssetEntry;\nusing halvora::content::NonceSlot;\n\n"
      << "const AssetEntry kEntries[] = {\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const auto& f = files[i];
      o << "    {" << literal(f.path) << ", " << literal(f.contentType) << ", " << symbol << " + "
        << offsets[i] << ", " << f.compressed.size() << "u, " << f.raw.size() << "u},\n";
    }
    // Its index is files.size(), the value tryBuildPerfectHash leaves in unused slots, so it has
    // to stay last.
    o << "    {{}, {}, " << symbol << ", 0u, 0u},  // sentinel for empty slots\n};\n\n";
    o << "constexpr std::uint32_t kDisplacements[] = {";
    for (size_t i = 0; i < ph->displacements.size(); ++i)
      o << (i % 16 ? " " : "\n    ") << ph->displacements[i] << "u,";
    o << "\n};\nconstexpr std::uint16_t kSlots[] = {";
    for (size_t i = 0; i < ph->slots.size(); ++i)
      o << (i % 16 ? " " : "\n    ") << ph->slots[i] << ",";
    o << "\n};\n";
    // Standard C++ has no arrays of length zero, so an empty list emits no array and the table
    // takes an empty span instead.
    if (!digests.empty()) {
      o << "constexpr std::string_view kDigests[] = {\n";
      for (const auto& d : digests) o << "    " << literal(d) << ",\n";
      o << "};\n";
    }
    if (!nonceSlots.empty()) {
      o << "constexpr NonceSlot kNonceSlots[] = {\n";
      for (const auto& n : nonceSlots)
        o << "    {" << literal(n.element) << ", " << n.offset << "u},\n";
      o << "};\n";
    }
    // The values are positional and must follow AssetTable's member order. Hex mode sticks to the
    // stream, hence std::dec right after the seed.
    o << "\nconst halvora::content::AssetTable kTable{\n    0x" << std::hex << ph->seed << std::dec
      << "ULL,\n    " << (ph->sampled ? "true" : "false")
      << ",\n    kDisplacements,\n    kSlots,\n    kEntries,\n    "
      << (digests.empty() ? "std::span<const std::string_view>{}" : "kDigests") << ",\n    "
      << (nonceSlots.empty() ? "std::span<const NonceSlot>{}" : "kNonceSlots")
      << ",\n};\n}  // namespace\n\n";
    // kTable has internal linkage, so other sources reach it only through this function.
    if (!ns.empty()) o << "namespace " << ns << " {\n";
    o << "const halvora::content::AssetTable& " << fn << "() noexcept;\n"
      << "const halvora::content::AssetTable& " << fn << "() noexcept { return kTable; }\n";
    if (!ns.empty()) o << "}  // namespace " << ns << "\n";

    // The blob goes first: if its write throws, the old source stays, and no new checksum gets
    // ahead of the bytes it describes.
    writeIfChanged(outBin, blob);
    writeIfChanged(outCpp, o.str());
    size_t raw = 0;
    for (const auto& f : files) raw += f.raw.size();
    // The compressed figure is the blob's size, alignment padding included.
    std::cout << "asset table: " << files.size() << " files, " << raw << " bytes, " << blob.size()
              << " compressed, " << digests.size() << " script digests\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "generate_asset_table: " << e.what() << "\n";
    return 1;
  }
}
