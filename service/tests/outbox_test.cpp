/*
 * Sends two mails through an Outbox on a fresh temporary folder and checks the files it leaves
 * there, by name, number and content.
 */
#include "outbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "test_support.hpp"

using namespace halvora::service;

TEST(Outbox, OneCompleteJsonFilePerMailInSendOrder) {
  TempDir dir;
  Outbox outbox(dir.path / "outbox");
  auto first = outbox.send({"a@demo.halvora.in", "Code", "Your code is 123456", "123456", {}});
  auto second = outbox.send({"a@demo.halvora.in", "Link", "Set up", {}, "http://x/setup?t=1"});
  // The names are compared as text, so sorting the folder by file name gives the order of sending.
  EXPECT_LT(first.filename().string(), second.filename().string());

  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(outbox.folder()))
    names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 2u) << "no temporary files stay behind";

  auto mail = nlohmann::json::parse(std::ifstream(first));
  EXPECT_EQ(mail["to"], "a@demo.halvora.in");
  EXPECT_EQ(mail["subject"], "Code");
  EXPECT_EQ(mail["code"], "123456");
  // The {} passed as the last field leaves the key out instead of writing null.
  EXPECT_FALSE(mail.contains("link"));
  EXPECT_EQ(nlohmann::json::parse(std::ifstream(second))["link"], "http://x/setup?t=1");
}
