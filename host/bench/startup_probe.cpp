// The desktop program, measured from main():
//   halvora_startup_probe login               until the sign-in form is ready for typing (the
//                                             form is present and the splash marked to hide)
//   halvora_startup_probe signin <id> <pass>  signs in through the form, for the runs below
//   halvora_startup_probe dashboard [--hold]  on a stored sign-in, until the doctor's dashboard
//                                             shows today's queue; --hold stays 5 s more and
//                                             prints the PSS of the whole process tree
// Each run prints "ready_ms", a "timeline" of the page's own marks in ms since main(), and
// ends the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "halvora/host/start.hpp"
#include "process_tree.hpp"

using namespace halvora::host;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {
const auto started = std::chrono::steady_clock::now();

double sinceStart() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

// The host's own marks, in ms since main(): the window's creation and each page, style sheet
// and script served.
std::vector<std::pair<double, std::string>> hostMarks;

struct Mode {
  std::string name;
  std::string identifier, password;
  bool hold = false;
};

const char* kSplashHiding =
    "(!document.getElementById('splash') || "
    "document.getElementById('splash').classList.contains('hide'))";

std::string readyCondition(const Mode& m) {
  if (m.name == "login")
    return std::string("!!document.querySelector('#root form #identifier') && ") + kSplashHiding;
  if (m.name == "signin") return "location.pathname === '/doctor/dashboard'";
  return std::string(
             "location.pathname === '/doctor/dashboard' && "
             "!!document.getElementById('waiting-title') && ") +
         kSplashHiding;
}

// The page's marks, in ms since its time origin: the probe turns them into ms since main()
// by the page's clock at the moment it answered ready.
const char* kTimeline = R"JS((() => {
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const entry = performance.getEntriesByType('resource').find((r) => /\/assets\/index-[^/]*\.js$/.test(r.name)) || {};
  const t = { firstByte: nav.responseStart, documentLoaded: nav.responseEnd, entryScript: entry.responseEnd };
  for (const m of performance.getEntriesByType('mark')) t[m.name.replace('halvora:', '')] = m.startTime;
  // Each script and service call, by when it started and when its answer was in.
  for (const r of performance.getEntriesByType('resource')) {
    const name = new URL(r.name).pathname.replace(/^\/assets\//, '').replace(/-[\w-]{8}\.js$/, '.js');
    if (!/\.js$|\/api\//.test(r.name)) continue;
    t['>' + name] = r.startTime;
    t['<' + name] = r.responseEnd;
  }
  return t;
})())JS";

void finish(App& app, WebWindow* w, const Mode& mode, double readyMs, double pageNow) {
  std::printf("ready_ms %.1f\n", readyMs);
  w->evaluate(kTimeline, [&app, w, mode, readyMs, pageNow](bool ok, std::string value) {
    if (ok) {
      const json t = json::parse(value, nullptr, false);
      if (t.is_object()) {
        const double origin = readyMs - pageNow;
        std::printf("timeline page_origin %.0f", origin);
        std::vector<std::pair<double, std::string>> marks = hostMarks;
        for (const auto& [k, v] : t.items())
          if (v.is_number()) marks.emplace_back(origin + v.get<double>(), k);
        std::sort(marks.begin(), marks.end());
        for (const auto& [ms, k] : marks) std::printf(" %s %.0f", k.c_str(), ms);
        std::printf(" ready %.0f\n", readyMs);
      }
    }
    std::fflush(stdout);
    if (!mode.hold) {
      w->close();
      return;
    }
    app.platform().schedule(5s, [w] {
      std::printf("pss_kib %ld\n", halvora::bench::treePssKib());
      std::fflush(stdout);
      w->close();
    });
  });
}

void poll(App& app, const Mode& mode, bool typed) {
  WebWindow* w = app.window("main");
  if (!w) return;
  if (mode.name == "signin" && !typed) {
    // Types through each field's own setter, so React sees input events as from the keyboard.
    const auto fill = [](const char* id, const std::string& v) {
      return std::string(
                 "(e => { Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "
                 "'value').set.call(e, ") +
             json(v).dump() + "); e.dispatchEvent(new Event('input', {bubbles: true})); })(" +
             "document.getElementById('" + id + "'));";
    };
    w->evaluate(
        "!!document.getElementById('password')", [&app, w, mode, fill](bool ok, std::string v) {
          if (ok && v == "true") {
            w->evaluate(fill("identifier", mode.identifier) + fill("password", mode.password) +
                            "document.querySelector('button[type=submit]').click(); 1",
                        [](bool, std::string) {});
            app.platform().schedule(5ms, [&app, mode] { poll(app, mode, true); });
          } else {
            app.platform().schedule(5ms, [&app, mode] { poll(app, mode, false); });
          }
        });
    return;
  }
  // Answers the page's clock when ready, for the timeline.
  w->evaluate("(" + readyCondition(mode) + ") && performance.now()",
              [&app, w, mode, typed](bool ok, std::string value) {
                if (ok && value != "false") {
                  const double readyMs = sinceStart();
                  finish(app, w, mode, readyMs, std::atof(value.c_str()));
                  return;
                }
                app.platform().schedule(5ms, [&app, mode, typed] { poll(app, mode, typed); });
              });
}
}  // namespace

int main(int argc, char** argv) {
  Mode mode;
  mode.name = argc > 1 ? argv[1] : "login";
  if (mode.name == "signin" && argc == 4) {
    mode.identifier = argv[2];
    mode.password = argv[3];
  } else if (mode.name == "dashboard") {
    mode.hold = argc > 2 && std::string(argv[2]) == "--hold";
  } else if (mode.name != "login") {
    std::fprintf(stderr,
                 "usage: halvora_startup_probe login | signin <id> <password> | "
                 "dashboard [--hold]\n");
    return 2;
  }
  return runHalvora([&](Builder& b) {
    b.content([](WebContentSpec& content) {
      hostMarks.emplace_back(sinceStart(), "window");
      content.serve = [serve = std::move(content.serve)](std::string_view path) {
        auto response = serve(path);
        if (path.ends_with(".woff2") || path.ends_with(".woff")) return response;  // fonts: noise
        std::string name(path.substr(path.rfind('/') + 1));
        if (const auto dash = name.rfind('-'); dash != std::string::npos && name.ends_with(".js"))
          name = name.substr(0, dash) + ".js";
        hostMarks.emplace_back(sinceStart(), "served:" + (name.empty() ? "/" : name));
        return response;
      };
    });
    b.setup([&](App& app) { poll(app, mode, false); });
  });
}
