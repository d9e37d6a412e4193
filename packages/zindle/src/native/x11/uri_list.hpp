// The local files named by a text/uri-list, as file managers hand them over in a drop.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace zindle {

// The paths of the list's file URLs on this machine (no host, "localhost" or `host_name`),
// percent-decoded, in list order. Comment lines, other schemes, other hosts, text that is no URL
// and paths holding an encoded NUL are left out.
std::vector<std::filesystem::path> local_paths_from_uri_list(std::string_view list,
                                                             std::string_view host_name);

}  // namespace zindle
