// Test build of the desktop program: the program itself plus a driver that
// checks it from inside the running web view and writes what it saw.
//
//   halvora_automated <output folder>
//   halvora_automated <output folder> --update <service base URL> <public key, Base64>
//                     <new version> installed|refused
//
//   halvora_automated <output folder> --session <identifier> <password> <token seconds>
//                     <foreign page>
//
// Prints "ok <check>" or "FAIL <check>: <detail>" per check, saves screenshots,
// then closes the window like its close button and lets the program end on its
// own. Exit code 0 only when every check passed.
//
// With --update the update facility asks the given service and trusts the given
// key. A program older than <new version> waits for the update banner and
// presses "Update": "installed" expects the program to end with the new version
// started in its place (with these same arguments), "refused" expects the
// banner to become usable again and the program to keep running. The program
// of <new version> checks that it runs and that nothing newer is offered.
//
// With --session the page signs in through its form against the local service at the address
// the front end was built with, whose tokens live <token seconds>; the driver waits past that
// lifetime, acts, and checks the sign-in was renewed through the service's refresh cookie. The
// view is then let onto <foreign page> (another origin), which must find no bridge.
//
//   halvora_automated <output folder> --restored
//
// With --restored the program starts on the web storage a --session run left behind, with the
// service still running, and nobody signs in: the start page must open the doctor's dashboard
// with its queue without the sign-in form ever showing, and the stored sign-in must be renewed
// through the refresh cookie kept across the restart.
//
//   halvora_automated <output folder> --webdriver <print file>
//
// With --webdriver the program runs unchecked, for WebKitWebDriver to drive (it starts the
// program with these arguments): its window is the session's browsing context and answers to
// automation, and a document window's printing writes the PDF file <print file> through GTK's
// "Print to File" printer instead of showing the print dialog.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "halvora/host/build_settings.hpp"
#include "halvora/host/facilities.hpp"
#include "halvora/host/start.hpp"

// Checks leave out trailing members on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace halvora::host;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

struct Check {
  std::string name;
  std::function<void()> action;  // runs once
  std::string probe;             // JS expression, polled
  std::function<bool(const json&)> passed;
  std::chrono::milliseconds timeout = 15s;
  std::function<void()> after;             // on success
  std::chrono::milliseconds settle = 0ms;  // wait before the next check
};

struct SessionScenario {
  std::string identifier;
  std::string password;
  std::chrono::seconds tokenLifetime;
  std::string foreignPage;
};

// The claims of a token as the probe reads them: {iat, exp}.
const char* kTokenTimes =
    "((t) => { if (!t) return null; try { const c = JSON.parse(atob(t.split('.')[1]"
    ".replace(/-/g, '+').replace(/_/g, '/'))); return { iat: c.iat, exp: c.exp }; }"
    " catch (e) { return { bad: String(e) }; } })(localStorage.getItem('token'))";

struct UpdateScenario {
  std::string baseUrl;
  std::string publicKey;
  std::string newVersion;
  bool expectInstalled = false;
};

class Driver {
 public:
  Driver(std::filesystem::path out, std::optional<UpdateScenario> update,
         std::optional<SessionScenario> session, bool restored)
      // Appending: an updated program started in this one's place writes to the same log.
      : out_(std::move(out)),
        log_(out_ / "results.txt", std::ios::app),
        update_(std::move(update)),
        session_(std::move(session)),
        restored_(restored) {}

  void start(App& app) {
    app_ = &app;
    window_ = app.window("main");
    if (update_) {
      buildUpdateChecks();
    } else if (session_) {
      buildSessionChecks();
    } else if (restored_) {
      buildRestoredChecks();
    } else {
      buildChecks();
    }
    next();
  }
  bool allPassed() const { return finished_ && failures_ == 0; }
  // The test build's print operation: the page's request is recorded, no dialog shows.
  bool recordPrint(std::string_view uri) {
    printed_ = uri;
    std::printf("print operation for %s\n", printed_.c_str());
    return true;
  }
  // The program ended while waiting for the installed update to take its place.
  bool handedOver() const { return awaitingHandOver_ && failures_ == 0; }

 private:
  void report(bool ok, const std::string& name, const std::string& detail = {}) {
    const std::string line = ok ? "ok " + name : "FAIL " + name + ": " + detail;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    log_ << line << "\n";
    log_.flush();
    if (!ok) ++failures_;
  }

  void snapshot(const std::string& file) {
    window_->snapshot(out_ / file, [this, file](std::optional<std::string> error) {
      if (error) report(false, "snapshot " + file, *error);
    });
  }

  void next() {
    if (index_ >= checks_.size()) {
      finished_ = true;
      report(true, "closing the window");
      window_->close();
      return;
    }
    Check& c = checks_[index_];
    if (c.action) c.action();
    started_ = std::chrono::steady_clock::now();
    poll();
  }

  void poll() {
    Check& c = checks_[index_];
    window_->evaluate("JSON.stringify((() => { try { return " + c.probe +
                          "; } catch (e) { return {error: String(e)}; } })())",
                      [this](bool ok, std::string value) {
                        Check& c = checks_[index_];
                        json seen = nullptr;
                        if (ok) {
                          auto outer = json::parse(value, nullptr, false);
                          if (outer.is_string())
                            seen = json::parse(outer.get<std::string>(), nullptr, false);
                        }
                        if (ok && c.passed(seen)) {
                          report(true, c.name);
                          if (c.after) c.after();
                          ++index_;
                          app_->platform().schedule(c.settle, [this] { next(); });
                          return;
                        }
                        if (std::chrono::steady_clock::now() - started_ > c.timeout) {
                          report(false, c.name, ok ? seen.dump() : value);
                          ++index_;
                          app_->platform().schedule(0ms, [this] { next(); });
                          return;
                        }
                        app_->platform().schedule(40ms, [this] { poll(); });
                      });
  }

  void buildChecks() {
    const std::string state =
        "({splash: !!document.getElementById('splash'), rendered: (document.getElementById('root') "
        "|| "
        "{}).childElementCount > 0, path: location.pathname, title: document.title, old: "
        "!!window.__old, "
        "smoke: window.__smoke, runs: localStorage.getItem('halvora-smoke-runs')})";
    checks_.push_back({"the splash is shown before the front end",
                       {},
                       state,
                       [](const json& s) { return s.is_object() && s.value("splash", false); },
                       15s,
                       [this] { snapshot("splash.png"); }});
    checks_.push_back({"the page module runs and routes to /login", {}, state, [](const json& s) {
                         return s.value("rendered", false) && s.value("path", "") == "/login";
                       }});
    checks_.push_back(
        {"the splash is gone after the first render",
         {},
         state,
         [](const json& s) { return !s.value("splash", true); },
         20s,
         [this] { app_->platform().schedule(1000ms, [this] { snapshot("app.png"); }); },
         2000ms});
    checks_.push_back({"the window is titled Halvora — Dunmere", {}, state, [](const json& s) {
                         return s.value("title", "") == "Halvora — Dunmere";
                       }});
    checks_.push_back({"no console error and no policy violation",
                       {},
                       "window.__smoke",
                       [](const json& s) {
                         return s.is_object() && s["errors"].empty() && s["violations"].empty();
                       },
                       2s});
    // Storage survives restarts: each run counts itself in localStorage.
    checks_.push_back(
        {"web storage kept",
         [this] {
           window_->evaluate(
               "localStorage.setItem('halvora-smoke-runs', "
               "String(Number(localStorage.getItem('halvora-smoke-runs') || 0) + 1)), 1",
               [](bool, std::string) {});
         },
         "localStorage.getItem('halvora-smoke-runs')",
         [this](const json& s) {
           if (!s.is_string()) return false;
           std::printf("storage runs=%s\n", s.get<std::string>().c_str());
           return true;
         }});
    checks_.push_back({"an unknown path shows the page",
                       [this] {
                         window_->evaluate("window.__old = true", [this](bool, std::string) {
                           window_->load("halvora://localhost/no/such/page?x=1");
                         });
                       },
                       state,
                       [](const json& s) {
                         return !s.value("old", true) && s.value("rendered", false) &&
                                s.value("path", "") == "/login";
                       }});
    checks_.push_back({"links with target _blank go to the system, not into the window",
                       [this] {
                         window_->evaluate(R"JS((() => {
                           window.__clicks = 0;
                           for (const href of ['https://example.com/halvora-smoke', 'file:///etc/hostname']) {
                             const a = document.createElement('a');
                             a.href = href; a.target = '_blank'; a.textContent = href;
                             document.body.appendChild(a);
                             a.click();
                             window.__clicks++;
                           }
                           return 1;
                         })())JS",
                                           [](bool, std::string) {});
                         clickedAt_ = std::chrono::steady_clock::now();
                       },
                       "({path: location.pathname, href: location.href, clicks: window.__clicks})",
                       [this](const json& s) {
                         return s.value("clicks", 0) == 2 &&
                                s.value("href", "").starts_with("halvora://localhost/") &&
                                std::chrono::steady_clock::now() - clickedAt_ > 1500ms;
                       }});
    // A navigation of the page itself never leaves the app: web addresses go to the system's
    // browser like links with target _blank, anything else is refused.
    checks_.push_back({"plain links and scripted navigations away from the app go to the system",
                       [this] {
                         window_->evaluate(R"JS((() => {
                           window.__stays = true;
                           for (const href of ['https://example.com/halvora-plain', 'file:///etc/hostname', 'data:text/html,left']) {
                             const a = document.createElement('a');
                             a.href = href; a.textContent = href;
                             document.body.appendChild(a);
                             a.click();
                           }
                           setTimeout(() => location.assign('https://example.com/halvora-assigned'), 200);
                           return 1;
                         })())JS",
                                           [](bool, std::string) {});
                         clickedAt_ = std::chrono::steady_clock::now();
                       },
                       "({href: location.href, stays: window.__stays === true, bridge: typeof "
                       "window.__HALVORA__})",
                       [this](const json& s) {
                         return s.value("stays", false) &&
                                s.value("href", "").starts_with("halvora://localhost/") &&
                                s.value("bridge", "") == "object" &&
                                std::chrono::steady_clock::now() - clickedAt_ > 1500ms;
                       }});
    checks_.push_back(
        {"the bridge answers granted calls and refuses the rest",
         [this] {
           window_->evaluate(R"JS((() => {
                           const h = window.__HALVORA__;
                           const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e && e.message || e) }));
                           const shown = new Promise((resolve) => {
                             const n = new Notification('Halvora', { body: 'smoke test' });
                             n.addEventListener('show', () => resolve('show'));
                             n.addEventListener('error', () => resolve('error'));
                           });
                           Promise.all([
                             settle(h.invoke('window', 'title')),
                             settle(h.invoke('window', 'close')),
                             settle(h.invoke('window', 'minimize')),
                             settle(h.invoke('process', 'exit', { code: 3 })),
                             settle(h.invoke('process', 'restart')),
                             settle(h.invoke('opener', 'open', { url: 'file:///etc/passwd' })),
                             settle(h.invoke('updater', 'check')),
                             shown,
                           ]).then((r) => { window.__bridge = r; });
                           return 1;
                         })())JS",
                             [](bool, std::string) {});
         },
         "window.__bridge || null",
         [](const json& r) {
           return r.is_array() && r.size() == 8 && r[0]["ok"] == true &&
                  r[0]["v"] == "Halvora — Dunmere" && r[1]["ok"] == false && r[2]["ok"] == false &&
                  r[3]["ok"] == false && r[4]["ok"] == false && r[5]["ok"] == false &&
                  // Granted: with no service running it answers nothing or fails to connect.
                  (r[6]["ok"] == true
                       ? r[6]["v"].is_null()
                       : r[6].value("e", std::string("not allowed")).find("not allowed") ==
                             std::string::npos) &&
                  r[7].is_string();
         }});
    checks_.push_back({"neither the page's own scripts nor its frames reach the message handler",
                       [this] {
                         window_->evaluate(R"JS((() => {
                           const frame = document.createElement('iframe');
                           frame.srcdoc = '<p>frame</p>';
                           frame.addEventListener('load', () => { window.__frameLoaded = true; });
                           document.body.appendChild(frame);
                           window.__frame = frame;
                           return 1;
                         })())JS",
                                           [](bool, std::string) {});
                       },
                       R"JS(window.__frameLoaded ? {
                         page: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvora),
                         frame: typeof (window.__frame.contentWindow.webkit && window.__frame.contentWindow.webkit.messageHandlers && window.__frame.contentWindow.webkit.messageHandlers.halvora),
                         frameInvoke: typeof window.__frame.contentWindow.__HALVORA__,
                         pageInvoke: typeof window.__HALVORA__
                       } : null)JS",
                       [](const json& r) {
                         return r.is_object() && r["page"] == "undefined" &&
                                r["frame"] == "undefined" && r["frameInvoke"] == "undefined" &&
                                r["pageInvoke"] == "object";
                       }});
    // What the front end does for "View PDF" and "Print": a window opened at once, given the
    // document as a blob: address, printed once it shows it.
    checks_.push_back(
        {"a PDF the page opens shows in a window of the program, without the bridge",
         [this] {
           window_->evaluate(R"JS((() => {
             const pdf = '%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n' +
               '2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n' +
               '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]>>endobj\n' +
               'trailer<</Root 1 0 R>>\n%%EOF\n';
             window.__doc = window.open('', '_blank');
             if (window.__doc) window.__doc.location.href = URL.createObjectURL(new Blob([pdf], { type: 'application/pdf' }));
             return 1;
           })())JS",
                             [](bool, std::string) {});
         },
         R"JS((() => {
           const w = window.__doc;
           if (!w) return 'no window';
           try {
             return { href: w.location.href, ready: w.document.readyState, type: w.document.contentType,
                      bridge: typeof w.__HALVORA__,
                      handler: typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.halvora) };
           } catch (e) { return String(e); }
         })())JS",
         [](const json& r) {
           // The engine's PDF document never reports "complete"; its type says it is there.
           if (!r.is_object() || !r.value("href", "").starts_with("blob:halvora://localhost/") ||
               r.value("type", "") != "application/pdf")
             return false;
           std::printf("document window: %s\n", r.dump().c_str());
           return r.value("bridge", "") == "undefined" && r.value("handler", "") == "undefined";
         },
         15s,
         {},
         500ms});
    checks_.push_back(
        {"printing in that window reaches the print operation",
         [this] { window_->evaluate("window.__doc.print(), 1", [](bool, std::string) {}); }, "1",
         [this](const json&) { return printed_.starts_with("blob:halvora://localhost/"); }, 10s,
         [this] { window_->evaluate("window.__doc.close(), 1", [](bool, std::string) {}); }});
    checks_.push_back({"still no console error and no policy violation",
                       {},
                       "window.__smoke",
                       [](const json& s) {
                         return s.is_object() && s["errors"].empty() && s["violations"].empty();
                       },
                       2s});
  }

  // Types into a React-controlled field: the value goes through the element's own setter, so
  // React sees an input event as it would from the keyboard.
  static std::string fill(const std::string& selector, const std::string& value) {
    return "(() => { const e = document.querySelector(" + json(selector).dump() +
           "); Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, " +
           json(value).dump() + "); e.dispatchEvent(new Event('input', { bubbles: true })); })();";
  }

  void buildSessionChecks() {
    const SessionScenario& s = *session_;
    const std::string state =
        "({path: location.pathname, rendered: (document.getElementById('root') || "
        "{}).childElementCount > 0, token: localStorage.getItem('token'), times: " +
        std::string(kTokenTimes) + "})";
    checks_.push_back({"the page routes to /login",
                       {},
                       state,
                       [](const json& r) {
                         return r.value("rendered", false) && r.value("path", "") == "/login" &&
                                r["token"].is_null();
                       },
                       20s});
    checks_.push_back(
        {"the doctor signs in through the form and lands on the dashboard",
         [this, s] {
           window_->evaluate(fill("#identifier", s.identifier) + fill("#password", s.password) +
                                 "document.querySelector('button[type=submit]').click(); 1",
                             [](bool, std::string) {});
         },
         state,
         [this](const json& r) {
           if (r.value("path", "") != "/doctor/dashboard" || !r["token"].is_string()) return false;
           signedIn_ = std::chrono::steady_clock::now();
           firstTimes_ = r["times"];
           std::printf("signed in with a token issued at %s\n", firstTimes_.dump().c_str());
           return firstTimes_.is_object() && firstTimes_.contains("iat");
         },
         20s, [this] { snapshot("signed-in.png"); }});
    // Renewal comes 2 minutes before expiry, so a shorter token is renewed at once: the
    // first trip of the refresh cookie from this page to the service.
    checks_.push_back({"the sign-in is renewed through the refresh cookie",
                       {},
                       state,
                       [this](const json& r) {
                         return r["times"].is_object() && r["times"] != firstTimes_ &&
                                r.value("path", "") == "/doctor/dashboard";
                       },
                       15s});
    checks_.push_back({"the token's lifetime passes with the dashboard open",
                       {},
                       "location.pathname",
                       [this, lifetime = s.tokenLifetime](const json& path) {
                         return path == "/doctor/dashboard" &&
                                std::chrono::steady_clock::now() - signedIn_ > lifetime + 3s;
                       },
                       s.tokenLifetime + 30s});
    checks_.push_back(
        {"after expiry the doctor closes registration and is still signed in",
         [this] {
           window_->evaluate(
               "document.querySelector('button[aria-label=\"Open for Patients\"]').click(); 1",
               [](bool, std::string) {});
         },
         "({path: location.pathname, online: navigator.onLine, closed: "
         "!!document.querySelector('button[aria-label=\"Registration Closed\"]'), times: " +
             std::string(kTokenTimes) + "})",
         [this, lifetime = s.tokenLifetime](const json& r) {
           if (r.value("path", "") != "/doctor/dashboard" || !r.value("closed", false) ||
               !r.value("online", false))
             return false;
           // The token in use was issued after the first one had expired.
           const json& t = r["times"];
           const bool renewedLate =
               t.is_object() && t.value("iat", 0L) >= firstTimes_.value("iat", 0L) +
                                                          static_cast<long>(lifetime.count());
           if (renewedLate) std::printf("acting with a token issued at %s\n", t.dump().c_str());
           return renewedLate;
         },
         20s,
         [this] { app_->platform().schedule(500ms, [this] { snapshot("after-expiry.png"); }); },
         1000ms});
    checks_.push_back(
        {"registration opens again",
         [this] {
           window_->evaluate(
               "document.querySelector('button[aria-label=\"Registration Closed\"]').click(); 1",
               [](bool, std::string) {});
         },
         "!!document.querySelector('button[aria-label=\"Open for Patients\"]')",
         [](const json& open) { return open == true; }});
    checks_.push_back({"no console error and no policy violation while signed in",
                       {},
                       "window.__smoke",
                       [](const json& r) {
                         return r.is_object() && r["errors"].empty() && r["violations"].empty();
                       },
                       2s});
    // The same front end, served by the service: another origin, so no bridge and no host
    // scripts, though the view is let onto it for this check.
    checks_.push_back(
        {"a page of another origin gets no bridge",
         [this, page = s.foreignPage] { window_->load(page); },
         "({href: location.href, rendered: (document.getElementById('root') || "
         "{}).childElementCount > 0, bridge: typeof window.__HALVORA__, handler: typeof "
         "(window.webkit && window.webkit.messageHandlers && "
         "window.webkit.messageHandlers.halvora), "
         "hostScripts: typeof window.__smoke})",
         [page = s.foreignPage](const json& r) {
           return r.value("href", "").starts_with(page) && r.value("rendered", false) &&
                  r.value("bridge", "") == "undefined" && r.value("handler", "") == "undefined" &&
                  r.value("hostScripts", "") == "undefined";
         },
         20s,
         [this] { app_->platform().schedule(1000ms, [this] { snapshot("foreign-origin.png"); }); },
         1500ms});
    checks_.push_back(
        {"back on the app, the stored sign-in is renewed and kept",
         [this] { window_->load("halvora://localhost/doctor/dashboard"); },
         "({path: location.pathname, bridge: typeof window.__HALVORA__, registration: "
         "!!document.querySelector('button[aria-label=\"Open for Patients\"]')})",
         [](const json& r) {
           return r.value("path", "") == "/doctor/dashboard" && r.value("bridge", "") == "object" &&
                  r.value("registration", false);
         },
         20s});
    checks_.push_back({"no console error and no policy violation after the reload",
                       {},
                       "window.__smoke",
                       [](const json& r) {
                         return r.is_object() && r["errors"].empty() && r["violations"].empty();
                       },
                       2s});
  }

  void buildRestoredChecks() {
    // What the page held and where it was before the front end ran, and every address it went
    // to since (see restartWatcher()).
    const std::string start = "window.__restart";
    checks_.push_back(
        {"the program starts at / with the stored sign-in",
         {},
         start,
         [this](const json& r) {
           if (!r.is_object() || r.value("startPath", "") != "/" || !r.value("stored", false))
             return false;
           storedTimes_ = r["times"];
           std::printf("the stored token was issued at %s; now is %lld\n",
                       storedTimes_.dump().c_str(), static_cast<long long>(std::time(nullptr)));
           return storedTimes_.is_object() && storedTimes_.contains("iat");
         },
         20s});
    checks_.push_back(
        {"the doctor's dashboard opens with its queue, not the sign-in form",
         {},
         "({path: location.pathname, headings: [...document.querySelectorAll('h1')].map((e) => "
         "e.textContent), stats: [...document.querySelectorAll('[data-tour=\"queue-stats\"] "
         "[aria-label]')].map((e) => e.getAttribute('aria-label')), form: "
         "!!document.querySelector('#identifier, #password'), splash: "
         "!!document.getElementById('splash')})",
         [](const json& r) {
           const json& headings = r["headings"];
           if (r.value("path", "") != "/doctor/dashboard" || !headings.is_array() ||
               std::find(headings.begin(), headings.end(), json("Doctor Dashboard")) ==
                   headings.end() ||
               r.value("form", true) || r.value("splash", true) || !r["stats"].is_array())
             return false;
           // The four cards, each with a count: the queue was fetched with the stored sign-in.
           std::vector<std::string> labels;
           for (const auto& stat : r["stats"]) {
             const auto text = stat.get<std::string>();
             const auto colon = text.rfind(": ");
             if (colon == std::string::npos ||
                 text.find_first_not_of("0123456789", colon + 2) != std::string::npos ||
                 colon + 2 == text.size())
               return false;
             labels.push_back(text.substr(0, colon));
           }
           return labels ==
                  std::vector<std::string>{"Current", "Waiting", "Total Today", "Completed"};
         },
         20s,
         [this] { app_->platform().schedule(1000ms, [this] { snapshot("restored.png"); }); },
         1500ms});
    checks_.push_back({"the sign-in form never showed on the way",
                       {},
                       start,
                       [](const json& r) {
                         if (!r.is_object() || r.value("formSeen", true)) return false;
                         for (const auto& path : r["paths"])
                           if (path == "/login") return false;
                         std::printf("addresses taken: %s\n", r["paths"].dump().c_str());
                         return true;
                       },
                       2s});
    // Renewal comes 2 minutes before expiry, so the short stored token is renewed at once, with
    // the refresh cookie the previous run left in the cookie store.
    checks_.push_back(
        {"the stored sign-in is renewed through the refresh cookie kept across the restart",
         {},
         "({path: location.pathname, times: " + std::string(kTokenTimes) + "})",
         [this](const json& r) {
           const json& t = r["times"];
           if (r.value("path", "") != "/doctor/dashboard" || !t.is_object() ||
               t.value("iat", 0L) <= storedTimes_.value("iat", 0L))
             return false;
           std::printf("renewed with a token issued at %s\n", t.dump().c_str());
           return true;
         },
         15s});
    checks_.push_back({"no console error and no policy violation after the restart",
                       {},
                       "window.__smoke",
                       [](const json& r) {
                         return r.is_object() && r["errors"].empty() && r["violations"].empty();
                       },
                       2s});
  }

  // The bridge's answer to one call, kept in window[name] as {ok, v} or {ok, e}.
  void invokeInto(const std::string& name, const std::string& call) {
    window_->evaluate("(() => { window." + name + " = null; " + call + ".then((v) => { window." +
                          name +
                          " = { ok: true, v: v === undefined ? null : v }; },"
                          " (e) => { window." +
                          name +
                          " = { ok: false, e: String(e && e.message || e) }; });"
                          " return 1; })()",
                      [](bool, std::string) {});
  }

  void buildUpdateChecks() {
    const UpdateScenario& u = *update_;
    const std::string running(halvora::host::build::version());
    const bool isNew = running == u.newVersion;
    checks_.push_back(
        {"the page routes to /login and the splash is gone",
         {},
         "({rendered: (document.getElementById('root') || {}).childElementCount > 0, path: "
         "location.pathname, splash: !!document.getElementById('splash')})",
         [](const json& s) {
           return s.value("rendered", false) && s.value("path", "") == "/login" &&
                  !s.value("splash", true);
         },
         20s});
    checks_.push_back(
        {"the program reports version " + running + " to the page",
         [this] { invokeInto("__version", "window.__HALVORA__.invoke('app', 'version')"); },
         "window.__version",
         [running](const json& s) { return s.is_object() && s.value("v", json()) == running; }});
    if (isNew) {
      checks_.push_back({"web storage of the old version is kept",
                         {},
                         "localStorage.getItem('halvora-update-test')",
                         [](const json& s) { return s == "written before the update"; },
                         2s});
      checks_.push_back(
          {"the new version runs and nothing newer is offered to it",
           [this] { invokeInto("__check", "window.__HALVORA__.invoke('updater', 'check')"); },
           "({check: window.__check, banner: !!document.querySelector('[aria-label=\"Update "
           "Available\"]')})",
           [](const json& s) {
             return s["check"].is_object() && s["check"].value("ok", false) &&
                    s["check"]["v"].is_null() && !s.value("banner", true);
           },
           15s, [this] { snapshot("new-version.png"); }, 500ms});
    } else {
      checks_.push_back(
          {"the banner offers the update",
           [this] {
             window_->evaluate(
                 "localStorage.setItem('halvora-update-test', 'written before the update'), 1",
                 [](bool, std::string) {});
           },
           "(() => { const b = document.querySelector('[role=status][aria-label=\"Update "
           "Available\"] button'); return b ? b.textContent : null; })()",
           [](const json& s) { return s == "Update"; }, 20s, [this] { snapshot("banner.png"); },
           400ms});
      // The button's texts as React commits them, so a quick refusal is still seen.
      checks_.push_back({"\"Update\" is pressed and the banner shows it is busy",
                         [this] {
                           window_->evaluate(R"JS((() => {
                             const banner = document.querySelector('[role=status][aria-label="Update Available"]');
                             const button = banner.querySelector('button');
                             window.__seen = [];
                             new MutationObserver(() => window.__seen.push(button.textContent + (button.disabled ? ' (disabled)' : '')))
                               .observe(banner, { subtree: true, childList: true, characterData: true, attributes: true });
                             button.click();
                             return 1;
                           })())JS",
                                             [](bool, std::string) {});
                         },
                         "window.__seen",
                         [](const json& s) {
                           return s.is_array() &&
                                  std::find(s.begin(), s.end(), json("Updating... (disabled)")) !=
                                      s.end();
                         },
                         10s, [this] { awaitingHandOver_ = update_->expectInstalled; }});
      if (u.expectInstalled) {
        checks_.push_back({"the program ends and the new version starts in its place",
                           {},
                           "false",
                           [](const json&) { return false; },
                           60s});
      } else {
        checks_.push_back(
            {"the refused update leaves the banner usable again",
             {},
             "(() => { const b = document.querySelector('[role=status][aria-label=\"Update "
             "Available\"] button'); return b ? {text: b.textContent, disabled: b.disabled} : "
             "null; })()",
             [](const json& s) {
               return s.is_object() && s.value("text", "") == "Update" &&
                      !s.value("disabled", true);
             },
             60s,
             [this] { snapshot("refused.png"); }});
        checks_.push_back(
            {"the host refuses the package because its signature does not verify",
             [this, version = u.newVersion] {
               invokeInto(
                   "__refusal",
                   "window.__HALVORA__.invoke('updater', 'download_and_install', { update: { "
                   "version: '" +
                       version + "' } })");
             },
             "window.__refusal",
             [this](const json& s) {
               if (!s.is_object()) return false;
               std::printf("refusal: %s\n", s.dump().c_str());
               return !s.value("ok", true) &&
                      s.value("e", "").find("signature does not verify") != std::string::npos;
             },
             60s});
        checks_.push_back(
            {"the old version keeps running",
             [this] { invokeInto("__version", "window.__HALVORA__.invoke('app', 'version')"); },
             "window.__version",
             [running](const json& s) {
               return s.is_object() && s.value("v", json()) == running;
             }});
      }
    }
    checks_.push_back({"no console error and no policy violation",
                       {},
                       "window.__smoke",
                       [](const json& s) {
                         return s.is_object() && s["errors"].empty() && s["violations"].empty();
                       },
                       2s});
  }

  std::filesystem::path out_;
  std::ofstream log_;
  std::optional<UpdateScenario> update_;
  std::optional<SessionScenario> session_;
  bool restored_ = false;
  std::chrono::steady_clock::time_point signedIn_;
  json firstTimes_;
  json storedTimes_;
  bool awaitingHandOver_ = false;
  std::string printed_;
  App* app_ = nullptr;
  WebWindow* window_ = nullptr;
  std::vector<Check> checks_;
  std::size_t index_ = 0;
  int failures_ = 0;
  bool finished_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point clickedAt_;
};

Plugin watcher() {
  Plugin p{"automation", {}, {}};
  p.scripts.push_back(R"JS((() => {
  const smoke = { errors: [], violations: [] };
  Object.defineProperty(window, '__smoke', { value: smoke });
  document.addEventListener('securitypolicyviolation', (e) => smoke.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  window.addEventListener('error', (e) => smoke.errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => smoke.errors.push('unhandled rejection: ' + String(e.reason)));
  const error = console.error.bind(console);
  console.error = (...args) => { smoke.errors.push(args.map(String).join(' ')); error(...args); };
})();)JS");
  return p;
}

// Records, before the front end runs, the address the program opened and the stored token, and
// then every address the page goes to and whether the sign-in form ever entered the document:
// a start that passes through /login on its way to the dashboard shows the form for a moment.
Plugin restartWatcher() {
  Plugin p{"restart", {}, {}};
  p.scripts.push_back("(() => {\n  const token = localStorage.getItem('token');\n  const times = " +
                      std::string(kTokenTimes) + ";\n" + R"JS(
  const seen = { startPath: location.pathname, stored: !!token, times, paths: [location.pathname], formSeen: false };
  Object.defineProperty(window, '__restart', { value: seen });
  const note = () => {
    const path = location.pathname;
    if (seen.paths[seen.paths.length - 1] !== path) seen.paths.push(path);
  };
  for (const name of ['pushState', 'replaceState']) {
    const original = history[name].bind(history);
    history[name] = (...args) => { const r = original(...args); note(); return r; };
  }
  window.addEventListener('popstate', note);
  new MutationObserver(() => {
    note();
    if (document.querySelector('#identifier, #password')) seen.formSeen = true;
  }).observe(document, { subtree: true, childList: true });
})();)JS");
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered like the program itself: the update facility asks a new package this way.
  if (const auto code = answerVersionQuery(argc, argv)) return *code;
  std::optional<UpdateScenario> update;
  std::optional<SessionScenario> session;
  bool restored = false;
  if (argc == 7 && std::string(argv[2]) == "--update" &&
      (std::string(argv[6]) == "installed" || std::string(argv[6]) == "refused")) {
    update = UpdateScenario{argv[3], argv[4], argv[5], std::string(argv[6]) == "installed"};
  } else if (argc == 7 && std::string(argv[2]) == "--session" && std::atoi(argv[5]) > 0) {
    session = SessionScenario{argv[3], argv[4], std::chrono::seconds(std::atoi(argv[5])), argv[6]};
  } else if (argc == 3 && std::string(argv[2]) == "--restored") {
    restored = true;
  } else if (argc == 4 && std::string(argv[2]) == "--webdriver") {
    std::filesystem::create_directories(argv[1]);
    const std::filesystem::path printTo = argv[3];
    const int code = runHalvora([&](Builder& b) {
      b.plugin(watcher());
      b.content([printTo](WebContentSpec& content) {
        content.automation = true;
        content.printToFile = printTo;
        content.printDocumentsOnLoad = true;
      });
    });
    std::printf("event loop ended with %d\n", code);
    return code;
  } else if (argc != 2) {
    std::fprintf(
        stderr,
        "usage: halvora_automated <output folder> [--update <base URL> <key> <new version> "
        "installed|refused | --session <identifier> <password> <token seconds> <foreign "
        "page> | --restored | --webdriver <print file>]\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  std::printf("pid %d runs version %s\n", static_cast<int>(getpid()),
              std::string(halvora::host::build::version()).c_str());
  std::fflush(stdout);
  Driver driver(argv[1], update, session, restored);
  const int code = runHalvora([&](Builder& b) {
    b.plugin(watcher());
    if (update) b.plugin(updaterPlugin({update->baseUrl, update->publicKey}));
    if (restored) b.plugin(restartWatcher());
    b.content([&driver,
               foreign = session ? session->foreignPage : std::string()](WebContentSpec& content) {
      content.interceptPrint = [&driver](std::string_view uri) { return driver.recordPrint(uri); };
      // The program never lets another origin into the view; the session test lets exactly one
      // page in, to check what that page is given.
      if (!foreign.empty())
        content.allowNavigation = [foreign, allow = content.allowNavigation](std::string_view uri,
                                                                             bool topLevel) {
          return uri.starts_with(foreign) || allow(uri, topLevel);
        };
    });
    b.setup([&](App& app) { driver.start(app); });
  });
  std::printf("event loop ended with %d\n", code);
  if (code == 0 && driver.handedOver()) {
    std::printf("ok the program ended to let the new version run\n");
    return 0;
  }
  return code == 0 && driver.allPassed() ? 0 : 1;
}
