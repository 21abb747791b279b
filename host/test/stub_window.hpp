/*
 * Gives tests a WebWindow whose queries return fixed answers and whose actions change nothing, so
 * that a test overrides just the methods it watches.
 */
#pragma once

#include "halvora/host/platform.hpp"

namespace halvora::host::stubs {

// Window "main" as the tests see it: a 1280 × 900 visible, focused window whose actions do
// nothing. Tests override what they watch.
struct StubWindow : WebWindow {
  std::string label() const override { return "main"; }
  std::string title() const override { return "Halvora — Dunmere"; }
  Size innerSize() const override { return {1280, 900}; }
  // Taller than innerSize by 37 with the same width, so a test can tell the two sizes apart by the
  // height alone.
  Size outerSize() const override { return {1280, 937}; }
  double scaleFactor() const override { return 1; }
  std::string theme() const override { return "light"; }
  bool isMaximized() const override { return false; }
  bool isMinimized() const override { return false; }
  bool isFullscreen() const override { return false; }
  bool isFocused() const override { return true; }
  bool isVisible() const override { return true; }
  bool isDecorated() const override { return true; }
  bool isResizable() const override { return true; }
  void toggleMaximize() override {}
  void minimize() override {}
  void maximize() override {}
  void unmaximize() override {}
  void show() override {}
  void focus() override {}
  void close() override {}
  std::string currentUri() const override { return "halvora://localhost/"; }
  void load(std::string_view) override {}
  // The callback is dropped without being called, here and in snapshot, so a test that waits for a
  // result has to override the method.
  void evaluate(std::string, std::function<void(bool, std::string)>) override {}
  void snapshot(std::filesystem::path, Completion) override {}
};

}  // namespace halvora::host::stubs
