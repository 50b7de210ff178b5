/*
 * Exercises IniFile and ParseProfileInt. Parse reads text into sections and keys, GetInt and
 * GetString look values up, Set and OrderKeys edit them, and Serialize writes the text back.
 * ParseProfileInt turns a value into a number. The tests check that lines IniFile does not know
 * survive an edit and that parsing then serialising gives back the same text.
 */
#include <gtest/gtest.h>

#include "settings/ini_file.h"

using settings::IniFile;
using settings::ParseProfileInt;

TEST(IniFile, SectionsAndKeysMatchWithoutCase) {
    // Lines may end in CRLF or LF, spaces around keys and values are trimmed, and the quotes
    // around a b are removed.
    IniFile ini = IniFile::Parse("[videosettings]\r\nFORMAT = 2\r\n bitrate=1000 \r\n[Other]\nName=\"a b\"\n");
    EXPECT_EQ(ini.GetInt("VideoSettings", "Format", -9), 2);
    EXPECT_EQ(ini.GetInt("VIDEOSETTINGS", "Bitrate", -9), 1000);
    EXPECT_EQ(ini.GetString("other", "name").value_or(""), "a b");
    EXPECT_EQ(ini.GetInt("VideoSettings", "Missing", -9), -9);
    EXPECT_EQ(ini.GetInt("NoSection", "Format", 7), 7);
}

TEST(IniFile, IntegersReadLikeTheProfileReader) {
    struct Case { const char* text; std::optional<int32_t> value; } cases[] = {
        {"42", 42}, {"-3", -3}, {"+8", 8}, {"  12abc", 12}, {"abc", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    // Leading spaces and a sign are accepted, and digits stop at the first other character. No
    // digits gives nullopt, and values beyond int32 range are held at INT32_MAX or INT32_MIN.
    for (auto c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.value) << c.text;
}

// Set finds an existing key in any case and keeps its spelling, so Y stays Y, and a new section
// goes at the end. OrderKeys moves the named keys to the front of the section in the given order.
// Extra stays after them, and the comment and blank line stay where they were.
TEST(IniFile, SetKeepsUnknownLinesAndOrdersKnownKeys) {
    IniFile ini = IniFile::Parse("; made by hand\n[A]\nZ=1\nExtra=keep\nY=2\n\n[Mine]\nfoo=bar\n");
    ini.Set("a", "X", "10");
    ini.Set("A", "y", "20");
    ini.Set("New", "K", "v");
    ini.OrderKeys("A", {"X", "Y", "Z"});
    EXPECT_EQ(ini.Serialize(),
              "; made by hand\n[A]\nX=10\nY=20\nZ=1\nExtra=keep\n\n[Mine]\nfoo=bar\n[New]\nK=v\n");
}

// Each value, whether it has quotes, edge spaces or nothing at all, must come back unchanged after
// Serialize and Parse.
TEST(IniFile, ValuesTheReaderWouldChangeAreQuoted) {
    for (const char* value : {"\"x\"", " lead", "trail ", "plain", "", "a \"b\" c"}) {
        IniFile ini;
        ini.Set("S", "K", value);
        EXPECT_EQ(IniFile::Parse(ini.Serialize()).GetString("S", "K").value_or("?"), value);
    }
}

TEST(IniFile, SerialisingIsStableForStrayCarriageReturns) {
    // Stray carriage returns are dropped and a line without = is kept as it is. Serialising the
    // result again gives the same text.
    std::string once = IniFile::Parse("; c\r\r\nwi\nk=v\r\r\n").Serialize();
    EXPECT_EQ(once, "; c\nwi\nk=v\n");
    EXPECT_EQ(IniFile::Parse(once).Serialize(), once);
}
