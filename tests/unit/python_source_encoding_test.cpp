// Decoding source bytes as CPython does for its coding declarations, and encoding fixed text back.
#include <gtest/gtest.h>

#include <string>

#include "python/python.hpp"
#include "python/source_encoding.hpp"

namespace tw::py {
namespace {

// "{encoding}|{text}" for a decoded file, "error: {message}" for one that cannot be.
std::string decoded(std::string bytes) {
  Expected<SourceText> text = decode_source(std::move(bytes));
  if (!text) return "error: " + text.error().display();
  return text->encoding + "|" + text->text;
}

TEST(DecodeSource, FollowsTheDeclaration) {
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      // No declaration, or a UTF-8 one by any spelling: the bytes are the text.
      {"x = '\xc3\xa9'\n", "|x = '\xc3\xa9'\n"},
      {"# coding: utf8\nx = '\xc3\xa9'\n", "|# coding: utf8\nx = '\xc3\xa9'\n"},
      {"x = '\xe9'\n", "error: stream did not contain valid UTF-8"},
      {"# -*- coding: utf-8 -*-\nx = '\xe9'\n", "error: stream did not contain valid UTF-8"},
      {"# coding: u8\nx = '\xe9'\n", "error: stream did not contain valid UTF-8"},
      // Latin-1 under its spellings, on the first or the second line; a third line is too late.
      {"# -*- coding: latin-1 -*-\nx = '\xe9'\n",
       "latin-1|# -*- coding: latin-1 -*-\nx = '\xc3\xa9'\n"},
      {"#!/usr/bin/env python\n# vim: set fileencoding=iso-8859-1 :\nx = '\xe9'\n",
       "iso-8859-1|#!/usr/bin/env python\n# vim: set fileencoding=iso-8859-1 :\nx = '\xc3\xa9'\n"},
      {"\n\n# coding: latin-1\nx = '\xe9'\n", "error: stream did not contain valid UTF-8"},
      {"x = 1\n# coding: latin-1\ny = '\xe9'\n", "error: stream did not contain valid UTF-8"},
      // A latin-1 file whose bytes happen to be UTF-8 is still latin-1.
      {"# coding: latin-1\n'\xc3\xa9'\n", "latin-1|# coding: latin-1\n'\xc3\x83\xc2\xa9'\n"},
      // cp1252: the 0x80 row holds letters and quotes; its five holes are no characters.
      {"# coding: cp1252\n'\x80\x93\x94'\n",
       "cp1252|# coding: cp1252\n'\xe2\x82\xac\xe2\x80\x9c\xe2\x80\x9d'\n"},
      {"# coding: windows-1252\n'\x81'\n",
       "error: invalid windows-1252 byte 0x81 at byte offset 24"},
      // Names Python does not know, or does not decode source with: valid UTF-8 is left to the
      // parser (which reports it where it stands), other bytes fail with Python's message.
      {"# coding: foobar\nx = 1\n", "|# coding: foobar\nx = 1\n"},
      {"# coding: foobar\nx = '\xe9'\n", "error: unknown encoding: foobar"},
      {"# coding: base64\nx = '\xe9'\n",
       "error: 'base64' is not a text encoding; use codecs.decode() to handle arbitrary codecs"},
      // A byte order mark says UTF-8, whatever the declaration says.
      {"\xef\xbb\xbf# coding: latin-1\nx = '\xe9'\n",
       "error: encoding problem: iso-8859-1 with BOM"},
      // An encoding Python knows but that is not decoded here is an error, never a guess.
      {"# coding: cp932\nx = 1\n", "|# coding: cp932\nx = 1\n"},
      {"# coding: cp932\nx = '\x82\xa0'\n", "error: source encoding cp932 is not supported"},
      {"# coding: cp437\nx = '\x82'\n", "error: source encoding cp437 is not supported"},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.bytes), c.expected) << c.bytes;
}

TEST(DecodeSource, DecodedTextParsesWithOffsetsIntoIt) {
  Expected<SourceText> text = decode_source("# coding: latin-1\nname = '\xe9t\xe9'\n");
  ASSERT_TRUE(text.ok());
  auto module = parse_module(text->text);
  ASSERT_TRUE(module.ok());
  // The statement ends after the closing quote of the decoded text: two bytes per accent.
  EXPECT_EQ(module->body()[0]->range.end, 18u + 14u);
}

TEST(EncodeSource, RoundTripsEveryDefinedByte) {
  for (std::string encoding : {"latin-1", "cp1252", "koi8-r", "iso8859-15"}) {
    std::string bytes = "# coding: " + encoding + "\n";
    for (int b = 0x20; b < 0x100; ++b) {
      if (encoding == "cp1252" && (b == 0x81 || b == 0x8d || b == 0x8f || b == 0x90 || b == 0x9d))
        continue;
      bytes += static_cast<char>(b);
    }
    Expected<SourceText> text = decode_source(bytes);
    ASSERT_TRUE(text.ok()) << encoding << ": " << text.error().display();
    Expected<std::string> encoded = encode_source(text->text, text->encoding);
    ASSERT_TRUE(encoded.ok()) << encoding;
    EXPECT_EQ(*encoded, bytes) << encoding;
  }
}

TEST(EncodeSource, RefusesACharacterTheEncodingCannotHold) {
  Expected<std::string> encoded = encode_source("x = '\xe2\x82\xac'\n", "latin-1");
  ASSERT_FALSE(encoded.ok());
  EXPECT_EQ(encoded.error().display(),
            "the fixed text needs U+20AC, which latin-1 (the file's declared encoding) cannot "
            "hold");
  // The same character is a cp1252 byte.
  Expected<std::string> cp1252 = encode_source("x = '\xe2\x82\xac'\n", "cp1252");
  ASSERT_TRUE(cp1252.ok());
  EXPECT_EQ(*cp1252, "x = '\x80'\n");
}

}  // namespace
}  // namespace tw::py
