/*
 * Turns command-line arguments and environment variables into checked settings, driven by one
 * table of options that also produces the usage text. parseSettings() first gathers raw text per
 * option name, environment before arguments, then converts it into typed fields, and last checks
 * ranges and combinations. Because checks wait until everything is gathered, the order of
 * arguments does not matter to them. The first problem found ends parsing with a message in
 * `error`, and the settings must then not be used.
 */
#include "settings.hpp"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

namespace halvora::service {

namespace {

// The kind decides how a value is read: Text is taken as it is, Number must be a whole number, and
// Flag may stand without a value and has a --no- form.
enum class Kind { Text, Number, Flag };
struct Option {
  const char* name;
  const char* env;  // nullptr: a command-line flag only
  Kind kind;
  const char* help;
};

// A new option needs a row here and a branch in parseSettings() that stores it; with the row alone
// it is accepted and then ignored. The defaults named in the help texts are plain words, so they
// have to be kept in step with Settings by hand.
const Option kOptions[] = {
    {"address", "HALVORA_ADDRESS", Kind::Text, "listen address (127.0.0.1)"},
    {"port", "HALVORA_PORT", Kind::Number, "listen port (5080; 0 picks a free one)"},
    {"data-dir", "HALVORA_DATA_DIR", Kind::Text, "data folder (var/service)"},
    {"token-lifetime", "HALVORA_TOKEN_LIFETIME", Kind::Number, "access token seconds (900)"},
    {"refresh-lifetime", "HALVORA_REFRESH_LIFETIME", Kind::Number,
     "refresh cookie seconds (1209600)"},
    {"refresh-grace", "HALVORA_REFRESH_GRACE", Kind::Number,
     "seconds a used refresh cookie stays valid (30)"},
    {"secret", "HALVORA_SECRET", Kind::Text,
     "token signing secret (else generated into the data folder)"},
    {"secret-file", "HALVORA_SECRET_FILE", Kind::Text, "file holding the token signing secret"},
    {"web-origins", "HALVORA_WEB_ORIGINS", Kind::Text, "extra CORS origins, comma separated"},
    {"time-zone", "HALVORA_TIME_ZONE", Kind::Text, "time zone of clinics (Asia/Kolkata)"},
    {"seed-demo", "HALVORA_SEED_DEMO", Kind::Flag, "create the demo accounts"},
    {"seed-history", "HALVORA_SEED_HISTORY", Kind::Flag,
     "give the demo clinic eighteen months of past visits (with --seed-demo)"},
    {"demo-password", "HALVORA_DEMO_PASSWORD", Kind::Text, "password of the demo accounts"},
    {"operator-email", "HALVORA_OPERATOR_EMAIL", Kind::Text, "first superadmin's e-mail"},
    {"operator-password", "HALVORA_OPERATOR_PASSWORD", Kind::Text, "first superadmin's password"},
    {"operator-password-file", "HALVORA_OPERATOR_PASSWORD_FILE", Kind::Text,
     "file holding the first superadmin's password"},
    {"web-root", "HALVORA_WEB_ROOT", Kind::Text, "front end build folder (build/web)"},
    {"threads", "HALVORA_THREADS", Kind::Number, "request handler threads (4)"},
    {"keep-alive", "HALVORA_KEEP_ALIVE", Kind::Number,
     "seconds between hub pings and stream keep-alives (15)"},
    {"recogniser", "HALVORA_RECOGNISER", Kind::Text,
     "speech-to-text program for voice input (none: voice input is unavailable)"},
    {"speech-key", "HALVORA_SPEECH_KEY", Kind::Text,
     "speech service key for spoken calls (secret: prefer the variable)"},
    {"speech-key-file", "HALVORA_SPEECH_KEY_FILE", Kind::Text, "file holding the speech key"},
    {"speech-region", "HALVORA_SPEECH_REGION", Kind::Text, "speech service region (centralindia)"},
    {"speech-token-url", "HALVORA_SPEECH_TOKEN_URL", Kind::Text,
     "speech token endpoint ({region} is replaced)"},
    {"public-host", "HALVORA_PUBLIC_HOST", Kind::Text,
     "other host names the service is reached by (a LAN name or address), comma separated"},
    {"max-connections", "HALVORA_MAX_CONNECTIONS", Kind::Number,
     "open connections at most; more are answered 503 (4000)"},
    {"max-queued", "HALVORA_MAX_QUEUED", Kind::Number,
     "requests waiting for a handler at most; more are answered 503 (256)"},
    {"max-connections-per-address", "HALVORA_MAX_CONNECTIONS_PER_ADDRESS", Kind::Number,
     "open connections from one client address at most; more are answered 429 (200)"},
    {"max-live-per-identity", "HALVORA_MAX_LIVE_PER_IDENTITY", Kind::Number,
     "hub connections, and kiosk streams, of one account at most (20)"},
    {"max-hashing-per-minute", "HALVORA_MAX_HASHING_PER_MINUTE", Kind::Number,
     "requests a minute from one client address to the routes that hash passwords (60)"},
    // Flag only, so that a stray variable in a production environment cannot switch it on.
    {"test-hooks", nullptr, Kind::Flag,
     "development endpoints for end-to-end tests (loopback only; never in production)"},
};

const Option* findOption(std::string_view name) {
  for (const auto& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// Spellings are matched exactly, so "TRUE" is refused. On false `out` is left unset, and the
// caller must not read it.
bool parseFlagValue(const std::string& v, bool& out) {
  if (v == "1" || v == "true" || v == "yes" || v == "on") return out = true, true;
  if (v == "0" || v == "false" || v == "no" || v == "off") return out = false, true;
  return false;
}

// Answers nullopt when the file cannot be opened, but an empty string for an empty file. Trailing
// line ends and spaces are cut because editors and shell commands tend to add a newline that would
// otherwise become part of the secret; leading blanks are kept.
std::optional<std::string> readSecretFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  auto text = ss.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  // The bound is inclusive so that the text after the last comma is handled too; setting j to the
  // size then moves i past the end and stops the loop. "a, b,,c" gives a, b and c.
  while (i <= text.size()) {
    auto j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    auto item = text.substr(i, j - i);
    // For an item of blanks only, the search finds nothing and the whole item is erased. The next
    // line then adds 1 to npos, which wraps to 0, and erases from the start of the empty string
    // without harm.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) out.push_back(item);
    i = j + 1;
  }
  return out;
}

}  // namespace

// Decides whether the demo accounts and test hooks may be switched on, so an unknown form has to
// count as not loopback. Only the text is examined; no name is resolved.
bool isLoopbackAddress(const std::string& address) {
  if (address == "localhost" || address == "::1" || address == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (address.rfind("127.", 0) != 0) return false;
  int parts = 2;  // "127" and the part after its dot
  for (char c : address.substr(4)) {
    if (c == '.')
      ++parts;
    else if (c < '0' || c > '9')
      return false;
  }
  // The last test refuses "127.0.0.", which has enough dots but no fourth number.
  return parts == 4 && address.back() != '.';
}

std::string usage() {
  std::string out =
      "Usage: halvora-service [options]\n\nEvery option also reads its HALVORA_* variable.\n";
  for (const auto& o : kOptions) {
    std::string flag = std::string("  --") + o.name + (o.kind == Kind::Flag ? "" : " VALUE");
    if (o.kind == Kind::Flag) flag += std::string(", --no-") + o.name;
    // Help starts at column 34: "  --port VALUE" has 14 characters and gets 20 spaces. A longer
    // flag gets a single space, since the subtraction would wrap below zero.
    out += flag + std::string(flag.size() < 34 ? 34 - flag.size() : 1, ' ') + o.help +
           (o.env ? std::string("  [") + o.env + "]" : std::string()) + "\n";
  }
  return out;
}

// Does not throw or print for bad input; the caller looks at `help` and `error`. Reading variables
// through `env` keeps the process environment out of it.
SettingsResult parseSettings(const std::vector<std::string>& args,
                             const std::function<std::optional<std::string>(const char*)>& env) {
  SettingsResult result;
  // Holds raw text under the table's option name. Arguments overwrite what the environment put
  // here, and a repeated option keeps its last value. Nothing is checked yet, so an unusable
  // variable does no harm when a flag replaces it.
  std::map<std::string, std::string> values;
  for (const auto& o : kOptions)
    if (o.env)
      if (auto v = env(o.env)) values[o.name] = *v;

  for (size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    // Help wins over errors in later arguments, but an error in an earlier one has already
    // returned.
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    }
    if (arg.rfind("--", 0) != 0) {
      result.error = "unexpected argument: " + arg;
      return result;
    }
    std::string name = arg.substr(2), value;
    bool hasValue = false;
    // Splits at the first equals sign only, so a value may contain more of them: "--secret=a=b"
    // gives the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    bool negated = false;
    const Option* opt = findOption(name);
    // The full name is tried first, and the prefix is only taken off when that fails. Negation is
    // limited to flags: "--no-seed-demo" is accepted, while "--no-port" is reported as unknown.
    if (!opt && name.rfind("no-", 0) == 0) {
      opt = findOption(name.substr(3));
      negated = opt && opt->kind == Kind::Flag;
      if (!negated) opt = nullptr;
    }
    if (!opt) {
      result.error = "unknown option: --" + name;
      return result;
    }
    // A flag does not take the next argument as its value, so "--seed-demo false" stops at "false"
    // as an unexpected argument; "--seed-demo=false" is the form that works.
    if (opt->kind == Kind::Flag) {
      if (hasValue && !negated) {
        bool b;
        if (!parseFlagValue(value, b)) {
          result.error = "--" + name + " takes no value or one of true/false";
          return result;
        }
        values[opt->name] = b ? "1" : "0";
      } else {
        values[opt->name] = negated ? "0" : "1";
      }
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        result.error = "--" + name + " needs a value";
        return result;
      }
      // The next argument is taken whatever it looks like, even when it begins with two hyphens.
      // Moving `i` on keeps it from being read as an option.
      value = args[++i];
    }
    values[opt->name] = value;
  }

  auto& s = result.settings;
  // The map runs in name order, so "secret" comes before "secret-file", and likewise for the
  // operator password and the speech key. When both are given the file is applied last and wins,
  // even if the plain value came from a flag and the file from the environment.
  for (const auto& [name, value] : values) {
    // Cannot be null, because every key in `values` was taken from the table.
    const Option* opt = findOption(name);
    if (opt->kind == Kind::Number) {
      long n = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // from_chars stops at the first character it cannot use, so the end pointer has to be
      // compared as well: "80x" would otherwise pass as 80. Empty text, a leading space and a plus
      // sign are refused too. The upper bound makes the narrowing to int below lossless.
      if (ec != std::errc() || p != value.data() + value.size() || n < 0 || n > 1'000'000'000) {
        result.error = "--" + name + " needs a whole number, got \"" + value + "\"";
        return result;
      }
      int v = static_cast<int>(n);
      if (name == "port") {
        if (v > 65535) return result.error = "--port must be at most 65535", result;
        s.port = v;
      } else if (name == "token-lifetime") {
        s.tokenLifetime = v;
      } else if (name == "refresh-lifetime") {
        s.refreshLifetime = v;
      } else if (name == "refresh-grace") {
        s.refreshGrace = v;
      } else if (name == "threads") {
        s.threads = v;
      } else if (name == "keep-alive") {
        s.keepAliveSeconds = v;
      } else if (name == "max-connections") {
        s.maxConnections = v;
      } else if (name == "max-queued") {
        s.maxQueued = v;
      } else if (name == "max-connections-per-address") {
        s.maxConnectionsPerAddress = v;
      } else if (name == "max-live-per-identity") {
        s.maxLivePerIdentity = v;
      } else if (name == "max-hashing-per-minute") {
        s.maxHashingPerMinute = v;
      }
    } else if (opt->kind == Kind::Flag) {
      bool b = false;
      // Arguments were already reduced to "1" or "0", so a failure here comes from a variable, and
      // the message names that variable.
      if (!parseFlagValue(value, b)) {
        result.error = std::string(opt->env ? opt->env : opt->name) +
                       " must be true or false, got \"" + value + "\"";
        return result;
      }
      if (name == "seed-demo") s.seedDemo = b;
      if (name == "seed-history") s.seedHistory = b;
      if (name == "test-hooks") s.testHooks = b;
    } else {
      if (name == "address") s.address = value;
      if (name == "data-dir") s.dataDir = value;
      if (name == "secret") s.secret = value;
      if (name == "web-origins") s.webOrigins = splitList(value);
      if (name == "time-zone") s.timeZone = value;
      if (name == "demo-password") s.demoPassword = value;
      if (name == "operator-email") s.operatorEmail = value;
      if (name == "operator-password") s.operatorPassword = value;
      if (name == "web-root") s.webRoot = value;
      if (name == "recogniser") s.recogniser = value;
      // An empty key or region counts as not given, so a variable that is set but blank leaves
      // spoken calls off instead of failing the pair check below.
      if (name == "speech-key" && !value.empty()) s.speechKey = value;
      if (name == "speech-region" && !value.empty()) s.speechRegion = value;
      if (name == "speech-token-url") s.speechTokenUrl = value;
      if (name == "public-host") s.publicHosts = splitList(value);
      if (name == "secret-file" || name == "operator-password-file" || name == "speech-key-file") {
        // Secrets in files stay out of the process list and the environment.
        auto secret = readSecretFile(value);
        // An unreadable file is an error, not a missing secret; otherwise the service could start
        // with a different secret than the one intended.
        if (!secret) return result.error = "--" + name + ": cannot read " + value, result;
        if (name == "secret-file") s.secret = *secret;
        if (name == "operator-password-file") s.operatorPassword = *secret;
        if (name == "speech-key-file" && !secret->empty()) s.speechKey = *secret;
      }
    }
  }
  // From here on the final values are checked, defaults included. The comma expression sets the
  // message and then returns `result`.
  if (s.tokenLifetime < 10) return result.error = "--token-lifetime must be at least 10", result;
  if (s.refreshLifetime < s.tokenLifetime)
    return result.error = "--refresh-lifetime must not be shorter than --token-lifetime", result;
  if (s.threads < 1 || s.threads > 64) return result.error = "--threads must be 1 to 64", result;
  if (s.keepAliveSeconds < 1) return result.error = "--keep-alive must be at least 1", result;
  // Also covers a secret read from a file, after its trailing blanks were cut. An empty one is
  // refused here and does not count as absent.
  if (s.secret && s.secret->size() < 16)
    return result.error = "--secret must be at least 16 characters", result;
  // Either both are given or neither; a password from a file counts.
  if (s.operatorEmail.has_value() != s.operatorPassword.has_value())
    return result.error = "--operator-email and --operator-password go together", result;
  if (s.operatorPassword && s.operatorPassword->size() < 8)
    return result.error = "--operator-password must be at least 8 characters", result;
  // Checked even when no demo accounts are asked for.
  if (s.demoPassword.size() < 8)
    return result.error = "--demo-password must be at least 8 characters", result;
  // Neither value has a default in Settings, so giving just one of them is an error.
  if (s.speechKey.has_value() != s.speechRegion.has_value())
    return result.error = "--speech-key and --speech-region go together", result;
  // The region becomes part of a host name.
  if (s.speechRegion && (s.speechRegion->size() > 64 ||
                         s.speechRegion->find_first_not_of(
                             "abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos))
    return result.error = "--speech-region must be lower-case letters, digits and hyphens", result;
  if (s.maxConnections < 16) return result.error = "--max-connections must be at least 16", result;
  if (s.maxQueued < 1) return result.error = "--max-queued must be at least 1", result;
  if (s.maxConnectionsPerAddress < 1)
    return result.error = "--max-connections-per-address must be at least 1", result;
  if (s.maxLivePerIdentity < 1)
    return result.error = "--max-live-per-identity must be at least 1", result;
  if (s.maxHashingPerMinute < 1)
    return result.error = "--max-hashing-per-minute must be at least 1", result;
  // Test hooks change users and publish events without a password, and the demo accounts share
  // one published password: neither may be reachable from another machine.
  if (s.testHooks && !isLoopbackAddress(s.address))
    return result.error = "--test-hooks is only allowed on a loopback address", result;
  if (s.seedDemo && !isLoopbackAddress(s.address))
    return result.error = "--seed-demo is only allowed on a loopback address", result;
  if (s.seedHistory && !s.seedDemo)
    return result.error = "--seed-history needs --seed-demo", result;
  // Only the scheme is checked. The "{region}" placeholder is still in the text at this point.
  if (s.speechTokenUrl.rfind("https://", 0) != 0 && s.speechTokenUrl.rfind("http://", 0) != 0)
    return result.error = "--speech-token-url must be an http or https address", result;
  return result;
}

}  // namespace halvora::service
