/*
 * Turns Python source bytes into UTF-8 text according to their coding declaration, and turns fixed
 * text back into bytes of that declared encoding. UTF-8 and its aliases pass through after
 * validation; other declared names are looked up by bisection in a sorted table that maps Python
 * codec keys to ICU converter names. For a found codec, byte_table asks ICU to convert each of the
 * 256 bytes alone, giving the character of each byte or kUndefined. decode_source maps every byte
 * through that table, and encode_source inverts it into a sorted list of (character, byte) pairs
 * searched per character. read_source_file reads a file's bytes and hands them to decode_source.
 */
#include "python/source_encoding.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "python/codecs.hpp"

namespace tw::py {
namespace {

// Above Unicode's highest code point, so it can never be the character of a byte.
constexpr char32_t kUndefined = 0xFFFFFFFF;

// One table row: a Python codec key and the ICU converter that decodes its bytes.
struct SingleByteCodec {
  std::string_view key;  // Python's normalized codec name or alias
  const char* icu_name;
  // ICU fills the holes of the Windows code pages with C1 controls; Python leaves them
  // undefined.
  bool c1_undefined;
};

// The single-byte codecs whose 256 decodings in ICU equal Python's (the Windows code pages once
// the holes are taken out), under every name and alias Python gives them, sorted. Others
// (cp437, cp1253, ISO 8859-16, the CJK encodings, ...) differ from Python's in places or are
// missing from ICU.
// clang-format off
constexpr SingleByteCodec kSingleByte[] = {
    {"037", "ibm-37", false}, {"1140", "ibm-1140", false},
    {"1250", "windows-1250", true}, {"1251", "windows-1251", true},
    {"1252", "windows-1252", true}, {"1254", "windows-1254", true},
    {"1255", "windows-1255", true}, {"1256", "windows-1256", false},
    {"1257", "windows-1257", true}, {"1258", "windows-1258", true},
    {"500", "ibm-500", false}, {"646", "US-ASCII", false},
    {"8859", "ISO-8859-1", false}, {"ansi_x3.4_1968", "US-ASCII", false},
    {"ansi_x3.4_1986", "US-ASCII", false}, {"ansi_x3_4_1968", "US-ASCII", false},
    {"arabic", "ISO-8859-6", false}, {"ascii", "US-ASCII", false},
    {"asmo_708", "ISO-8859-6", false}, {"cp037", "ibm-37", false},
    {"cp1140", "ibm-1140", false}, {"cp1250", "windows-1250", true},
    {"cp1251", "windows-1251", true}, {"cp1252", "windows-1252", true},
    {"cp1254", "windows-1254", true}, {"cp1255", "windows-1255", true},
    {"cp1256", "windows-1256", false}, {"cp1257", "windows-1257", true},
    {"cp1258", "windows-1258", true}, {"cp367", "US-ASCII", false},
    {"cp500", "ibm-500", false}, {"cp819", "ISO-8859-1", false},
    {"csascii", "US-ASCII", false}, {"csibm037", "ibm-37", false},
    {"csibm500", "ibm-500", false}, {"csisolatin1", "ISO-8859-1", false},
    {"csisolatin2", "ISO-8859-2", false}, {"csisolatin3", "ISO-8859-3", false},
    {"csisolatin4", "ISO-8859-4", false}, {"csisolatin5", "ISO-8859-9", false},
    {"csisolatin6", "ISO-8859-10", false}, {"csisolatinarabic", "ISO-8859-6", false},
    {"csisolatincyrillic", "ISO-8859-5", false}, {"csisolatingreek", "ISO-8859-7", false},
    {"csisolatinhebrew", "ISO-8859-8", false}, {"cskoi8r", "KOI8-R", false},
    {"cyrillic", "ISO-8859-5", false}, {"ebcdic_cp_be", "ibm-500", false},
    {"ebcdic_cp_ca", "ibm-37", false}, {"ebcdic_cp_ch", "ibm-500", false},
    {"ebcdic_cp_nl", "ibm-37", false}, {"ebcdic_cp_us", "ibm-37", false},
    {"ebcdic_cp_wt", "ibm-37", false}, {"ecma_114", "ISO-8859-6", false},
    {"ecma_118", "ISO-8859-7", false}, {"elot_928", "ISO-8859-7", false},
    {"greek", "ISO-8859-7", false}, {"greek8", "ISO-8859-7", false},
    {"hebrew", "ISO-8859-8", false}, {"ibm037", "ibm-37", false},
    {"ibm039", "ibm-37", false}, {"ibm1140", "ibm-1140", false},
    {"ibm367", "US-ASCII", false}, {"ibm500", "ibm-500", false},
    {"ibm819", "ISO-8859-1", false}, {"iso646_us", "US-ASCII", false},
    {"iso8859", "ISO-8859-1", false}, {"iso8859_1", "ISO-8859-1", false},
    {"iso8859_10", "ISO-8859-10", false}, {"iso8859_11", "ISO-8859-11", false},
    {"iso8859_13", "ISO-8859-13", false}, {"iso8859_14", "ISO-8859-14", false},
    {"iso8859_15", "ISO-8859-15", false}, {"iso8859_2", "ISO-8859-2", false},
    {"iso8859_3", "ISO-8859-3", false}, {"iso8859_4", "ISO-8859-4", false},
    {"iso8859_5", "ISO-8859-5", false}, {"iso8859_6", "ISO-8859-6", false},
    {"iso8859_7", "ISO-8859-7", false}, {"iso8859_8", "ISO-8859-8", false},
    {"iso8859_9", "ISO-8859-9", false}, {"iso_646.irv_1991", "US-ASCII", false},
    {"iso_8859_1", "ISO-8859-1", false}, {"iso_8859_10", "ISO-8859-10", false},
    {"iso_8859_10_1992", "ISO-8859-10", false}, {"iso_8859_11", "ISO-8859-11", false},
    {"iso_8859_11_2001", "ISO-8859-11", false}, {"iso_8859_13", "ISO-8859-13", false},
    {"iso_8859_14", "ISO-8859-14", false}, {"iso_8859_14_1998", "ISO-8859-14", false},
    {"iso_8859_15", "ISO-8859-15", false}, {"iso_8859_1_1987", "ISO-8859-1", false},
    {"iso_8859_2", "ISO-8859-2", false}, {"iso_8859_2_1987", "ISO-8859-2", false},
    {"iso_8859_3", "ISO-8859-3", false}, {"iso_8859_3_1988", "ISO-8859-3", false},
    {"iso_8859_4", "ISO-8859-4", false}, {"iso_8859_4_1988", "ISO-8859-4", false},
    {"iso_8859_5", "ISO-8859-5", false}, {"iso_8859_5_1988", "ISO-8859-5", false},
    {"iso_8859_6", "ISO-8859-6", false}, {"iso_8859_6_1987", "ISO-8859-6", false},
    {"iso_8859_7", "ISO-8859-7", false}, {"iso_8859_7_1987", "ISO-8859-7", false},
    {"iso_8859_8", "ISO-8859-8", false}, {"iso_8859_8_1988", "ISO-8859-8", false},
    {"iso_8859_9", "ISO-8859-9", false}, {"iso_8859_9_1989", "ISO-8859-9", false},
    {"iso_celtic", "ISO-8859-14", false}, {"iso_ir_100", "ISO-8859-1", false},
    {"iso_ir_101", "ISO-8859-2", false}, {"iso_ir_109", "ISO-8859-3", false},
    {"iso_ir_110", "ISO-8859-4", false}, {"iso_ir_126", "ISO-8859-7", false},
    {"iso_ir_127", "ISO-8859-6", false}, {"iso_ir_138", "ISO-8859-8", false},
    {"iso_ir_144", "ISO-8859-5", false}, {"iso_ir_148", "ISO-8859-9", false},
    {"iso_ir_157", "ISO-8859-10", false}, {"iso_ir_199", "ISO-8859-14", false},
    {"iso_ir_6", "US-ASCII", false}, {"koi8_r", "KOI8-R", false},
    {"koi8_u", "KOI8-U", false}, {"l1", "ISO-8859-1", false},
    {"l2", "ISO-8859-2", false}, {"l3", "ISO-8859-3", false},
    {"l4", "ISO-8859-4", false}, {"l5", "ISO-8859-9", false},
    {"l6", "ISO-8859-10", false}, {"l7", "ISO-8859-13", false},
    {"l8", "ISO-8859-14", false}, {"l9", "ISO-8859-15", false},
    {"latin", "ISO-8859-1", false}, {"latin1", "ISO-8859-1", false},
    {"latin2", "ISO-8859-2", false}, {"latin3", "ISO-8859-3", false},
    {"latin4", "ISO-8859-4", false}, {"latin5", "ISO-8859-9", false},
    {"latin6", "ISO-8859-10", false}, {"latin7", "ISO-8859-13", false},
    {"latin8", "ISO-8859-14", false}, {"latin9", "ISO-8859-15", false},
    {"latin_1", "ISO-8859-1", false}, {"mac_centeuro", "x-mac-centraleurroman", false},
    {"mac_cyrillic", "x-mac-cyrillic", false}, {"mac_greek", "x-mac-greek", false},
    {"mac_latin2", "x-mac-centraleurroman", false}, {"mac_roman", "macintosh", false},
    {"mac_turkish", "x-mac-turkish", false}, {"maccentraleurope", "x-mac-centraleurroman", false},
    {"maccyrillic", "x-mac-cyrillic", false}, {"macgreek", "x-mac-greek", false},
    {"macintosh", "macintosh", false}, {"maclatin2", "x-mac-centraleurroman", false},
    {"macroman", "macintosh", false}, {"macturkish", "x-mac-turkish", false},
    {"thai", "ISO-8859-11", false}, {"us", "US-ASCII", false},
    {"us_ascii", "US-ASCII", false}, {"windows_1250", "windows-1250", true},
    {"windows_1251", "windows-1251", true}, {"windows_1252", "windows-1252", true},
    {"windows_1254", "windows-1254", true}, {"windows_1255", "windows-1255", true},
    {"windows_1256", "windows-1256", false}, {"windows_1257", "windows-1257", true},
    {"windows_1258", "windows-1258", true},
};
// clang-format on

constexpr bool single_byte_sorted() {
  // Demands strictly ascending keys, so a duplicate key also fails the static_assert.
  for (size_t i = 1; i < std::size(kSingleByte); ++i) {
    if (!(kSingleByte[i - 1].key < kSingleByte[i].key)) return false;
  }
  return true;
}
static_assert(single_byte_sorted(), "the single-byte codec table is searched by bisection");

// Python's names for UTF-8 that CPython's tokenizer does not take as such by itself.
constexpr std::string_view kUtf8Keys[] = {"cp65001",   "u8",        "utf",  "utf8",
                                          "utf8_ucs2", "utf8_ucs4", "utf_8"};

// Bisection with an exact match required, so a key that is only a prefix of an entry gives null.
const SingleByteCodec* find_single_byte(std::string_view key) {
  auto it =
      std::lower_bound(std::begin(kSingleByte), std::end(kSingleByte), key,
                       [](const SingleByteCodec& c, std::string_view k) { return c.key < k; });
  if (it == std::end(kSingleByte) || it->key != key) return nullptr;
  return it;
}

using ByteTable = std::array<char32_t, 256>;

// Closes the converter on every return path of byte_table.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The character of each byte, kUndefined for a byte the encoding leaves undefined.
std::optional<ByteTable> byte_table(const SingleByteCodec& codec) {
  UErrorCode status = U_ZERO_ERROR;
  // An ICU name this build cannot open sets status, which becomes nullopt and then an "is not
  // supported" error.
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(codec.icu_name, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // The stop callback makes an unmappable byte an error instead of a substitution character, so it
  // ends up as kUndefined.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  ByteTable table;
  for (size_t b = 0; b < table.size(); ++b) {
    // Each byte is converted from a fresh state, and status is cleared because ICU calls return at
    // once when given a failing status.
    ucnv_reset(converter.get());
    status = U_ZERO_ERROR;
    const char byte = static_cast<char>(b);
    UChar unit[4];
    int32_t length = ucnv_toUChars(converter.get(), unit, 4, &byte, 1, &status);
    // A byte counts as defined only if it gives exactly one non-surrogate UTF-16 unit; any other
    // result is kUndefined.
    char32_t cp =
        U_SUCCESS(status) && length == 1 && !U16_IS_SURROGATE(unit[0]) ? unit[0] : kUndefined;
    // For the code pages flagged c1_undefined, a byte ICU maps into U+0080..U+009F is treated as
    // undefined.
    if (codec.c1_undefined && cp >= 0x80 && cp <= 0x9F) cp = kUndefined;
    table[b] = cp;
  }
  return table;
}

// Formats as "0x" plus two lowercase hex digits; eight chars hold "0xff" and its terminator.
std::string byte_hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(byte));
  return text;
}

Error not_utf8() {
  return Error("stream did not contain valid UTF-8");
}

// Bytes that are the text: a byte order mark with a declaration of another encoding fails as
// CPython fails it.
Expected<SourceText> as_utf8(std::string bytes) {
  // Valid UTF-8 is returned unchanged with no encoding name; otherwise a declaration problem gives
  // its own message before the generic one.
  if (is_valid_utf8(bytes)) return SourceText{std::move(bytes), {}};
  if (auto problem = check_coding_declaration(bytes)) return Error(problem->message);
  return not_utf8();
}

// Exact match against the UTF-8 keys.
bool is_utf8_key(std::string_view key) {
  return std::find(std::begin(kUtf8Keys), std::end(kUtf8Keys), key) != std::end(kUtf8Keys);
}

}  // namespace

Expected<SourceText> decode_source(std::string bytes) {
  std::optional<DeclaredEncoding> declared = declared_encoding(bytes);
  // Bytes with no declaration, or one naming UTF-8, are treated as UTF-8.
  if (!declared || is_utf8_key(declared->key)) return as_utf8(std::move(bytes));
  const SingleByteCodec* codec = find_single_byte(declared->key);
  if (codec == nullptr) {
    // The parser reports a name Python does not know where it stands; a file it would never
    // see must not be taken for unreadable bytes.
    if (is_valid_utf8(bytes)) return SourceText{std::move(bytes), {}};
    if (auto problem = check_coding_declaration(bytes)) return Error(problem->message);
    return Error("source encoding " + declared->name + " is not supported");
  }
  std::optional<ByteTable> table = byte_table(*codec);
  // Reached when the table names a converter that ICU cannot open.
  if (!table) return Error("source encoding " + declared->name + " is not supported");
  std::string text;
  // Leaves room for bytes that become multi-byte UTF-8; the string still grows if more is needed.
  text.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    char32_t cp = (*table)[byte];
    // Decoding stops at the first undefined byte, and the error gives the byte in hex and its
    // offset counted from zero.
    if (cp == kUndefined) {
      return Error("invalid " + declared->name + " byte " + byte_hex(byte) + " at byte offset " +
                   std::to_string(i));
    }
    append_utf8(text, cp);
  }
  // The declared name goes with the text so encode_source can later write it back in that
  // encoding.
  return SourceText{std::move(text), std::move(declared->name)};
}

Expected<std::string> encode_source(std::string_view text, std::string_view encoding) {
  std::string key;
  {
    // The declaration is looked up as the file had it.
    std::string line = "# coding: " + std::string(encoding) + "\n";
    std::optional<DeclaredEncoding> declared = declared_encoding(line);
    if (declared) key = declared->key;
  }
  const SingleByteCodec* codec = find_single_byte(key);
  std::optional<ByteTable> table;
  if (codec != nullptr) table = byte_table(*codec);
  if (!table) return Error("source encoding " + std::string(encoding) + " is not supported");
  // Only the first `defined` entries are filled: one (character, byte) pair per defined byte.
  std::array<std::pair<char32_t, unsigned char>, 256> reverse;
  size_t defined = 0;
  for (size_t b = 0; b < table->size(); ++b) {
    if ((*table)[b] != kUndefined)
      reverse[defined++] = {(*table)[b], static_cast<unsigned char>(b)};
  }
  // Pairs sort by character, then byte, so when two bytes give the same character the lower byte
  // comes first.
  std::sort(reverse.begin(), reverse.begin() + static_cast<ptrdiff_t>(defined));
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = decode_utf8(text, pos);
    // {cp, 0} sorts at or before every pair for cp, so lower_bound lands on the first pair for cp
    // if there is one.
    auto it = std::lower_bound(reverse.begin(), reverse.begin() + static_cast<ptrdiff_t>(defined),
                               std::pair<char32_t, unsigned char>{cp, 0});
    // A character the encoding lacks stops encoding; the error shows it as at least four uppercase
    // hex digits, e.g. "U+20AC".
    if (it == reverse.begin() + static_cast<ptrdiff_t>(defined) || it->first != cp) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      return Error("the fixed text needs " + std::string(name) + ", which " +
                   std::string(encoding) + " (the file's declared encoding) cannot hold");
    }
    bytes += static_cast<char>(it->second);
  }
  return bytes;
}

Expected<SourceText> read_source_file(const std::string& path) {
  // A read error is returned unchanged; only bytes read in full are decoded.
  Expected<std::string> bytes = read_binary_file(path);
  if (!bytes) return std::move(bytes).error();
  return decode_source(std::move(*bytes));
}

}  // namespace tw::py
