#include "platform/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace korvin {
namespace {

using ::testing::HasSubstr;

// What a file of ours may hold comes back as it was: escapes, characters outside ASCII (also as
// \u escapes and surrogate pairs), floats with their shortest digits, key order.
TEST(Json, ReadsWhatItWritesAndTheEscapesOfOthers) {
  JsonValue o = JsonValue::MakeObject();
  o.Add("z", "℃ \"quoted\" back\\slash\ttab\x01");
  o.Add("a", 0.1f);
  o.Add("n", -1.5e-7);
  o.Add("list", JsonValue::Array{JsonValue(1), JsonValue(true), JsonValue(nullptr)});
  const std::string text = o.Compact();
  EXPECT_EQ(text,
            "{\"z\":\"℃ \\\"quoted\\\" back\\\\slash\\ttab\\u0001\",\"a\":0.1,\"n\":-1.5e-07,"
            "\"list\":[1,true,null]}");
  const std::optional<JsonValue> back = ParseJson(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Compact(), text);
  EXPECT_EQ(back->AsObject().front().first, "z");

  const std::optional<JsonValue> escaped = ParseJson(R"(["\u2103", "\ud83d\ude00", "\/"])");
  ASSERT_TRUE(escaped.has_value());
  EXPECT_EQ(escaped->AsArray()[0].AsString(), "℃");
  EXPECT_EQ(escaped->AsArray()[1].AsString(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(escaped->AsArray()[2].AsString(), "/");
}

// Text that is no JSON, or JSON a file of ours never holds, is refused with the place and reason.
TEST(Json, RefusesWithThePlaceAndTheReason) {
  const struct {
    std::string text;
    size_t offset;
    const char* what;
  } cases[] = {
      {"{\"a\": 1,}", 8, "expected a key"},
      {"{\"a\": 1, \"a\": 2}", 9, "duplicate key"},
      {"[1, 2", 5, "unexpected end"},
      {"\"open", 5, "unterminated string"},
      {"[NaN]", 1, "not a value"},
      {"[1e999]", 1, "number out of range"},
      {"[1x]", 2, "expected , or ]"},
      {"{} {}", 3, "text after the value"},
      {"[\"\\ud800\\u0041\"]", 14, "bad surrogate pair"},
      {std::string(100, '[') + std::string(100, ']'), 65, "nested too deep"},
  };
  for (const auto& c : cases) {
    JsonError error;
    EXPECT_FALSE(ParseJson(c.text, &error).has_value()) << c.text;
    EXPECT_THAT(error.what, HasSubstr(c.what)) << c.text;
    EXPECT_EQ(error.offset, c.offset) << c.text;
  }
}

}  // namespace
}  // namespace korvin
