// Helpers shared by the rules that judge comments: the comment body and the two tests for
// comments that do a job (tool directives, ticketed to-do notes).
#pragma once

#include <cstdint>
#include <string_view>

namespace tw {

// The text of one comment token (from its `#` to the end of its line, without the line
// terminator) with every leading `#` removed and Unicode white space trimmed from both ends.
// `#!/usr/bin/env python3` gives `!/usr/bin/env python3`; `####` gives an empty body.
std::string_view comment_body(std::string_view comment);

// Whether a comment body is a tool directive (`type: ignore`, `noqa`, `fmt: off`, ...), a
// shebang or an encoding declaration. An empty body is not.
bool is_directive(std::string_view body);

// Whether a comment body is a to-do note naming a ticket: `TODO(ABC-12): retry`, `FIXME(#88)`,
// or a note opened by TODO, FIXME, XXX or HACK that names its ticket by number or link further
// on: `TODO: remove in 3.0, see #2811`, `FIXME https://...`, `XXX: gh-1234`. Case-sensitive;
// `TODO: retry` and `TODO(): retry` are not.
bool is_ticketed_todo(std::string_view body);

// Whether a comment (its whole text, from the `#`) is a Sphinx attribute doc comment, `#:`
// above or after an assignment: documentation tools read it as the attribute's docstring.
bool is_attribute_doc(std::string_view comment);

// The offset just after the line terminator (`\n`, `\r\n` or a lone `\r`) that precedes
// `pos`; 0 on the first line. Python ends lines at all three: looking only for line feeds
// would take a file with lone carriage returns for one long line.
uint32_t line_start_of(std::string_view src, uint32_t pos);

// The code to the left of a comment starting at `start` on its line, trimmed of white space
// and of the byte-order marks that may open the file; empty for a comment on its own line.
std::string_view code_before_comment(std::string_view src, uint32_t start);

}  // namespace tw
