// The writer of XML documents.
#include "report/xml_writer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vorn_test::detail;

// The 1 given to inner matches the two-space indent its element gets inside <suite>. Attributes
// escape the quote, <, & and >, and turn a newline into &#10;. Text escapes < and &, and a control
// byte becomes the replacement character. An element with no content closes as />.
TEST(XmlWriter, EscapesAttributesAndTextAndNestsElements) {
  XmlWriter inner(1);
  inner.open("case").attribute("name", "a\"<&>\n").close();
  XmlWriter xml;
  xml.declaration().open("suite").append(inner).open("out").text("x < y & \x01").close().close();
  EXPECT_EQ(xml.document(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<suite>\n"
            "  <case name=\"a&quot;&lt;&amp;&gt;&#10;\"/>\n"
            "  <out>x &lt; y &amp; \xef\xbf\xbd</out>\n"
            "</suite>\n");
}

}  // namespace
