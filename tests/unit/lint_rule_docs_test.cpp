// The rule documents in docs/rules/ against the catalogue and against what the build embedded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "lint/registry.hpp"
#include "lint/rule_docs.hpp"

namespace tw {
namespace {

const std::filesystem::path kDocsDir = std::filesystem::path(TARNWICK_SOURCE_DIR) / "docs/rules";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> documented_codes() {
  std::set<std::string> codes;
  for (const auto& entry : std::filesystem::directory_iterator(kDocsDir)) {
    codes.insert(entry.path().filename().string());
  }
  return codes;
}

TEST(RuleDocFiles, EveryCatalogueCodeHasItsFileAndEveryFileACode) {
  const Registry registry = Registry::shipped();
  std::set<std::string> catalogue;
  for (const RegistryEntry* entry : registry.all()) catalogue.insert(std::string(entry->code) + ".md");
  EXPECT_EQ(documented_codes(), catalogue);
}

// The binary shows each file as written, less the final line break, and nothing else.
TEST(RuleDocFiles, EmbeddedTextIsTheFileWithoutItsFinalLineBreak) {
  size_t embedded = 0;
  for (const EmbeddedRuleDoc& doc : embedded_rule_docs()) {
    SCOPED_TRACE(std::string(doc.code));
    std::string file = read_file(kDocsDir / (std::string(doc.code) + ".md"));
    ASSERT_TRUE(file.ends_with("```\n")) << "a document ends with its example's fence";
    file.pop_back();
    EXPECT_EQ(doc.text, file);
    EXPECT_EQ(rule_doc(doc.code), file);
    ++embedded;
  }
  EXPECT_EQ(embedded, documented_codes().size());
  EXPECT_EQ(rule_doc("TWK999"), "");
}

}  // namespace
}  // namespace tw
