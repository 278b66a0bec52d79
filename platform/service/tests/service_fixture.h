/*
 * Gives a test a temporary folder of its own to hand to service::init, and reads and writes files
 * in the service subfolder below it, so state can be planted before init and its bytes checked
 * later. The destructor shuts the service down before it deletes the folder.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/service/service.h"

namespace service_testing {

// A configuration folder of its own, with the service running over it.
class ServiceFolder {
 public:
  ServiceFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velservice-XXXXXX").string();
    // mkdtemp fills in the X characters in place; on failure the path stays empty and the
    // destructor removes nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ServiceFolder() {
    service::shutdown();
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ServiceFolder(const ServiceFolder&) = delete;
  ServiceFolder& operator=(const ServiceFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string service(const std::string& name) const { return path_ + "/service/" + name; }

  void write(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(service(name)).parent_path());
    std::ofstream(service(name), std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(service(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace service_testing
