// The script's names of keys and their modifiers.
#include <gtest/gtest.h>

#include "platform/user.h"
#include "simulator/key_names.h"

namespace {

TEST(KeyNames, NamesParseAndOthersDoNot) {
    const auto altSlash = sim::ParseKeyCombo("Alt+/");
    ASSERT_TRUE(altSlash);
    EXPECT_TRUE(altSlash->alt);
    EXPECT_EQ(altSlash->key, VK_OEM_2);
    const auto altF4 = sim::ParseKeyCombo("alt+f4");
    ASSERT_TRUE(altF4);
    EXPECT_EQ(altF4->key, VK_F4);
    EXPECT_EQ(sim::ParseKeyCombo("enter")->key, VK_RETURN);
    EXPECT_EQ(sim::ParseKeyCombo("escape")->key, VK_ESCAPE);
    for (const char* bad : {"", "alt+", "f13", "f0", "meta+a", "enter+alt", "ab"}) {
        EXPECT_FALSE(sim::ParseKeyCombo(bad)) << bad;
    }
}

} // namespace
