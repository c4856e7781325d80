// TWK230: placeholder e-mails, phones, UUIDs, credentials and dummy return values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "lint_rule_runner.hpp"

namespace tw {
namespace {

using testing::finding_texts;
using testing::findings_of;
using testing::RuleRun;

// The rule code handed to every findings_of and finding_texts call below, so each test sees only
// this rule's findings.
constexpr std::string_view kCode = "TWK230";

// Each message is compared whole, after the "line:column " prefix that findings_of puts before it,
// so any change to the rule's wording must be made here as well.
const std::string kEmail = "placeholder email address (domain `example.com`) in production code";
const std::string kPhone = "placeholder phone number in production code";
const std::string kUuid = "placeholder / low-entropy UUID in production code";
const std::string kDict =
    "production function returns a dummy placeholder dict (e.g. {\"foo\": \"bar\"}) \u2014 likely "
    "unfinished";

std::string returned(std::string_view quoted) {
  return "production function returns the placeholder value " + std::string(quoted) +
         " \u2014 likely unfinished";
}
// Joins the re-quoted value and the assigned name, e.g. API_KEY = "your-api-key" gives
// credential("\"your-api-key\"", "API_KEY").
std::string credential(std::string_view quoted, std::string_view name) {
  return "placeholder credential `" + std::string(quoted) +
         "` assigned to a credential-like name `" + std::string(name) +
         "` \u2014 replace before production";
}

constexpr const char* kContact =
    "def default_contact():\n"
    "    return {\n"
    "        \"email\": \"jane.doe@example.com\",\n"
    "        \"phone\": \"123-456-7890\",\n"
    "    }\n";

TEST(MockData, ContactDictionaryYieldsTheEmailThenThePhone) {
  // Only the path is set; it decides whether the file counts as test code and is skipped.
  RuleRun run{.path = "app/contacts.py"};
  EXPECT_EQ(findings_of(kCode, kContact, run),
            (std::vector<std::string>{"3:18 " + kEmail, "4:18 " + kPhone}));
}

TEST(MockData, TestPathsAreSkippedByTheirOwnTest) {
  // A count of 0 means the path was treated as test code and 2 means both kContact findings; per
  // the table, a directory named exactly "tests" under either separator, a name starting "test_"
  // or ending "_test.py", or conftest.py skips, while "mytests/", "tests.py" and a .pyi stub do
  // not.
  struct Case {
    const char* path;
    size_t findings;
  } cases[] = {
      {"tests/helpers.py", 0},
      {"pkg/tests/unit/helpers.py", 0},
      {"pkg\\tests\\helpers.py", 0},
      {"test_contacts.py", 0},
      {"app/test_contacts.py", 0},
      {"contacts_test.py", 0},
      {"conftest.py", 0},
      {"app/conftest.py", 0},
      {"test/helpers.py", 2},  // the singular directory does not count
      {"mytests/helpers.py", 2},
      {"tests.py", 2},
      {"app/test_contacts.pyi", 2},
      {"app/contest.py", 2},
      {"app/testing.py", 2},
  };
  for (const Case& c : cases) {
    RuleRun run{.path = c.path};
    // The path is streamed into the failure message because every case shares this one assertion.
    EXPECT_EQ(findings_of(kCode, kContact, run).size(), c.findings) << c.path;
  }
}

TEST(MockData, ReturnedPlaceholderValuesAndDummyDictionaries) {
  // A returned dictionary needs plain string keys and values: a name, an unpacking or an f-string
  // clears it, an ordinary pair such as 'a': 'b' beside a placeholder pair clears it, and the
  // four-entry dictionary does not fire while its three-entry prefix does.
  struct Case {
    const char* source;
    // Column 12 in every expected entry is the opening quote after the four-space indent and
    // "return ".
    std::vector<std::string> expected;
  } cases[] = {
      {"def f():\n    return \"Dummy\"\n", {"2:12 " + returned("\"Dummy\"")}},
      {"def f():\n    return '  TODO '\n", {"2:12 " + returned("\"  TODO \"")}},
      {"def f():\n    return 'foo bar'\n", {"2:12 " + returned("\"foo bar\"")}},
      {"def f():\n    return 'CHANGEME'\n", {"2:12 " + returned("\"CHANGEME\"")}},
      {"def f():\n    return \"dummy data\"\n", {}},
      {"def f():\n    return 'foo  bar'\n", {}},
      {"def f():\n    return f'dummy'\n", {}},
      {"def f():\n    return b'dummy'\n", {}},
      {"def f():\n    x = 'dummy'\n    return x\n", {}},
      {"def f():\n    return {\"foo\": \"bar\"}\n", {"2:12 " + kDict}},
      {"def f():\n    return {'key': 'value', 'foo': 'baz'}\n", {"2:12 " + kDict}},
      {"def f():\n    return {' KEY ': 'Example', 'a': 'b'}\n", {}},
      {"def f():\n    return {' KEY ': 'Example', 'value': 'PLACEHOLDER'}\n", {"2:12 " + kDict}},
      {"def f():\n    return {}\n", {}},
      {"def f():\n    return {\"foo\": x}\n", {}},
      {"def f():\n    return {x: \"foo\"}\n", {}},
      {"def f():\n    return {'foo': 'bar', **extra}\n", {}},
      {"def f():\n    return {'foo': f'bar'}\n", {}},
      {"def f():\n    return {'foo': 'bar', 'baz': 'foo', 'key': 'value', 'value': 'key'}\n", {}},
      {"def f():\n    return {'foo': 'bar', 'baz': 'foo', 'key': 'value'}\n", {"2:12 " + kDict}},
      // A dummy dictionary nested elsewhere is not returned.
      {"def f():\n    return [{'foo': 'bar'}]\n", {}},
  };
  // Called without a RuleRun, so the default run applies; the last test shows that run carries no
  // extra configured placeholders.
  for (const auto& c : cases) EXPECT_EQ(findings_of(kCode, c.source), c.expected) << c.source;
}

// Checked targets are a plain name, an annotated name with a value, each name of a chained
// assignment and a call keyword; attribute and subscript targets, tuple unpacking and a dict
// passed through ** are not, and username and token_count stay quiet even with a your_ value.
TEST(MockData, CredentialsOnPlainNamesAnnotatedNamesAndKeywords) {
  struct Case {
    // Values fire with a your_ or your- prefix, all x, changeme, 'password', 'abc123', an embedded
    // PLACEHOLDER, or one character three times ignoring ASCII case ('aAa'); 'ab', 'aab',
    // 'passwordx1', empty and f-strings do not, and a value equal to its own name ignoring case
    // (PASSWORD = 'password') is skipped.
    const char* source;
    // Escapes are shown as written, not decoded, so 'your_\n_token' keeps its backslash; the
    // column is the value's opening quote, e.g. 11 after "API_KEY = ".
    std::vector<std::string> expected;
  } cases[] = {
      {"API_KEY = \"your-api-key\"\n", {"1:11 " + credential("\"your-api-key\"", "API_KEY")}},
      {"db_password = 'xxxxxxxx'\n", {"1:15 " + credential("\"xxxxxxxx\"", "db_password")}},
      {"username = 'your-name'\n", {}},
      {"token_count = 'your_count'\n", {}},
      {"connect(password='your_pass')\n", {"1:18 " + credential("\"your_pass\"", "password")}},
      {"connect(**{'password': 'your_pass'})\n", {}},
      {"self.password = 'your_pass'\n", {}},
      {"cfg['password'] = 'your_pass'\n", {}},
      {"user, password = 'a', 'your_pass'\n", {}},
      {"api_key: str = 'your_key'\n", {"1:16 " + credential("\"your_key\"", "api_key")}},
      {"api_key: str\n", {}},
      {"a = GITHUB_TOKEN = 'changeme'\n", {"1:20 " + credential("\"changeme\"", "GITHUB_TOKEN")}},
      {"AWS_SECRET = ' Password123 '\n", {"1:14 " + credential("\" Password123 \"", "AWS_SECRET")}},
      {"DB_PWD = 'password'\n", {"1:10 " + credential("\"password\"", "DB_PWD")}},
      {"stripe_api_key = 'changeme-later'\n",
       {"1:18 " + credential("\"changeme-later\"", "stripe_api_key")}},
      {"auth_key = 'my PLACEHOLDER key'\n",
       {"1:12 " + credential("\"my PLACEHOLDER key\"", "auth_key")}},
      {"secret = 'aAa'\n", {"1:10 " + credential("\"aAa\"", "secret")}},
      {"secret = '\u00e9\u00e9\u00e9'\n", {"1:10 " + credential("\"\u00e9\u00e9\u00e9\"", "secret")}},
      {"secret = 'ab'\n", {}},
      {"secret = 'aab'\n", {}},
      {"secret = 'passwordx1'\n", {}},
      {"secret = ''\n", {}},
      {"secret = 'sk_live_51H8a9c'\n", {}},
      {"secret = f'your_{x}'\n", {}},
      // A value that spells its own name labels a field or an enum member.
      {"class Auth(Enum):\n    PASSWORD = 'password'\n    SECRET = 'SECRET'\n", {}},
      {"FIELD_PASSWORD = 'password'\n",
       {"1:18 " + credential("\"password\"", "FIELD_PASSWORD")}},
      {"private_key = 'abc123'\n", {"1:15 " + credential("\"abc123\"", "private_key")}},
      // The value as written, cut after 32 characters.
      {"access_key = 'your_\u00e9bcdefghijklmnopqrstuvwxyz0123456789'\n",
       {"1:14 " + credential("\"your_\u00e9bcdefghijklmnopqrstuvwxyz0\u2026\"", "access_key")}},
      {"access_key = 'your_abcdefghijklmnopqrstuvwxyz0'\n",
       {"1:14 " + credential("\"your_abcdefghijklmnopqrstuvwxyz0\"", "access_key")}},
      {"token = 'your_\\n_token'\n", {"1:9 " + credential("\"your_\\n_token\"", "token")}},
  };
  for (const auto& c : cases) EXPECT_EQ(findings_of(kCode, c.source), c.expected) << c.source;
}

// E-mail needs a domain after the first '@' that matches exactly, ignoring case; adjacent literals
// are joined and \x40 or \N{COMMERCIAL AT} decoded first, while f-strings and bytes are skipped.
// UUIDs need the hyphenated 8-4-4-4-12 shape after trimming, and only forms like all zeros or
// 'aAaA...0a' fire, not 'deadbeef-...'.
TEST(MockData, StringChecksInTheirOrder) {
  struct Case {
    // A phone match is dropped inside a longer run of letters or digits, as a field of a
    // colon-separated identifier, in a run with more digits than a number, or as a bare integer in
    // code-like text ('x == 1234567890'); a "phone:" label, parentheses or hyphens keep it.
    const char* literal;
    std::string expected;  // empty: no finding
  } cases[] = {
      {"'jane@example.com'", kEmail},
      {"'Contact: JANE@EXAMPLE.COM today'", kEmail},
      {"'@example.com'", kEmail},
      {"'a@example.com.au'", ""},
      {"'a@example.com.'", ""},
      {"'a@localhost'", ""},
      {"'a@example'", ""},
      {"'a@b@example.com'", ""},  // the first "@" decides
      {"'user@' 'example.com'", kEmail},
      {"'user\\x40example.com'", kEmail},
      {"'user\\N{COMMERCIAL AT}example.com'", kEmail},
      {"f'user@example.com'", ""},
      {"b'user@example.com'", ""},
      {"'00000000-0000-0000-0000-000000000000'", kUuid},
      {"' 11111111-1111-1111-1111-111111111111\\n'", kUuid},
      {"'aAaAaAaA-0000-0000-0000-00000000000a'", kUuid},
      {"'deadbeef-0000-0000-0000-000000000000'", ""},
      {"'123e4567-e89b-12d3-a456-426614174000'", ""},
      {"'00000000-0000-0000-0000-00000000000'", ""},
      {"'00000000_0000-0000-0000-000000000000'", ""},
      {"'call 123-456-7890 now'", kPhone},
      {"'(123) 456-7890'", kPhone},
      {"'555-0100'", kPhone},
      {"'id 1234567890'", kPhone},
      {"'(555) 555-5555'", kPhone},
      {"'+1 (111) 111-1111'", kPhone},
      {"'0000000'", kPhone},
      {"'555-5555-55'", ""},
      // A placeholder number inside a longer run of letters or digits is not that number.
      {"'123456789012'", ""},
      {"'1234567890ABCDEFGHIJK'", ""},
      {"'AaBbCc\\n1234567890#:+=(){}[]\\n'", ""},  // a font sample's rows
      {"'id_1234567890'", ""},
      {"'+11234567890'", ""},
      {"'0123-4567'", ""},
      {"'tel:+1-123-456-7890.'", kPhone},
      {"'Phone: 555-0100'", kPhone},
      {"'TEL:1234567890'", kPhone},
      {"'call 555-0100: ask for Jo'", kPhone},
      // A field of a colon-separated identifier is no telephone number.
      {"'arn:aws:iam::1234567890:role/x'", ""},
      {"'arn:aws:sqs:us-east-1:555-0100'", ""},
      {"'urn:isbn:123-4567'", ""},
      {"'1234567890:role'", ""},
      // Nor a run with more digits than a telephone number has, such as a ruler.
      {"'1234567890 1234567890 1234567890'", ""},
      {"'555-0100 555-0123 555-0100'", ""},
      {"'555-0100 555-0123'", kPhone},
      // Nor bare digits that a code sample uses as an integer.
      {"'>>> i = 1234567890'", ""},
      {"'x == 1234567890'", ""},
      {"'{:,}.format(1234567890)'", ""},
      {"'{\\\"size\\\": 1234567890}'", ""},
      {"'phone: 1234567890'", kPhone},
      {"'phone=1234567890'", kPhone},
      {"'reach us (1234567890)'", kPhone},
      {"'n = 555-0100'", kPhone},
      {"'1234567890'", kPhone},
      {"'12345678901 or 1234567890'", kPhone},
      {"'555-5556'", ""},
      {"'5555 5555 555'", kPhone},
      {"'000000.0'", ""},  // a time of day: a lone digit only stands first, as a country code
      {"'0.000000'", ""},  // decimal numbers
      {"'-.0000000000'", ""},
      {"'555.5555'", ""},
      {"'555.555.5555'", kPhone},
      {"'+1 111-111-1111'", kPhone},
      {"'555/555/5555'", ""},
      {"'1.1.1.1'", ""},
      {"''", ""},
      // An e-mail that is not a placeholder does not stop the later checks.
      {"'real@corp.io 555-0123'", kPhone},
      // E-mail before phone.
      {"'jane@example.com 123-456-7890'", kEmail},
  };
  for (const auto& c : cases) {
    std::string source = std::string("value = ") + c.literal + "\n";
    std::vector<std::string> expected;
    if (!c.expected.empty()) expected.push_back("1:9 " + c.expected);
    EXPECT_EQ(findings_of(kCode, source), expected) << source;
  }
}

// A literal used as a set of characters or repeated into a ruler is no data.
TEST(MockData, CharacterRowsAreNotPhoneNumbers) {
  struct Case {
    const char* source;
    // Each entry is the source text of a finding's range, so these cases check which literal was
    // reported; in the list case '555-0100' * 1 is still left out and only '555-0123' remains.
    std::vector<std::string> texts;
  } cases[] = {
      {"name = s.rstrip('1234567890')\n", {}},
      {"t = str.maketrans(dict.fromkeys('1234567890'))\n", {}},
      {"t = s.translate('1234567890', 'x')\n", {}},
      {"ruler = '1234567890' * 8\n", {}},
      {"ruler = 8 * '1234567890'\n", {}},
      {"r = (x.strip('1234567890')) * '555-0100'\n", {}},
      // Only those very literals: the receiver, keywords, other operators and other calls count.
      {"n = '555-0100'.strip()\n", {"'555-0100'"}},
      {"n = s.rstrip(chars='555-0100')\n", {"'555-0100'"}},
      {"n = '555-0100' + x\n", {"'555-0100'"}},
      {"n = call('555-0100')\n", {"'555-0100'"}},
      {"n = [s.rstrip('0'), '555-0100' * 1, '555-0123']\n", {"'555-0123'"}},
      // A literal given to a name that the file repeats is a ruler's row, wherever the product.
      {"digits = '1234567890'\nruler = lead + digits * (width // 10)\n", {}},
      {"def f(w):\n    digits = '1234567890'\n    return digits * w\n", {}},
      {"digits = '1234567890'\nruler = digits + lead\n", {"'1234567890'"}},
      {"phone = '555-0100'\ndigits = '1234567890'\nruler = digits * 8\n", {"'555-0100'"}},
      // A number written as text for a conversion.
      {"n = int('1234567890')\n", {}},
      {"d = Decimal('1234567890')\n", {}},
      {"n = lookup('1234567890')\n", {"'1234567890'"}},
  };
  for (const auto& c : cases) EXPECT_EQ(finding_texts(kCode, c.source), c.texts) << c.source;
}

// In an implicitly concatenated literal the telephone finding is at the part that holds the
// number, not at the literal's first part, which may lie many lines before it.
TEST(MockData, PhoneFindingAtThePartThatHoldsIt) {
  // The range runs from the part where the number starts to the part where it ends, so 'call 555-'
  // '0100 now' spans two parts and leaves out 'end', and a decoded '\x31' supplies the first
  // digit.
  struct Case {
    const char* source;
    std::vector<std::string> texts;
  } cases[] = {
      {"t = ('intro\\n'\n     'more\\n'\n     'call 555-0100\\n'\n     'end')\n",
       {"'call 555-0100\\n'"}},
      {"t = ('call 555-' '0100 now' 'end')\n", {"'call 555-' '0100 now'"}},
      {"t = ('\\x31' '234567890')\n", {"'\\x31' '234567890'"}},
      {"t = 'call 555-0100'\n", {"'call 555-0100'"}},
      // E-mail findings keep the whole literal.
      {"t = ('x'\n     'a@example.com')\n", {"'x'\n     'a@example.com'"}},
  };
  for (const auto& c : cases) EXPECT_EQ(finding_texts(kCode, c.source), c.texts) << c.source;
}

// Matching ignores case and the message names the domain lowercased; a listed name with anything
// added before or after, or a bare 'test' with no dot, stays quiet.
TEST(MockData, PlaceholderDomains) {
  const char* fire[] = {"example.net", "example.org", "acme.com",     "company.com",
                        "domain.com",  "yourdomain.com", "shop.test", "x.example",
                        "a.b.invalid", "dev.localhost", "Acme.Com"};
  for (const char* domain : fire) {
    std::string source = std::string("value = 'ops@") + domain + "'\n";
    auto found = findings_of(kCode, source);
    // ASSERT_EQ returns from the test on a wrong count, so found[0] is never read from an empty
    // vector.
    ASSERT_EQ(found.size(), 1u) << source;
    EXPECT_NE(found[0].find("(domain `" + to_lower_ascii(domain) + "`)"), std::string::npos)
        << found[0];
  }
  const char* quiet[] = {"acme.co", "notexample.com", "example.co.uk", "company.com.au",
                         "test",    "tester.testing", "my-domain.com"};
  for (const char* domain : quiet) {
    std::string source = std::string("value = 'ops@") + domain + "'\n";
    EXPECT_EQ(findings_of(kCode, source), std::vector<std::string>{}) << source;
  }
}

// A plain string first in a module, def, async def or class body is skipped, and so is one first
// in a method directly in a class body; later literals of the same text still fire.
TEST(MockData, DocstringsAreSkippedOnlyWhereTheyAreDocstrings) {
  struct Case {
    const char* source;
    std::vector<std::string> texts;
  } cases[] = {
      {"'''Mail ops@example.com.'''\nx = 'ops@example.com'\n", {"'ops@example.com'"}},
      {"def f():\n    'ops@example.com'\n", {}},
      {"class C:\n    'ops@example.com'\n    def m(self):\n        'ops@example.com'\n", {}},
      {"async def f():\n    'ops@example.com'\n", {}},
      // Not first in the body: an ordinary literal.
      {"def f():\n    x = 1\n    'ops@example.com'\n", {"'ops@example.com'"}},
      // Definitions inside blocks are not visited for docstrings.
      {"if True:\n    def f():\n        'ops@example.com'\n", {"'ops@example.com'"}},
      {"try:\n    class C:\n        'ops@example.com'\nexcept E:\n    pass\n",
       {"'ops@example.com'"}},
      {"def f():\n    if x:\n        def g():\n            'ops@example.com'\n",
       {"'ops@example.com'"}},
      // An f-string first is no docstring, and is never examined either.
      {"def f():\n    f'ops@example.com'\n    'ops@example.com'\n", {"'ops@example.com'"}},
  };
  for (const auto& c : cases) EXPECT_EQ(finding_texts(kCode, c.source), c.texts) << c.source;
}

// At most one finding is kept per start offset, so a literal matched by several checks is reported
// once.
TEST(MockData, OneFindingPerStartInOffsetOrder) {
  // The credential check runs before the string checks on the same literal.
  EXPECT_EQ(findings_of(kCode, "password = 'changeme@example.com'\n"),
            std::vector<std::string>{"1:12 " + credential("\"changeme@example.com\"", "password")});
  EXPECT_EQ(findings_of(kCode, "def f():\n    return 'example'\n"),
            std::vector<std::string>{"2:12 " + returned("\"example\"")});
  EXPECT_EQ(finding_texts(kCode, "x = ['a@acme.com', f(token='xxx'), {'k': '555-0100'}]\n"
                                 "def g():\n    return {'foo': 'bar'}\n"),
            (std::vector<std::string>{"'a@acme.com'", "'xxx'", "'555-0100'", "{'foo': 'bar'}"}));
}

// placeholders.extra extends the value list for both the credential and returned-value checks,
// compared ignoring ASCII case, so 'Sekret' matches 'SEKRET' and 'sekret'; the default run finds
// nothing in the same source.
TEST(MockData, ConfiguredExtraValuesIgnoreAsciiCase) {
  RuleRun run;
  run.config.placeholders.extra = {"Sekret"};
  EXPECT_EQ(findings_of(kCode, "token = 'SEKRET'\ndef f():\n    return 'sekret'\n", run),
            (std::vector<std::string>{"1:9 " + credential("\"SEKRET\"", "token"),
                                      "3:12 " + returned("\"sekret\"")}));
  EXPECT_EQ(findings_of(kCode, "token = 'SEKRET'\ndef f():\n    return 'sekret'\n"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace tw
