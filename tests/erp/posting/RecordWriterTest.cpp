// The literal renderer shared by the record writers.
#include <gtest/gtest.h>

#include <string>

#include "erp/posting/TRecordWriter.h"

namespace tobrix {
namespace {

TEST(RecordWriterLiterals, CutsCountCharactersAndComeBeforeQuoting) {
    struct Case {
        std::string text;
        size_t cut;
        const char* literal;
    } cases[] = {
        {"O'Brien", 0, "'O''Brien'"},
        {"O'Brien", 2, "'O'''"},                    // the quote is the last character kept
        {"O'Brien", 1, "'O'"},
        {"\xC3\x84pfel \xC3\xBC", 2, "'\xC3\x84p'"},  // "Äpfel ü": two characters, three bytes
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, "'\xE2\x82\xAC\xE2\x82\xAC'"},
        {"abc", 5, "'abc'"},
        {std::string("a\0b'c", 5), 4, "'ab'''"},   // a NUL counts as a character and is dropped
        {"", 3, "''"},
    };
    for (const Case& c : cases) EXPECT_EQ(wr_Value(c.text, c.cut), c.literal) << c.text;
}

TEST(RecordWriterLiterals, NumbersAreQuotedFixedPoint) {
    EXPECT_EQ(wr_Value(0.0), "'0'");
    EXPECT_EQ(wr_Value(1234.5), "'1234.5'");
    EXPECT_EQ(wr_Value(-0.1), "'-0.1'");
    EXPECT_EQ(wr_Value(1.77e-10), "'0.000000000177'");
    EXPECT_EQ(wr_Value(-7), "'-7'");
    EXPECT_EQ(wr_Value(9000000000LL), "'9000000000'");
}

TEST(RecordWriterLiterals, InsertShapes) {
    const std::vector<std::string> cols = {"A", "B"}, vals = {"'1'", "'x'"};
    EXPECT_EQ(wr_InsertSQL("T", cols, vals, InsertStyle::Spaced), "INSERT INTO T ( [A],[B] ) VALUES ( '1','x')");
    EXPECT_EQ(wr_InsertSQL("T", cols, vals, InsertStyle::Compact), "INSERT INTO T ([A],[B]) VALUES ('1','x')");
}

}  // namespace
}  // namespace tobrix
