/*
 * Finds, fetches and checks an update before it is installed. endpointUrl and httpGet get the
 * release description, and offeredRelease returns a Release only if it is newer than the running
 * version. downloadPackage fetches the bytes, verify checks them with the key from parsePublicKey
 * and returns the trusted comment, and checkTrustedComment and checkProgramFor test that the
 * signed file is the expected one. Keeping this order is left to the caller. A bad description,
 * key, signature or package throws UpdateError.
 */
#include "halvora/host/update.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

namespace halvora::host::update {

namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isIdentifier(std::string_view s) {
  return !s.empty() &&
         s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
             std::string_view::npos;
}

// Reads a version number: digits only, no leading zero, within 64 bits. "0" and "10" pass; "01"
// and "18446744073709551616" give nullopt, the last because from_chars reports overflow.
std::optional<std::uint64_t> numericPart(std::string_view s) {
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and callers can refuse stray separators.
// The parts point into s, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = s.find(separator, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

void ensureSodium() {
  if (sodium_init() < 0) throw UpdateError("the signature library cannot start");
}

std::string decodeBase64(std::string_view text, std::string_view what) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the end must be compared too. Nothing is skipped: a line break inside the text is
  // refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw UpdateError(std::string(what) + " is not valid Base64");
  }
  out.resize(length);
  return out;
}

// Lines without their ending; a trailing empty line from the final newline is dropped.
std::vector<std::string_view> lines(std::string_view text) {
  auto parts = split(text, '\n');
  // Only one empty part goes: a text ending in two newlines keeps an empty last line, and the line
  // counts in parsePublicKey and verify then fail.
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  for (auto& p : parts) {
    if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
  }
  return parts;
}

std::string requiredString(const nlohmann::json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null())
    throw UpdateError(std::string("the release has no ") + field);
  if (!it->is_string()) throw UpdateError(std::string("the release's ") + field + " is not text");
  if (it->get_ref<const std::string&>().empty())
    throw UpdateError(std::string("the release's ") + field + " is empty");
  return it->get<std::string>();
}

std::string optionalString(const nlohmann::json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw UpdateError(std::string("the release's ") + field + " is not text");
  return it->get<std::string>();
}

bool isRfc3339(const std::string& s) {
  static const std::regex form(
      R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])[Tt ]([01]\d|2[0-3]):[0-5]\d:([0-5]\d|60)(\.\d+)?([Zz]|[+-]([01]\d|2[0-3]):[0-5]\d))");
  return std::regex_match(s, form);
}

}  // namespace

// Works from the end: build metadata after '+', the pre-release after the first '-', then exactly
// three numbers. "1.2.3-rc.1+b5" gives 1, 2, 3 and the parts "rc" and "1"; the metadata is checked
// but kept only in text.
std::optional<Version> parseVersion(std::string_view text) {
  Version v;
  v.text = std::string(text);
  std::string_view rest = text;
  // The '+' has to go first: in "1.0.0+a-b" the dash belongs to the metadata and would otherwise
  // start a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(rest.substr(plus + 1), '.')) {
      if (!isIdentifier(part)) return std::nullopt;
    }
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(rest.substr(dash + 1), '.')) {
      // An all-digit part must also fit numericPart, because compare dereferences that result
      // without a test.
      if (!isIdentifier(part) || (isDigits(part) && !numericPart(part))) return std::nullopt;
      v.prerelease.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = numericPart(core[0]);
  const auto minor = numericPart(core[1]);
  const auto patch = numericPart(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// Orders by the three numbers, then by pre-release parts from left to right. Build metadata is not
// looked at, so 1.0.0+a and 1.0.0+b are equal.
std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release comes before its release.
  if (a.prerelease.empty() || b.prerelease.empty())
    return b.prerelease.size() == 0
               ? (a.prerelease.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
               : std::strong_ordering::greater;
  for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    const bool xn = isDigits(x), yn = isDigits(y);
    if (xn && yn) {
      // By value, not as text: rc.2 comes before rc.10, which a text comparison would turn round.
      if (auto c = *numericPart(x) <=> *numericPart(y); c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // With all shared parts equal, the shorter list comes first: 1.0.0-rc before 1.0.0-rc.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

Release parseRelease(std::string_view text, std::string_view platformKey) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) throw UpdateError("the release description is not JSON");
  if (!document.is_object()) throw UpdateError("the release description is not an object");
  Release r;
  const std::string versionText = requiredString(document, "version");
  const auto version = parseVersion(versionText);
  if (!version)
    throw UpdateError("the release's version \"" + versionText + "\" is not a semantic version");
  r.version = *version;
  r.notes = optionalString(document, "notes");
  r.pubDate = optionalString(document, "pub_date");
  if (!r.pubDate.empty() && !isRfc3339(r.pubDate))
    throw UpdateError("the release's pub_date is not an RFC 3339 time");
  // When platforms is present, the address and signature come from the entry for platformKey
  // alone, and a missing entry is an error. The top-level fields are read only when there is no
  // platforms field at all.
  if (const auto platforms = document.find("platforms"); platforms != document.end()) {
    if (!platforms->is_object()) throw UpdateError("the release's platforms is not an object");
    const auto entry = platforms->find(std::string(platformKey));
    if (entry == platforms->end())
      throw UpdateError("the release has nothing for " + std::string(platformKey));
    if (!entry->is_object()) throw UpdateError("the release's platform entry is not an object");
    r.url = requiredString(*entry, "url");
    r.signature = requiredString(*entry, "signature");
  } else {
    r.url = requiredString(document, "url");
    r.signature = requiredString(document, "signature");
  }
  return r;
}

// Accepts either the whole key file in Base64 or the bare key line. If the first decoding yields a
// key file, its second line is used, otherwise the configured text itself. A failure of that first
// decoding is swallowed because the second one raises the error.
PublicKey parsePublicKey(std::string_view configured) {
  ensureSodium();
  std::string keyLine(configured);
  // The key file itself is Base64 text; once decoded, its last line is the key.
  if (const std::string decoded =
          [&] {
            try {
              return decodeBase64(configured, "the update key");
            } catch (const UpdateError&) {
              return std::string();
            }
          }();
      decoded.find("untrusted comment:") == 0) {
    const auto parts = lines(decoded);
    if (parts.size() != 2) throw UpdateError("the update key file needs a comment and a key line");
    keyLine = std::string(parts[1]);
  }
  const std::string raw = decodeBase64(keyLine, "the update key");
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0)
    throw UpdateError("the update key is not a minisign Ed25519 key");
  PublicKey key;
  std::copy(raw.begin() + 2, raw.begin() + 10, key.keyId.begin());
  std::copy(raw.begin() + 10, raw.end(), key.key.begin());
  return key;
}

// Checks two signatures with the same key: one over the package, one over the first signature plus
// the trusted comment. The comment is returned only after both hold, so checkTrustedComment works
// on signed text.
std::string verify(const PublicKey& key, std::string_view signatureBase64, std::string_view data) {
  ensureSodium();
  if (signatureBase64.empty()) throw UpdateError("the signature is empty");
  const std::string file = decodeBase64(signatureBase64, "the signature");
  const auto parts = lines(file);
  if (parts.size() != 4) throw UpdateError("the signature file needs four lines");
  if (parts[0].rfind("untrusted comment:", 0) != 0)
    throw UpdateError("the signature file has no untrusted comment");
  const std::string sig = decodeBase64(parts[1], "the signature line");
  // 2 bytes of algorithm, 8 of key id and 64 of signature; the offsets 2 and 10 below depend on
  // this length.
  if (sig.size() != 74) throw UpdateError("the signature has the wrong length");
  constexpr std::string_view trustedPrefix = "trusted comment: ";
  if (parts[2].rfind(trustedPrefix, 0) != 0)
    throw UpdateError("the signature file has no trusted comment");
  const std::string_view trusted = parts[2].substr(trustedPrefix.size());
  const std::string global = decodeBase64(parts[3], "the global signature");
  if (global.size() != crypto_sign_BYTES)
    throw UpdateError("the global signature has the wrong length");

  const std::string_view algorithm(sig.data(), 2);
  const bool prehashed = algorithm == "ED";
  if (!prehashed && algorithm != "Ed") throw UpdateError("the signature's algorithm is unknown");
  if (std::memcmp(sig.data() + 2, key.keyId.data(), key.keyId.size()) != 0)
    throw UpdateError("the package was signed with another key");
  const auto* signature = reinterpret_cast<const unsigned char*>(sig.data() + 10);

  int checked;
  // For "ED" the signature covers the 64-byte BLAKE2b hash of the package, for "Ed" the package
  // bytes themselves.
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
  } else {
    checked =
        crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()),
                                    data.size(), key.key.data());
  }
  if (checked != 0) throw UpdateError("the package's signature does not verify");

  // Including the signature bytes ties the comment to this package: a comment taken from another
  // signature file does not verify here.
  std::string covered(sig.data() + 10, crypto_sign_BYTES);
  covered.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(covered.data()),
                                  covered.size(), key.key.data()) != 0) {
    throw UpdateError("the trusted comment's signature does not verify");
  }
  return std::string(trusted);
}

// Copies the template from left to right, swapping in the three fields where they occur. Inserted
// values are not scanned again, and an unknown name in braces is copied unchanged.
// "/{{arch}}/{{current_version}}" with aarch64 and 1.2.0 gives "/aarch64/1.2.0".
std::string endpointUrl(std::string_view endpointTemplate, std::string_view target,
                        std::string_view arch, std::string_view currentVersion) {
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"{{target}}", target}, {"{{arch}}", arch}, {"{{current_version}}", currentVersion}};
  std::string url;
  std::size_t i = 0;
  while (i < endpointTemplate.size()) {
    bool replaced = false;
    for (const auto& [name, value] : fields) {
      if (endpointTemplate.substr(i, name.size()) == name) {
        url += value;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) url += endpointTemplate[i++];
  }
  return url;
}

std::optional<Release> offeredRelease(long status, std::string_view body,
                                      std::string_view platformKey, const Version& running) {
  if (status == 204) return std::nullopt;
  if (status != 200) throw UpdateError("the update endpoint answered " + std::to_string(status));
  Release release = parseRelease(body, platformKey);
  // An equal or older version is no update, so an endpoint that keeps describing the latest
  // release causes neither a reinstall nor a downgrade.
  if (compare(release.version, running) != std::strong_ordering::greater) return std::nullopt;
  return release;
}

std::string packageFileName(std::string_view version, std::string_view target,
                            std::string_view arch) {
  std::string name = "halvora-";
  name.append(version).append("-").append(target).append("-").append(arch);
  return name;
}

// Ties the signed bytes to the expected name: a package correctly signed under the name of another
// version or architecture is refused. Fields are separated by tabs, and exactly one must start
// with "file:".
void checkTrustedComment(std::string_view trustedComment, std::string_view expectedFile) {
  std::optional<std::string_view> file;
  for (const auto field : split(trustedComment, '\t')) {
    if (!field.starts_with("file:")) continue;
    if (file) throw UpdateError("the signature's trusted comment names more than one file");
    file = field.substr(5);
  }
  if (!file) throw UpdateError("the signature's trusted comment names no file");
  if (*file != expectedFile)
    throw UpdateError("the package was signed as " + std::string(*file) + ", not as " +
                      std::string(expectedFile));
}

std::optional<std::uint16_t> elfMachine(std::string_view arch) {
  if (arch == "x86_64") return 62;    // EM_X86_64
  if (arch == "aarch64") return 183;  // EM_AARCH64
  return std::nullopt;
}

void checkProgramFor(std::string_view package, std::string_view arch) {
  const auto machine = elfMachine(arch);
  if (!machine)
    throw UpdateError("this machine's architecture " + std::string(arch) + " is unknown");
  // The ELF header: identification, type, machine (offsets from the ELF specification).
  constexpr std::size_t kHeaderBytes = 64;
  // The size test comes first, so the offsets read below, 19 at most, lie inside the package. The
  // literal is split because \x7f would otherwise take the E of ELF as one more hex digit.
  if (package.size() < kHeaderBytes || package.substr(0, 4) !=
                                           "\x7f"
                                           "ELF")
    throw UpdateError("the package is not a program (no ELF header)");
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(package[at]); };
  if (byte(4) != 2) throw UpdateError("the package is not a 64-bit program");
  if (byte(5) != 1) throw UpdateError("the package is not a little-endian program");
  if (byte(6) != 1) throw UpdateError("the package's ELF version is unknown");
  // Low byte first, as the little-endian test above requires: B7 00 gives 183, the value for
  // aarch64.
  const auto half = [&](std::size_t at) {
    return static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8));
  };
  const std::uint16_t type = half(16);
  if (type != 2 && type != 3)  // ET_EXEC, ET_DYN (position-independent programs)
    throw UpdateError("the package is not an executable program");
  if (half(18) != *machine)
    throw UpdateError("the package is a program for another architecture than " +
                      std::string(arch));
}

namespace {
struct Collected {
  std::string body;
  std::size_t limit = 0;
  bool overLimit = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto* collected = static_cast<Collected*>(target);
  // Tested before appending, so the body stays within the limit: with limit 10 and 8 bytes held, a
  // chunk of 3 is refused. Returning 0 for it makes curl abort the transfer.
  if (collected->body.size() + size * count > collected->limit) {
    collected->overLimit = true;
    return 0;
  }
  collected->body.append(data, size * count);
  return size * count;
}

using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The handle keeps the address of into, so that object must stay in place until the transfer has
// ended. Both callers hold it as a local declared before the handle.
Curl request(const std::string& url, Collected& into, long timeoutSeconds) {
  Curl curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw UpdateError("cannot start a request");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &into);
  return curl;
}
}  // namespace

// Redirects are not followed, which is curl's default, and a status such as 204 or 404 is no
// failure here; offeredRelease judges it.
HttpAnswer httpGet(const std::string& url, long timeoutSeconds) {
  // A release description is small; anything huge is not one.
  Collected collected{{}, 1 << 20, false};
  auto curl = request(url, collected, timeoutSeconds);
  if (auto rc = curl_easy_perform(curl.get()); rc != CURLE_OK)
    throw UpdateError(std::string("the update endpoint is unreachable: ") + curl_easy_strerror(rc));
  HttpAnswer answer;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(collected.body);
  return answer;
}

std::string downloadPackage(const std::string& url, std::size_t maxBytes, long timeoutSeconds) {
  Collected collected{{}, maxBytes, false};
  auto curl = request(url, collected, timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Lets curl give up early when the server announces a larger size; collect still enforces the
  // limit when none is announced.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  // A download that stalls for half a minute is given up long before the overall limit.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 30L);
  const auto rc = curl_easy_perform(curl.get());
  // Asked before the general error: a stop by collect reaches rc as a mere write error, and the
  // size message would be lost.
  if (collected.overLimit || rc == CURLE_FILESIZE_EXCEEDED)
    throw UpdateError("the update package is larger than " + std::to_string(maxBytes) + " bytes");
  if (rc != CURLE_OK)
    throw UpdateError(std::string("the update package cannot be downloaded: ") +
                      curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // After redirects this is the status of the last answer. An error page also arrives with
  // CURLE_OK and would otherwise be returned as the package.
  if (status != 200)
    throw UpdateError("the update package's address answered " + std::to_string(status));
  return std::move(collected.body);
}

}  // namespace halvora::host::update
