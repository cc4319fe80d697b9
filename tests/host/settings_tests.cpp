// VGASPIN_KEYS scripts.
#include <gtest/gtest.h>

#include "host/host.h"

namespace {

TEST(KeyScript, ParsesNamesCharactersAndCodes) {
  std::vector<TKeyEvent> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("5200:a,5000:Esc,10:Enter,11:Space,12:65,13:7,14:tab", &keys, &error)) << error;
  const std::vector<std::pair<int64_t, int>> expected = {
      {10, 13}, {11, 32}, {12, 65}, {13, '7'}, {14, 9}, {5000, 27}, {5200, 'a'}};
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].tNs, expected[i].first * 1000000) << i;
    EXPECT_EQ(keys[i].nCode, expected[i].second) << i;
  }
}

TEST(KeyScript, RefusesMalformedItems) {
  for (const char* text : {"5000", "x:Esc", "5000:", "-5:a", "5000:Escc", "5000:256", "1:a,,2:b",
                           "99999999999999999:a", "\xB2:a", "5000:\xC9sc"}) {
    std::vector<TKeyEvent> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(text, &keys, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
