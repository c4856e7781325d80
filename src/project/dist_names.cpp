/*
 * Maps Python requirement lines and import names onto distribution names, and tells
 * standard-library modules apart. normalize_dist lowercases a name and folds each run of
 * separators into one hyphen. requirement_dist_name takes the name that leads a requirements line
 * and passes it through that normalization, so both sides of a comparison share one form.
 * distribution_aliases covers import names that differ from the distribution providing them.
 * is_stdlib looks a module up in a sorted table by bisection. All tables are constexpr and nothing
 * else is shared.
 */
#include "project/dist_names.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"

namespace tw {

namespace {

// Hyphen, underscore and period; normalize_dist treats any run of them as one hyphen.
bool is_separator(char c) { return c == '-' || c == '_' || c == '.'; }

// ASCII letters, digits and separators. A name ends at the first other byte, such as a space, `=`,
// `<`, `[` or `;`.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         is_separator(c);
}

// Takes the run of name characters at the start. For example, "requests[socks]>=2.0" gives
// "requests", and text that opens with any other byte gives an empty view.
std::string_view leading_name(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && is_name_char(text[end])) ++end;
  return text.substr(0, end);
}

bool looks_like_bare_url(std::string_view text) {
  return text.find("://") != std::string_view::npos &&
         text.find(" @ ") == std::string_view::npos;
}

// A name made only of separators ("." of a local path "./pkg") normalizes to nothing and
// declares nothing.
std::optional<std::string> declared(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string normalized = normalize_dist(name);
  if (normalized.empty()) return std::nullopt;
  return normalized;
}

// One import name and the distributions that can provide it. A span lets one module list several
// distributions (Crypto), and lets one list serve several modules (kPyMongo serves bson and
// gridfs).
struct Alias {
  std::string_view module;
  std::span<const std::string_view> distributions;
};

constexpr std::string_view kOpenCv[] = {"opencv-python"};
constexpr std::string_view kPillow[] = {"pillow"};
constexpr std::string_view kBeautifulSoup[] = {"beautifulsoup4"};
constexpr std::string_view kPyJwt[] = {"pyjwt"};
constexpr std::string_view kPyZmq[] = {"pyzmq"};
constexpr std::string_view kPyUsb[] = {"pyusb"};
constexpr std::string_view kPyYaml[] = {"pyyaml"};
constexpr std::string_view kPythonJose[] = {"python-jose"};
constexpr std::string_view kPythonDocx[] = {"python-docx"};
constexpr std::string_view kPythonPptx[] = {"python-pptx"};
constexpr std::string_view kAttrs[] = {"attrs"};
constexpr std::string_view kPyNacl[] = {"pynacl"};
constexpr std::string_view kPyMuPdf[] = {"pymupdf"};
constexpr std::string_view kPyMongo[] = {"pymongo"};
constexpr std::string_view kPythonMagic[] = {"python-magic"};
constexpr std::string_view kPythonDotenv[] = {"python-dotenv"};
constexpr std::string_view kPySerial[] = {"pyserial"};
constexpr std::string_view kPyCrypto[] = {"pycryptodome", "pycrypto"};
constexpr std::string_view kScikitLearn[] = {"scikit-learn"};
constexpr std::string_view kScikitImage[] = {"scikit-image"};
constexpr std::string_view kPythonSlugify[] = {"python-slugify"};
constexpr std::string_view kPyOpenSsl[] = {"pyopenssl"};
constexpr std::string_view kPythonDateutil[] = {"python-dateutil"};
constexpr std::string_view kPsycopg2[] = {"psycopg2-binary"};
constexpr std::string_view kPyCryptodomex[] = {"pycryptodomex"};
constexpr std::string_view kMatplotlib[] = {"matplotlib"};
constexpr std::string_view kGrpcio[] = {"grpcio"};

// Searched linearly by exact, case-sensitive match, so the order here does not matter and "pil"
// does not find "PIL".
constexpr Alias kAliases[] = {
    {"cv2", kOpenCv},           {"PIL", kPillow},
    {"bs4", kBeautifulSoup},    {"jwt", kPyJwt},
    {"zmq", kPyZmq},            {"usb", kPyUsb},
    {"yaml", kPyYaml},          {"jose", kPythonJose},
    {"docx", kPythonDocx},      {"pptx", kPythonPptx},
    {"attr", kAttrs},           {"nacl", kPyNacl},
    {"fitz", kPyMuPdf},         {"bson", kPyMongo},
    {"magic", kPythonMagic},    {"dotenv", kPythonDotenv},
    {"serial", kPySerial},      {"Crypto", kPyCrypto},
    {"gridfs", kPyMongo},       {"sklearn", kScikitLearn},
    {"skimage", kScikitImage},  {"slugify", kPythonSlugify},
    {"OpenSSL", kPyOpenSsl},    {"dateutil", kPythonDateutil},
    {"psycopg2", kPsycopg2},    {"Cryptodome", kPyCryptodomex},
    {"mpl_toolkits", kMatplotlib}, {"grpc", kGrpcio},
};

// The standard library's top-level modules, with `__main__` (every program's own main module)
// and CPython's private extension modules; sorted byte-wise for the binary search in
// is_stdlib.
constexpr std::string_view kStdlib[] = {
    "__future__", "__main__", "_abc", "_aix_support", "_ast", "_asyncio", "_bisect", "_blake2",
    "_bootsubprocess", "_bz2", "_codecs", "_codecs_cn", "_codecs_hk", "_codecs_iso2022",
    "_codecs_jp", "_codecs_kr", "_codecs_tw", "_collections", "_collections_abc",
    "_compat_pickle", "_compression", "_contextvars", "_crypt", "_csv", "_ctypes", "_curses",
    "_curses_panel", "_datetime", "_dbm", "_decimal", "_elementtree", "_frozen_importlib",
    "_frozen_importlib_external", "_functools", "_gdbm", "_hashlib", "_heapq", "_imp", "_io",
    "_json", "_locale", "_lsprof", "_lzma", "_markupbase", "_md5", "_msi", "_multibytecodec",
    "_multiprocessing", "_opcode", "_operator", "_osx_support", "_overlapped", "_pickle",
    "_posixshmem", "_posixsubprocess", "_py_abc", "_pydecimal", "_pyio", "_queue", "_random",
    "_scproxy", "_sha1", "_sha256", "_sha3", "_sha512", "_signal", "_sitebuiltins", "_socket",
    "_sqlite3", "_sre", "_ssl", "_stat", "_statistics", "_string", "_strptime", "_struct",
    "_symtable", "_thread", "_threading_local", "_tkinter", "_tokenize", "_tracemalloc",
    "_typing", "_uuid", "_warnings", "_weakref", "_weakrefset", "_winapi", "_zoneinfo", "abc",
    "aifc", "antigravity", "argparse", "array", "ast", "asynchat", "asyncio", "asyncore",
    "atexit", "audioop", "base64", "bdb", "binascii", "bisect", "builtins", "bz2", "cProfile",
    "calendar", "cgi", "cgitb", "chunk", "cmath", "cmd", "code", "codecs", "codeop",
    "collections", "colorsys", "compileall", "concurrent", "configparser", "contextlib",
    "contextvars", "copy", "copyreg", "crypt", "csv", "ctypes", "curses", "dataclasses",
    "datetime", "dbm", "decimal", "difflib", "dis", "distutils", "doctest", "email", "encodings",
    "ensurepip", "enum", "errno", "faulthandler", "fcntl", "filecmp", "fileinput", "fnmatch",
    "fractions", "ftplib", "functools", "gc", "genericpath", "getopt", "getpass", "gettext",
    "glob", "graphlib", "grp", "gzip", "hashlib", "heapq", "hmac", "html", "http", "idlelib",
    "imaplib", "imghdr", "imp", "importlib", "inspect", "io", "ipaddress", "itertools", "json",
    "keyword", "lib2to3", "linecache", "locale", "logging", "lzma", "mailbox", "mailcap",
    "marshal", "math", "mimetypes", "mmap", "modulefinder", "msilib", "msvcrt", "multiprocessing",
    "netrc", "nis", "nntplib", "nt", "ntpath", "nturl2path", "numbers", "opcode", "operator",
    "optparse", "os", "ossaudiodev", "pathlib", "pdb", "pickle", "pickletools", "pipes",
    "pkgutil", "platform", "plistlib", "poplib", "posix", "posixpath", "pprint", "profile",
    "pstats", "pty", "pwd", "py_compile", "pyclbr", "pydoc", "pydoc_data", "pyexpat", "queue",
    "quopri", "random", "re", "readline", "reprlib", "resource", "rlcompleter", "runpy", "sched",
    "secrets", "select", "selectors", "shelve", "shlex", "shutil", "signal", "site", "smtpd",
    "smtplib", "sndhdr", "socket", "socketserver", "spwd", "sqlite3", "sre_compile",
    "sre_constants", "sre_parse", "ssl", "stat", "statistics", "string", "stringprep", "struct",
    "subprocess", "sunau", "symtable", "sys", "sysconfig", "syslog", "tabnanny", "tarfile",
    "telnetlib", "tempfile", "termios", "test", "textwrap", "this", "threading", "time", "timeit",
    "tkinter", "token", "tokenize", "tomllib", "trace", "traceback", "tracemalloc", "tty",
    "turtle", "turtledemo", "types", "typing", "unicodedata", "unittest", "urllib", "uu", "uuid",
    "venv", "warnings", "wave", "weakref", "webbrowser", "winreg", "winsound", "wsgiref",
    "xdrlib", "xml", "xmlrpc", "zipapp", "zipfile", "zipimport", "zlib", "zoneinfo",
};

// A misplaced entry would make the bisection miss names; this check stops the build instead.
static_assert(std::ranges::is_sorted(kStdlib), "is_stdlib searches the table by bisection");

}  // namespace

// For example, "Foo__Bar.baz-" lowercases to "foo__bar.baz-", which becomes "foo-bar-baz". Leading
// separators are dropped because nothing precedes them, and a trailing hyphen is removed at the
// end. Only the three ASCII separator bytes are touched; other bytes, including those of non-ASCII
// characters, are copied as they are.
std::string normalize_dist(std::string_view name) {
  std::string lower = to_lower_unicode(name);
  std::string out;
  out.reserve(lower.size());
  for (char c : lower) {
    if (!is_separator(c)) {
      out += c;
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  // A name that ends in separators would otherwise keep one trailing hyphen.
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Returns nothing for blank lines, comment lines, option lines, bare URLs and names that normalize
// to nothing. For example, "pkg>=1.0  # pinned" gives "pkg".
std::optional<std::string> requirement_dist_name(std::string_view line) {
  std::string_view text = trim_unicode(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  constexpr std::string_view kEgg = "#egg=";
  if (size_t egg = text.find(kEgg); egg != std::string_view::npos) {
    return declared(leading_name(text.substr(egg + kEgg.size())));
  }
  // Drops an inline comment together with the spaces before it.
  text = trim_unicode(text.substr(0, text.find('#')));
  // Lines such as "-r other.txt" or "--index-url …" are installer options, not requirements.
  if (text.empty() || text.front() == '-') return std::nullopt;
  if (looks_like_bare_url(text)) return std::nullopt;
  return declared(leading_name(text));
}

// A linear scan over kAliases. It returns an empty span when the module has no alias, and the view
// it returns points into static storage.
std::span<const std::string_view> distribution_aliases(std::string_view module) {
  for (const Alias& alias : kAliases) {
    if (alias.module == module) return alias.distributions;
  }
  return {};
}

// Needs kStdlib sorted, which the static_assert guarantees. Matching is exact and case-sensitive,
// so a dotted name such as "os.path" is not found.
bool is_stdlib(std::string_view module) {
  return std::ranges::binary_search(kStdlib, module);
}

}  // namespace tw
