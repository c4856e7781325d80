/*
 * Runs the command-line parser on hand-built argument lists and checks what comes back: the chosen
 * subcommand with its options, or an exit record carrying a status and the text for standard
 * output and standard error. Two helpers drive every test. `parse` puts a program name in front of
 * the words and calls `parse_args`. `parsed_as` turns a result that is not the expected subcommand
 * into a test failure. Help and version screens also come back on the exit side, with status zero,
 * so the screen tests read their text from `error().out`.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/args.hpp"

namespace tw::cli {
namespace {

// Feeds the parser a real argc/argv pair, so it sees the same shape `main` would receive.
Expected<Cli, ArgsExit> parse(std::vector<std::string> words) {
  // The first slot is the program name, so the words under test start at argv[1]. The pointers
  // point into `words`, which stays alive until this call returns.
  std::vector<const char*> argv{"tarnwick"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  return parse_args(static_cast<int>(argv.size()), argv.data());
}

// Unwraps the options of subcommand T. On a usage error, or when the words select another
// subcommand, it records a non-fatal failure and returns a default-built T, so the calling test
// keeps running and its later checks compare against the defaults.
template <class T>
T parsed_as(std::vector<std::string> words) {
  auto cli = parse(words);
  if (!cli) {
    ADD_FAILURE() << "usage error: " << cli.error().err;
    return T{};
  }
  // `std::get_if` gives null when the variant holds another alternative, so `{"rule"}` read as
  // CheckOptions fails here instead of throwing.
  const T* command = std::get_if<T>(&cli->command);
  if (command == nullptr) {
    ADD_FAILURE() << "parsed into another subcommand";
    return T{};
  }
  return *command;
}

// A ceiling is a plain base-ten number: an optional single '+', leading zeros allowed, no sign,
// spaces, fraction, exponent or hex prefix. The largest accepted value is 18446744073709551615
// (UINT64_MAX); one more, 18446744073709551616, overflows and gives nullopt.
TEST(ParseCeiling, AcceptsOnlyPlainDecimalsWithinSixtyFourBits) {
  struct Case {
    const char* text;
    std::optional<uint64_t> value;
  };
  // Even "-0" is refused, so a minus sign is never accepted, whatever the value.
  const Case cases[] = {
      {"0", 0},
      {"10", 10},
      {"+10", 10},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ceiling(c.text), c.value) << "'" << c.text << "'";
  }
}

// Each list must be refused the same way: status 2, nothing on standard output, and a non-empty
// message on standard error. The cases cover unknown words, missing or bad values, repeated
// `--format`, options that belong to another subcommand, clashing adoption options, stray paths
// next to `--stdin-filename`, and globs that do not compile.
TEST(ParseArgs, UsageErrorsExitTwoWithAMessageOnStandardError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frob"},
      {"--bogus"},
      {"parse"},
      {"parse", "a.py", "b.py"},
      {"check", "--format", "xml"},
      {"check", "--format", "JSON"},
      {"check", "--format", "json", "--format", "text"},
      {"check", "-x"},
      {"check", "--version"},
      {"check", "--config"},
      {"rule", "--format", "sarif"},
      {"metrics", "--format", "agent"},
      {"metrics", "--max-cyclomatic", "-1"},
      {"metrics", "--max-cyclomatic=-1"},
      {"metrics", "--max-cognitive", "abc"},
      {"metrics", "--max-cognitive", "1.5"},
      {"metrics", "--max-cyclomatic", ""},
      {"metrics", "--max-cyclomatic", "18446744073709551616"},
      {"metrics", "--max-cyclomatic"},
      {"init", "--tool", "vim"},
      {"init", "--tool", "claude", "cursor"},
      {"init", "stray"},
      // Combinations of the adoption options that cannot work together.
      {"check", "--write-baseline", "b.json", "--baseline", "b.json"},
      {"check", "--write-baseline", "b.json", "--fix"},
      {"check", "--write-baseline", "b.json", "--output-file", "r.txt"},
      {"check", "--write-baseline", "b.json", "--statistics"},
      {"check", "--statistics", "--format", "json"},
      {"check", "--stdin-filename", "a.py", "src"},
      {"check", "--stdin-filename", "a.py", "-", "-"},
      {"check", "--stdin-filename", "a.py", "--", "b.py"},
      // Selection and exclusion take a value; an invalid glob is refused before any work.
      {"check", "--select"},
      {"check", "--exclude", "vendor/[abc"},
      {"check", "--extend-exclude", "ok/**,{bad"},
      {"metrics", "--exclude", "bad\\"},
  };
  for (const auto& words : cases) {
    // Each word is bracketed so that empty words stay visible in a failure message, e.g. metrics,
    // --max-cyclomatic and "" show as " [metrics] [--max-cyclomatic] []".
    std::string shown;
    for (const auto& w : words) shown += " [" + w + "]";
    auto cli = parse(words);
    ASSERT_FALSE(cli) << shown;
    EXPECT_EQ(cli.error().status, 2) << shown;
    EXPECT_EQ(cli.error().out, "") << shown;
    EXPECT_NE(cli.error().err, "") << shown;
  }
}

// The message must carry the word at fault. For `--format` it carries the accepted values in this
// exact order, and for a bad ceiling the value in single quotes.
TEST(ParseArgs, UsageErrorsNameTheOffendingWord) {
  EXPECT_NE(parse({"frob"}).error().err.find("frob"), std::string::npos);
  EXPECT_NE(
      parse({"check", "--format", "xml"}).error().err.find("text, json, sarif, github, agent, github-actions, gitlab"),
      std::string::npos);
  EXPECT_NE(parse({"metrics", "--max-cyclomatic", "-1"}).error().err.find("'-1'"),
            std::string::npos);
}

// Only the glob that fails to compile is named, not the whole comma list, and the message ends
// with the line pointing to --help.
TEST(ParseArgs, InvalidExcludeGlobNamesThePattern) {
  EXPECT_EQ(parse({"check", "--exclude", "a/**,vendor/[abc"}).error().err,
            "--exclude: error parsing glob 'vendor/[abc': unclosed character class; missing "
            "']'\nRun with --help for more information.\n");
}

// Words close to a command get the exact suggestion message. Words with a null suggestion must get
// no "did you mean" text but must still be named in the message.
TEST(ParseArgs, MisspeltCommandSuggestsTheNearestOne) {
  const struct {
    const char* word;
    const char* suggestion;  // null: the parser's own message
  } cases[] = {
      {"chek", "check"},   {"chekc", "check"},  {"checks", "check"}, {"metric", "metrics"},
      {"metrcis", "metrics"}, {"rul", "rule"},  {"int", "init"},     {"prase", "parse"},
      {"met", "metrics"},  {"frob", nullptr},   {"run", nullptr},    {"c", nullptr},
      {"check-all", nullptr},
  };
  for (const auto& c : cases) {
    // The trailing "src" puts the misspelt word in command position with an argument after it, as
    // a user would type it.
    auto cli = parse({c.word, "src"});
    ASSERT_FALSE(cli) << c.word;
    EXPECT_EQ(cli.error().status, 2) << c.word;
    EXPECT_EQ(cli.error().out, "") << c.word;
    if (c.suggestion == nullptr) {
      EXPECT_EQ(cli.error().err.find("did you mean"), std::string::npos) << c.word;
      EXPECT_NE(cli.error().err.find(c.word), std::string::npos) << c.word;
      continue;
    }
    EXPECT_EQ(cli.error().err, "tarnwick: unknown command `" + std::string(c.word) +
                                   "` (did you mean `" + c.suggestion +
                                   "`?)\nRun with --help for more information.\n");
  }
  // Options are never taken for commands.
  EXPECT_EQ(parse({"--chek"}).error().err.find("did you mean"), std::string::npos);
}

// `split_selectors` trims spaces around each item and drops empty items, so ",," and "" give
// nothing. `split_globs` splits only at commas outside braces and classes and not after a
// backslash, e.g. "{a,{b,c}},d" gives two globs.
TEST(SplitLists, SelectorsAndGlobs) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(split_selectors("TWK010"), Items{"TWK010"});
  EXPECT_EQ(split_selectors(" TWK0 , TWK230,,"), (Items{"TWK0", "TWK230"}));
  EXPECT_EQ(split_selectors(""), Items{});
  EXPECT_EQ(split_selectors(","), Items{});

  const struct {
    const char* text;
    Items globs;
  } cases[] = {
      {"build/**", {"build/**"}},
      {"build/**,dist", {"build/**", "dist"}},
      {" a , b ", {"a", "b"}},
      // Commas inside alternatives and classes, and escaped ones, do not split.
      {"gen/{a,b}.py,x", {"gen/{a,b}.py", "x"}},
      {"{a,{b,c}},d", {"{a,{b,c}}", "d"}},
      {"[,]x,y", {"[,]x", "y"}},
      {"[],]x,y", {"[],]x", "y"}},
      {"[!],]x,y", {"[!],]x", "y"}},
      {"a\\,b,c", {"a\\,b", "c"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_globs(c.text), c.globs) << c.text;
}

// With no selection options, `select` and `exclude` are empty optionals, so "not given" differs
// from "given empty". The extend lists are plain empty vectors.
TEST(ParseArgs, SelectionAndExclusionOptions) {
  CheckOptions defaults = parsed_as<CheckOptions>({"check"});
  EXPECT_FALSE(defaults.overrides.select || defaults.overrides.exclude);
  EXPECT_TRUE(defaults.overrides.extend_select.empty() && defaults.overrides.ignore.empty() &&
              defaults.overrides.extend_ignore.empty() &&
              defaults.overrides.extend_exclude.empty());

  // One value per occurrence, so the word after it stays a path; comma lists and repeats add up.
  CheckOptions all = parsed_as<CheckOptions>(
      {"check", "--select", "TWK0,TWK230", "src", "--select=TWK250", "--extend-select", "TWK12",
       "--ignore", "TWK010", "--extend-ignore", "TWK02,TWK03", "--exclude", "gen/{a,b}/**",
       "--extend-exclude", "a,b", "--extend-exclude", "c", "b.py"});
  EXPECT_EQ(all.paths, (std::vector<std::string>{"src", "b.py"}));
  EXPECT_EQ(all.overrides.select, (std::vector<std::string>{"TWK0", "TWK230", "TWK250"}));
  EXPECT_EQ(all.overrides.extend_select, std::vector<std::string>{"TWK12"});
  EXPECT_EQ(all.overrides.ignore, std::vector<std::string>{"TWK010"});
  EXPECT_EQ(all.overrides.extend_ignore, (std::vector<std::string>{"TWK02", "TWK03"}));
  EXPECT_EQ(all.overrides.exclude, std::vector<std::string>{"gen/{a,b}/**"});
  EXPECT_EQ(all.overrides.extend_exclude, (std::vector<std::string>{"a", "b", "c"}));

  // An empty --select is given all the same: it selects nothing.
  EXPECT_EQ(parsed_as<CheckOptions>({"check", "--select", ""}).overrides.select,
            std::vector<std::string>{});

  MetricsOptions metrics = parsed_as<MetricsOptions>(
      {"metrics", "--exclude", "tests/**", "pkg", "--extend-exclude", "**/gen"});
  EXPECT_EQ(metrics.paths, std::vector<std::string>{"pkg"});
  EXPECT_EQ(metrics.overrides.exclude, std::vector<std::string>{"tests/**"});
  EXPECT_EQ(metrics.overrides.extend_exclude, std::vector<std::string>{"**/gen"});
  // `metrics` accepts `--exclude` but not `--select`, so this gives a usage error with status 2.
  EXPECT_EQ(parse({"metrics", "--select", "TWK0"}).error().status, 2);
}

// Help and version are returned as an exit with status 0, with the screen on standard output and
// nothing on standard error. `ASSERT_FALSE` holds because no command is produced.
TEST(ParseArgs, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"-h"},
      {"parse", "--help"},
      {"rule", "-h"},
      {"check", "--help"},
      {"init", "--help"},
      {"metrics", "--help"},
      {"--version"},
      {"-V"},
  };
  for (const auto& words : cases) {
    auto cli = parse(words);
    ASSERT_FALSE(cli) << words.back();
    EXPECT_EQ(cli.error().status, 0) << words.back();
    EXPECT_NE(cli.error().out, "") << words.back();
    EXPECT_EQ(cli.error().err, "") << words.back();
  }
  EXPECT_EQ(parse({"--version"}).error().out, "tarnwick 0.5.0\n");
}

// The defaults are checked first. Then every check option is given at once, mixing
// `--format=sarif` with separate-word values, with paths before and after the options.
TEST(ParseArgs, CheckOptions) {
  CheckOptions defaults = parsed_as<CheckOptions>({"check"});
  EXPECT_TRUE(defaults.paths.empty());
  EXPECT_FALSE(defaults.config.has_value());
  EXPECT_EQ(defaults.format, CheckFormat::Text);
  EXPECT_FALSE(defaults.preview || defaults.hook || defaults.fix || defaults.unsafe_fixes);

  CheckOptions all =
      parsed_as<CheckOptions>({"check", "src", "--config", "c.toml", "--format=sarif", "--preview",
                               "--hook", "--fix", "--unsafe-fixes", "b.py"});
  EXPECT_EQ(all.paths, (std::vector<std::string>{"src", "b.py"}));
  EXPECT_EQ(all.config, "c.toml");
  EXPECT_EQ(all.format, CheckFormat::Sarif);
  EXPECT_TRUE(all.preview && all.hook && all.fix && all.unsafe_fixes);

  // A sibling subcommand's name after `check` is a path, not a second subcommand.
  EXPECT_EQ(parsed_as<CheckOptions>({"check", "rule"}).paths, std::vector<std::string>{"rule"});
  // An explicit empty config path is still an explicit path.
  EXPECT_EQ(parsed_as<CheckOptions>({"check", "--config", ""}).config, "");

  // Words after `--` are paths, also when paths came before it.
  const struct {
    // After the first `--`, every word is a path, including a second `--` and words that look like
    // options.
    std::vector<std::string> words;
    std::vector<std::string> paths;
  } marked[] = {
      {{"check", "--", "--fix"}, {"--fix"}},
      {{"check", "a.py", "--", "-x", "b.py"}, {"a.py", "-x", "b.py"}},
      {{"check", "a.py", "--preview", "--", "--"}, {"a.py", "--"}},
      {{"check", "a.py", "--"}, {"a.py"}},
  };
  for (const auto& c : marked) {
    EXPECT_EQ(parsed_as<CheckOptions>(c.words).paths, c.paths) << c.words.size();
  }
  EXPECT_EQ(parsed_as<MetricsOptions>({"metrics", "pkg", "--", "tests"}).paths,
            (std::vector<std::string>{"pkg", "tests"}));
}

// `--hook` passes together with `--statistics` and `--format json`, a pair refused without it, so
// the hook flag lifts that conflict check.
TEST(ParseArgs, CheckAdoptionOptions) {
  CheckOptions defaults = parsed_as<CheckOptions>({"check"});
  EXPECT_FALSE(defaults.baseline || defaults.write_baseline || defaults.output_file ||
               defaults.stdin_filename);
  EXPECT_FALSE(defaults.exit_zero || defaults.statistics || defaults.quiet);

  CheckOptions all = parsed_as<CheckOptions>({"check", "--baseline", "b.json", "--output-file",
                                              "r.txt", "--exit-zero", "--statistics", "--quiet",
                                              "--stdin-filename", "src/a.py", "-"});
  EXPECT_EQ(all.baseline, "b.json");
  EXPECT_EQ(all.output_file, "r.txt");
  EXPECT_EQ(all.stdin_filename, "src/a.py");
  EXPECT_TRUE(all.exit_zero && all.statistics && all.quiet);
  EXPECT_EQ(parsed_as<CheckOptions>({"check", "--write-baseline", "b.json"}).write_baseline,
            "b.json");
  // Standard input without `-`, and the hook mode, which ignores paths and these options.
  EXPECT_EQ(parsed_as<CheckOptions>({"check", "--stdin-filename", "a.py"}).stdin_filename, "a.py");
  EXPECT_TRUE(parsed_as<CheckOptions>({"check", "--hook", "--statistics", "--format", "json"}).hook);
}

// Each subcommand has its own format enum, and a name maps only within it. For example, "agent"
// exists for check but not metrics, as the usage-error cases show.
TEST(ParseArgs, EveryFormatValueMapsToItsEnumerator) {
  const std::pair<const char*, CheckFormat> check[] = {{"text", CheckFormat::Text},
                                                       {"json", CheckFormat::Json},
                                                       {"sarif", CheckFormat::Sarif},
                                                       {"github", CheckFormat::Github},
                                                       {"agent", CheckFormat::Agent},
                                                       {"github-actions", CheckFormat::GithubActions},
                                                       {"gitlab", CheckFormat::Gitlab}};
  for (const auto& [name, value] : check) {
    EXPECT_EQ(parsed_as<CheckOptions>({"check", "--format", name}).format, value) << name;
  }
  const std::pair<const char*, MetricsFormat> metrics[] = {
      {"text", MetricsFormat::Text},       {"json", MetricsFormat::Json},
      {"github", MetricsFormat::Github},   {"functions", MetricsFormat::Functions},
      {"classes", MetricsFormat::Classes}, {"packages", MetricsFormat::Packages}};
  for (const auto& [name, value] : metrics) {
    EXPECT_EQ(parsed_as<MetricsOptions>({"metrics", "--format", name}).format, value) << name;
  }
  EXPECT_EQ(parsed_as<RuleCommand>({"rule", "--format", "json"}).format, RuleFormat::Json);
}

// Ceilings go through the same rules as `parse_ceiling`: "+10" becomes 10, and "0" is kept as a
// set ceiling of zero, not as absent.
TEST(ParseArgs, MetricsOptions) {
  MetricsOptions defaults = parsed_as<MetricsOptions>({"metrics"});
  EXPECT_TRUE(defaults.paths.empty());
  EXPECT_EQ(defaults.format, MetricsFormat::Text);
  EXPECT_FALSE(defaults.config || defaults.badges || defaults.max_cyclomatic ||
               defaults.max_cognitive || defaults.scope);

  MetricsOptions all = parsed_as<MetricsOptions>(
      {"metrics", "pkg", "--config", "t.toml", "--badges", "out", "--max-cyclomatic", "+10",
       "--max-cognitive", "0", "--scope", "all", "tests"});
  EXPECT_EQ(all.paths, (std::vector<std::string>{"pkg", "tests"}));
  EXPECT_EQ(all.config, "t.toml");
  EXPECT_EQ(all.badges, "out");
  EXPECT_EQ(all.max_cyclomatic, 10u);
  EXPECT_EQ(all.max_cognitive, 0u);
  EXPECT_EQ(all.scope, "all");
}

TEST(ParseArgs, RuleParseAndInit) {
  RuleCommand list = parsed_as<RuleCommand>({"rule"});
  EXPECT_FALSE(list.rule.has_value());
  EXPECT_EQ(list.format, RuleFormat::Text);
  // The rule name is stored as typed, lower case included.
  EXPECT_EQ(parsed_as<RuleCommand>({"rule", "twk010"}).rule, "twk010");

  EXPECT_EQ(parsed_as<ParseCommand>({"parse", "m.py"}).file, "m.py");

  InitCommand detect = parsed_as<InitCommand>({"init"});
  EXPECT_TRUE(detect.tools.empty());
  EXPECT_FALSE(detect.dry_run);
  // Repeats are kept as typed; expanding `all` and dropping duplicates is the driver's job.
  InitCommand chosen = parsed_as<InitCommand>(
      {"init", "--tool", "all", "--tool=cursor", "--dry-run", "--tool", "aider"});
  EXPECT_EQ(chosen.tools, (std::vector<Tool>{Tool::All, Tool::Cursor, Tool::Aider}));
  EXPECT_TRUE(chosen.dry_run);
}

// Returns where `needle` first appears in `text`. A missing needle is recorded as a failure and
// returns npos, so order checks built on it can only add failures.
size_t position(const std::string& text, const std::string& needle) {
  size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << "missing: " << needle;
  return at;
}

TEST(Help, ProgramScreenListsTheSubcommandsInDeclarationOrder) {
  std::string help = parse({"--help"}).error().out;
  // `rfind` with start 0 can only match at index 0, so this checks that the screen begins with
  // this line.
  EXPECT_EQ(
      help.rfind("A nitpicking linter that counters AI slop in Python (run it after ruff)\n", 0),
      0u);
  size_t parse_at = position(help, "  parse ");
  size_t rule_at = position(help, "  rule ");
  size_t check_at = position(help, "  check ");
  size_t init_at = position(help, "  init ");
  size_t metrics_at = position(help, "  metrics ");
  // The subcommands must be listed as parse, rule, check, init, metrics.
  EXPECT_LT(parse_at, rule_at);
  EXPECT_LT(rule_at, check_at);
  EXPECT_LT(check_at, init_at);
  EXPECT_LT(init_at, metrics_at);
  position(help, "-V, --version");
}

TEST(Help, SubcommandScreensShowValueNamesChoicesAndDefaults) {
  std::string check = parse({"check", "--help"}).error().out;
  position(check, "Usage: tarnwick check [OPTIONS] [PATHS]...");
  position(check, "--config <CONFIG>");
  position(check, "- sarif:          SARIF 2.1.0 for GitHub code scanning");
  position(check, "--write-baseline <WRITE_BASELINE>");
  position(check, "[default: text]");
  // Only the top-level screen offers `--version`, so the check screen must not mention it.
  EXPECT_EQ(check.find("--version"), std::string::npos);

  std::string rule = parse({"rule", "--help"}).error().out;
  position(rule, "Usage: tarnwick rule [OPTIONS] [RULE]");
  position(rule, "(like `ruff rule --output-format json`)");

  position(parse({"parse", "--help"}).error().out, "Usage: tarnwick parse <FILE>");

  std::string init = parse({"init", "--help"}).error().out;
  position(init, "--tool <TOOL>");
  position(init, "- all:    All supported tools");

  std::string metrics = parse({"metrics", "--help"}).error().out;
  for (const char* name : {"<BADGES>", "<MAX_CYCLOMATIC>", "<MAX_COGNITIVE>", "<SCOPE>"}) {
    position(metrics, name);
  }
  position(metrics, "ruff's C901");
}

// Counts display columns per line and requires at most 100 on every help screen, the top-level one
// included.
TEST(Help, EveryScreenFitsOneHundredColumns) {
  for (const char* sub : {"", "parse", "rule", "check", "init", "metrics"}) {
    std::vector<std::string> words;
    // An empty name stands for the top-level screen, so only "--help" is passed.
    if (*sub != '\0') words.push_back(sub);
    words.push_back("--help");
    std::string help = parse(words).error().out;
    size_t width = 0;
    for (char c : help) {
      if (c == '\n') {
        EXPECT_LE(width, 100u) << sub;
        width = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++width;
      }
    }
  }
}

}  // namespace
}  // namespace tw::cli
