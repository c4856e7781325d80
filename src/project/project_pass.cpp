#include "project/project_pass.hpp"

#include "config/selector.hpp"
#include "python/python.hpp"

namespace tw {

bool ProjectPass::corrupted_active(std::string_view path) const {
  return config_.preview && selector_.is_enabled("TWK220", path);
}

std::optional<Diagnostic> ProjectPass::unparsed_finding(std::string_view /*path*/,
                                                        std::string_view /*source*/) const {
  return std::nullopt;
}

void ProjectPass::add_parsed_file(std::size_t /*report_index*/, FileReport& /*report*/,
                                  const py::ParsedModule& /*module*/) {}

void ProjectPass::finish(std::span<const std::string> /*discovered*/,
                         std::vector<FileReport>& /*reports*/) {}

}  // namespace tw
