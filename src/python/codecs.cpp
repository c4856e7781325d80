/*
 * Reads the coding declaration that Python honours in the first two lines of a source file and
 * judges it against a sorted table of Python's codec names. find_declared_name skips a leading
 * UTF-8 byte order mark, then scans at most two lines with find_coding_spec, passing a blank or
 * comment-only first line on to the second. normal_name folds the common UTF-8 and Latin-1
 * spellings. lookup_codec normalizes the name and bisects kCodecs, the only state, which is
 * constant. check_coding_declaration turns the outcome into a PythonError over the name's byte
 * range, and declared_encoding returns the name as written plus its table key.
 */
#include "python/codecs.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tw::py {
namespace {

// One table entry: a normalized name and whether the codec yields text, which decides if a
// declaration naming it is accepted.
struct Codec {
  std::string_view name;
  bool text;  // false for the bytes-to-bytes codecs (base64, zlib, ...), which cannot decode source
};

// Every codec name and alias of Python's encodings package that `codecs.lookup` accepts on
// Linux, in its normalized form, sorted.
// clang-format off
constexpr Codec kCodecs[] = {
    {"037", true}, {"1026", true}, {"1125", true}, {"1140", true}, {"1250", true}, {"1251", true},
    {"1252", true}, {"1253", true}, {"1254", true}, {"1255", true}, {"1256", true}, {"1257", true},
    {"1258", true}, {"273", true}, {"424", true}, {"437", true}, {"500", true}, {"646", true},
    {"775", true}, {"850", true}, {"852", true}, {"855", true}, {"857", true}, {"858", true},
    {"860", true}, {"861", true}, {"862", true}, {"863", true}, {"864", true}, {"865", true},
    {"866", true}, {"869", true}, {"8859", true}, {"932", true}, {"936", true}, {"949", true},
    {"950", true}, {"ansi_x3.4_1968", true}, {"ansi_x3.4_1986", true}, {"ansi_x3_4_1968", true},
    {"arabic", true}, {"ascii", true}, {"asmo_708", true}, {"base64", false},
    {"base64_codec", false}, {"base_64", false}, {"big5", true}, {"big5_hkscs", true},
    {"big5_tw", true}, {"big5hkscs", true}, {"bz2", false}, {"bz2_codec", false},
    {"charmap", true}, {"chinese", true}, {"cp037", true}, {"cp1006", true}, {"cp1026", true},
    {"cp1051", true}, {"cp1125", true}, {"cp1140", true}, {"cp1250", true}, {"cp1251", true},
    {"cp1252", true}, {"cp1253", true}, {"cp1254", true}, {"cp1255", true}, {"cp1256", true},
    {"cp1257", true}, {"cp1258", true}, {"cp1361", true}, {"cp154", true}, {"cp273", true},
    {"cp367", true}, {"cp424", true}, {"cp437", true}, {"cp500", true}, {"cp65001", true},
    {"cp720", true}, {"cp737", true}, {"cp775", true}, {"cp819", true}, {"cp850", true},
    {"cp852", true}, {"cp855", true}, {"cp856", true}, {"cp857", true}, {"cp858", true},
    {"cp860", true}, {"cp861", true}, {"cp862", true}, {"cp863", true}, {"cp864", true},
    {"cp865", true}, {"cp866", true}, {"cp866u", true}, {"cp869", true}, {"cp874", true},
    {"cp875", true}, {"cp932", true}, {"cp936", true}, {"cp949", true}, {"cp950", true},
    {"cp_gr", true}, {"cp_is", true}, {"csascii", true}, {"csbig5", true}, {"csibm037", true},
    {"csibm1026", true}, {"csibm273", true}, {"csibm424", true}, {"csibm500", true},
    {"csibm855", true}, {"csibm857", true}, {"csibm858", true}, {"csibm860", true},
    {"csibm861", true}, {"csibm863", true}, {"csibm864", true}, {"csibm865", true},
    {"csibm866", true}, {"csibm869", true}, {"csiso2022jp", true}, {"csiso2022kr", true},
    {"csiso58gb231280", true}, {"csisolatin1", true}, {"csisolatin2", true}, {"csisolatin3", true},
    {"csisolatin4", true}, {"csisolatin5", true}, {"csisolatin6", true},
    {"csisolatinarabic", true}, {"csisolatincyrillic", true}, {"csisolatingreek", true},
    {"csisolatinhebrew", true}, {"cskoi8r", true}, {"cspc775baltic", true},
    {"cspc850multilingual", true}, {"cspc862latinhebrew", true}, {"cspc8codepage437", true},
    {"cspcp852", true}, {"csptcp154", true}, {"csshiftjis", true}, {"cyrillic", true},
    {"cyrillic_asian", true}, {"ebcdic_cp_be", true}, {"ebcdic_cp_ca", true},
    {"ebcdic_cp_ch", true}, {"ebcdic_cp_he", true}, {"ebcdic_cp_nl", true}, {"ebcdic_cp_us", true},
    {"ebcdic_cp_wt", true}, {"ecma_114", true}, {"ecma_118", true}, {"elot_928", true},
    {"euc_cn", true}, {"euc_jis2004", true}, {"euc_jis_2004", true}, {"euc_jisx0213", true},
    {"euc_jp", true}, {"euc_kr", true}, {"euccn", true}, {"eucgb2312_cn", true},
    {"eucjis2004", true}, {"eucjisx0213", true}, {"eucjp", true}, {"euckr", true},
    {"gb18030", true}, {"gb18030_2000", true}, {"gb2312", true}, {"gb2312_1980", true},
    {"gb2312_80", true}, {"gbk", true}, {"greek", true}, {"greek8", true}, {"hebrew", true},
    {"hex", false}, {"hex_codec", false}, {"hkscs", true}, {"hp_roman8", true}, {"hz", true},
    {"hz_gb", true}, {"hz_gb_2312", true}, {"hzgb", true}, {"ibm037", true}, {"ibm039", true},
    {"ibm1026", true}, {"ibm1051", true}, {"ibm1125", true}, {"ibm1140", true}, {"ibm273", true},
    {"ibm367", true}, {"ibm424", true}, {"ibm437", true}, {"ibm500", true}, {"ibm775", true},
    {"ibm819", true}, {"ibm850", true}, {"ibm852", true}, {"ibm855", true}, {"ibm857", true},
    {"ibm858", true}, {"ibm860", true}, {"ibm861", true}, {"ibm862", true}, {"ibm863", true},
    {"ibm864", true}, {"ibm865", true}, {"ibm866", true}, {"ibm869", true}, {"idna", true},
    {"iso2022_jp", true}, {"iso2022_jp_1", true}, {"iso2022_jp_2", true},
    {"iso2022_jp_2004", true}, {"iso2022_jp_3", true}, {"iso2022_jp_ext", true},
    {"iso2022_kr", true}, {"iso2022jp", true}, {"iso2022jp_1", true}, {"iso2022jp_2", true},
    {"iso2022jp_2004", true}, {"iso2022jp_3", true}, {"iso2022jp_ext", true}, {"iso2022kr", true},
    {"iso646_us", true}, {"iso8859", true}, {"iso8859_1", true}, {"iso8859_10", true},
    {"iso8859_11", true}, {"iso8859_13", true}, {"iso8859_14", true}, {"iso8859_15", true},
    {"iso8859_16", true}, {"iso8859_2", true}, {"iso8859_3", true}, {"iso8859_4", true},
    {"iso8859_5", true}, {"iso8859_6", true}, {"iso8859_7", true}, {"iso8859_8", true},
    {"iso8859_9", true}, {"iso_2022_jp", true}, {"iso_2022_jp_1", true}, {"iso_2022_jp_2", true},
    {"iso_2022_jp_2004", true}, {"iso_2022_jp_3", true}, {"iso_2022_jp_ext", true},
    {"iso_2022_kr", true}, {"iso_646.irv_1991", true}, {"iso_8859_1", true}, {"iso_8859_10", true},
    {"iso_8859_10_1992", true}, {"iso_8859_11", true}, {"iso_8859_11_2001", true},
    {"iso_8859_13", true}, {"iso_8859_14", true}, {"iso_8859_14_1998", true},
    {"iso_8859_15", true}, {"iso_8859_16", true}, {"iso_8859_16_2001", true},
    {"iso_8859_1_1987", true}, {"iso_8859_2", true}, {"iso_8859_2_1987", true},
    {"iso_8859_3", true}, {"iso_8859_3_1988", true}, {"iso_8859_4", true},
    {"iso_8859_4_1988", true}, {"iso_8859_5", true}, {"iso_8859_5_1988", true},
    {"iso_8859_6", true}, {"iso_8859_6_1987", true}, {"iso_8859_7", true},
    {"iso_8859_7_1987", true}, {"iso_8859_8", true}, {"iso_8859_8_1988", true},
    {"iso_8859_9", true}, {"iso_8859_9_1989", true}, {"iso_celtic", true}, {"iso_ir_100", true},
    {"iso_ir_101", true}, {"iso_ir_109", true}, {"iso_ir_110", true}, {"iso_ir_126", true},
    {"iso_ir_127", true}, {"iso_ir_138", true}, {"iso_ir_144", true}, {"iso_ir_148", true},
    {"iso_ir_157", true}, {"iso_ir_166", true}, {"iso_ir_199", true}, {"iso_ir_226", true},
    {"iso_ir_58", true}, {"iso_ir_6", true}, {"jisx0213", true}, {"johab", true}, {"koi8_r", true},
    {"koi8_t", true}, {"koi8_u", true}, {"korean", true}, {"ks_c_5601", true},
    {"ks_c_5601_1987", true}, {"ks_x_1001", true}, {"ksc5601", true}, {"ksx1001", true},
    {"kz1048", true}, {"kz_1048", true}, {"l1", true}, {"l10", true}, {"l2", true}, {"l3", true},
    {"l4", true}, {"l5", true}, {"l6", true}, {"l7", true}, {"l8", true}, {"l9", true},
    {"latin", true}, {"latin1", true}, {"latin10", true}, {"latin2", true}, {"latin3", true},
    {"latin4", true}, {"latin5", true}, {"latin6", true}, {"latin7", true}, {"latin8", true},
    {"latin9", true}, {"latin_1", true}, {"mac_arabic", true}, {"mac_centeuro", true},
    {"mac_croatian", true}, {"mac_cyrillic", true}, {"mac_farsi", true}, {"mac_greek", true},
    {"mac_iceland", true}, {"mac_latin2", true}, {"mac_roman", true}, {"mac_romanian", true},
    {"mac_turkish", true}, {"maccentraleurope", true}, {"maccyrillic", true}, {"macgreek", true},
    {"maciceland", true}, {"macintosh", true}, {"maclatin2", true}, {"macroman", true},
    {"macturkish", true}, {"ms1361", true}, {"ms932", true}, {"ms936", true}, {"ms949", true},
    {"ms950", true}, {"ms_kanji", true}, {"mskanji", true}, {"palmos", true}, {"pt154", true},
    {"ptcp154", true}, {"punycode", true}, {"quopri", false}, {"quopri_codec", false},
    {"quoted_printable", false}, {"quotedprintable", false}, {"r8", true},
    {"raw_unicode_escape", true}, {"rk1048", true}, {"roman8", true}, {"rot13", false},
    {"rot_13", false}, {"ruscii", true}, {"s_jis", true}, {"s_jis_2004", true},
    {"s_jisx0213", true}, {"shift_jis", true}, {"shift_jis_2004", true}, {"shift_jisx0213", true},
    {"shiftjis", true}, {"shiftjis2004", true}, {"shiftjisx0213", true}, {"sjis", true},
    {"sjis_2004", true}, {"sjisx0213", true}, {"strk1048_2002", true}, {"thai", true},
    {"tis620", true}, {"tis_620", true}, {"tis_620_0", true}, {"tis_620_2529_0", true},
    {"tis_620_2529_1", true}, {"u16", true}, {"u32", true}, {"u7", true}, {"u8", true},
    {"u_jis", true}, {"uhc", true}, {"ujis", true}, {"undefined", true},
    {"unicode_1_1_utf_7", true}, {"unicode_escape", true}, {"unicodebigunmarked", true},
    {"unicodelittleunmarked", true}, {"us", true}, {"us_ascii", true}, {"utf", true},
    {"utf16", true}, {"utf32", true}, {"utf7", true}, {"utf8", true}, {"utf8_ucs2", true},
    {"utf8_ucs4", true}, {"utf_16", true}, {"utf_16_be", true}, {"utf_16_le", true},
    {"utf_16be", true}, {"utf_16le", true}, {"utf_32", true}, {"utf_32_be", true},
    {"utf_32_le", true}, {"utf_32be", true}, {"utf_32le", true}, {"utf_7", true}, {"utf_8", true},
    {"utf_8_sig", true}, {"uu", false}, {"uu_codec", false}, {"windows_1250", true},
    {"windows_1251", true}, {"windows_1252", true}, {"windows_1253", true}, {"windows_1254", true},
    {"windows_1255", true}, {"windows_1256", true}, {"windows_1257", true}, {"windows_1258", true},
    {"x_mac_japanese", true}, {"x_mac_korean", true}, {"x_mac_simp_chinese", true},
    {"x_mac_trad_chinese", true}, {"zip", false}, {"zlib", false}, {"zlib_codec", false},
};
// clang-format on

constexpr bool codecs_sorted() {
  // Strict less-than also rejects two equal neighbours, so a duplicate name fails the check just
  // as a misplaced one does.
  for (size_t i = 1; i < std::size(kCodecs); ++i) {
    if (!(kCodecs[i - 1].name < kCodecs[i].name)) return false;
  }
  return true;
}
// Evaluated at compile time: adding an entry out of order or twice stops the build rather than
// making find_codec miss names.
static_assert(codecs_sorted(), "the codec table is searched by bisection");

// The three bytes of a UTF-8 byte order mark. A source starting with them may only declare UTF-8.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// ASCII only and independent of the C locale, so bytes of non-ASCII names never count as letters.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Lowers only A to Z. Every other byte, non-ASCII ones included, passes through unchanged.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Python's encodings.normalize_encoding after lower-casing: runs of punctuation other than '.'
// become one '_', leading and trailing ones go.
std::string normalize_codec_name(std::string_view name) {
  std::string out;
  bool punct = false;
  for (char c : name) {
    // A dot is kept as a name character. Any other byte, non-ASCII ones included, counts as
    // punctuation.
    if (is_ascii_alnum(c) || c == '.') {
      // The empty check drops leading punctuation, and a trailing run never emits '_' because no
      // character follows it. For example " UTF--8 " becomes "utf_8".
      if (punct && !out.empty()) out += '_';
      out += ascii_lower(c);
      punct = false;
    } else {
      punct = true;
    }
  }
  return out;
}

const Codec* find_codec(std::string_view normalized) {
  // Heterogeneous lower_bound: the comparator takes a table entry and the search key, so the key
  // is never wrapped in a Codec.
  auto it = std::lower_bound(std::begin(kCodecs), std::end(kCodecs), normalized,
                             [](const Codec& c, std::string_view n) { return c.name < n; });
  // lower_bound lands on the first name not less than the key. For "utf_9" that is "uu", which
  // differs, so the result is null.
  if (it == std::end(kCodecs) || it->name != normalized) return nullptr;
  return it;
}

// The tokenizer's own shortcut for the two most common names ("utf-8", "latin-1" and their
// spellings), which also decides the name shown in its messages.
std::string normal_name(std::string_view spec) {
  std::string buf;
  // Only the first 12 characters are examined, with '_' read as '-'. Longer names can still match
  // through the prefix checks below.
  for (size_t i = 0; i < spec.size() && i < 12; ++i) {
    buf += spec[i] == '_' ? '-' : ascii_lower(spec[i]);
  }
  auto starts = [&](std::string_view p) { return buf.compare(0, p.size(), p) == 0; };
  // "UTF_8_unix" becomes "utf-8-unix" in buf, matches the "utf-8-" prefix and yields "utf-8".
  // "utf8" does not match here and is resolved through the table instead.
  if (buf == "utf-8" || starts("utf-8-")) return "utf-8";
  if (buf == "latin-1" || buf == "iso-8859-1" || buf == "iso-latin-1" || starts("latin-1-") ||
      starts("iso-8859-1-") || starts("iso-latin-1-")) {
    // "Latin_1", "ISO-8859-1" and "iso_latin_1" all collapse to this one spelling, which is then
    // what error messages show.
    return "iso-8859-1";
  }
  // Any other name comes back exactly as written, original case included, so messages quote it
  // unchanged.
  return std::string(spec);
}

bool is_indent_space(char c) {
  // Form feed counts as indentation, so it may precede the '#' of a declaration line.
  return c == ' ' || c == '\t' || c == '\f';
}

// Finds the declared name in one line: the line must be a comment (after optional white space)
// containing "coding" directly followed by ':' or '='. Returns the offset and length of the name.
bool find_coding_spec(std::string_view line, size_t& name_start, size_t& name_len) {
  // A line shorter than six bytes cannot hold "coding". The check also keeps the unsigned bounds
  // below from wrapping.
  if (line.size() < 6) return false;
  size_t i = 0;
  // Bounding i by size minus 6 keeps line[i + 6] readable below. If no '#' appears within that
  // range, i ends at the bound and the second loop does not run.
  for (; i < line.size() - 6; ++i) {
    if (line[i] == '#') break;
    // Any non-space byte before the '#' means the line is code, not a comment, so it cannot
    // declare anything.
    if (!is_indent_space(line[i])) return false;
  }
  // The search starts at the '#' itself and may find "coding" anywhere later in the comment.
  for (; i < line.size() - 6; ++i) {
    if (line.compare(i, 6, "coding") != 0) continue;
    size_t t = i + 6;
    // "coding" followed by anything other than ':' or '=' is skipped, and the search goes on to
    // later occurrences on the same line.
    if (line[t] != ':' && line[t] != '=') continue;
    // The do-while steps past the ':' or '=' first, then over any spaces and tabs. For "# -*-
    // coding: latin-1 -*-" the name starts at 14 with length 7.
    do {
      ++t;
    } while (t < line.size() && (line[t] == ' ' || line[t] == '\t'));
    size_t begin = t;
    while (t < line.size() &&
           (is_ascii_alnum(line[t]) || line[t] == '-' || line[t] == '_' || line[t] == '.')) {
      ++t;
    }
    // An empty name, as in "coding: !", does not end the search. A later "coding" on the line may
    // still supply one.
    if (t > begin) {
      name_start = begin;
      name_len = t - begin;
      return true;
    }
  }
  return false;
}

// Whether a line holds nothing but white space and perhaps a comment; only then may the second
// line carry the declaration.
bool is_blank_or_comment(std::string_view line) {
  // Scanning stops at a '#' or a line end, so an empty line or a bare terminator also counts as
  // blank.
  for (char c : line) {
    if (c == '#' || c == '\n' || c == '\r') return true;
    if (!is_indent_space(c)) return false;
  }
  return true;
}

// Where the first two lines of `source` declare an encoding: the offset and length of the name.
std::optional<std::pair<size_t, size_t>> find_declared_name(std::string_view source) {
  // Skipping the mark keeps the first line starting at real text, while every returned offset
  // still counts from the start of source.
  const size_t bom = source.substr(0, 3) == kBom ? 3 : 0;
  size_t line_start = bom;
  // Only the first two lines are examined, and a source that ends early stops the loop.
  for (int line_no = 0; line_no < 2 && line_start < source.size(); ++line_no) {
    // A carriage return ends a line here as everywhere: CPython reads the declaration after
    // turning every line end into a line feed.
    size_t nl = source.find_first_of("\r\n", line_start);
    // line_end includes the terminator, so the next line starts right after it.
    size_t line_end = nl == std::string_view::npos ? source.size() : nl + 1;
    // A CR directly followed by LF is one line ending, so CRLF files do not gain an empty second
    // line.
    if (nl != std::string_view::npos && source[nl] == '\r' && line_end < source.size() &&
        source[line_end] == '\n') {
      ++line_end;
    }
    std::string_view line = source.substr(line_start, line_end - line_start);
    size_t name_start = 0;
    size_t name_len = 0;
    if (find_coding_spec(line, name_start, name_len)) {
      // name_start is relative to the line, so adding line_start gives a byte offset into the
      // whole source.
      return std::pair{line_start + name_start, name_len};
    }
    // A first line holding code ends the search. For "x = 1\n# coding: cp1252" the result is
    // nullopt. A line with no terminator has no second line to try.
    if (!is_blank_or_comment(line) || nl == std::string_view::npos) return std::nullopt;
    line_start = line_end;
  }
  return std::nullopt;
}

// The table entry of a declared name (after normal_name), or null when Python does not know it.
const Codec* lookup_codec(std::string_view spec, std::string& key) {
  // The key keeps dots first, because some table names contain one, such as "iso_646.irv_1991".
  // For "iso-8859-1" the key is "iso_8859_1".
  key = normalize_codec_name(spec);
  const Codec* codec = find_codec(key);
  if (codec != nullptr) return codec;
  // As a second try, dots become underscores. "iso8859.1" fails as written and then matches
  // "iso8859_1". On failure the key is left in this replaced form.
  std::replace(key.begin(), key.end(), '.', '_');
  return find_codec(key);
}

}  // namespace

std::optional<PythonError> check_coding_declaration(std::string_view source) {
  auto found = find_declared_name(source);
  if (!found) return std::nullopt;
  // start and end are byte offsets of the declared name in source, narrowed to 32 bits for
  // PythonError.
  const auto start = static_cast<uint32_t>(found->first);
  const auto end = static_cast<uint32_t>(found->first + found->second);
  const std::string spec = normal_name(source.substr(found->first, found->second));
  // Any UTF-8 spelling is accepted, with or without a byte order mark.
  if (spec == "utf-8") return std::nullopt;
  // This test comes before any lookup, so a BOM with any non-UTF-8 name is an error, even one
  // Python knows. The message uses the folded spelling, such as "iso-8859-1".
  if (source.substr(0, 3) == kBom) {
    return PythonError{"encoding problem: " + spec + " with BOM", start, end};
  }
  std::string key;
  const Codec* codec = lookup_codec(spec, key);
  if (codec == nullptr) return PythonError{"unknown encoding: " + spec, start, end};
  // The name exists in the table but belongs to a bytes-to-bytes codec such as "zlib", which
  // cannot decode source.
  if (!codec->text) {
    return PythonError{"'" + spec +
                           "' is not a text encoding; use codecs.decode() to handle "
                           "arbitrary codecs",
                       start, end};
  }
  return std::nullopt;
}

std::optional<DeclaredEncoding> declared_encoding(std::string_view source) {
  // Unlike check_coding_declaration, a byte order mark yields nothing here instead of an error.
  if (source.substr(0, 3) == kBom) return std::nullopt;
  auto found = find_declared_name(source);
  if (!found) return std::nullopt;
  DeclaredEncoding declared;
  // The name is kept exactly as it appears in the file, before any folding.
  declared.name = std::string(source.substr(found->first, found->second));
  const std::string spec = normal_name(declared.name);
  // UTF-8 in any spelling yields nothing, so a returned value always names some other encoding.
  if (spec == "utf-8") return std::nullopt;
  const Codec* codec = lookup_codec(spec, declared.key);
  // An unknown or bytes-only codec still yields the written name, but with an empty key. For
  // "Latin-1" the key is "iso_8859_1".
  if (codec == nullptr || !codec->text) declared.key.clear();
  return declared;
}

}  // namespace tw::py
