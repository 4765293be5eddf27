#include "cq/color/fx_programs.h"

#include <map>
#include <mutex>

namespace cq::color {

namespace {

const char kCopy[] = R"(#version 330 core
uniform sampler2D s_input;
in vec2 v_texcoord0;
out vec4 fragColor;
void main() { fragColor = texture(s_input, v_texcoord0); }
)";

struct Table {
  std::mutex mutex;
  // Node-based: a source's text stays where it is while others are added.
  std::map<std::string, std::string> programs{{"copy", kCopy}};
};

Table& table() {
  static Table* t = new Table();
  return *t;
}

}  // namespace

const char* fxFragment(const std::string& name) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.programs.find(name);
  return it == t.programs.end() ? nullptr : it->second.c_str();
}

bool addFxProgram(const std::string& name, const std::string& fragment) {
  if (name.empty() || fragment.empty()) return false;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.programs.emplace(name, fragment).second;
}

size_t fxProgramCount() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.programs.size();
}

}  // namespace cq::color
