// Label markup: `<quad material=1 size=-70 x=0.876 y=0.876 width=0.125
// height=0.125 />` puts an icon from the icon atlas inline with the text.
// Attributes come in any order; any other tag, and a quad tag that does not
// parse, stays in the text as written so a designer sees the mistake.
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ui.h"

namespace tq {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool parse_float(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

bool parse_int(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size()) return false;
  out = static_cast<int>(v);
  return true;
}

// Parses a quad tag starting at text[pos] == '<'. On success fills `run` and
// sets `end` just past the closing '>'.
bool parse_quad(const std::string& text, size_t pos, TextRun& run, size_t& end) {
  constexpr std::string_view kTag = "<quad";
  if (text.size() - pos < kTag.size() || !iequals(std::string_view(text).substr(pos, kTag.size()), kTag))
    return false;
  size_t i = pos + kTag.size();
  if (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>') return false;
  TextRun r;
  r.is_icon = true;
  while (true) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) return false;
    if (text[i] == '>') {
      end = i + 1;
      break;
    }
    if (text[i] == '/') {
      if (i + 1 < text.size() && text[i + 1] == '>') {
        end = i + 2;
        break;
      }
      return false;
    }
    const size_t name_start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                               text[i] == '-'))
      ++i;
    if (i == name_start) return false;
    const std::string name = text.substr(name_start, i - name_start);
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) return false;
    std::string value;
    if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i++];
      const size_t close = text.find(quote, i);
      if (close == std::string::npos) return false;
      value = text.substr(i, close - i);
      i = close + 1;
    } else {
      const size_t value_start = i;
      while (i < text.size() && !is_space(text[i]) && text[i] != '>' &&
             !(text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>'))
        ++i;
      value = text.substr(value_start, i - value_start);
    }
    bool ok = true;
    if (iequals(name, "material")) {
      ok = parse_int(value, r.material);
    } else if (iequals(name, "size")) {
      ok = parse_float(value, r.icon_size);
    } else if (iequals(name, "x")) {
      ok = parse_float(value, r.icon_x);
    } else if (iequals(name, "y")) {
      ok = parse_float(value, r.icon_y);
    } else if (iequals(name, "width")) {
      ok = parse_float(value, r.icon_w);
    } else if (iequals(name, "height")) {
      ok = parse_float(value, r.icon_h);
    }
    // Other attributes (a sprite name, say) mean nothing to this renderer.
    if (!ok) return false;
  }
  run = std::move(r);
  return true;
}

}  // namespace

std::vector<TextRun> parse_rich_text(const std::string& text) {
  std::vector<TextRun> runs;
  parse_rich_text(text, runs);
  return runs;
}

void parse_rich_text(const std::string& text, std::vector<TextRun>& runs) {
  // The runs already in `runs` are written over, so their texts keep their memory.
  size_t used = 0;
  auto next = [&]() -> TextRun& {
    if (used == runs.size()) runs.emplace_back();
    TextRun& r = runs[used++];
    std::string keep = std::move(r.text);
    keep.clear();
    r = TextRun{};
    r.text = std::move(keep);
    return r;
  };
  TextRun* pending = nullptr;  // the text run being gathered
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      TextRun icon;
      size_t end = 0;
      if (parse_quad(text, i, icon, end)) {
        pending = nullptr;
        TextRun& r = next();
        std::string keep = std::move(r.text);
        r = icon;
        r.text = std::move(keep);
        r.text.assign(icon.text);
        i = end;
        continue;
      }
    }
    if (!pending) pending = &next();
    pending->text += text[i++];
  }
  runs.resize(used);
}

}  // namespace tq
