/*
 * Tests PropertyListSerialization: xmlData turns a PropertyListValue into XML text, and
 * propertyList parses text back, giving an empty optional on failure. Round trips must reproduce
 * the value exactly, and the written text must match the standard plist layout byte for byte. The
 * parser must refuse malformed documents, element types it does not take, and nesting deeper than
 * its limit.
 */
#include "platform/PropertyListSerialization.h"

#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

using Dictionary = PropertyListValue::Dictionary;
using Array = PropertyListValue::Array;

TEST(PropertyListTest, WritesTheSystemLayoutWithSortedKeysAndEscapedText) {
    // The keys are given out of order. The expected text lists them sorted, indents each level
    // with a tab, and writes an empty array as a self-closing element.
    const PropertyListValue list(Dictionary{
        {QStringLiteral("StartInterval"), 60},
        {QStringLiteral("Label"), "a.b"},
        {QStringLiteral("ProgramArguments"), Array{"/bin/sh", "a && b >> c 2>&1 <d"}},
        {QStringLiteral("RunAtLoad"), true},
        {QStringLiteral("Empty"), Array{}},
    });
    const auto xml = PropertyListSerialization::xmlData(list);
    ASSERT_TRUE(xml.has_value());
    // The ampersand, greater-than and less-than signs in the second argument are written as
    // entities.
    EXPECT_EQ(*xml, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n"
                               "<dict>\n"
                               "\t<key>Empty</key>\n"
                               "\t<array/>\n"
                               "\t<key>Label</key>\n"
                               "\t<string>a.b</string>\n"
                               "\t<key>ProgramArguments</key>\n"
                               "\t<array>\n"
                               "\t\t<string>/bin/sh</string>\n"
                               "\t\t<string>a &amp;&amp; b &gt;&gt; c 2&gt;&amp;1 &lt;d</string>\n"
                               "\t</array>\n"
                               "\t<key>RunAtLoad</key>\n"
                               "\t<true/>\n"
                               "\t<key>StartInterval</key>\n"
                               "\t<integer>60</integer>\n"
                               "</dict>\n"
                               "</plist>\n"));
    // Parsing the written text gives back the same value.
    EXPECT_EQ(PropertyListSerialization::propertyList(*xml), list);
}

TEST(PropertyListTest, ReadsEveryKindOfValueItWrites) {
    const PropertyListValue list(Dictionary{
        {QStringLiteral("s"), QStringLiteral("tab\there, \"quoted\", ünïcode")},
        {QStringLiteral("i"), qint64(-9007199254740993)},
        {QStringLiteral("r"), 0.75},
        {QStringLiteral("f"), false},
        {QStringLiteral("d"), Dictionary{{QStringLiteral("inner"), Array{1, 2.5, true}}}},
        {QStringLiteral("e"), Dictionary{}},
        // Longer than one line of base64, with every byte value.
        {QStringLiteral("b"),
         [] {
             QByteArray all;
             for (int byte = 0; byte < 256; ++byte) {
                 all.append(static_cast<char>(byte));
             }
             return all;
         }()},
        {QStringLiteral("n"), QByteArray()},
    });
    const auto xml = PropertyListSerialization::xmlData(list);
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(PropertyListSerialization::propertyList(*xml), list);
}

TEST(PropertyListTest, RefusesWhatIsNotAPropertyList) {
    // Each entry breaks one rule: empty input, no plist root, an empty root, a key without a
    // value, a value where a key belongs, a non-numeric integer, a date element, two root values,
    // markup inside a string, text inside true, invalid base64, an unclosed dict, and content
    // after the root.
    const char* const broken[] = {
        "",
        "<dict/>",
        "<plist version=\"1.0\"></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><string>b</string></dict></plist>",
        "<plist><integer>sixty</integer></plist>",
        "<plist><date>2027-01-15T08:00:00Z</date></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><true>x</true></plist>",
        "<plist><data>not base64!</data></plist>",
        "<plist><dict></plist>",
        "<plist><string>a</string></plist><more/>",
    };
    for (const char* xml : broken) {
        EXPECT_FALSE(PropertyListSerialization::propertyList(QByteArray(xml)).has_value()) << xml;
    }
}

TEST(PropertyListTest, RefusesValuesNestedTooDeepInsteadOfRunningOutOfStack) {
    const auto nested = [](int depth) {
        return "<plist>" + QByteArray("<array>").repeated(depth) +
               QByteArray("</array>").repeated(depth) + "</plist>";
    };
    // 256 nested arrays are accepted and 257 are refused, so the limit is 256 levels. 200000
    // checks that refusal comes before deep recursion could exhaust the stack.
    EXPECT_TRUE(PropertyListSerialization::propertyList(nested(256)).has_value());
    EXPECT_FALSE(PropertyListSerialization::propertyList(nested(257)).has_value());
    EXPECT_FALSE(PropertyListSerialization::propertyList(nested(200000)).has_value());
}

TEST(PropertyListTest, RefusesToWriteWhatXmlCannotCarry) {
    // A BEL control character is not allowed in XML 1.0 text, so writing fails instead of
    // producing an invalid document.
    const PropertyListValue list(Array{QStringLiteral("bell\a")});
    EXPECT_FALSE(PropertyListSerialization::xmlData(list).has_value());
}

TEST(PropertyListTest, StringListOnlyForArraysOfStrings) {
    EXPECT_EQ(PropertyListValue(Array{"a", "b"}).stringList(),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(PropertyListValue(Array{}).stringList(), QStringList());
    // A mixed array yields no list at all, not just its strings, and a plain string is not a list
    // of one.
    EXPECT_FALSE(PropertyListValue(Array{"a", 1}).stringList().has_value());
    EXPECT_FALSE(PropertyListValue("a").stringList().has_value());
}

} // namespace
} // namespace wyndlark::platform
