// SPDX-License-Identifier: MIT
#include "CodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tallyvane {
namespace {

// Pins down how a locale name picks a Windows code page and how text passes between UTF-8 and that
// code page. Three ways of encoding are held apart: ConvertToCodePage replaces what does not fit,
// EncodeCodePage refuses it, and EncodeEditedText refuses it too but reuses the original bytes of
// untouched characters. DecodeCodePage gives the shown text that the last two must be able to turn
// back.
TEST(CodePage, FollowsTheLanguageOfTheLocale) {
    struct Case {
        std::string Locale;
        int CodePage;
    };
    // The encoding suffix does not count: ru_RU.KOI8-R still gives 1251. The modifier can, as
    // sr_RS@latin gives 1250 and sr_RS.UTF-8 gives 1251, and so can the territory, as zh_SG gives
    // 936 and zh_HK 950.
    const std::vector<Case> cases = {
        {"C", 1252},           {"POSIX", 1252},        {"", 1252},           {"en_US.UTF-8", 1252},
        {"de_DE@euro", 1252},  {"pl_PL.UTF-8", 1250},  {"cs_CZ", 1250},      {"sr_RS@latin", 1250},
        {"sr_RS.UTF-8", 1251}, {"ru_RU.KOI8-R", 1251}, {"el_GR", 1253},      {"tr_TR", 1254},
        {"az_AZ", 1254},       {"he_IL", 1255},        {"fa_IR", 1256},      {"lt_LT", 1257},
        {"vi_VN", 1258},       {"th_TH", 874},         {"ja_JP.UTF-8", 932}, {"zh_CN.UTF-8", 936},
        {"zh_SG", 936},        {"zh_TW.UTF-8", 950},   {"zh_HK", 950},       {"ko_KR.EUC-KR", 949},
        {"cy_GB", 1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePageForLocaleName(c.Locale), c.CodePage) << c.Locale;
}

TEST(CodePage, ConvertsOutsideTextWithQuestionMarksForWhatItCannotHold) {
    EXPECT_EQ(ConvertToCodePage("M\xC3\xA4rz", "UTF-8", 1252), "M\xE4rz");
    // One question mark per character, not per byte: the two bytes C5 9B become a single one.
    EXPECT_EQ(ConvertToCodePage("\xC5\x9Broda", "UTF-8", 1252), "?roda");
    EXPECT_EQ(ConvertToCodePage("\xC5\x9Broda", "UTF-8", 1250), "\x9Croda");
    // FF is never valid in UTF-8 and is replaced alone, with the text after it kept. The literal
    // is split because b would otherwise be read as part of the hex escape.
    EXPECT_EQ(ConvertToCodePage("a\xFF"
                                "b",
                                "UTF-8", 1252),
              "a?b");
    EXPECT_EQ(ConvertToCodePage("\xE2\x80\xA1", "UTF-8", 1252), "\x87");
}

TEST(CodePage, EveryByteRoundTripsThroughTheShownText) {
    for (int codePage : {1250, 1251, 1252, 1253, 1257, 874}) {
        std::string all;
        // Starts at 1, so the NUL byte is not covered.
        for (int b = 1; b < 256; ++b)
            all += static_cast<char>(b);
        const std::string shown = DecodeCodePage(all, codePage);
        const auto back = EncodeCodePage(shown, codePage);
        // Stops the test here on failure, since the next line dereferences the result.
        ASSERT_TRUE(back.has_value()) << codePage;
        EXPECT_EQ(*back, all) << codePage;
    }
    EXPECT_EQ(DecodeCodePage("\x81", 1252), "\xC2\x81"); // undefined: shown as U+0081
    // Defined bytes become their real characters: 0x80 the euro sign and 0x87 the double dagger,
    // not U+0080 and U+0087.
    EXPECT_EQ(DecodeCodePage("\x80\x87", 1252), "\xE2\x82\xAC\xE2\x80\xA1");
}

// Some characters have two encodings in a code page, so decoding and encoding again could change
// bytes the user never touched. In the third case x is typed between two such characters, and both
// must keep ED EE instead of turning into FB 4D.
TEST(CodePage, AnEditKeepsTheBytesOfEveryCharacterItLeftAlone) {
    const struct {
        int CodePage;
        std::string Original;
        std::string Edited; // UTF-8, the decoded original edited
        std::string Bytes;
    } cases[] = {
        // CP932's 0xED 0xEE decodes to U+6FF5, which encodes as 0xFB 0x4D.
        {932, "\xED\xEE" "a", "\u6FF5" "ab", "\xED\xEE" "ab"},
        {932, "a\xED\xEE", "ba\u6FF5", "ba\xED\xEE"},
        {932, "\xED\xEE\xED\xEE", "\u6FF5x\u6FF5", "\xED\xEE" "x\xED\xEE"},
        // A typed character is written as the code page writes it.
        {932, "a", "a\u6FF5", "a\xFB\x4D"},
        // A lone lead byte at the end of CP936 text shows as U+00B7, which the
        // code page would write as 0xA1 0xA4.
        {936, "ab\xB7", "xab\u00B7", "xab\xB7"},
        {1252, "caf\xE9", "caf\u00E9s", "caf\xE9s"},
        // Deleting and replacing in the middle.
        {932, "\xED\xEE" "abc\xED\xEE", "\u6FF5" "a\u6FF5", "\xED\xEE" "a\xED\xEE"},
        {1252, "abc", "", ""},
    };
    for (const auto& c : cases) {
        // Guards the table itself: only an empty original may decode to nothing.
        ASSERT_EQ(DecodeCodePage(c.Original, c.CodePage).size() > 0, !c.Original.empty());
        // Comparing optionals lets a refused edit fail as a mismatch, and keeps the empty result
        // of the last case distinct from a refusal.
        EXPECT_EQ(EncodeEditedText(c.Original, c.Edited, c.CodePage),
                  std::optional<std::string>(c.Bytes))
            << c.CodePage << " " << c.Edited;
    }
    // One character that does not fit refuses the whole edit; no question mark is put in.
    EXPECT_FALSE(EncodeEditedText("a", "a\u0416", 1252).has_value()); // Ж
}

TEST(CodePage, RefusesCharactersTheCodePageCannotHold) {
    EXPECT_FALSE(EncodeCodePage("\xC5\x9B", 1252).has_value());     // ś
    EXPECT_FALSE(EncodeCodePage("\xE2\x98\x83", 1252).has_value()); // snowman
    EXPECT_FALSE(EncodeCodePage("\xC2\x80", 1252).has_value());     // U+0080: 0x80 is the euro
    // The same character that 1252 refuses above fits in 1250, so the refusal depends on the code
    // page.
    EXPECT_EQ(EncodeCodePage("\xC5\x9B", 1250), std::optional<std::string>("\x9C"));
    EXPECT_EQ(EncodeCodePage("\xE6\x97\xA5", 932), std::optional<std::string>("\x93\xFA"));
}

} // namespace
} // namespace tallyvane
