#include "report/json_text.hpp"

#include "base/utf8.hpp"

namespace tw::report_detail {

void append_json_string(std::string& out, std::string_view text) {
  // The library's own replacement of ill-formed UTF-8 is kept for the rare text that has it.
  if (!is_valid_utf8(text)) {
    out += dump_pretty(nlohmann::json(text));
    return;
  }
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

}  // namespace tw::report_detail
