/*
 * Checks how request bodies become JSON objects and how fields are read from them. A bad body or
 * field throws ApiError with status 400 and a message.
 */
#include "http/json_body.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

TEST(JsonBody, MalformedBodiesAre400WithAClearError) {
  // Some of these, such as 42 and [1,2], are valid JSON but not objects.
  for (const char* body : {"{", "nul", "[1,2]", "\"text\"", "42", "{\"a\":}", "\xff\xfe"}) {
    try {
      parseJsonObject(body);
      ADD_FAILURE() << "accepted " << body;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, 400) << body;
      EXPECT_FALSE(e.error.empty());
    }
  }
  // No body, or blank space alone, counts as an empty object.
  EXPECT_TRUE(parseJsonObject("").empty());
  EXPECT_TRUE(parseJsonObject("  \n").empty());
}

TEST(JsonBody, FieldTypesAreChecked) {
  // A null field is treated like a missing one.
  auto o = parseJsonObject(R"({"email":"a@b.in","otp":123456,"flag":"yes","none":null})");
  EXPECT_EQ(requireString(o, "email"), "a@b.in");
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { requireString(o, "otp"); }, "otp must be a string"},
      {[&] { requireString(o, "missing"); }, "missing is required"},
      {[&] { requireString(o, "none"); }, "none is required"},
      {[&] { optionalBool(o, "flag"); }, "flag must be true or false"},
  };
  for (auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, 400);
      EXPECT_EQ(e.error, c.message);
    }
  }
  EXPECT_FALSE(optionalString(o, "none"));
}
