/*
 * Runs the started back end's file dialog and applies the common rules to its answer: a save gets
 * the default extension and a question before it replaces a file. It also splits pattern lists and
 * matches names against them.
 */
#include <fnmatch.h>
#include <sys/stat.h>

#include "platform/ui/detail/node.h"

namespace platform::ui {
namespace {

bool hasExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  // "/a/b.c" has an extension; "/a.d/b" and the hidden "/a/.rc" have none.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> splitPatterns(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string one = list.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.erase(one.begin());
    while (!one.empty() && one.back() == ' ') one.pop_back();
    if (!one.empty()) out.push_back(one);
    // In "*.a;*.b" the second piece ends at the size, 7, so start becomes 8 and the loop stops.
    start = end + 1;
  }
  return out;
}

bool patternsMatch(const std::vector<std::string>& patterns, const std::string& name) {
  for (const std::string& p : patterns)
    if (::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

bool fileDialog(const FileRequest& request, FileAnswer& answer) {
  detail::View* v = detail::view();
  if (!v) return false;
  for (;;) {
    answer = FileAnswer{};
    if (!v->fileDialog(request, answer) || answer.paths.empty()) return false;
    if (!request.save) return true;
    std::string& path = answer.paths.front();
    // The extension is added before the existence check, so the question is about the name that is
    // returned.
    if (!request.defaultExtension.empty() && !hasExtension(path)) path += "." + request.defaultExtension;
    if (!request.confirmOverwrite || !fileExists(path)) return true;
    std::string question = path + " already exists.\nDo you want to replace it?";
    // 6 is Yes; any other answer shows the dialog again.
    if (v->messageBox(detail::find(request.owner), question, request.title, Buttons::YesNo, StockIcon::Warning,
                      false) == 6)
      return true;
  }
}

}  // namespace platform::ui
