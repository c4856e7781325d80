/*
 * Turns the source text of Python string and bytes literals into their values and checks their
 * escapes. The prefix is read from the token's leading letters, and the quotes are stripped to get
 * the body. append_decoded_body then copies ordinary runs and resolves line breaks, doubled braces
 * and backslash escapes, writing UTF-8 for text or single bytes for bytes literals. Both the
 * decoder and check_escapes resolve \N{...} through lookup_character_name. That lookup tries the
 * algorithmic-name rules first, then ICU's names and correction aliases, and finally the sorted
 * local alias table. check_escapes and check_bytes_ascii report the first problem as a message
 * with a byte range in the body.
 */
#include "python/literals.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/utf8.hpp"

namespace tw::py {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only upper-case hex is accepted in the digits of a CJK ideograph name.
bool is_upper_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Assumes `c` is a hex digit; any other character gives a meaningless value.
uint32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return static_cast<uint32_t>(c - 'A' + 10);
}

bool is_octal_digit(char c) {
  return c >= '0' && c <= '7';
}

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr clamps to the string's length, so a string shorter than the prefix simply compares
  // unequal.
  return s.substr(0, prefix.size()) == prefix;
}

// The prefix must already be upper case. Only ASCII letters in `s` are folded, so "cjk" matches
// "CJK".
bool starts_with_ignoring_case(std::string_view s, std::string_view upper_prefix) {
  if (s.size() < upper_prefix.size()) return false;
  for (size_t i = 0; i < upper_prefix.size(); ++i) {
    if (ascii_upper(s[i]) != upper_prefix[i]) return false;
  }
  return true;
}

// Length of the line break at `pos` ("\r\n" counts as one), or 0.
size_t line_break_length(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  if (s[pos] == '\n') return 1;
  if (s[pos] != '\r') return 0;
  return pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
}

// `name` must be NUL-terminated. An ICU error or a negative code point both come back as no
// result.
std::optional<char32_t> icu_lookup(UCharNameChoice choice, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UChar32 cp = u_charFromName(choice, name, &status);
  if (U_FAILURE(status) || cp < 0) return std::nullopt;
  return static_cast<char32_t>(cp);
}

// The name aliases of Unicode's NameAliases.txt (control, abbreviation, alternate and figment)
// that Python's \N{...} accepts and ICU's alias lookup, which knows only corrections, does not.
// Sorted by name.
struct NameAlias {
  // `name` is the upper-case alias spelling that the binary search compares bytewise.
  std::string_view name;
  char32_t cp;
};
// clang-format off
constexpr NameAlias kExtraAliases[] = {
    {"ACK", 0x0006}, {"ACKNOWLEDGE", 0x0006}, {"ALERT", 0x0007}, {"ALM", 0x061C}, {"APC", 0x009F},
    {"APPLICATION PROGRAM COMMAND", 0x009F}, {"BACKSPACE", 0x0008}, {"BEL", 0x0007},
    {"BOM", 0xFEFF}, {"BPH", 0x0082}, {"BREAK PERMITTED HERE", 0x0082}, {"BS", 0x0008},
    {"BYTE ORDER MARK", 0xFEFF}, {"CAN", 0x0018}, {"CANCEL", 0x0018}, {"CANCEL CHARACTER", 0x0094},
    {"CARRIAGE RETURN", 0x000D}, {"CCH", 0x0094}, {"CGJ", 0x034F},
    {"CHARACTER TABULATION", 0x0009}, {"CHARACTER TABULATION SET", 0x0088},
    {"CHARACTER TABULATION WITH JUSTIFICATION", 0x0089}, {"CONTROL SEQUENCE INTRODUCER", 0x009B},
    {"CR", 0x000D}, {"CSI", 0x009B}, {"DATA LINK ESCAPE", 0x0010}, {"DC1", 0x0011},
    {"DC2", 0x0012}, {"DC3", 0x0013}, {"DC4", 0x0014}, {"DCS", 0x0090}, {"DEL", 0x007F},
    {"DELETE", 0x007F}, {"DEVICE CONTROL FOUR", 0x0014}, {"DEVICE CONTROL ONE", 0x0011},
    {"DEVICE CONTROL STRING", 0x0090}, {"DEVICE CONTROL THREE", 0x0013},
    {"DEVICE CONTROL TWO", 0x0012}, {"DLE", 0x0010}, {"END OF GUARDED AREA", 0x0097},
    {"END OF LINE", 0x000A}, {"END OF MEDIUM", 0x0019}, {"END OF PROTECTED AREA", 0x0097},
    {"END OF SELECTED AREA", 0x0087}, {"END OF TEXT", 0x0003}, {"END OF TRANSMISSION", 0x0004},
    {"END OF TRANSMISSION BLOCK", 0x0017}, {"ENQ", 0x0005}, {"ENQUIRY", 0x0005}, {"EOL", 0x000A},
    {"EOM", 0x0019}, {"EOT", 0x0004}, {"EPA", 0x0097}, {"ESA", 0x0087}, {"ESC", 0x001B},
    {"ESCAPE", 0x001B}, {"ETB", 0x0017}, {"ETX", 0x0003}, {"FF", 0x000C},
    {"FILE SEPARATOR", 0x001C}, {"FORM FEED", 0x000C}, {"FS", 0x001C}, {"FSI", 0x2068},
    {"FVS1", 0x180B}, {"FVS2", 0x180C}, {"FVS3", 0x180D}, {"FVS4", 0x180F},
    {"GROUP SEPARATOR", 0x001D}, {"GS", 0x001D}, {"HIGH OCTET PRESET", 0x0081}, {"HOP", 0x0081},
    {"HORIZONTAL TABULATION", 0x0009}, {"HORIZONTAL TABULATION SET", 0x0088},
    {"HORIZONTAL TABULATION WITH JUSTIFICATION", 0x0089}, {"HT", 0x0009}, {"HTJ", 0x0089},
    {"HTS", 0x0088}, {"IND", 0x0084}, {"INDEX", 0x0084}, {"INFORMATION SEPARATOR FOUR", 0x001C},
    {"INFORMATION SEPARATOR ONE", 0x001F}, {"INFORMATION SEPARATOR THREE", 0x001D},
    {"INFORMATION SEPARATOR TWO", 0x001E}, {"LF", 0x000A}, {"LINE FEED", 0x000A},
    {"LINE TABULATION", 0x000B}, {"LINE TABULATION SET", 0x008A}, {"LOCKING-SHIFT ONE", 0x000E},
    {"LOCKING-SHIFT ZERO", 0x000F}, {"LRE", 0x202A}, {"LRI", 0x2066}, {"LRM", 0x200E},
    {"LRO", 0x202D}, {"MESSAGE WAITING", 0x0095}, {"MMSP", 0x205F}, {"MVS", 0x180E},
    {"MW", 0x0095}, {"NAK", 0x0015}, {"NBH", 0x0083}, {"NBSP", 0x00A0},
    {"NEGATIVE ACKNOWLEDGE", 0x0015}, {"NEL", 0x0085}, {"NEW LINE", 0x000A}, {"NEXT LINE", 0x0085},
    {"NL", 0x000A}, {"NNBSP", 0x202F}, {"NO BREAK HERE", 0x0083}, {"NUL", 0x0000},
    {"NULL", 0x0000}, {"OPERATING SYSTEM COMMAND", 0x009D}, {"OSC", 0x009D}, {"PAD", 0x0080},
    {"PADDING CHARACTER", 0x0080}, {"PARTIAL LINE BACKWARD", 0x008C},
    {"PARTIAL LINE DOWN", 0x008B}, {"PARTIAL LINE FORWARD", 0x008B}, {"PARTIAL LINE UP", 0x008C},
    {"PDF", 0x202C}, {"PDI", 0x2069}, {"PLD", 0x008B}, {"PLU", 0x008C}, {"PM", 0x009E},
    {"PRIVACY MESSAGE", 0x009E}, {"PRIVATE USE ONE", 0x0091}, {"PRIVATE USE TWO", 0x0092},
    {"PRIVATE USE-1", 0x0091}, {"PRIVATE USE-2", 0x0092}, {"PU1", 0x0091}, {"PU2", 0x0092},
    {"RECORD SEPARATOR", 0x001E}, {"REVERSE INDEX", 0x008D}, {"REVERSE LINE FEED", 0x008D},
    {"RI", 0x008D}, {"RLE", 0x202B}, {"RLI", 0x2067}, {"RLM", 0x200F}, {"RLO", 0x202E},
    {"RS", 0x001E}, {"SCI", 0x009A}, {"SET TRANSMIT STATE", 0x0093}, {"SGC", 0x0099},
    {"SHIFT IN", 0x000F}, {"SHIFT OUT", 0x000E}, {"SHY", 0x00AD}, {"SI", 0x000F},
    {"SINGLE CHARACTER INTRODUCER", 0x009A}, {"SINGLE GRAPHIC CHARACTER INTRODUCER", 0x0099},
    {"SINGLE SHIFT THREE", 0x008F}, {"SINGLE SHIFT TWO", 0x008E}, {"SINGLE-SHIFT-2", 0x008E},
    {"SINGLE-SHIFT-3", 0x008F}, {"SO", 0x000E}, {"SOH", 0x0001}, {"SOS", 0x0098}, {"SP", 0x0020},
    {"SPA", 0x0096}, {"SS2", 0x008E}, {"SS3", 0x008F}, {"SSA", 0x0086}, {"ST", 0x009C},
    {"START OF GUARDED AREA", 0x0096}, {"START OF HEADING", 0x0001},
    {"START OF PROTECTED AREA", 0x0096}, {"START OF SELECTED AREA", 0x0086},
    {"START OF STRING", 0x0098}, {"START OF TEXT", 0x0002}, {"STRING TERMINATOR", 0x009C},
    {"STS", 0x0093}, {"STX", 0x0002}, {"SUB", 0x001A}, {"SUBSTITUTE", 0x001A}, {"SYN", 0x0016},
    {"SYNCHRONOUS IDLE", 0x0016}, {"TAB", 0x0009}, {"UNIT SEPARATOR", 0x001F}, {"US", 0x001F},
    {"VERTICAL TABULATION", 0x000B}, {"VERTICAL TABULATION SET", 0x008A}, {"VS1", 0xFE00},
    {"VS10", 0xFE09}, {"VS100", 0xE0153}, {"VS101", 0xE0154}, {"VS102", 0xE0155},
    {"VS103", 0xE0156}, {"VS104", 0xE0157}, {"VS105", 0xE0158}, {"VS106", 0xE0159},
    {"VS107", 0xE015A}, {"VS108", 0xE015B}, {"VS109", 0xE015C}, {"VS11", 0xFE0A},
    {"VS110", 0xE015D}, {"VS111", 0xE015E}, {"VS112", 0xE015F}, {"VS113", 0xE0160},
    {"VS114", 0xE0161}, {"VS115", 0xE0162}, {"VS116", 0xE0163}, {"VS117", 0xE0164},
    {"VS118", 0xE0165}, {"VS119", 0xE0166}, {"VS12", 0xFE0B}, {"VS120", 0xE0167},
    {"VS121", 0xE0168}, {"VS122", 0xE0169}, {"VS123", 0xE016A}, {"VS124", 0xE016B},
    {"VS125", 0xE016C}, {"VS126", 0xE016D}, {"VS127", 0xE016E}, {"VS128", 0xE016F},
    {"VS129", 0xE0170}, {"VS13", 0xFE0C}, {"VS130", 0xE0171}, {"VS131", 0xE0172},
    {"VS132", 0xE0173}, {"VS133", 0xE0174}, {"VS134", 0xE0175}, {"VS135", 0xE0176},
    {"VS136", 0xE0177}, {"VS137", 0xE0178}, {"VS138", 0xE0179}, {"VS139", 0xE017A},
    {"VS14", 0xFE0D}, {"VS140", 0xE017B}, {"VS141", 0xE017C}, {"VS142", 0xE017D},
    {"VS143", 0xE017E}, {"VS144", 0xE017F}, {"VS145", 0xE0180}, {"VS146", 0xE0181},
    {"VS147", 0xE0182}, {"VS148", 0xE0183}, {"VS149", 0xE0184}, {"VS15", 0xFE0E},
    {"VS150", 0xE0185}, {"VS151", 0xE0186}, {"VS152", 0xE0187}, {"VS153", 0xE0188},
    {"VS154", 0xE0189}, {"VS155", 0xE018A}, {"VS156", 0xE018B}, {"VS157", 0xE018C},
    {"VS158", 0xE018D}, {"VS159", 0xE018E}, {"VS16", 0xFE0F}, {"VS160", 0xE018F},
    {"VS161", 0xE0190}, {"VS162", 0xE0191}, {"VS163", 0xE0192}, {"VS164", 0xE0193},
    {"VS165", 0xE0194}, {"VS166", 0xE0195}, {"VS167", 0xE0196}, {"VS168", 0xE0197},
    {"VS169", 0xE0198}, {"VS17", 0xE0100}, {"VS170", 0xE0199}, {"VS171", 0xE019A},
    {"VS172", 0xE019B}, {"VS173", 0xE019C}, {"VS174", 0xE019D}, {"VS175", 0xE019E},
    {"VS176", 0xE019F}, {"VS177", 0xE01A0}, {"VS178", 0xE01A1}, {"VS179", 0xE01A2},
    {"VS18", 0xE0101}, {"VS180", 0xE01A3}, {"VS181", 0xE01A4}, {"VS182", 0xE01A5},
    {"VS183", 0xE01A6}, {"VS184", 0xE01A7}, {"VS185", 0xE01A8}, {"VS186", 0xE01A9},
    {"VS187", 0xE01AA}, {"VS188", 0xE01AB}, {"VS189", 0xE01AC}, {"VS19", 0xE0102},
    {"VS190", 0xE01AD}, {"VS191", 0xE01AE}, {"VS192", 0xE01AF}, {"VS193", 0xE01B0},
    {"VS194", 0xE01B1}, {"VS195", 0xE01B2}, {"VS196", 0xE01B3}, {"VS197", 0xE01B4},
    {"VS198", 0xE01B5}, {"VS199", 0xE01B6}, {"VS2", 0xFE01}, {"VS20", 0xE0103}, {"VS200", 0xE01B7},
    {"VS201", 0xE01B8}, {"VS202", 0xE01B9}, {"VS203", 0xE01BA}, {"VS204", 0xE01BB},
    {"VS205", 0xE01BC}, {"VS206", 0xE01BD}, {"VS207", 0xE01BE}, {"VS208", 0xE01BF},
    {"VS209", 0xE01C0}, {"VS21", 0xE0104}, {"VS210", 0xE01C1}, {"VS211", 0xE01C2},
    {"VS212", 0xE01C3}, {"VS213", 0xE01C4}, {"VS214", 0xE01C5}, {"VS215", 0xE01C6},
    {"VS216", 0xE01C7}, {"VS217", 0xE01C8}, {"VS218", 0xE01C9}, {"VS219", 0xE01CA},
    {"VS22", 0xE0105}, {"VS220", 0xE01CB}, {"VS221", 0xE01CC}, {"VS222", 0xE01CD},
    {"VS223", 0xE01CE}, {"VS224", 0xE01CF}, {"VS225", 0xE01D0}, {"VS226", 0xE01D1},
    {"VS227", 0xE01D2}, {"VS228", 0xE01D3}, {"VS229", 0xE01D4}, {"VS23", 0xE0106},
    {"VS230", 0xE01D5}, {"VS231", 0xE01D6}, {"VS232", 0xE01D7}, {"VS233", 0xE01D8},
    {"VS234", 0xE01D9}, {"VS235", 0xE01DA}, {"VS236", 0xE01DB}, {"VS237", 0xE01DC},
    {"VS238", 0xE01DD}, {"VS239", 0xE01DE}, {"VS24", 0xE0107}, {"VS240", 0xE01DF},
    {"VS241", 0xE01E0}, {"VS242", 0xE01E1}, {"VS243", 0xE01E2}, {"VS244", 0xE01E3},
    {"VS245", 0xE01E4}, {"VS246", 0xE01E5}, {"VS247", 0xE01E6}, {"VS248", 0xE01E7},
    {"VS249", 0xE01E8}, {"VS25", 0xE0108}, {"VS250", 0xE01E9}, {"VS251", 0xE01EA},
    {"VS252", 0xE01EB}, {"VS253", 0xE01EC}, {"VS254", 0xE01ED}, {"VS255", 0xE01EE},
    {"VS256", 0xE01EF}, {"VS26", 0xE0109}, {"VS27", 0xE010A}, {"VS28", 0xE010B}, {"VS29", 0xE010C},
    {"VS3", 0xFE02}, {"VS30", 0xE010D}, {"VS31", 0xE010E}, {"VS32", 0xE010F}, {"VS33", 0xE0110},
    {"VS34", 0xE0111}, {"VS35", 0xE0112}, {"VS36", 0xE0113}, {"VS37", 0xE0114}, {"VS38", 0xE0115},
    {"VS39", 0xE0116}, {"VS4", 0xFE03}, {"VS40", 0xE0117}, {"VS41", 0xE0118}, {"VS42", 0xE0119},
    {"VS43", 0xE011A}, {"VS44", 0xE011B}, {"VS45", 0xE011C}, {"VS46", 0xE011D}, {"VS47", 0xE011E},
    {"VS48", 0xE011F}, {"VS49", 0xE0120}, {"VS5", 0xFE04}, {"VS50", 0xE0121}, {"VS51", 0xE0122},
    {"VS52", 0xE0123}, {"VS53", 0xE0124}, {"VS54", 0xE0125}, {"VS55", 0xE0126}, {"VS56", 0xE0127},
    {"VS57", 0xE0128}, {"VS58", 0xE0129}, {"VS59", 0xE012A}, {"VS6", 0xFE05}, {"VS60", 0xE012B},
    {"VS61", 0xE012C}, {"VS62", 0xE012D}, {"VS63", 0xE012E}, {"VS64", 0xE012F}, {"VS65", 0xE0130},
    {"VS66", 0xE0131}, {"VS67", 0xE0132}, {"VS68", 0xE0133}, {"VS69", 0xE0134}, {"VS7", 0xFE06},
    {"VS70", 0xE0135}, {"VS71", 0xE0136}, {"VS72", 0xE0137}, {"VS73", 0xE0138}, {"VS74", 0xE0139},
    {"VS75", 0xE013A}, {"VS76", 0xE013B}, {"VS77", 0xE013C}, {"VS78", 0xE013D}, {"VS79", 0xE013E},
    {"VS8", 0xFE07}, {"VS80", 0xE013F}, {"VS81", 0xE0140}, {"VS82", 0xE0141}, {"VS83", 0xE0142},
    {"VS84", 0xE0143}, {"VS85", 0xE0144}, {"VS86", 0xE0145}, {"VS87", 0xE0146}, {"VS88", 0xE0147},
    {"VS89", 0xE0148}, {"VS9", 0xFE08}, {"VS90", 0xE0149}, {"VS91", 0xE014A}, {"VS92", 0xE014B},
    {"VS93", 0xE014C}, {"VS94", 0xE014D}, {"VS95", 0xE014E}, {"VS96", 0xE014F}, {"VS97", 0xE0150},
    {"VS98", 0xE0151}, {"VS99", 0xE0152}, {"VT", 0x000B}, {"VTS", 0x008A}, {"WJ", 0x2060},
    {"ZWJ", 0x200D}, {"ZWNBSP", 0xFEFF}, {"ZWNJ", 0x200C}, {"ZWSP", 0x200B},
};
// clang-format on

// Python spells out the hexadecimal names of CJK unified ideographs and Hangul syllables
// itself, in upper case only, while ICU would also take them in lower case.
std::optional<char32_t> lookup_algorithmic_name(std::string_view name, bool& handled) {
  // Sets `handled` to tell the caller whether this result is final. It stays true when the name is
  // decided here, whether found or rejected, and becomes false when ICU's ordinary lookup should
  // decide.
  handled = true;
  constexpr std::string_view kCjk = "CJK UNIFIED IDEOGRAPH-";
  constexpr std::string_view kHangul = "HANGUL SYLLABLE ";
  if (starts_with(name, kCjk)) {
    std::string_view digits = name.substr(kCjk.size());
    // Four or five digits are allowed. For example, "CJK UNIFIED IDEOGRAPH-4E00" gives value
    // 0x4E00.
    if (digits.size() != 4 && digits.size() != 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
      if (!is_upper_hex_digit(c)) return std::nullopt;
      value = value * 16 + hex_value(c);
    }
    // The value is re-rendered in ICU's canonical spelling and looked up. It is accepted only when
    // ICU maps that name back to the same code point, which rejects values that have no such
    // ideograph name.
    char canonical[40];
    std::snprintf(canonical, sizeof canonical, "CJK UNIFIED IDEOGRAPH-%04X", value);
    auto cp = icu_lookup(U_UNICODE_CHAR_NAME, canonical);
    if (cp && *cp == value) return cp;
    return std::nullopt;
  }
  if (starts_with(name, kHangul)) {
    // Any lower-case letter anywhere in a Hangul name rejects it outright.
    for (char c : name) {
      if (c >= 'a' && c <= 'z') return std::nullopt;
    }
    handled = false;  // upper case: ICU's lookup agrees with Python's
    return std::nullopt;
  }
  // Python has no names for Tangut ideographs, which ICU derives from their code points.
  if (starts_with_ignoring_case(name, kCjk) || starts_with_ignoring_case(name, kHangul) ||
      starts_with_ignoring_case(name, "TANGUT IDEOGRAPH-")) {
    // Reached only for a CJK or Hangul prefix in non-upper case, or for a Tangut prefix in any
    // case. Each of these is rejected with `handled` left true.
    return std::nullopt;
  }
  handled = false;
  return std::nullopt;
}

// Appends one decoded character: UTF-8 for text, the low byte for bytes literals.
void put_char(std::string& out, char32_t cp, bool bytes) {
  // Bytes keep only the low byte. For example, octal \777 is 0x1FF and is stored as 0xFF.
  if (bytes) {
    out += static_cast<char>(cp & 0xFF);
    return;
  }
  // Surrogate code points cannot be encoded as UTF-8, so they become the replacement character
  // U+FFFD.
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
  append_utf8(out, cp);
}

// Whether a byte needs more than copying when a body is decoded.
bool is_special_in_body(char c, bool braces) {
  // With `braces` off, only backslash and carriage return interrupt a run of copied bytes; a '\n'
  // is copied as part of the run.
  return c == '\\' || c == '\r' || (braces && (c == '{' || c == '}'));
}

// Appends a decoded literal body to `out`. Escapes are resolved unless `raw`; with `braces`,
// doubled braces (an f-string piece) read as one.
void append_decoded_body(std::string& out, std::string_view body, bool raw, bool bytes,
                         bool braces) {
  // Reserving for a fresh output avoids regrowth; when appending to existing text, growth is left
  // to the string.
  if (out.empty()) out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    // Runs of ordinary characters, most of any literal, are copied in one go.
    size_t run = i;
    while (run < body.size() && !is_special_in_body(body[run], braces)) ++run;
    out.append(body, i, run - i);
    i = run;
    if (i >= body.size()) break;
    const char c = body[i];
    // A lone '\r' or a "\r\n" pair outside an escape becomes a single '\n'.
    if (size_t br = line_break_length(body, i)) {
      out += '\n';
      i += br;
      continue;
    }
    // "{{" or "}}" becomes one brace. A single brace is not matched here and is copied by the next
    // branch.
    if (braces && (c == '{' || c == '}') && i + 1 < body.size() && body[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    // Also covers a backslash as the very last byte, which is copied as it stands.
    if (c != '\\' || i + 1 >= body.size()) {
      out += c;
      ++i;
      continue;
    }
    if (raw) {
      // A raw literal keeps the backslash and whatever it escapes, quotes included.
      out += c;
      ++i;
      // When the backslash precedes a line break, only the backslash is taken, so the next pass
      // normalises the break to '\n'.
      if (line_break_length(body, i) == 0) {
        out += body[i];
        ++i;
      }
      continue;
    }
    // `i` now points past the escape letter; the cases below that continue have consumed exactly
    // these two bytes.
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      // Backslash followed by a line break is a continuation: both vanish from the value, and for
      // "\r\n" both break bytes are skipped.
      case '\n':
        continue;
      case '\r':
        if (i < body.size() && body[i] == '\n') ++i;
        continue;
      case '\\':
        out += '\\';
        continue;
      case '\'':
        out += '\'';
        continue;
      case '"':
        out += '"';
        continue;
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'v':
        out += '\v';
        continue;
      default:
        break;
    }
    // Up to three octal digits in total. For example, "\101" gives 65, 'A', and "\1x" stops after
    // one digit with value 1.
    if (is_octal_digit(e)) {
      uint32_t value = static_cast<uint32_t>(e - '0');
      for (int k = 0; k < 2 && i < body.size() && is_octal_digit(body[i]); ++k, ++i) {
        value = value * 8 + static_cast<uint32_t>(body[i] - '0');
      }
      put_char(out, value, bytes);
      continue;
    }
    size_t digits = e == 'x' ? 2 : (!bytes && e == 'u') ? 4 : (!bytes && e == 'U') ? 8 : 0;
    if (digits != 0) {
      uint32_t value = 0;
      size_t k = 0;
      for (; k < digits && i + k < body.size() && is_hex_digit(body[i + k]); ++k) {
        value = value * 16 + hex_value(body[i + k]);
      }
      // A short digit run or a value beyond 0x10FFFF is not consumed. It falls through to the
      // unknown-escape path, which keeps the backslash and letter.
      if (k == digits && value <= 0x10FFFF) {
        put_char(out, value, bytes);
        i += digits;
        continue;
      }
    }
    // \N{...} is resolved only in text literals and only when a closing brace exists and the name
    // is known; otherwise it is kept literally like an unknown escape.
    if (!bytes && e == 'N' && i < body.size() && body[i] == '{') {
      size_t close = body.find('}', i + 1);
      if (close != std::string_view::npos) {
        if (auto cp = lookup_character_name(body.substr(i + 1, close - i - 1))) {
          put_char(out, *cp, false);
          i = close + 1;
          continue;
        }
      }
    }
    // Unknown escape: Python keeps both characters.
    out += '\\';
    // Stepping back onto the escaped character lets the next pass handle it as ordinary text. For
    // example, "\q" decodes to "\q".
    i -= 1;
  }
}

std::string decode_body(std::string_view body, bool raw, bool bytes, bool braces) {
  std::string out;
  append_decoded_body(out, body, raw, bytes, braces);
  return out;
}

}  // namespace

// Reads the prefix letters case-insensitively and stops at the first other character, normally the
// opening quote. u and U are accepted and change nothing.
StringPrefix parse_string_prefix(std::string_view token_text) {
  StringPrefix p;
  for (char c : token_text) {
    switch (c) {
      case 'r':
      case 'R':
        p.raw = true;
        break;
      case 'b':
      case 'B':
        p.bytes = true;
        break;
      case 'f':
      case 'F':
        p.formatted = true;
        break;
      case 't':
      case 'T':
        p.templated = true;
        break;
      case 'u':
      case 'U':
        break;
      default:
        return p;
    }
  }
  return p;
}

std::optional<char32_t> lookup_character_name(std::string_view name) {
  // The 200-byte cap keeps the upper-case copy plus its terminator inside the 256-byte buffer
  // below.
  if (name.empty() || name.size() > 200) return std::nullopt;
  bool handled = false;
  auto algorithmic = lookup_algorithmic_name(name, handled);
  if (handled) return algorithmic;
  char upper[256];
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    // A NUL would cut the C string short for ICU, and non-ASCII bytes cannot match any name, so
    // both reject at once.
    if (b >= 0x80 || b == 0) return std::nullopt;
    upper[i] = ascii_upper(name[i]);
  }
  upper[name.size()] = '\0';
  // Formal names are tried first, then ICU's correction aliases, then the local table.
  if (auto cp = icu_lookup(U_UNICODE_CHAR_NAME, upper)) return cp;
  if (auto cp = icu_lookup(U_CHAR_NAME_ALIAS, upper)) return cp;
  const std::string_view key(upper, name.size());
  // The table is binary searched with std::string_view's bytewise `<`, so any new entry must keep
  // that order or lookups will miss.
  auto it = std::lower_bound(std::begin(kExtraAliases), std::end(kExtraAliases), key,
                             [](const NameAlias& a, std::string_view k) { return a.name < k; });
  if (it != std::end(kExtraAliases) && it->name == key) return it->cp;
  return std::nullopt;
}

// Returns the first malformed escape only. `at` is the backslash's offset and each issue ends just
// past the offending text. Octal and simple escapes are never reported.
std::optional<LiteralIssue> check_escapes(std::string_view body, bool bytes) {
  size_t i = 0;
  while (true) {
    // memchr jumps straight to the next backslash. `i` never exceeds the body size, so the
    // remaining length is never negative.
    const void* hit = std::memchr(body.data() + i, '\\', body.size() - i);
    if (hit == nullptr) return std::nullopt;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - body.data());
    // A trailing lone backslash is not an escape error here.
    if (at + 1 >= body.size()) return std::nullopt;
    const char e = body[at + 1];
    i = at + 2;
    // Captures `at` as the issue's start, so every range begins at the backslash.
    auto issue = [&](const char* message, size_t end) {
      return LiteralIssue{message, static_cast<uint32_t>(at), static_cast<uint32_t>(end)};
    };
    if (e == 'x' || (!bytes && (e == 'u' || e == 'U'))) {
      const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      size_t k = 0;
      uint32_t value = 0;
      while (k < digits && i + k < body.size() && is_hex_digit(body[i + k])) {
        value = value * 16 + hex_value(body[i + k]);
        ++k;
      }
      // For example, body "\x4" gives at=0 and k=1, so the issue covers 0..3. Bytes literals use
      // the single \x message.
      if (k < digits) {
        if (bytes) return issue("invalid \\x escape", i + k);
        return issue(e == 'x'   ? "truncated \\xXX escape"
                     : e == 'u' ? "truncated \\uXXXX escape"
                                : "truncated \\UXXXXXXXX escape",
                     i + k);
      }
      // Only \U can reach this, since two or four hex digits cannot exceed 0x10FFFF.
      if (value > 0x10FFFF) return issue("illegal Unicode character", i + k);
      i += digits;
      continue;
    }
    // `i` is already past the escaped character, so "\\\\" counts as one escape and never starts
    // another.
    if (bytes || e != 'N') {
      // Skip the escaped character so that "\\" does not start a new escape; a line break
      // (two bytes for "\r\n") never matters here.
      continue;
    }
    // Each \N form is checked in turn: no '{' ends the range at `i`, no closing brace runs it to
    // the end of the body, and "{}" ends it just past the brace.
    if (i >= body.size() || body[i] != '{') return issue("malformed \\N character escape", i);
    const size_t close = body.find('}', i + 1);
    if (close == std::string_view::npos) {
      return issue("malformed \\N character escape", body.size());
    }
    if (close == i + 1) return issue("malformed \\N character escape", close + 1);
    // Uses the same lookup as the decoder, so every name accepted here also decodes.
    if (!lookup_character_name(body.substr(i + 1, close - i - 1))) {
      return issue("unknown Unicode character name", close + 1);
    }
    i = close + 1;
  }
}

std::optional<LiteralIssue> check_bytes_ascii(std::string_view body) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (static_cast<unsigned char>(body[i]) >= 0x80) {
      // The range is widened over the following UTF-8 continuation bytes, so it covers the whole
      // multi-byte character.
      size_t end = i + 1;
      while (end < body.size() && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) ++end;
      return LiteralIssue{"bytes can only contain ASCII literal characters",
                          static_cast<uint32_t>(i), static_cast<uint32_t>(end)};
    }
  }
  return std::nullopt;
}

// Skips the prefix letters to the first quote. A token with no quote, or one too short to hold
// both quotes, gives an empty body.
std::string_view string_literal_body(std::string_view token_text) {
  size_t open = 0;
  while (open < token_text.size() && token_text[open] != '\'' && token_text[open] != '"') ++open;
  if (open >= token_text.size()) return {};
  const char quote = token_text[open];
  size_t quote_len = 1;
  // Three quotes are assumed only if the token has room for six, so an empty single-quoted '' is
  // not mistaken for a triple opener. For example, `rb"""x"""` gives open=2 and quote_len=3, so
  // the body is "x".
  if (token_text.size() >= open + 6 && token_text[open + 1] == quote &&
      token_text[open + 2] == quote) {
    quote_len = 3;
  }
  if (token_text.size() < open + 2 * quote_len) return {};
  return token_text.substr(open + quote_len, token_text.size() - open - 2 * quote_len);
}

void append_string_literal(std::string& out, std::string_view token_text) {
  const StringPrefix prefix = parse_string_prefix(token_text);
  // Braces are never special here; that mode belongs to f-string pieces.
  append_decoded_body(out, string_literal_body(token_text), prefix.raw, prefix.bytes, false);
}

std::string decode_string_literal(std::string_view token_text) {
  std::string out;
  append_string_literal(out, token_text);
  return out;
}

// True means decoding with braces off would return the body unchanged, since backslash and
// carriage return are the only bytes that mode treats specially.
bool body_decodes_to_itself(std::string_view body) {
  // Two scans for one byte each: find_first_of looks every byte up in the set on its own.
  return body.find('\\') == std::string_view::npos && body.find('\r') == std::string_view::npos;
}

// An f-string piece is always decoded as text, with doubled braces collapsed to one.
std::string decode_fstring_middle(std::string_view piece, bool raw) {
  return decode_body(piece, raw, false, true);
}

}  // namespace tw::py
