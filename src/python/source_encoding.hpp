// Source text from a file's bytes: the text is UTF-8 everywhere in the program, so a file that
// declares another encoding (PEP 263) is decoded on reading, and a fixed text is encoded back
// into that encoding before it is written.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tw::py {

struct SourceText {
  std::string text;  // UTF-8; every byte offset of the program refers to it
  // The declared name ("latin-1") of the encoding the file was decoded from; empty when the
  // file's bytes are the text (no declaration, a UTF-8 one, or one the bytes are UTF-8 under).
  std::string encoding;
};

// Decodes a file's bytes as CPython's `ast.parse` does. The encodings decoded are UTF-8 and the
// single-byte ones whose tables ICU holds exactly as Python does (Latin-1 and the other ISO
// 8859 parts, the Windows code pages, KOI8-R/U, the Mac and a few EBCDIC pages). Fails on a
// byte the encoding does not define, on bytes that are not UTF-8 where UTF-8 applies, and on
// bytes that are not UTF-8 under a declaration that names an encoding Python does not know or
// that is not decoded here. A declaration the bytes are valid UTF-8 under is left to the parser,
// which reports an unknown encoding as CPython does.
Expected<SourceText> decode_source(std::string bytes);

// The bytes of `text` in the encoding `encoding` (a SourceText's), or an error naming the
// first character that encoding cannot hold.
Expected<std::string> encode_source(std::string_view text, std::string_view encoding);

// Reads a file and decodes it; fails with the operating system's message or the decoding error.
Expected<SourceText> read_source_file(const std::string& path);

}  // namespace tw::py
