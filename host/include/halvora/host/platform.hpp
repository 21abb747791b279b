#pragma once
// What the host needs from the operating system's window shell and web view.
// The GTK/WebKitGTK backend lives in src/gtk; a WebView2 backend for Windows
// goes beside it and implements the same two interfaces.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "halvora/content/serve.hpp"

namespace halvora::host {

// A failure of the window shell; the message is the shell's own.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowSpec {
  std::string label;
  std::string title;
  Size innerSize;
  Size minInnerSize;
  bool centred = true;
  bool resizable = true;
  bool decorations = true;
  bool developerTools = false;
};

// Optional error text: empty means success.
using Completion = std::function<void(std::optional<std::string> error)>;

struct WebContentSpec {
  std::string scheme;     // the program's own local host is <scheme>://localhost
  std::string startPath;  // loaded when the window opens
  std::function<content::Response(std::string_view pathWithQuery)> serve;
  // Run in the top frame before the page's own, and only in pages of <scheme>://localhost; the
  // bridge itself is given to those pages only.
  std::vector<std::string> documentStartScripts;
  std::string bridgeName;  // window.webkit.messageHandlers.<name> (or the platform's equivalent)
  // A message from the page (JSON text), the address of the page that the view shows when it
  // arrives, and how to answer it: a JSON value, or an error.
  std::function<void(std::string_view json, std::string_view pageUri,
                     std::function<void(bool ok, std::string jsonOrError)>)>
      onMessage;
  // Whether the view goes to `uri`. `topLevel` is true when the navigation is known to replace
  // the page, false when it may be a frame's (the platform asks again once it knows). False:
  // the navigation is not performed (it may have been handed to the system instead).
  std::function<bool(std::string_view uri, bool topLevel)> allowNavigation;
  // Whether a window the page opens may show `uri` as a document (a prescription's PDF, in the
  // engine's viewer), as its page (`mayBeFrame` false) or possibly in a frame. Such a window
  // gets neither the bridge nor the host's scripts, and anything else it is asked to show goes
  // through allowNavigation's hand-over and is not shown. Unset: the page opens no window.
  std::function<bool(std::string_view uri, bool mayBeFrame)> allowDocument;
  // A page asked to print: true when handled here. Unset or false: the window prints as below.
  // Only the test build sets it, to record the request instead of showing the dialog.
  std::function<bool(std::string_view uri)> interceptPrint;
  // Test builds only: a document window's printing goes to this PDF file instead of the system's
  // print dialog, through the same print job a printer chosen there would get.
  std::filesystem::path printToFile;
  // Test builds only: a document window prints its document (to printToFile) a second after it
  // arrives, as the page's print request would; under WebDriver the engine drops
  // window.print(), so a driven test could not print otherwise.
  bool printDocumentsOnLoad = false;
  // Test builds only: the window may be driven by WebDriver (WebKitWebDriver), which then also
  // answers the page's dialogs.
  bool automation = false;
  std::filesystem::path dataDirectory;   // persistent web storage and cookies
  std::filesystem::path cacheDirectory;  // the web view's caches
};

class WebWindow {
 public:
  virtual ~WebWindow() = default;
  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual Size innerSize() const = 0;
  virtual Size outerSize() const = 0;
  virtual double scaleFactor() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"
  virtual bool isMaximized() const = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isFullscreen() const = 0;
  virtual bool isFocused() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool isDecorated() const = 0;
  virtual bool isResizable() const = 0;
  virtual void toggleMaximize() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void show() = 0;
  // Keyboard focus, raising the window above the others.
  virtual void focus() = 0;
  virtual void close() = 0;  // as the close button does
  // The page's address and script evaluation (used by the tray and by test builds).
  virtual std::string currentUri() const = 0;
  virtual void load(std::string_view uri) = 0;
  virtual void evaluate(std::string script,
                        std::function<void(bool ok, std::string jsonOrError)> done) = 0;
  virtual void snapshot(std::filesystem::path png, Completion done) = 0;
};

struct Notification {
  std::string title;
  std::string body;
  std::string icon;
};

struct MenuItem {
  std::string id;  // what the menu handler receives
  std::string text;
};

// What the user did to the tray entry itself. `Activate` is the platform's own
// activation of the entry where it reports no double click (the middle button
// on indicator hosts).
enum class TrayEvent { Click, DoubleClick, Activate, Enter, Move, Leave };

struct TraySpec {
  std::vector<MenuItem> menu;  // top to bottom
  std::string tooltip;
  std::function<void(const std::string& itemId)> onMenu;  // on the event loop's thread
  std::function<void(TrayEvent)> onTray;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Brings up the window shell. Throws PlatformError.
  virtual void initialize() = 0;
  virtual WebWindow& createWindow(const WindowSpec& window, const WebContentSpec& content) = 0;
  // Dispatches events until the last window closes or exit() is called; the exit code.
  virtual int runEventLoop() = 0;
  virtual void exit(int code) = 0;
  // Runs `task` on the event loop's thread after `delay`.
  virtual void schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Hands an address to the system's default handler (browser, mail, dialer).
  virtual void openExternal(const std::string& uri, Completion done) = 0;
  // Shows a notification through the system's notification service.
  virtual void notify(const Notification& notification, Completion done) = 0;
  // Puts the entry into the notification area for the rest of the process,
  // with the program's icon. Throws PlatformError.
  virtual void createTray(const TraySpec& tray) = 0;
  // Per-user folders of the program with this identifier.
  virtual std::filesystem::path userDataDirectory(std::string_view identifier) const = 0;
  virtual std::filesystem::path userCacheDirectory(std::string_view identifier) const = 0;
};

// The backend of this operating system.
std::unique_ptr<Platform> makeDefaultPlatform();

}  // namespace halvora::host
