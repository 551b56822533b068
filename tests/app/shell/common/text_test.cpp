// Time text, Base64 and the XML reader.

#include <gtest/gtest.h>

#include "app/shell/common/NSStringAdditions.h"
#include "app/shell/common/QVTimeManager.h"
#include "app/shell/common/QVXMLReader.h"

namespace {

// Hours are not wrapped at 24. The largest uint32_t, 4294967295, gives 1193046 h (4294965600 s)
// plus 1695 s, which is 28 min 15 s.
TEST(CommonText, SecondConvertTime) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00:00"},     {59, "00:00:59"},      {3599, "00:59:59"},
        {3600, "01:00:00"},  {3660, "01:01:00"},    {36000, "10:00:00"},
        {86399, "23:59:59"}, {360000, "100:00:00"}, {4294967295u, "1193046:28:15"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(QVTimeManager::SecondConvertTime(s), text) << s;
}

TEST(CommonText, Base64PadsToFourAndIgnoresTheLengthArgument) {
    EXPECT_EQ(base64StringFromData(QByteArray(), 0), "");
    // One byte gives two characters and two pad signs, two bytes give one pad sign, and three
    // bytes give none.
    EXPECT_EQ(base64StringFromData("M", 1), "TQ==");
    EXPECT_EQ(base64StringFromData("Ma", 2), "TWE=");
    EXPECT_EQ(base64StringFromData("Man", 3), "TWFu");
    EXPECT_EQ(base64StringFromData("Man", 1), "TWFu");  // the whole data, whatever length says
    // The QByteArray is built with an explicit length, so the high bytes and the zero byte are all
    // encoded.
    EXPECT_EQ(base64StringFromData(QByteArray("\xff\xfe\x00", 3), 3), "//4A");
}

TEST(CommonText, XmlReaderNestsRepeatsAndCollectsText) {
    // The attribute x sits in the element's map beside its children, and each leaf's text is under
    // the key text.
    auto d = QVXMLReader::dictionaryForXMLString("<a x=\"1\"><b>1</b><b>2</b><c>3</c></a>");
    ASSERT_TRUE(d.has_value());
    const QVariantMap a = d->value("a").toMap();
    EXPECT_EQ(a.value("x").toString(), "1");
    const QVariantList b = a.value("b").toList();
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b[0].toMap().value("text").toString(), "1");
    EXPECT_EQ(b[1].toMap().value("text").toString(), "2");
    // A tag seen once gives a map rather than a one-element list.
    EXPECT_EQ(a.value("c").toMap().value("text").toString(), "3");
    // Three repeats make an array of three.
    d = QVXMLReader::dictionaryForXMLString("<r><i/><i/><i/></r>");
    EXPECT_EQ(d->value("r").toMap().value("i").toList().size(), 3);
    // Text before a child goes to the element that ends next.
    d = QVXMLReader::dictionaryForXMLString("<p>lead<q>x</q></p>");
    EXPECT_EQ(d->value("p").toMap().value("q").toMap().value("text").toString(), "leadx");

    QString error;
    // A mismatched closing tag gives no value and a non-empty error string.
    EXPECT_FALSE(QVXMLReader::dictionaryForXMLString("<a><b></a>", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    QByteArray deep;
    // Five thousand unclosed nested elements give no value.
    for (int i = 0; i < 5000; ++i) deep += "<d>";
    EXPECT_FALSE(QVXMLReader::dictionaryForXMLData(deep).has_value());
}

}  // namespace
