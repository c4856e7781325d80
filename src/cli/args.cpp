/*
 * Builds the program's command line on CLI11: five subcommands (parse, rule, check, init,
 * metrics), each of whose options writes its raw text or flag into a member of CommandLine. The
 * constructor declares everything and registers an OptionDoc per option with HelpFormatter, which
 * draws the help screens from those records. `parse` runs the parser once, then checks the
 * combinations that depend on values, and `selected` turns the raw members into the one Command
 * that was parsed. Parse errors, help and version all leave through `exit_for` as an ArgsExit. The
 * free functions parse numbers and comma lists and suggest a subcommand for a misspelt word.
 */
#include "cli/args.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <span>
#include <sstream>

#include "config/glob.hpp"

namespace tw::cli {
namespace {

// Printed after the program name by -V/--version.
constexpr std::string_view kVersion = "0.5.0";
constexpr std::string_view kAbout =
    "A nitpicking linter that counters AI slop in Python (run it after ruff)";
// The column past which append_wrapped starts a new line, counted in characters by display_width.
constexpr size_t kHelpWidth = 100;
// How far a subcommand's help indents each entry's description, its possible values and its
// default.
constexpr size_t kLongHelpIndent = 10;

// One value of an enumerated option as typed on the command line, with its help text.
template <class E>
struct Choice {
  // Compared byte for byte, so case matters, with the typed value by one_of and choice_value.
  std::string_view name;
  E value;
  // Empty means the help lists the value bare, with no colon after it.
  std::string_view help;
};

// The first entry is the shown default: add_choice records `choices.front().name` as the default,
// and choice_value falls back to it. It must also match the preset raw value ("text"), which is
// what the parse yields when the option is not given. The order here is the order of the help's
// possible values and of the error message's list.
constexpr Choice<CheckFormat> kCheckFormats[] = {
    {"text", CheckFormat::Text, "Human-readable text (default)"},
    {"json", CheckFormat::Json,
     "JSON object whose `findings` array holds one object per finding (code, column, line, "
     "message, path, severity)"},
    {"sarif", CheckFormat::Sarif, "SARIF 2.1.0 for GitHub code scanning"},
    {"github", CheckFormat::Github, "GitHub-flavored markdown summary (for PR comments)"},
    {"agent", CheckFormat::Agent,
     "Terse `path:line:col: CODE message`, one finding per line — for AI coding agents"},
    {"github-actions", CheckFormat::GithubActions,
     "GitHub Actions workflow commands, one `::warning` per finding — shown inline on pull "
     "requests"},
    {"gitlab", CheckFormat::Gitlab, "GitLab Code Quality JSON (`artifacts:reports:codequality`)"},
};

// Same layout as kCheckFormats: `text` first, because it is the default the raw value starts at.
constexpr Choice<RuleFormat> kRuleFormats[] = {
    {"text", RuleFormat::Text, "Human-readable text (default)"},
    {"json", RuleFormat::Json,
     "JSON — machine-readable rule metadata (like `ruff rule --output-format json`)"},
};

// Text and Json carry no help, so the help lists them without a colon; the others wrap their help
// beside the value.
constexpr Choice<MetricsFormat> kMetricsFormats[] = {
    {"text", MetricsFormat::Text, ""},
    {"json", MetricsFormat::Json, ""},
    {"github", MetricsFormat::Github,
     "GitHub-flavored markdown summary (a PR-comment line + risk-tier table)"},
    {"functions", MetricsFormat::Functions,
     "One JSON object per function (JSONL) — the per-function feature dump for the benchmark / "
     "rule-discovery harness. Raw rows, not aggregates"},
    {"classes", MetricsFormat::Classes,
     "One JSON object per class (JSONL) — per-class size + LCOM4 cohesion. Raw rows"},
    {"packages", MetricsFormat::Packages,
     "One JSON object per package (JSONL) — the first-party import graph collapsed to directory "
     "level: module count + the packages it imports / is imported by. Raw rows"},
};

// Used for `init --tool`, which has no default: its OptionDoc is built by hand with an empty
// default, so `front()` here is never shown as one.
constexpr Choice<Tool> kTools[] = {
    {"claude", Tool::Claude, ""},
    {"cursor", Tool::Cursor, ""},
    {"aider", Tool::Aider, ""},
    {"all", Tool::All, "All supported tools"},
};

// What the help screen shows for an option besides its name and description.
struct OptionDoc {
  // Also the text inside the angle brackets of a label, "<FORMAT>"; a positional's label uses it
  // instead of the option's own name.
  std::string value_name;  // FORMAT, PATHS, ...; empty for a flag
  // Adds "..." after the label, as in "[PATHS]...".
  bool many = false;       // repeatable option or list positional
  // Value and help pairs, listed under "Possible values" in the order given.
  std::vector<std::pair<std::string, std::string>> choices;
  // Printed as "[default: ...]" only when not empty; only add_choice sets it.
  std::string default_value;
};

// Counts characters, not bytes, so that em dashes do not shorten a wrapped line.
size_t display_width(std::string_view text) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a three-byte em dash
  // counts as one column.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Appends `text` word-wrapped to kHelpWidth; the cursor stands at `column` and continuation lines
// start at `indent`. No trailing line break.
void append_wrapped(std::string& out, std::string_view text, size_t column, size_t indent) {
  // No break is made before a line's first word, so a word wider than the line stands alone on a
  // line instead of forcing breaks forever.
  bool line_has_word = false;
  while (!text.empty()) {
    // Splitting at single spaces yields empty words for runs of spaces and for a trailing space;
    // skipping them collapses any run to one space.
    size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (word.empty()) continue;
    size_t width = display_width(word);
    // Breaks when the separating space plus the word would pass the width; e.g. at column 95 a
    // five-character word needs 95 + 1 + 5 = 101 > 100, so it goes to the next line at `indent`.
    if (line_has_word && column + 1 + width > kHelpWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      line_has_word = false;
    }
    // The space goes only between words on one line, so a continuation line starts exactly at
    // `indent`.
    if (line_has_word) {
      out += ' ';
      ++column;
    }
    out += word;
    column += width;
    line_has_word = true;
  }
}

// Help in two layouts: the program's screen lists the subcommands in two columns; a
// subcommand's screen puts each option's long description below its name.
class HelpFormatter : public CLI::FormatterBase {
 public:
  // Called once per option as it is declared; a second call for the same option replaces the first
  // record.
  void document(const CLI::Option* option, OptionDoc doc) { docs_[option] = std::move(doc); }

  // Overrides CLI11's formatter and ignores the mode argument, so every help request uses these
  // layouts. An app with no parent is the program itself and gets the command table; any
  // subcommand gets the argument and long option sections.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    std::string out;
    if (!app->get_description().empty()) {
      append_wrapped(out, app->get_description(), 0, 0);
      out += "\n\n";
    }
    out += "Usage: " + usage(app, name) + "\n";
    // The program level has subcommands and only the built-in flags, so it gets the compact
    // two-column layout and stops here.
    if (app->get_parent() == nullptr) {
      append_commands(out, app);
      append_short_options(out, app);
      return out;
    }
    append_arguments(out, app);
    append_long_options(out, app);
    return out;
  }

 private:
  // Null for an option that was never documented, such as the help and version flags; callers fall
  // back to CLI11's own name and description.
  const OptionDoc* doc_of(const CLI::Option* option) const {
    auto it = docs_.find(option);
    return it == docs_.end() ? nullptr : &it->second;
  }

  static std::vector<const CLI::Option*> positionals(const CLI::App* app) {
    return app->get_options([](const CLI::Option* o) { return o->get_positional(); });
  }

  // The help and version flags set through set_help_flag and set_version_flag; they have no
  // OptionDoc.
  static bool is_builtin(const CLI::App* app, const CLI::Option* option) {
    return option == app->get_help_ptr() || option == app->get_version_ptr();
  }

  // Declared options first and the built-in flags last, as users look for those least.
  static std::vector<const CLI::Option*> named_options(const CLI::App* app) {
    // stable_partition keeps the declaration order within each group.
    auto options = app->get_options([](const CLI::Option* o) { return o->nonpositional(); });
    std::stable_partition(options.begin(), options.end(),
                          [app](const CLI::Option* o) { return !is_builtin(app, o); });
    return options;
  }

  // True when a named option other than help and version exists; the program level has none, so
  // its usage shows no [OPTIONS].
  static bool has_declared_options(const CLI::App* app) {
    auto options = named_options(app);
    return std::any_of(options.begin(), options.end(),
                       [app](const CLI::Option* o) { return !is_builtin(app, o); });
  }

  // A required positional reads "<FILE>", an optional one "[RULE]", and a documented list adds
  // "...", as in "[PATHS]...".
  std::string positional_label(const CLI::Option* option) const {
    const OptionDoc* doc = doc_of(option);
    std::string name = doc != nullptr ? doc->value_name : option->get_name();
    bool many = doc != nullptr && doc->many;
    if (option->get_required()) return "<" + name + ">" + (many ? "..." : "");
    return "[" + name + "]" + (many ? "..." : "");
  }

  // "-h, --help" when the option has a short name, otherwise four spaces so that long names line
  // up under those that have one, as in "    --format <FORMAT>". Every named option declared here
  // has a long name, which `front()` needs.
  std::string option_label(const CLI::Option* option) const {
    std::string label;
    if (!option->get_snames().empty()) {
      label = "-" + option->get_snames().front() + ", ";
    } else {
      label = "    ";
    }
    label += "--" + option->get_lnames().front();
    const OptionDoc* doc = doc_of(option);
    if (doc != nullptr && !doc->value_name.empty()) label += " <" + doc->value_name + ">";
    return label;
  }

  // For `check` this gives the name, then " [OPTIONS]", then " [PATHS]..." from its one
  // positional.
  std::string usage(const CLI::App* app, const std::string& name) const {
    std::string line = name;
    if (has_declared_options(app)) line += " [OPTIONS]";
    // Only the program level lists subcommands, so only its line ends in <COMMAND>.
    if (app->get_parent() == nullptr && !app->get_subcommands({}).empty()) line += " <COMMAND>";
    for (const CLI::Option* option : positionals(app)) line += " " + positional_label(option);
    return line;
  }

  // Pads each name to the longest plus two spaces, so descriptions share one column and wrap back
  // to it. E.g. with "metrics" (7) the longest, "  rule" gets 7 - 4 + 2 = 5 spaces: the label is
  // 11 wide and every description starts at column 11.
  static void append_commands(std::string& out, const CLI::App* app) {
    auto subcommands = app->get_subcommands({});
    if (subcommands.empty()) return;
    size_t width = 0;
    for (const CLI::App* sub : subcommands) width = std::max(width, sub->get_name().size());
    out += "\nCommands:\n";
    for (const CLI::App* sub : subcommands) {
      std::string label = "  " + sub->get_name();
      label.append(width - sub->get_name().size() + 2, ' ');
      out += label;
      append_wrapped(out, sub->get_description(), label.size(), label.size());
      out += '\n';
    }
  }

  // Widths are taken over the labels without their two-space lead; `label.size() - 2` recovers
  // that length, so each padded label ends two spaces past the widest one.
  void append_short_options(std::string& out, const CLI::App* app) const {
    auto options = named_options(app);
    size_t width = 0;
    for (const CLI::Option* option : options) width = std::max(width, option_label(option).size());
    out += "\nOptions:\n";
    for (const CLI::Option* option : options) {
      std::string label = "  " + option_label(option);
      label.append(width - (label.size() - 2) + 2, ' ');
      out += label;
      append_wrapped(out, option->get_description(), label.size(), label.size());
      out += '\n';
    }
  }

  // Writes the label on its own line, then the description starting at kLongHelpIndent, then the
  // possible values and the default when the option has an OptionDoc.
  void append_long_entry(std::string& out, const std::string& label,
                         const CLI::Option* option) const {
    const std::string indent(kLongHelpIndent, ' ');
    out += "  " + label + "\n" + indent;
    append_wrapped(out, option->get_description(), kLongHelpIndent, kLongHelpIndent);
    out += '\n';
    const OptionDoc* doc = doc_of(option);
    if (doc == nullptr) return;
    // Values are padded past their colon to the longest value plus one; for the check formats the
    // longest is "github-actions" (14), so "json:" gets 14 - 4 + 1 = 11 spaces and all helps start
    // in one column.
    if (!doc->choices.empty()) {
      size_t width = 0;
      for (const auto& [value, help] : doc->choices) width = std::max(width, value.size());
      out += "\n" + indent + "Possible values:\n";
      for (const auto& [value, help] : doc->choices) {
        std::string item = indent + "- " + value;
        if (!help.empty()) {
          item += ":";
          item.append(width - value.size() + 1, ' ');
          out += item;
          append_wrapped(out, help, item.size(), item.size());
        } else {
          out += item;
        }
        out += '\n';
      }
    }
    // Only add_choice fills the default, so only enumerated options show one.
    if (!doc->default_value.empty())
      out += "\n" + indent + "[default: " + doc->default_value + "]\n";
  }

  // Entries are separated by a blank line, with none before the first or after the last.
  void append_arguments(std::string& out, const CLI::App* app) const {
    auto options = positionals(app);
    if (options.empty()) return;
    out += "\nArguments:\n";
    for (size_t i = 0; i < options.size(); ++i) {
      if (i != 0) out += '\n';
      append_long_entry(out, positional_label(options[i]), options[i]);
    }
  }

  // Same separation as the arguments; the built-in flags come last because named_options ordered
  // them so.
  void append_long_options(std::string& out, const CLI::App* app) const {
    auto options = named_options(app);
    if (options.empty()) return;
    out += "\nOptions:\n";
    for (size_t i = 0; i < options.size(); ++i) {
      if (i != 0) out += '\n';
      append_long_entry(out, option_label(options[i]), options[i]);
    }
  }

  // Keyed by the option's address; lookups use addresses from the same app, so an option declared
  // without a helper simply has no entry.
  std::map<const CLI::Option*, OptionDoc> docs_;
};

// The names in table order, joined by ", ": for kRuleFormats, "text, json".
template <class E>
std::string possible_values(std::span<const Choice<E>> choices) {
  std::string list;
  for (const auto& choice : choices) {
    if (!list.empty()) list += ", ";
    list += choice.name;
  }
  return list;
}

// CLI11 treats an empty return as acceptance and any other string as the error. The span is
// captured by value; it views one of the constexpr tables, which outlive the parser. The empty
// description keeps CLI11 from adding text of its own.
template <class E>
CLI::Validator one_of(std::span<const Choice<E>> choices) {
  return CLI::Validator(
      [choices](std::string& value) -> std::string {
        for (const auto& choice : choices) {
          if (choice.name == value) return {};
        }
        return "invalid value '" + value + "' (possible values: " + possible_values(choices) + ")";
      },
      "", "choice");
}

// Only called on values the validator accepted.
template <class E>
E choice_value(std::span<const Choice<E>> choices, const std::string& name) {
  for (const auto& choice : choices) {
    if (choice.name == name) return choice.value;
  }
  return choices.front().value;
}

// The range in the message is the full uint64_t range that parse_ceiling accepts.
CLI::Validator ceiling_validator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (parse_ceiling(value)) return {};
        return "invalid value '" + value +
               "': expected a whole number from 0 to 18446744073709551615";
      },
      "", "ceiling");
}

// Rejects 0 as well as anything past kMaxThreads, as parse_threads decides.
CLI::Validator threads_validator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (parse_threads(value)) return {};
        return "invalid value '" + value + "': expected a whole number of threads from 1 to " +
               std::to_string(kMaxThreads);
      },
      "", "threads");
}

// Splits the value as split_globs does, so commas inside braces or brackets stay in their pattern;
// each pattern must compile, and the first that does not gives its own error text as the message.
CLI::Validator globs_validator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        for (const std::string& pattern : split_globs(value)) {
          auto glob = Glob::compile(pattern);
          if (!glob) return glob.error().display();
        }
        return {};
      },
      "", "globs");
}

// A list option given any number of times, each time with a comma-separated list.
struct ListOption {
  // Set by add_repeatable; `given()` dereferences it, so it must be set before the parse result is
  // read.
  CLI::Option* option = nullptr;
  // One entry per occurrence of the option, each still a comma-separated list.
  std::vector<std::string> raw;

  // Flattens every occurrence: "--select TWK0,TWK230 --select TWK5" gives TWK0, TWK230, TWK5.
  std::vector<std::string> selectors() const {
    std::vector<std::string> items;
    for (const std::string& value : raw) {
      for (std::string& item : split_selectors(value)) items.push_back(std::move(item));
    }
    return items;
  }
  std::vector<std::string> globs() const {
    std::vector<std::string> items;
    for (const std::string& value : raw) {
      for (std::string& item : split_globs(value)) items.push_back(std::move(item));
    }
    return items;
  }
  // Tells an option that was given but yielded no items apart from one that was absent; `--select`
  // and `--exclude` replace the configuration only when given.
  bool given() const { return option->count() != 0; }
};

// An option with a text value that stays absent unless the option is given.
struct TextOption {
  // Set when the option is declared; `value()` dereferences it.
  CLI::Option* option = nullptr;
  std::string raw;
  // Absent only when the option did not appear; given with an empty text, it is present and empty.
  std::optional<std::string> value() const {
    if (option->count() == 0) return std::nullopt;
    return raw;
  }
};

// Owns the parser and the raw values it fills; options write into these members, so the
// object stays where it was built.
class CommandLine {
 public:
  // The formatter is installed before any subcommand is added, because CLI11 hands the parent's
  // formatter to each subcommand as it is created. require_subcommand(1) makes exactly one
  // subcommand mandatory, which `selected` relies on.
  CommandLine() : app_(std::string(kAbout), "tarnwick") {
    formatter_ = std::make_shared<HelpFormatter>();
    app_.formatter(formatter_);
    app_.set_help_flag("-h,--help", "Print help");
    app_.set_version_flag("-V,--version", "tarnwick " + std::string(kVersion), "Print version");
    app_.require_subcommand(1);
    declare_parse();
    declare_rule();
    declare_check();
    declare_init();
    declare_metrics();
  }

  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Returns either the parsed command or the exit code and texts to print; it is meant to run once
  // per object, since options accumulate into the members.
  Expected<Cli, ArgsExit> parse(int argc, const char* const* argv) {
    // The parser hands the words after `--` back to the program once a subcommand's list of
    // paths holds one, and then rejects them; they are paths, so they are taken here.
    std::vector<std::string> after_mark;
    // Only `check` and `metrics` take paths, and only when the subcommand is the first word is the
    // mark looked for. E.g. "tarnwick check -- -odd.py" parses "tarnwick check" alone, keeps
    // "-odd.py" aside and appends it to the paths afterwards.
    int parsed_argc = argc;
    std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "check" || command == "metrics") {
      for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--") continue;
        after_mark.assign(argv + i + 1, argv + argc);
        parsed_argc = i;
        break;
      }
    }
    try {
      app_.parse(parsed_argc, argv);
      // When neither check nor metrics ran, `after_mark` is empty and the insert into the metrics
      // paths changes nothing.
      std::vector<std::string>& paths = check_cmd_->parsed() ? check_.paths : metrics_.paths;
      paths.insert(paths.end(), after_mark.begin(), after_mark.end());
      // Validation runs after the paths from past `--` are added, so they count in the stdin
      // check; its ValidationError is a ParseError and is reported like the parser's own errors.
      if (check_cmd_->parsed()) validate_check();
      if (metrics_cmd_->parsed()) validate_metrics();
    } catch (const CLI::ParseError& e) {
      // Help and version requests also arrive here as ParseErrors, which CLI11 exits with code 0.
      return exit_for(e);
    }
    return Cli{selected()};
  }

 private:
  // CLI11 writes its help, version or error text into these streams; the texts are returned so
  // that the caller decides where they go. Any failure code becomes 2.
  ArgsExit exit_for(const CLI::ParseError& e) const {
    std::ostringstream out;
    std::ostringstream err;
    // With no subcommand recognised, "a subcommand is required" would hide the real mistake: a
    // misspelt subcommand or an option the program does not have.
    bool unknown_words = app_.get_subcommands().empty() && !app_.remaining().empty();
    // E.g. "tarnwick chek": no subcommand parsed, "chek" remains, and it is one edit from "check",
    // so the message names `check`.
    if (e.get_name() == "RequiredError" && unknown_words) {
      if (auto near = nearest_command(app_.remaining().front())) {
        return ArgsExit{2, "",
                        "tarnwick: unknown command `" + app_.remaining().front() +
                            "` (did you mean `" + *near + "`?)\n"
                            "Run with --help for more information.\n"};
      }
    }
    // With no suggestion, the leftover words are reported as unexpected arguments instead of the
    // generic message that a subcommand is required.
    int code = e.get_name() == "RequiredError" && unknown_words
                   ? app_.exit(CLI::ExtrasError(app_.remaining()), out, err)
                   : app_.exit(e, out, err);
    return ArgsExit{code == 0 ? 0 : 2, out.str(), err.str()};
  }

  // Candidates are the declared subcommands, in declaration order, which decides ties in
  // suggest_command.
  std::optional<std::string> nearest_command(const std::string& word) const {
    std::vector<std::string> names;
    for (const CLI::App* sub : app_.get_subcommands({})) names.push_back(sub->get_name());
    return suggest_command(word, names);
  }

  // What the parser cannot say about the check options: combinations that depend on values.
  void validate_check() const {
    if (check_.hook) return;  // the hook mode ignores paths, format and these options
    // The statistics lines are a text layout only, so any other format is refused.
    if (check_.statistics && check_format_ != "text") {
      throw CLI::ValidationError("--statistics", "only with --format text");
    }
    // Standard input is meant when no path is given or the only path is "-".
    bool only_stdin = check_.paths.empty() || (check_.paths.size() == 1 && check_.paths[0] == "-");
    if (check_stdin_filename_.value() && !only_stdin) {
      throw CLI::ValidationError("--stdin-filename",
                                 "reads one file from standard input: give `-` as the only path");
    }
  }

  // The feeds are rows for other programs; badges come from the reports' aggregates, so a
  // feed with --badges would leave the directory silently untouched.
  void validate_metrics() const {
    // Nothing to check unless --badges appeared.
    if (metrics_badges_->count() == 0) return;
    MetricsFormat format = choice_value<MetricsFormat>(kMetricsFormats, metrics_format_);
    if (format == MetricsFormat::Text || format == MetricsFormat::Json ||
        format == MetricsFormat::Github) {
      return;
    }
    throw CLI::ValidationError("--badges", "only with --format text, json or github; --format " +
                                               metrics_format_ + " writes no badges");
  }

  // Registers an enumerated option: its raw text keeps its preset value unless given, is checked
  // against the table, and its help lists every choice with the table's first value as default.
  template <class E>
  CLI::Option* add_choice(CLI::App* sub, const std::string& name, const std::string& value_name,
                          const std::string& help, std::span<const Choice<E>> choices,
                          std::string& raw) {
    CLI::Option* option =
        sub->add_option(name, raw, help)->check(one_of(choices))->type_name(value_name);
    OptionDoc doc{value_name, false, {}, std::string(choices.front().name)};
    for (const auto& choice : choices) doc.choices.emplace_back(choice.name, choice.help);
    formatter_->document(option, std::move(doc));
    return option;
  }

  // A plain value or positional with no default shown; the positional names ("FILE", "RULE") pass
  // through here too.
  CLI::Option* add_value(CLI::App* sub, const std::string& name, const std::string& value_name,
                         const std::string& help, std::string& raw) {
    CLI::Option* option = sub->add_option(name, raw, help)->type_name(value_name);
    formatter_->document(option, OptionDoc{value_name, false, {}, {}});
    return option;
  }

  // A repeatable option taking one value each time, so that `--select TWK010 src` leaves `src`
  // to the paths.
  void add_repeatable(CLI::App* sub, const std::string& name, const std::string& value_name,
                      const std::string& help, ListOption& list) {
    // allow_extra_args(false) stops each occurrence after one value; the vector collects the
    // occurrences.
    list.option = sub->add_option(name, list.raw, help)->allow_extra_args(false)->type_name(
        value_name);
    formatter_->document(list.option, OptionDoc{value_name, true, {}, {}});
  }

  // For a positional list: the vector takes every remaining word, and `many` makes the usage show
  // "...".
  CLI::Option* add_list(CLI::App* sub, const std::string& name, const std::string& help,
                        std::vector<std::string>& raw) {
    CLI::Option* option = sub->add_option(name, raw, help)->type_name(name);
    formatter_->document(option, OptionDoc{name, true, {}, {}});
    return option;
  }

  // FILE is required, so it shows as "<FILE>" and its absence is a parse error.
  void declare_parse() {
    parse_cmd_ = app_.add_subcommand(
        "parse", "Parse a Python file and dump its AST and token stream (debug aid)");
    add_value(parse_cmd_, "FILE", "FILE", "Path to a `.py` file", file_)->required();
  }

  void declare_rule() {
    rule_cmd_ =
        app_.add_subcommand("rule",
                            "Explain a rule (like `ruff rule`): print a rule's docs, or list "
                            "all rules with no argument");
    // The option pointer is kept so that `given` can tell an omitted RULE, which lists every rule,
    // from a given one.
    rule_code_ =
        add_value(rule_cmd_, "RULE", "RULE",
                  "Rule code or name to explain, e.g. `TWK030` or `defensive-except`. Omit to list every "
                  "rule", rule_code_raw_);
    add_choice<RuleFormat>(rule_cmd_, "--format", "FORMAT", "Output format", kRuleFormats,
                           rule_format_);
  }

  void declare_check() {
    check_cmd_ =
        app_.add_subcommand("check", "Check Python files for slop, honoring `tarnwick.toml`");
    // The paths are bound straight into `check_`, which `selected` copies whole.
    add_list(check_cmd_, "PATHS",
             "Files or directories to check (defaults to the current directory)", check_.paths);
    check_config_ =
        add_value(check_cmd_, "--config", "CONFIG",
                  "Path to a config file: a `tarnwick.toml`, or a `pyproject.toml` read for its "
                  "`[tool.tarnwick]` table (otherwise either is discovered from the cwd up, "
                  "`tarnwick.toml` first)",
                  check_config_raw_);
    add_choice<CheckFormat>(check_cmd_, "--format", "FORMAT", "Output format", kCheckFormats,
                            check_format_);
    // Flags are bound straight to fields of `check_`, so no conversion is needed after the parse.
    check_cmd_->add_flag("--preview", check_.preview, "Enable preview (unstable) rules");
    check_cmd_->add_flag(
        "--hook", check_.hook,
        "Agent-loop mode: read the just-edited file path from an AI tool's PostToolUse / "
        "afterFileEdit JSON on stdin, lint only that file with the per-file rules, print any "
        "findings (agent format) to stderr, and exit 2 so the agent sees them and can "
        "self-correct. A clean file exits 0 silently. With `--baseline`, only the findings the "
        "baseline does not hold are shown. Wire it up with `tarnwick init`");
    check_cmd_->add_flag(
        "--fix", check_.fix,
        "Automatically fix findings that have a safe fix, rewriting files in place (e.g. TWK010 "
        "deletes banned comments). Honors per-path rule selection and inline `# noqa` "
        "suppression, so opted-out paths and suppressed findings are never touched. Remaining "
        "(unfixable) findings are still reported");
    check_cmd_->add_flag(
        "--unsafe-fixes", check_.unsafe_fixes,
        "With `--fix`, also apply fixes marked unsafe (may change behavior or intent). No effect "
        "on its own");
    // Declared last in this subcommand because declare_check_adoption looks up `--fix` and
    // `--statistics` by name.
    declare_check_selection();
    declare_check_adoption();
  }

  // Rule selection and path exclusion over the configuration's, as in other Python linters.
  void declare_check_selection() {
    // Given at all, the collected codes replace the configuration's select, even when the items
    // come out empty.
    add_repeatable(
        check_cmd_, "--select", "SELECT",
        "Rule-code prefixes to enable, comma-separated (repeatable), instead of the "
        "configuration's `select`, e.g. `--select TWK0,TWK230`. Ignored codes stay off, and "
        "preview rules still need `--preview`",
        check_select_);
    add_repeatable(check_cmd_, "--extend-select", "EXTEND_SELECT",
                   "Rule-code prefixes to enable on top of `select`, comma-separated (repeatable)",
                   check_extend_select_);
    add_repeatable(check_cmd_, "--ignore", "IGNORE",
                   "Rule-code prefixes to disable, comma-separated (repeatable); added to the "
                   "configuration's `ignore`. Ignoring wins over selecting",
                   check_ignore_);
    add_repeatable(check_cmd_, "--extend-ignore", "EXTEND_IGNORE",
                   "The same as `--ignore`, for command lines written for other linters",
                   check_extend_ignore_);
    declare_exclude(check_cmd_, check_exclude_, check_extend_exclude_);
  }

  // Shared by check and metrics, each with its own pair of lists.
  void declare_exclude(CLI::App* sub, ListOption& exclude, ListOption& extend_exclude) {
    add_repeatable(
        sub, "--exclude", "EXCLUDE",
        "Glob patterns of files and directories to leave out of the walk, comma-separated "
        "(repeatable), instead of the configuration's `exclude`; matched like profile "
        "patterns against the whole path as shown, e.g. `build/**` or `**/migrations`. An "
        "excluded file is not read; a path named on the command line is never excluded",
        exclude);
    // The validator is attached after add_repeatable, so each occurrence is checked on its own.
    exclude.option->check(globs_validator());
    add_repeatable(sub, "--extend-exclude", "EXTEND_EXCLUDE",
                   "Glob patterns to leave out on top of the configuration's `exclude` and "
                   "`extend-exclude`, comma-separated (repeatable)",
                   extend_exclude);
    extend_exclude.option->check(globs_validator());
  }

  // The options for adopting the linter in CI, pre-commit and editors.
  void declare_check_adoption() {
    // The pointers are stored in each TextOption so that `value()` can tell whether the option
    // appeared.
    check_baseline_.option = add_value(
        check_cmd_, "--baseline", "BASELINE",
        "Drop the findings recorded in this baseline file (written by `--write-baseline`) and "
        "report only the others. Findings are matched by code, path and the text of their line, "
        "so moving code up or down keeps them matched. Entries that no longer match anything are "
        "counted on stderr; entries of rules that did not run (preview rules without `--preview`, "
        "rules not selected) are noted apart, as unchecked. A missing or malformed baseline is an "
        "error",
        check_baseline_.raw);
    check_write_baseline_.option = add_value(
        check_cmd_, "--write-baseline", "WRITE_BASELINE",
        "Record the findings in this baseline file (JSON, replaced atomically) instead of "
        "reporting them, and exit 0 — adopt tarnwick on existing code, then run with "
        "`--baseline` so that only new findings fail the build",
        check_write_baseline_.raw);
    check_output_file_.option = add_value(
        check_cmd_, "--output-file", "OUTPUT_FILE",
        "Write the report to this file (replaced atomically) instead of stdout; messages and the "
        "summary stay on stderr",
        check_output_file_.raw);
    check_stdin_filename_.option = add_value(
        check_cmd_, "--stdin-filename", "STDIN_FILENAME",
        "Check the source read from stdin and report it under this path, with the configuration, "
        "profiles and per-path rule selection of that path; give `-` (or nothing) as the path. "
        "With `--fix`, the fixed source goes to stdout and the report to stderr",
        check_stdin_filename_.raw);
    check_cmd_->add_flag("--exit-zero", check_.exit_zero,
                         "Exit 0 even when findings remain; errors still fail the command");
    check_cmd_->add_flag(
        "--statistics", check_.statistics,
        "Instead of the findings, print one line per rule code: its count, the code and the "
        "rule's name, most frequent first (with `--format text`)");
    check_cmd_->add_flag("--quiet", check_.quiet,
                         "Print no summary line on stderr when no issue is found");
    check_threads_ = add_threads(check_cmd_, "Check", check_threads_raw_);
    // Giving --write-baseline together with any of these is a parse error. get_option throws for a
    // name not yet declared, so this loop must come after all four options exist.
    for (const char* name : {"--baseline", "--fix", "--output-file", "--statistics"}) {
      check_write_baseline_.option->excludes(check_cmd_->get_option(name));
    }
  }

  // `what` is the verb that opens the help text, "Check" or "Measure".
  CLI::Option* add_threads(CLI::App* sub, const std::string& what, std::string& raw) {
    CLI::Option* option = add_value(
        sub, "--threads", "THREADS",
        what + " files on this many threads (default: every CPU the process may use, as its "
               "CPU affinity and cgroup quota allow). The output is the same whatever the number",
        raw);
    option->check(threads_validator());
    return option;
  }

  // `--tool` is documented by hand rather than through add_choice because it repeats and has no
  // default.
  void declare_init() {
    init_cmd_ = app_.add_subcommand(
        "init",
        "Wire tarnwick into AI coding tools (Claude Code, Cursor, Aider) so `check` runs on every "
        "edit and findings reach the agent before the code lands");
    // One value per occurrence: `--tool claude cursor` leaves `cursor` as an unexpected argument.
    CLI::Option* tool = init_cmd_->add_option(
        "--tool", tools_raw_,
        "Configure a specific tool instead of auto-detecting (repeatable). Omit to detect the "
        "tools present in the repo");
    // One value per occurrence, and each must name a table entry.
    tool->check(one_of<Tool>(kTools))->allow_extra_args(false)->type_name("TOOL");
    OptionDoc doc{"TOOL", true, {}, {}};
    for (const auto& choice : kTools) doc.choices.emplace_back(choice.name, choice.help);
    formatter_->document(tool, std::move(doc));
    init_cmd_->add_flag("--dry-run", init_dry_run_,
                        "Print the config changes without writing anything");
  }

  // The paths are bound into `metrics_`, which `selected` copies whole.
  void declare_metrics() {
    metrics_cmd_ =
        app_.add_subcommand("metrics", "Report software-quality metrics for Python files");
    add_list(metrics_cmd_, "PATHS",
             "Files or directories to measure (defaults to the current directory)", metrics_.paths);
    metrics_config_ = add_value(
        metrics_cmd_, "--config", "CONFIG",
        "Path to a config file (otherwise `tarnwick.toml` or `[tool.tarnwick]` in "
        "`pyproject.toml` is discovered) — read for `[badges]`, the profiles and `exclude`",
        metrics_config_raw_);
    add_choice<MetricsFormat>(metrics_cmd_, "--format", "FORMAT", "Output format", kMetricsFormats,
                              metrics_format_);
    // validate_metrics rejects this option with the feed formats.
    metrics_badges_ =
        add_value(metrics_cmd_, "--badges", "BADGES",
                  "Write badge SVGs and shields endpoint JSON into this directory (with `--format` "
                  "text, json or github; the feeds write no badges)",
                  badges_raw_);
    // The ceilings are kept as text and parsed in `selected`; the validator has already rejected
    // anything parse_ceiling cannot read.
    max_cyclomatic_ = add_value(
        metrics_cmd_, "--max-cyclomatic", "MAX_CYCLOMATIC",
        "Fail (exit 1) if any function's cyclomatic complexity exceeds this ceiling. This is a CI "
        "gate, not a finding — it never emits a diagnostic, so it does not duplicate ruff's C901. "
        "McCabe recommends a ceiling of 10",
        max_cyclomatic_raw_);
    max_cyclomatic_->check(ceiling_validator());
    max_cognitive_ = add_value(
        metrics_cmd_, "--max-cognitive", "MAX_COGNITIVE",
        "Fail (exit 1) if any function's cognitive complexity exceeds this ceiling (a CI gate, not "
        "a diagnostic). SonarSource suggests 15 per function",
        max_cognitive_raw_);
    max_cognitive_->check(ceiling_validator());
    // Kept as text; an absent scope stays absent in MetricsOptions.
    scope_ = add_value(
        metrics_cmd_, "--scope", "SCOPE",
        "Which profile the human/text view and the per-unit feeds report. A profile is a named, "
        "path-matched slice of the tree (`[[profiles]]` in `tarnwick.toml`); they're measured "
        "separately because, e.g., test and production code have different healthy norms. Pass a "
        "profile name, or `all` for every profile panel. Defaults to the `default` profile "
        "(`production` out of the box). Governs `--format text`/`github` and the "
        "`functions`/`classes`/`packages` feeds (the packages graph is built from the scoped "
        "modules only, so one profile can't manufacture another's coupling). `--format json` "
        "ignores this — it always emits every profile panel plus the all-files `test_proxies`",
        scope_raw_);
    declare_exclude(metrics_cmd_, metrics_exclude_, metrics_extend_exclude_);
    metrics_threads_ = add_threads(metrics_cmd_, "Measure", metrics_threads_raw_);
  }

  // Present only when the option appeared, even with an empty value.
  static std::optional<std::string> given(const CLI::Option* option, const std::string& raw) {
    if (option->count() == 0) return std::nullopt;
    return raw;
  }

  // The validator accepted the text, so parsing it again here yields a value whenever the option
  // was given.
  static std::optional<uint64_t> given_ceiling(const CLI::Option* option, const std::string& raw) {
    if (option->count() == 0) return std::nullopt;
    return parse_ceiling(raw);
  }

  // Same as given_ceiling, for the thread count that threads_validator has already checked.
  static std::optional<unsigned> given_threads(const CLI::Option* option, const std::string& raw) {
    if (option->count() == 0) return std::nullopt;
    return parse_threads(raw);
  }

  // require_subcommand(1) guarantees exactly one of these was parsed.
  Command selected() {
    if (parse_cmd_->parsed()) return ParseCommand{file_};
    if (rule_cmd_->parsed()) {
      return RuleCommand{given(rule_code_, rule_code_raw_),
                         choice_value<RuleFormat>(kRuleFormats, rule_format_)};
    }
    if (check_cmd_->parsed()) {
      // The copy brings along the paths and the flags bound directly; the fields below come from
      // the raw texts.
      CheckOptions options = check_;
      options.config = given(check_config_, check_config_raw_);
      options.format = choice_value<CheckFormat>(kCheckFormats, check_format_);
      options.baseline = check_baseline_.value();
      options.write_baseline = check_write_baseline_.value();
      options.output_file = check_output_file_.value();
      options.stdin_filename = check_stdin_filename_.value();
      options.threads = given_threads(check_threads_, check_threads_raw_);
      // `select` is set only when given, since an empty override would replace the configuration's
      // list; the extending and ignoring lists are always set, an empty list adding nothing.
      if (check_select_.given()) options.overrides.select = check_select_.selectors();
      options.overrides.extend_select = check_extend_select_.selectors();
      options.overrides.ignore = check_ignore_.selectors();
      options.overrides.extend_ignore = check_extend_ignore_.selectors();
      set_exclude(options.overrides, check_exclude_, check_extend_exclude_);
      return options;
    }
    if (init_cmd_->parsed()) {
      InitCommand command;
      // Each raw value passed the `--tool` validator, so choice_value finds it.
      for (const std::string& tool : tools_raw_) {
        command.tools.push_back(choice_value<Tool>(kTools, tool));
      }
      command.dry_run = init_dry_run_;
      return command;
    }
    // Same scheme as check: copy the directly bound fields, then convert the raw texts.
    MetricsOptions options = metrics_;
    options.config = given(metrics_config_, metrics_config_raw_);
    options.format = choice_value<MetricsFormat>(kMetricsFormats, metrics_format_);
    options.badges = given(metrics_badges_, badges_raw_);
    options.max_cyclomatic = given_ceiling(max_cyclomatic_, max_cyclomatic_raw_);
    options.max_cognitive = given_ceiling(max_cognitive_, max_cognitive_raw_);
    options.scope = given(scope_, scope_raw_);
    options.threads = given_threads(metrics_threads_, metrics_threads_raw_);
    set_exclude(options.overrides, metrics_exclude_, metrics_extend_exclude_);
    return options;
  }

  // The same rule for both subcommands: `--exclude` replaces the configuration's list only when
  // given, `--extend-exclude` is always passed on.
  static void set_exclude(ConfigOverrides& overrides, const ListOption& exclude,
                          const ListOption& extend_exclude) {
    if (exclude.given()) overrides.exclude = exclude.globs();
    overrides.extend_exclude = extend_exclude.globs();
  }

  // Declared first so it is built before the members that hold pointers into it.
  CLI::App app_;
  std::shared_ptr<HelpFormatter> formatter_;

  CLI::App* parse_cmd_ = nullptr;
  std::string file_;

  CLI::App* rule_cmd_ = nullptr;
  CLI::Option* rule_code_ = nullptr;
  std::string rule_code_raw_;
  // Starts at the default so that an omitted --format resolves to the table's first entry.
  std::string rule_format_ = "text";

  CLI::App* check_cmd_ = nullptr;
  // Receives the paths and flags of `check` directly during the parse.
  CheckOptions check_;
  CLI::Option* check_config_ = nullptr;
  std::string check_config_raw_;
  std::string check_format_ = "text";
  TextOption check_baseline_;
  TextOption check_write_baseline_;
  TextOption check_output_file_;
  TextOption check_stdin_filename_;
  CLI::Option* check_threads_ = nullptr;
  std::string check_threads_raw_;
  ListOption check_select_;
  ListOption check_extend_select_;
  ListOption check_ignore_;
  ListOption check_extend_ignore_;
  ListOption check_exclude_;
  ListOption check_extend_exclude_;

  CLI::App* init_cmd_ = nullptr;
  std::vector<std::string> tools_raw_;
  bool init_dry_run_ = false;

  CLI::App* metrics_cmd_ = nullptr;
  MetricsOptions metrics_;
  CLI::Option* metrics_config_ = nullptr;
  std::string metrics_config_raw_;
  // The preset default, matching the first entry of kMetricsFormats.
  std::string metrics_format_ = "text";
  CLI::Option* metrics_badges_ = nullptr;
  std::string badges_raw_;
  CLI::Option* max_cyclomatic_ = nullptr;
  std::string max_cyclomatic_raw_;
  CLI::Option* max_cognitive_ = nullptr;
  std::string max_cognitive_raw_;
  CLI::Option* scope_ = nullptr;
  std::string scope_raw_;
  CLI::Option* metrics_threads_ = nullptr;
  std::string metrics_threads_raw_;
  ListOption metrics_exclude_;
  ListOption metrics_extend_exclude_;
};

}  // namespace

// Accepts one optional leading '+' and then decimal digits only; a lone "+", a minus sign, spaces
// or any other character give no value.
std::optional<uint64_t> parse_ceiling(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Rejects the digit that would pass UINT64_MAX: with 1844674407370955161 read so far,
    // (UINT64_MAX - 5) / 10 equals it, so 5 is taken and gives the maximum, while (UINT64_MAX - 6)
    // / 10 is one less, so 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

// Strips only spaces and tabs; text that is all blank yields an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`.
size_t edit_distance(std::string_view a, std::string_view b) {
  // A (|a| + 1) by (|b| + 1) table of the distances between prefixes; suggest_command caps the
  // word at 32 characters, which keeps it small.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of two neighbours counts as one edit: "chekc" to "check" costs 1 here instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> suggest_command(std::string_view word,
                                           const std::vector<std::string>& commands) {
  // Past a few characters the word is taken for something else, not a slip of the hand.
  constexpr size_t kMaxWord = 32;
  // A word starting with '-' is an option, never a misspelt subcommand.
  if (word.empty() || word.size() > kMaxWord || word.front() == '-') return std::nullopt;
  // Words of five or more characters may be two edits off; shorter ones only one.
  const size_t limit = word.size() >= 5 ? 2 : 1;
  std::optional<std::string> best;
  // Starting one past the limit accepts only distances within it; with a strict `<`, a tie keeps
  // the command listed first.
  size_t best_distance = limit + 1;
  for (const std::string& command : commands) {
    size_t distance = edit_distance(word, command);
    if (distance < best_distance) {
      best = command;
      best_distance = distance;
    }
  }
  // Only when no command is near enough does a prefix count.
  if (best) return best;
  // A shortening of one command only ("met" for metrics).
  std::optional<std::string> prefixed;
  for (const std::string& command : commands) {
    // A prefix needs at least two characters, and one that begins two commands is ambiguous, so no
    // suggestion is given. E.g. "met" is four edits from "metrics", too far, but begins only that
    // command.
    if (word.size() < 2 || !command.starts_with(word)) continue;
    if (prefixed) return std::nullopt;
    prefixed = command;
  }
  return prefixed;
}

// Splits at every comma and trims each item; empty items are dropped, so "TWK0,,TWK1 " gives TWK0
// and TWK1, and an empty text gives an empty list.
std::vector<std::string> split_selectors(std::string_view text) {
  std::vector<std::string> items;
  for (;;) {
    size_t comma = text.find(',');
    std::string_view item = trimmed(text.substr(0, comma));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

std::vector<std::string> split_globs(std::string_view text) {
  std::vector<std::string> items;
  auto add = [&](std::string_view item) {
    item = trimmed(item);
    if (!item.empty()) items.emplace_back(item);
  };
  size_t start = 0;
  size_t braces = 0;
  bool in_class = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash at the very end steps past the text, which simply ends the loop.
    if (c == '\\') {
      ++i;  // the escaped character is never a separator
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      // Until a `]` closes the class, every comma in it is a member; an unclosed `[` keeps the
      // rest of the text in one item.
      in_class = true;
      // A `]` right after the opening bracket or its negation is a member, not the end.
      if (i + 1 < text.size() && (text[i + 1] == '!' || text[i + 1] == '^')) ++i;
      if (i + 1 < text.size() && text[i + 1] == ']') ++i;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}' && braces != 0) {
      --braces;
    } else if (c == ',' && braces == 0) {
      add(text.substr(start, i - start));
      start = i + 1;
    }
  }
  add(text.substr(start));
  return items;
}

// Reuses parse_ceiling, so "+4" is accepted; zero and counts past kMaxThreads are refused.
std::optional<unsigned> parse_threads(std::string_view text) {
  std::optional<uint64_t> value = parse_ceiling(text);
  if (!value || *value == 0 || *value > kMaxThreads) return std::nullopt;
  return static_cast<unsigned>(*value);
}

// A fresh CommandLine per call: the options write into its members, and the result carries its own
// values, so the parser can go when this returns.
Expected<Cli, ArgsExit> parse_args(int argc, const char* const* argv) {
  CommandLine command_line;
  return command_line.parse(argc, argv);
}

}  // namespace tw::cli
