#include "python/parser.hpp"

namespace tw::py {

Expected<StmtList, PythonError> parse_tokens(std::string_view, std::vector<Token>&, Arena&) {
  return PythonError{"the parser is not available yet", 0, 0};
}

}  // namespace tw::py
